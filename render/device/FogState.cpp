/*
 * Turns a fog description into the numbers needed to fog a point. Apply keeps the whole
 * description and derives the distances and the layer's slope from it; UpdateForCamera then
 * overwrites m_Colour for the camera's height, going back to the kept description for both end
 * colours. GetFogFactor needs the results of both calls.
 */
#include "render/device/FogState.h"

#include <algorithm>

#include "core/math/Camera.h"
#include "core/settings/Settings.h"

namespace {

constexpr float kNoFogDistance = 100000.0f;
// Steep enough to act as a step: 0.01 below the end elevation already gives 1000, which LayerDepth
// clamps to 1.
constexpr float kFlatLayerScale = 100000.0f;

// How deep a height lies in the fog layer: 1 at and below the start
// elevation, 0 at and above the end elevation; always 1 for constant fog.
float LayerDepth(const CFogState& fog, float height) {
  if (fog.m_ConstantFog != 0) return 1.0f;
  return std::clamp((fog.m_EndElevation - height) * fog.m_ElevationScale, 0.0f, 1.0f);
}

}  // namespace

CFogState::CFogState() {
  Apply(CFogSettings());
  // Has to follow Apply, which switches the fog on.
  m_Enabled = 0;
}

void CFogState::Apply(const CFogSettings& settings) {
  m_Settings = settings;
  m_Enabled = 1;
  m_ConstantFog = settings.m_ConstantFog != 0 ? 1 : 0;
  m_StartElevation = settings.m_FogStartElevation;
  m_EndElevation = settings.m_FogEndElevation;
  m_OffsetCoefficient = settings.m_OffsetCoefficient;
  const CSettingsData* data = GetSettingsData();
  const float detail = data != nullptr ? data->m_TerrainDetail : 1.0f;
  // Full detail keeps the distances whole and zero detail leaves the LODScalar share: with 0.4, a
  // detail of 0.5 gives 0.7. Missing settings data counts as full detail.
  const float f = settings.m_LODScalar + (1.0f - settings.m_LODScalar) * detail;
  SetVisibilityDistance(f * settings.m_ZeroVisibilityDistance, true);
  // Replaces the far clip that the call above set from the visibility distance, so it must come
  // second.
  m_FarClip = f * settings.m_FarClipPlane;
  m_Colour = settings.m_OutsideFogColor;
  const float span = settings.m_FogEndElevation - settings.m_FogStartElevation;
  m_ElevationScale = (m_ConstantFog != 0 || span == 0.0f) ? kFlatLayerScale : 1.0f / span;
}

void CFogState::SetVisibilityDistance(float distance, bool alsoFarClip) {
  if (distance > 0.0f) {
    m_VisibilityDistance = distance;
    m_InverseVisibility = 1.0f / distance;
  } else {
    m_VisibilityDistance = kNoFogDistance;
    m_InverseVisibility = 1e-5f;
  }
  if (alsoFarClip) m_FarClip = distance;
}

void CFogState::UpdateForCamera(const CCamera& camera) {
  if (m_Enabled == 0) return;
  m_CameraPosition = camera.m_Orientation.position;
  m_CameraAxis = camera.m_Orientation.rows[0];
  const float t = LayerDepth(*this, m_CameraPosition.z);
  m_CameraFogAmount = t;
  m_FogOffset = t * m_OffsetCoefficient;
  m_Colour = BlendFogColour(m_Settings.m_OutsideFogColor, m_Settings.m_InsideFogColor, t);
}

float CFogState::GetFogFactor(const C3DVector& point) const {
  if (m_Enabled == 0) return 1.0f;
  // Signed depth: a point behind the camera comes out negative, and the maximum with m_FogOffset
  // below lifts it. At visibility 200 and full layer depth, a point 50 ahead gets 0.25 fog and a
  // factor of 0.75.
  const float depth = (point - m_CameraPosition).Dot(m_CameraAxis) * m_InverseVisibility;
  return 1.0f - std::clamp(std::max(LayerDepth(*this, point.z) * depth, m_FogOffset), 0.0f, 1.0f);
}
