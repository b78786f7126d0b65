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

std::unordered_map<const CImposterSet*, uint32_t>& FadeCounts() {
  static std::unordered_map<const CImposterSet*, uint32_t> table;
  return table;
}

}  // namespace

void PrepareShadowSet(CShadowSet*, CRenderContext* context) {
  Note(context, "PrepareShadows");
}

void RefreshShadowLight(CShadowSet*, CMeshInstance* instance, CRenderContext* context) {
  if (instance != nullptr) instance->m_ShadowRefresh = false;
  Note(context, "RefreshShadowLight");
}

void RefreshAllShadows(CShadowSet*, CRenderContext* context) {
  Note(context, "RefreshAllShadows");
}

void PrepareReflectionMaps(CReflectionManager*, CRenderContext* context, bool) {
  Note(context, "PrepareReflections");
}

std::vector<C3DVector>& GetReflectionMapPositions(const CReflectionManager* reflections) {
  return ReflectionPositions()[reflections];
}

void SelectImposters(CImposterSet*, CRenderContext* context, const CCamera&, CSpacialQuery*, float) {
  Note(context, "SelectImposters");
}

void RenderNearImposters(CImposterSet* imposters, CRenderContext* context, CSpacialQuery*) {
  Note(context, "RenderNearImposters");
  // No imposter is ever made, so every member is near: drawn as it is.
  if (imposters == nullptr || context == nullptr) return;
  for (CMeshInstance* instance : imposters->GetObjects())
    if (instance != nullptr) context->DrawMesh(instance);
}

const void* GetImposterInstance(const CImposterSet* imposters) {
  return imposters;
}

void FadeImposters(CImposterSet* imposters, GenericIntersection&, float, float) {
  ++FadeCounts()[imposters];
}

uint32_t GetImposterFadeCount(const CImposterSet* imposters) {
  auto found = FadeCounts().find(imposters);
  return found != FadeCounts().end() ? found->second : 0;
}
