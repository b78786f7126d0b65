#include "render/scene/ScenePassesStandIn.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "core/spatial/OctreeNode.h"
#include "core/spatial/SpacialHeirarchy.h"
#include "core/spatial/SpacialQuery.h"
#include "render/scene/LevelSceneStandIn.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"

namespace {

std::unordered_map<const CVisibilityNetwork*, bool>& Unavailable() {
  static std::unordered_map<const CVisibilityNetwork*, bool> table;
  return table;
}

uint32_t g_AnimationResets = 0;

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", value);
  return text;
}

void DrawNodeBoxes(CRenderContext* context, const COctreeNode* node, uint32_t colour, int depth) {
  if (node == nullptr || depth > 32) return;
  const CBox& box = node->GetBox();
  const C3DVector c[8] = {{box.min.x, box.min.y, box.min.z}, {box.max.x, box.min.y, box.min.z},
                          {box.max.x, box.max.y, box.min.z}, {box.min.x, box.max.y, box.min.z},
                          {box.min.x, box.min.y, box.max.z}, {box.max.x, box.min.y, box.max.z},
                          {box.max.x, box.max.y, box.max.z}, {box.min.x, box.max.y, box.max.z}};
  for (int i = 0; i < 4; ++i) {
    context->DrawLine3D(c[i], c[(i + 1) % 4], colour);
    context->DrawLine3D(c[4 + i], c[4 + (i + 1) % 4], colour);
    context->DrawLine3D(c[i], c[4 + i], colour);
  }
  for (int i = 0; i < 8; ++i) DrawNodeBoxes(context, node->GetChild(i), colour, depth + 1);
}

}  // namespace

const CShadedMesh* GetInstanceMesh(const CMeshInstance* instance) {
  if (instance == nullptr) return nullptr;
  if (instance->m_SourceMesh != nullptr) return instance->m_SourceMesh;
  return GetMeshInstanceState(instance).m_Mesh;
}

CSpacialQuery* ComputeVisibilityVolume(CVisibilityNetwork* network, const CCamera&) {
  if (network == nullptr) return nullptr;
  auto found = Unavailable().find(network);
  if (found != Unavailable().end() && found->second) return nullptr;
  static CSpacialQuery everything;  // type true: every cell and object passes
  return &everything;
}

void SetVisibilityVolumeAvailable(const CVisibilityNetwork* network, bool available) {
  Unavailable()[network] = !available;
}

void DrawVisibilityDebug(CVisibilityNetwork*, CRenderContext* context, CSpacialQuery*) {
  if (context != nullptr) context->Record("DrawVisibilityDebug");
}

void ResetAnimatedInstanceFrames() {
  ++g_AnimationResets;
}

uint32_t GetAnimatedInstanceResetCount() {
  return g_AnimationResets;
}

void DrawWireBox(CRenderContext* context, const CBox& box, uint32_t colour) {
  if (context == nullptr) return;
  context->Record("DrawWireBox " + Hex(colour));
  const C3DVector c[8] = {{box.min.x, box.min.y, box.min.z}, {box.max.x, box.min.y, box.min.z},
                          {box.max.x, box.max.y, box.min.z}, {box.min.x, box.max.y, box.min.z},
                          {box.min.x, box.min.y, box.max.z}, {box.max.x, box.min.y, box.max.z},
                          {box.max.x, box.max.y, box.max.z}, {box.min.x, box.max.y, box.max.z}};
  for (int i = 0; i < 4; ++i) {
    context->DrawLine3D(c[i], c[(i + 1) % 4], colour);
    context->DrawLine3D(c[4 + i], c[4 + (i + 1) % 4], colour);
    context->DrawLine3D(c[i], c[4 + i], colour);
  }
}

void DrawWireSphere(CRenderContext* context, const COrientation& frame, float radius, uint32_t colour, bool) {
  if (context == nullptr) return;
  context->Record("DrawWireSphere " + Hex(colour));
  constexpr int kSegments = 16;
  for (int plane = 0; plane < 3; ++plane) {
    const C3DVector& a = frame.rows[plane];
    const C3DVector& b = frame.rows[(plane + 1) % 3];
    for (int i = 0; i < kSegments; ++i) {
      const float t0 = 6.2831853f * static_cast<float>(i) / kSegments;
      const float t1 = 6.2831853f * static_cast<float>(i + 1) / kSegments;
      const C3DVector p0 = frame.position + (a * std::cos(t0) + b * std::sin(t0)) * radius;
      const C3DVector p1 = frame.position + (a * std::cos(t1) + b * std::sin(t1)) * radius;
      context->DrawLine3D(p0, p1, colour);
    }
  }
}

void DrawArrow(CRenderContext* context, const C3DVector& point, const C3DVector& direction, float length,
               uint32_t colour) {
  if (context == nullptr) return;
  context->Record("DrawArrow " + Hex(colour));
  context->DrawLine3D(point, point + direction * length, colour);
}

void DrawMeshNormals(CRenderContext* context, const CShadedMesh*, float, uint32_t colour) {
  if (context != nullptr) context->Record("DrawMeshNormals " + Hex(colour));
}

void DrawSpatialTreeDebug(CRenderContext* context, CSpacialHeirarchy* hierarchy, int, uint32_t colour) {
  if (context == nullptr || hierarchy == nullptr) return;
  context->Record("DrawSpatialTreeDebug " + Hex(colour));
  DrawNodeBoxes(context, hierarchy->GetRoot(), colour, 0);
}
