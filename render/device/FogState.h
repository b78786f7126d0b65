#pragma once
// The fog of an environment as the renderer's shaders, the 3D line batch and
// the render context read it while they fog what they draw. The lighting
// code fills it from the level's fog settings (ApplyFogSettings). Until the
// per-camera fog model is built, UpdateForCamera only keeps the camera's
// position and view axis (which the fog factor of a world point is measured
// from) and the fog offset at the camera's height; the other values stay as
// they were set.

#include <cstdint>

#include "core/math/3DVector.h"

class CCamera;

class CFogState {
 public:
  // Default settings applied: the fog is on, constant, and reaches full
  // strength at the default visibility distance.
  CFogState() = default;

  // The per-frame values for a camera position.
  void UpdateForCamera(const CCamera& camera);
  void SetVisibilityDistance(float distance) {
    m_VisibilityDistance = distance;
    m_InverseVisibility = distance > 0.0f ? 1.0f / distance : 0.0f;
  }
  // The fog factor of a world point: 1.0 no fog, 0.0 full fog. Depth is
  // measured along the camera's view axis from the last UpdateForCamera;
  // height fog scales it by how deep the point lies in the fog layer.
  float GetFogFactor(const C3DVector& point) const;

  uint8_t m_Enabled = 1;
  uint8_t m_ConstantFog = 1;
  float m_StartElevation = 0.0f;
  float m_EndElevation = 0.0f;
  // 1 / (end - start elevation); 0 when the two are equal.
  float m_ElevationScale = 0.0f;
  float m_VisibilityDistance = 100000.0f;
  float m_InverseVisibility = 1.0f / 100000.0f;
  float m_OffsetCoefficient = 0.0f;
  // The largest amount of fog for the current camera (1.0 full).
  float m_MaxAmount = 1.0f;
  uint32_t m_Colour = 0xFFFFFFFFu;
  // From the last UpdateForCamera: where the camera stands, the way it
  // looks, and the least fog at any depth (the offset coefficient scaled by
  // how deep the camera stands in the fog layer).
  C3DVector m_CameraPosition;
  C3DVector m_CameraAxis{1.0f, 0.0f, 0.0f};
  float m_FogOffset = 0.0f;
};
