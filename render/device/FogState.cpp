#include "render/device/FogState.h"

#include <algorithm>

#include "core/math/Camera.h"

namespace {

// How deep a height lies in the fog layer: 1 at and below the start
// elevation, 0 at and above the end elevation; always 1 for constant fog.
float LayerDepth(const CFogState& fog, float height) {
  if (fog.m_ConstantFog != 0) return 1.0f;
  return std::clamp((fog.m_EndElevation - height) * fog.m_ElevationScale, 0.0f, 1.0f);
}

}  // namespace

void CFogState::UpdateForCamera(const CCamera& camera) {
  if (m_Enabled == 0) return;
  m_CameraPosition = camera.m_Orientation.position;
  m_CameraAxis = camera.m_Orientation.rows[0];
  m_FogOffset = LayerDepth(*this, m_CameraPosition.z) * m_OffsetCoefficient;
}

float CFogState::GetFogFactor(const C3DVector& point) const {
  if (m_Enabled == 0) return 1.0f;
  const float depth = (point - m_CameraPosition).Dot(m_CameraAxis) * m_InverseVisibility;
  return 1.0f - std::clamp(std::max(LayerDepth(*this, point.z) * depth, m_FogOffset), 0.0f, 1.0f);
}
