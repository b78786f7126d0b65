#include "render/effects/DiscShadowLighting.h"

#include <cmath>

#include "render/device/Light.h"
#include "render/effects/LevelEffectsStandIn.h"
#include "render/scene/DiscShadow.h"
#include "render/scene/MeshInstance.h"

bool FindDiscShadowCaster(const CMeshInstance& instance, CShadowCaster& out) {
  const auto* state = static_cast<const CInstanceLightState*>(instance.m_pLightState);
  if (state == nullptr) return false;
  for (CLight* light : state->m_Lights) {
    if (light != nullptr && (light->m_LightFlags & kLightFlagShadows) != 0) {
      out.m_pLight = light;
      out.m_Value = light->m_Weight;
      return true;
    }
  }
  return false;
}

void ComputeDiscShadowColour(float out[3], const CMeshInstance&, const CLight& light, float,
                             const CRenderContext&) {
  const float scale = std::fabs(light.m_World.rows[0].z) * GetShadowIntensity();
  for (int i = 0; i < 3; ++i) out[i] = light.m_Color[i] * scale;
}

void RegisterDiscShadowLighting() {
  SetDiscShadowLighting(FindDiscShadowCaster, ComputeDiscShadowColour);
}
