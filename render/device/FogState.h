#pragma once
// The fog of an environment as the renderer's shaders, the 3D line batch and
// the render context read it while they fog what they draw. Apply makes a
// fog description current (scaled by the user's detail setting);
// UpdateForCamera, at the start of every scene, takes the camera's position
// and view axis and how deep the camera stands in the fog layer, which picks
// the fog colour between the outside and the inside colour.

#include <cstdint>

#include "core/math/3DVector.h"
#include "render/device/FogSettings.h"

class CCamera;

class CFogState {
 public:
  // Default settings applied, then switched off until the first Apply.
  CFogState();

  // Makes the settings current and switches the fog on.
  void Apply(const CFogSettings& settings);
  // A non-positive distance means no fog (100000, inverse 1e-5);
  // alsoFarClip sets the far clip to the given distance as well.
  void SetVisibilityDistance(float distance, bool alsoFarClip = false);
  // The per-scene values for a camera.
  void UpdateForCamera(const CCamera& camera);
  // The fog factor of a world point: 1.0 no fog, 0.0 full fog. Depth is
  // measured along the camera's view axis from the last UpdateForCamera;
  // height fog scales it by how deep the point lies in the fog layer.
  float GetFogFactor(const C3DVector& point) const;

  // Fog is in use.
  uint8_t m_Enabled = 0;
  CFogSettings m_Settings;
  // Copies of the applied settings' layer, which the renderer reads.
  uint8_t m_ConstantFog = 1;
  float m_StartElevation = 0.0f;
  float m_EndElevation = 0.0f;
  float m_OffsetCoefficient = 0.0f;
  // 1 / (end - start elevation); 100000 for constant fog or equal
  // elevations (the layer is then a step at the end elevation).
  float m_ElevationScale = 100000.0f;
  // After detail scaling.
  float m_FarClip = 5000.0f;
  float m_VisibilityDistance = 100000.0f;
  float m_InverseVisibility = 1.0f / 100000.0f;
  // The largest amount of fog the render context's own vertex fog reaches.
  float m_MaxAmount = 1.0f;
  // From the last UpdateForCamera: how deep the camera stands in the layer
  // (0 to 1), the least fog at any depth, the colour for that camera, where
  // it stands and the way it looks.
  float m_CameraFogAmount = 0.0f;
  float m_FogOffset = 0.0f;
  uint32_t m_Colour = 0;
  C3DVector m_CameraPosition;
  C3DVector m_CameraAxis;
};
