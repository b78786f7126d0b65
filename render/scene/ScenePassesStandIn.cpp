/*
 * Answers visibility requests with one shared query that takes everything, whatever the camera. A
 * null network, or one marked unavailable, gives no volume, and callers must expect null.
 */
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
#include "render/scene/StandInLog.h"

namespace {

// The table stores true for unavailable, so a network without an entry counts as available. It is
// keyed by address, and entries stay until overwritten.
std::unordered_map<const CVisibilityNetwork*, bool>& Unavailable() {
  static std::unordered_map<const CVisibilityNetwork*, bool> table;
  return table;
}

}  // namespace

CSpacialQuery* ComputeVisibilityVolume(CVisibilityNetwork* network, const CCamera&) {
  if (network == nullptr) return nullptr;
  auto found = Unavailable().find(network);
  if (found != Unavailable().end() && found->second) return nullptr;
  // All callers share this object, so none of them may delete it.
  static CSpacialQuery everything;  // type true: every cell and object passes
  return &everything;
}

void SetVisibilityVolumeAvailable(const CVisibilityNetwork* network, bool available) {
  Unavailable()[network] = !available;
}

void DrawVisibilityDebug(CVisibilityNetwork*, CRenderContext* context, CSpacialQuery*) {
  if (context != nullptr) LogStandInCall("DrawVisibilityDebug");
}
