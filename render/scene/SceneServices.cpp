#include "render/scene/SceneServices.h"

#include "core/params/ParamHooks.h"
#include "core/spatial/OctreeNode.h"
#include "render/scene/ImmediateDraw.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/MeshResources.h"
#include "render/scene/RenderContext.h"

void RegisterSceneServices() {
  RegisterMeshResources();
  ParamHooks& hooks = GetParamHooks();
  hooks.drawLine3D = [](CRenderContext* context, const C3DVector& from, const C3DVector& to,
                        uint32_t colour) {
    if (context != nullptr) context->DrawLine3D(from, to, colour);
  };
  hooks.drawTexturedQuad = DrawTexturedQuad;
  hooks.drawQuadUV = DrawQuadUV;
  hooks.drawScreenPrimitive = DrawScreenPrimitive;
  hooks.getCamera = GetRenderContextCamera;
  SetRenderInstanceNamer([](const CMeshInstance* instance) { return instance->GetSourceMeshName(); });
}
