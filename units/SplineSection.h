#pragma once
// One piece of a trail line: a run of route points drawn into the ground as
// a trail strip, and, once its line is dug and finalised, a route graph
// through which vehicles may drive along it.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "render/terrain/GroundDrawInterface.h"
#include "units/StructurePath.h"

class CPathGrid;
class CSplineManager;
class CTrail;

class CSplineSection : public CGroundDrawInterface {
 public:
  explicit CSplineSection(CPathGrid* grid);
  ~CSplineSection() override;
  CSplineSection(const CSplineSection&) = delete;
  CSplineSection& operator=(const CSplineSection&) = delete;

  bool UpdateBounds(CRenderablePatchGrid* terrain, CBox& box, uint8_t& flag) override;
  void Draw(CRenderContext* context) override;

  // Traces the ground cells under the section into its footprint and makes
  // its centre line a route graph of the path grid (cost class 64). The
  // next section's first point and direction, when given, close the seam.
  void Finalize(CPathGrid* grid, const C3DVector* nextPoint, const C3DVector* nextDirection);

  uint32_t GetGroundDrawCount() const { return uint32_t(m_GroundPoints.size()); }
  bool HasRoute() const { return m_Path.GetGraph() != nullptr; }

  CSplineManager* m_Owner = nullptr;
  int32_t m_LineId = -1;
  std::unique_ptr<CTrail> m_Trail;
  CPathGrid* m_Grid = nullptr;
  CBox m_Bounds;
  uint8_t m_Drawn = 0;
  uint32_t m_FadeStart = 0;
  uint32_t m_FadeEnd = 0;
  int32_t m_Texture = -1;
  uint32_t m_StartIndex = 0;
  int32_t m_Window[2] = {0, 0};
  std::vector<C3DVector> m_RoutePoints;
  std::vector<C3DVector> m_Directions;
  std::vector<C3DVector> m_GroundPoints;
  float m_HalfWidth = 0.0f;
  CStructurePath m_Path;
};

// Calls visit(x, y) for every cell on the line from the start up to, not
// including, the end: the cells a GDI line stepper visits.
template <typename Visit>
void StepLineCells(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Visit&& visit) {
  int32_t dx = x1 - x0, dy = y1 - y0;
  const int32_t xStep = dx < 0 ? -1 : 1, yStep = dy < 0 ? -1 : 1;
  dx = dx < 0 ? -dx : dx;
  dy = dy < 0 ? -dy : dy;
  if (dx > dy) {
    int32_t error = 2 * dy - dx;
    for (int32_t i = 0; i < dx; ++i) {
      visit(x0, y0);
      if (error > 0) {
        y0 += yStep;
        error += 2 * dy - 2 * dx;
      } else {
        error += 2 * dy;
      }
      x0 += xStep;
    }
  } else {
    int32_t error = 2 * dx - dy;
    for (int32_t i = 0; i < dy; ++i) {
      visit(x0, y0);
      if (error > 0) {
        x0 += xStep;
        error += 2 * dx - 2 * dy;
      } else {
        error += 2 * dx;
      }
      y0 += yStep;
    }
  }
}
