/*
 * Answers a cut scene's trigger and mesh requests from the running game world. Each call looks the
 * world up again and nothing is kept between calls, so a change of level or a missing world takes
 * effect at the next request.
 */
#include "framework/cutscene/CutSceneStage.h"

#include <cstring>

#include "core/math/Camera.h"
#include "core/resources/ResourceTable.h"
#include "core/text/Tokenizer.h"
#include "framework/triggers/TriggerManager.h"
#include "framework/world/GameWorld.h"

namespace {

// The table makes its objects by file extension: only a ".mesh" file gives a
// source mesh.
bool IsMeshFileName(const char* fileName) {
  if (fileName == nullptr) return false;
  const size_t length = std::strlen(fileName);
  // The length must exceed 5, so a bare ".mesh" fails and "a.mesh" (6) passes; case is ignored.
  return length > 5 && EqualNoCase(fileName + length - 5, ".mesh");
}

class CWorldCutSceneStage : public CCutSceneStage {
 public:
  float GetTriggerValue(int32_t id) override {
    CGameWorld* world = GetGameWorld();
    CTriggerManager* triggers = world != nullptr ? FindLevelTriggerManager(world->GetLevel()) : nullptr;
    if (triggers != nullptr) return triggers->GetTriggerValue(id);
    return id == -1 ? 1.0f : 0.0f;
  }
  CShadedMesh* LoadMesh(const char* fileName) override {
    CGameWorld* world = GetGameWorld();
    CResourceTable* resources = world != nullptr ? world->GetResourceTable() : nullptr;
    if (resources == nullptr || !IsMeshFileName(fileName)) return nullptr;
    // The cast is unchecked and relies on the extension test above, which limits the request to
    // source meshes.
    return static_cast<CShadedMesh*>(resources->Load(fileName));
  }
  int32_t AddCamera(std::unique_ptr<CCamera>) override { return -1; }
  int32_t GetCameraIndex() override { return -1; }
  void SetCameraIndex(int32_t) override {}
  void DrawMesh(CRenderContext*, CMeshInstance*) override {}
};

}  // namespace

CCutSceneStage& GetWorldCutSceneStage() {
  static CWorldCutSceneStage stage;
  return stage;
}
