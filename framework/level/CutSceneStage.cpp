/*
 * Connects cut scenes to the running game: trigger values and cameras come from the current level,
 * meshes from the world's resource table, and drawing goes to the render context passed in.
 * Level() looks the level up at each use instead of keeping a pointer, so the stage follows level
 * changes and gives neutral answers when no world or level exists.
 */
#include "framework/cutscene/CutSceneStage.h"

#include <cstring>
#include <memory>

#include "core/math/Camera.h"
#include "core/resources/ResourceTable.h"
#include "core/text/Tokenizer.h"
#include "render/scene/RenderContext.h"
#include "framework/camera/ObserverCam.h"
#include "framework/level/GameLevel.h"
#include "framework/triggers/TriggerManager.h"
#include "framework/world/GameWorld.h"

namespace {

constexpr float kCutSceneCameraDamping = 0.95f;

// The table makes its objects by file extension: only a ".mesh" file gives a
// source mesh.
bool IsMeshFileName(const char* fileName) {
  if (fileName == nullptr) return false;
  const size_t length = std::strlen(fileName);
  // A bare ".mesh" is refused, as its length is exactly 5; "a.mesh" passes.
  return length > 5 && EqualNoCase(fileName + length - 5, ".mesh");
}

class CWorldCutSceneStage : public CCutSceneStage {
 public:
  float GetTriggerValue(int32_t id) override {
    CTriggerManager* triggers = FindLevelTriggerManager(Level());
    if (triggers != nullptr) return triggers->GetTriggerValue(id);
    // Without a trigger manager, id -1 reads as on and other ids as off.
    return id == -1 ? 1.0f : 0.0f;
  }
  CShadedMesh* LoadMesh(const char* fileName) override {
    CGameWorld* world = GetGameWorld();
    CResourceTable* resources = world != nullptr ? world->GetResourceTable() : nullptr;
    if (resources == nullptr || !IsMeshFileName(fileName)) return nullptr;
    // The cast checks nothing at run time, so the file name test above must come first.
    return static_cast<CShadedMesh*>(resources->Load(fileName));
  }
  CCamera* AddCamera(const CutSceneCameraSetup& setup, int32_t& index) override {
    index = -1;
    CGameLevel* level = Level();
    if (level == nullptr) return nullptr;
    static constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static constexpr float kOrigin[3] = {0, 0, 0};
    auto owned = std::make_unique<CObserverCam>();
    // Taken before the move below, which leaves owned empty.
    CObserverCam* camera = owned.get();
    camera->SetView(kIdentity, kOrigin, CObserverCam::kFreeLook, kCutSceneCameraDamping, 0);
    // The cut scene places the view itself every tick.
    camera->SetActive(false);
    camera->m_View.SetFov(setup.fieldOfView);
    // Equal limits pin the camera to the setup's field of view.
    camera->SetMinFov(setup.fieldOfView);
    camera->SetMaxFov(setup.fieldOfView);
    camera->m_View.m_Near = setup.nearPlane;
    camera->m_View.m_Far = setup.farPlane;
    index = static_cast<int32_t>(level->AddCamera(std::move(owned)));
    return &camera->m_View;
  }
  int32_t GetCameraIndex() override {
    CGameLevel* level = Level();
    // No current camera (the level's default one) reads as -1 and goes back
    // as such.
    return level != nullptr ? static_cast<int32_t>(level->GetCurrentCameraIndex()) : -1;
  }
  void SetCameraIndex(int32_t index) override {
    // Index -1 becomes 4294967295 here, and GetCameraIndex turns that value back into -1.
    if (CGameLevel* level = Level()) level->SetCameraIndex(static_cast<uint32_t>(index));
  }
  void DrawMesh(CRenderContext* context, CMeshInstance* instance) override {
    if (context != nullptr) context->DrawMesh(instance);
  }

 private:
  static CGameLevel* Level() {
    CGameWorld* world = GetGameWorld();
    return world != nullptr ? world->GetLevel() : nullptr;
  }
};

}  // namespace

CCutSceneStage& GetWorldCutSceneStage() {
  static CWorldCutSceneStage stage;
  return stage;
}
