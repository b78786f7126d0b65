// An object's ground shadow drawn into a section texture while the terrain
// composites it.

#include <cmath>

#include "render/device/Light.h"
#include "render/device/RasterizerInterface.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/LightList.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "render/terrain/GroundShadow.h"

namespace {

// The share of a light's colour that its ground shadows take away.
constexpr float kShadowShare = 0.75f;

// How strongly the light reaches the point (no shadow rays: the shadow being
// drawn is the one the object casts). The evaluation leaves its result in
// the light's transient weight, which is all it changes.
float StrengthAt(const CLight& light, const C3DVector& point) {
  CLight& evaluated = const_cast<CLight&>(light);
  evaluated.RefreshWorld();
  return evaluated.ComputeWeight(point, nullptr, &evaluated.m_World, false, 0x400);
}

}  // namespace

void DrawGroundObject(CRenderContext* context, const CLight* light, CMeshInstance* instance) {
  if (context == nullptr || light == nullptr || instance == nullptr) return;
  if ((light->m_LightFlags & kLightFlagShadows) == 0) return;
  CEnvironmentContext* environment = context->GetEnvironment();
  instance->UpdateLocalLights(environment != nullptr ? environment->m_pLights : nullptr, false);

  C3DVector centre = instance->GetWorldTransform().position;
  if (instance->m_pSourceMesh != nullptr) {
    const CBox& box = instance->m_pSourceMesh->GetBounds();
    centre = instance->GetWorldTransform().TransformPoint((box.min + box.max) * 0.5f);
  }
  const float intensity = StrengthAt(*light, centre);
  const float fall = std::fabs(light->m_World.rows[0].z) * kShadowShare;
  const float shadow[3] = {light->m_Color[0] * fall, light->m_Color[1] * fall, light->m_Color[2] * fall};
  if (CRasterizerInterface* renderer = context->GetRasterizer())
    renderer->SetFogColor(MakeGroundShadowColour(shadow, intensity));

  C3DVector direction;
  if (!GetShadowCastDirection(*light, instance->GetLocalTransform().position, direction)) return;
  const COrientation saved = instance->GetLocalTransform();
  COrientation flat = saved;
  if (!FlattenAlongLight(flat, direction)) return;

  const float opacity = instance->GetOpacity();
  instance->SetOpacityRecursive(1.0f, true);
  instance->SetLocalTransform(flat);
  instance->SetForcedLodRecursive(int32_t(instance->m_Lod.m_List.size()) - 1, true);
  instance->SetReceivesLightsRecursive(true, true);
  context->DrawMesh(instance);
  context->Flush();
  instance->SetReceivesLightsRecursive(false, true);
  instance->SetForcedLodRecursive(-1, true);
  instance->SetLocalTransform(saved);
  instance->SetOpacityRecursive(opacity, true);
}
