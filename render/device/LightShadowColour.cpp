/*
 * Derives a light's shadow colour from its direction and one program-wide intensity.
 */
#include "render/device/LightShadowColour.h"

#include <cmath>

#include "render/device/Light.h"

namespace {

float s_ShadowIntensity = 0.75f;

}  // namespace

void SetShadowIntensity(float intensity) {
  s_ShadowIntensity = intensity;
}

float GetShadowIntensity() {
  return s_ShadowIntensity;
}

void GetLightShadowColour(float& r, float& g, float& b, const CLight& light) {
  // Straight down gives 0.75 at the default intensity, a level light gives black. The sign is
  // dropped, so shining up counts the same.
  const float scale = std::fabs(light.m_World.rows[0].z) * s_ShadowIntensity;
  r = light.m_Color[0] * scale;
  g = light.m_Color[1] * scale;
  b = light.m_Color[2] * scale;
}
