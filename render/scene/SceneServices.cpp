/*
 * Fills the hook tables of the lower layers with functions that call into the scene code. The
 * drawing hooks pass their corners and colours on to the render context and do nothing when it is
 * null. The lambdas capture nothing, so they depend on no object's lifetime.
 */
#include "render/scene/SceneServices.h"

#include "core/params/ParamHooks.h"
#include "core/spatial/OctreeNode.h"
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
  // The colour picker's swatch, its blended cells and its marker triangles
  // are seen from both sides.
  hooks.drawTexturedQuad = [](CRenderContext* context, const C3DVector c[4], uint32_t colour) {
    if (context != nullptr) context->DrawTexturedQuad(c[0], c[1], c[2], c[3], colour, true, nullptr, nullptr);
  };
  hooks.drawQuadUV = [](CRenderContext* context, const C3DVector c[4], const uint32_t colours[4]) {
    if (context != nullptr)
      context->DrawQuadUV(c[0], c[1], c[2], c[3], colours[0], colours[1], colours[2], colours[3], true, nullptr,
                          nullptr);
  };
  hooks.drawScreenPrimitive = [](CRenderContext* context, const C3DVector c[3], uint32_t colour) {
    if (context != nullptr) context->DrawTriangle(c[0], c[1], c[2], colour, true, nullptr);
  };
  // The viewport is optional and is written only when there is a context; without one the result
  // is null and the caller's box stays as it was.
  hooks.getCamera = [](CRenderContext* context, CBox* viewport) -> const CCamera* {
    if (context == nullptr) return nullptr;
    if (viewport != nullptr) {
      const float* v = context->m_Viewport;
      *viewport = CBox(C3DVector(v[0], v[1], v[2]), C3DVector(v[3], v[4], v[5]));
    }
    // This is the address of the camera the context refers to, not a copy, so the caller must not
    // free it.
    return &context->GetCamera();
  };
  // The namer uses the instance without a check, so it must be given one.
  SetRenderInstanceNamer([](const CMeshInstance* instance) { return instance->GetSourceMeshName(); });
}
