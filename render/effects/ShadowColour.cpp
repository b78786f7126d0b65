/*
 * Turns a light's shadow colour into the strength one caster's shadow has, by scaling all three
 * channels with opacity, factor and fog. The single-number strength is taken from the same result,
 * so the two agree.
 */
#include "render/effects/ShadowColour.h"

#include <algorithm>
#include <cmath>

#include "render/device/FogState.h"
#include "render/device/Light.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"

namespace {

// How much of the shadow the fog between the camera and the caster leaves.
float FogFade(const CMeshInstance& caster, const CRenderContext& context) {
  const CFogState* fog = context.GetFogState();
  if (fog == nullptr || fog->m_Enabled == 0) return 1.0f;
  const C3DVector position = const_cast<CMeshInstance&>(caster).GetWorldTransform().position;
  // Fog thins with height: with an end elevation of 100 and a scale of 0.1, a caster at 95 gets
  // 0.5, one above 100 gets 0.
  const float h = fog->m_ConstantFog != 0
                      ? 1.0f
                      : std::clamp((fog->m_EndElevation - position.z) * fog->m_ElevationScale, 0.0f, 1.0f);
  float t =
      ApproximateLength(position - context.GetCamera().m_Orientation.position) * fog->m_InverseVisibility * h;
  // The offset is the least fog applied: at 0.2, even a caster at the camera keeps only 0.8 of its
  // shadow.
  t = std::clamp(std::max(t, fog->m_FogOffset), 0.0f, 1.0f);
  return 1.0f - t;
}

}  // namespace

void GetShadowStrengthColour(float& r, float& g, float& b, const CMeshInstance& caster, const CLight& light,
                             float factor, const CRenderContext& context) {
  GetLightShadowColour(r, g, b, light);
  const float scale = caster.GetOpacity() * factor * FogFade(caster, context);
  r *= scale;
  g *= scale;
  b *= scale;
}

float GetShadowStrength(const CMeshInstance& caster, const CLight& light, float factor,
                        const CRenderContext& context) {
  float r = 0.0f, g = 0.0f, b = 0.0f;
  GetShadowStrengthColour(r, g, b, caster, light, factor, context);
  return std::max(r, std::max(g, b));
}
