#pragma once
// The fog of an environment as the render context reads it while it fogs
// billboards and mesh vertices. The lighting code fills it from the level's
// fog settings (ApplyFogSettings); until the per-camera fog model is built
// UpdateForCamera keeps the values as they were set.

#include <cstdint>

class CCamera;

class CFogState {
 public:
  // Default settings applied: the fog is on, constant, and reaches full
  // strength at the default visibility distance.
  CFogState() = default;

  // The per-frame values for a camera position.
  void UpdateForCamera(const CCamera& camera) { (void)camera; }
  void SetVisibilityDistance(float distance) {
    m_VisibilityDistance = distance;
    m_InverseVisibility = distance > 0.0f ? 1.0f / distance : 0.0f;
  }

  uint8_t m_Enabled = 1;
  uint8_t m_ConstantFog = 1;
  float m_EndElevation = 0.0f;
  // 1 / (end - start elevation); 0 when the two are equal.
  float m_ElevationScale = 0.0f;
  float m_VisibilityDistance = 100000.0f;
  float m_InverseVisibility = 1.0f / 100000.0f;
  // The largest amount of fog for the current camera (1.0 full).
  float m_MaxAmount = 1.0f;
  uint32_t m_Colour = 0xFFFFFFFFu;
};
