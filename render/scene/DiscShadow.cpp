/*
 * Draws an instance's shadow as one coloured quad on the ground. The caster query supplies a
 * light, the colour query turns it into a colour, and the ground query places the quad. Each of
 * the first two has a local fallback for when no query is registered.
 */
#include "render/scene/DiscShadow.h"

#include <cmath>

#include "render/device/Light.h"
#include "render/device/LightShadowColour.h"
#include "render/scene/GroundQuery.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"

namespace {

// Answering false makes DrawDiscShadow return before it draws.
bool NoShadowCaster(const CMeshInstance&, CShadowCaster&) {
  return false;
}

void GroundShadowColour(float out[3], const CMeshInstance&, const CLight& light, float,
                        const CRenderContext&) {
  GetLightShadowColour(out[0], out[1], out[2], light);
}

// Clamps to 0..255 and truncates, so 0.5 gives 127. The negated test also sends NaN to 0, which
// keeps it away from the integer cast.
uint32_t ColourByte(float value) {
  const float scaled = value * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

}  // namespace

void DrawDiscShadow(CRenderContext& context, const CPatchChild* ground, CMeshInstance& instance,
                    int32_t joint) {
  if (instance.m_pSourceMesh == nullptr) return;
  const CBox& bounds = instance.m_pSourceMesh->GetBounds();
  const C3DVector extent = bounds.max - bounds.min;
  // A box of 1 by 1 by 2 at world scale 1 gives 4 * 0.16 = 0.64.
  const float size = instance.GetWorldScale() * (extent.x + extent.y + extent.z) * 0.16f;

  CShadowCaster caster;
  const ShadowCasterQuery casterQuery = GetDiscShadowCasterQuery();
  const ShadowColourQuery colourQuery = GetDiscShadowColourQuery();
  // The light is dereferenced below, so a query that answers true without setting one ends here as
  // well.
  if (!(casterQuery != nullptr ? casterQuery : NoShadowCaster)(instance, caster) || caster.m_pLight == nullptr)
    return;
  float rgb[3] = {0.0f, 0.0f, 0.0f};
  (colourQuery != nullptr ? colourQuery : GroundShadowColour)(rgb, instance, *caster.m_pLight, caster.m_Value,
                                                              context);
  const uint32_t colour =
      0xFF000000u | ColourByte(rgb[0]) << 16 | ColourByte(rgb[1]) << 8 | ColourByte(rgb[2]);

  C3DVector centre;
  if (joint == -1)
    centre = instance.GetWorldTransform().position;
  else
    instance.GetJointPosition(centre, joint);
  C3DVector point, normal;
  // Just x and y of the centre are used; the height comes from the ground.
  QueryGroundPointAndNormal(ground, centre.x, centre.y, point, normal);
  DrawGroundQuad(context, point, normal, instance.m_pShadowTexture, size, colour, size * 0.2f);
}
