/*
 * Bridges an instance's cached light state to its disc shadow: one function picks the casting
 * light and its weight, the other turns that pair into a colour.
 */
#include "render/effects/DiscShadowLighting.h"

#include "render/device/Light.h"
#include "render/effects/ShadowColour.h"
#include "render/scene/DiscShadow.h"
#include "render/scene/MeshInstance.h"

bool FindDiscShadowCaster(const CMeshInstance& instance, CShadowCaster& out) {
  const auto* state = static_cast<const CCachedLightState*>(instance.m_pLightState);
  if (state == nullptr) return false;
  // Entries are tried in their stored order, so the first match wins even over a heavier later
  // one; without a match out stays untouched.
  for (const auto& entry : state->m_Entries) {
    CLight* light = entry->m_pLight;
    if (light != nullptr && (light->m_LightFlags & kLightFlagShadows) != 0 && entry->m_Weight != 0.0f) {
      out.m_pLight = light;
      out.m_Value = entry->m_Weight;
      return true;
    }
  }
  return false;
}

void ComputeDiscShadowColour(float out[3], const CMeshInstance& instance, const CLight& light, float value,
                             const CRenderContext& context) {
  GetShadowStrengthColour(out[0], out[1], out[2], instance, light, value, context);
}
