/*
 * Logs the reflection preparation when a context is given, and keeps a list of positions per
 * manager in a table built on first use.
 */
#include "render/effects/LevelPassesStandIn.h"

#include <unordered_map>

#include "render/effects/LevelEffectsStandIn.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/StandInLog.h"

namespace {

void Note(CRenderContext* context, const char* line) {
  if (context != nullptr) LogStandInCall(line);
}

std::unordered_map<const CReflectionManager*, std::vector<C3DVector>>& ReflectionPositions() {
  static std::unordered_map<const CReflectionManager*, std::vector<C3DVector>> table;
  return table;
}

}  // namespace

void PrepareReflectionMaps(CReflectionManager*, CRenderContext* context, bool) {
  Note(context, "PrepareReflections");
}

std::vector<C3DVector>& GetReflectionMapPositions(const CReflectionManager* reflections) {
  // A manager not yet in the table gets an empty list here; later insertions leave the returned
  // reference valid.
  return ReflectionPositions()[reflections];
}
