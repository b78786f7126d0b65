#pragma once
// A light as the renderer reads it for fixed-function lighting: kind, colour
// and weight, ranges, attenuation kind, spot cone and its world frame
// (position; direction = the first rotation row). The lighting module owns
// the lights and keeps the frame up to date.

#include <cstdint>

#include "core/math/Box.h"
#include "core/math/Orientation.h"

class CShadowImposter;

inline constexpr uint32_t kLightAmbient = 1;
inline constexpr uint32_t kLightDirectional = 2;
inline constexpr uint32_t kLightPoint = 3;
inline constexpr uint32_t kLightSpot = 4;

// Flag bits: the light lights surfaces; it casts ground shadows and relights
// the terrain.
inline constexpr uint32_t kLightFlagLights = 1;
inline constexpr uint32_t kLightFlagShadows = 4;

class CLight {
 public:
  uint32_t m_Kind = kLightPoint;
  float m_Color[3] = {1.0f, 1.0f, 1.0f};
  float m_Intensity = 1.0f;
  float m_DirectionalRange = 0.0f;
  float m_Range = 0.0f;
  // 0 and 1 constant, 2 linear, 3 quadratic.
  uint32_t m_Attenuation = 0;
  float m_OuterCone = 0.0f;
  float m_InnerCone = 0.0f;
  COrientation m_World;
  // What the light lists and the terrain read: the flag bits above, the box
  // the light reaches, and the terrain's shadow imposter for it (not owned).
  uint32_t m_Flags = kLightFlagLights;
  CBox m_Bounds{C3DVector(-1e30f, -1e30f, -1e30f), C3DVector(1e30f, 1e30f, 1e30f)};
  CShadowImposter* m_ShadowImposter = nullptr;
};
