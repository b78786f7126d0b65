#include "render/device/ScreenGrid.h"

void CScreenGrid::SplatPoints16(const void* depth, const std::vector<ParticleScreenRecord*>& points) {
  (void)depth;
  m_PointsPlotted += points.size();
}
