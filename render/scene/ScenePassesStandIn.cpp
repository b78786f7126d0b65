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

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", value);
  return text;
}

}  // namespace

const CShadedMesh* GetInstanceMesh(const CMeshInstance* instance) {
  return instance != nullptr ? instance->m_pSourceMesh : nullptr;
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

void DrawMeshNormals(CRenderContext* context, const CShadedMesh*, float, uint32_t colour) {
  if (context != nullptr) context->Record("DrawMeshNormals " + Hex(colour));
}
