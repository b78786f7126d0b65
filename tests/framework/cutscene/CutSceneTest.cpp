/*
 * Exercises CCutScene against a fake stage and a mesh built in memory, taking a scene from new
 * through loaded and running to finished. The fixture writes a prop file, installs its own
 * resource table and gives the mesh to the stage, from which a scene gets its trigger value, mesh
 * and camera. Tests advance a scene with Tick, which loads and starts it once the trigger is fully
 * on, or with UpdateCameraCut and then Start. The running scene and the key states are global, so
 * one scene must end or be destroyed before another can run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "AnimationFixtures.h"
#include "MeshFiles.h"
#include "TestSupport.h"
#include "core/math/Camera.h"
#include "core/resources/ResourceTable.h"
#include "framework/body/Body.h"
#include "framework/cutscene/CutScene.h"
#include "framework/cutscene/CutSceneStage.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/SceneServices.h"

namespace {

// A level with one camera of its own (index 0, current), settable trigger
// values and the mesh its resource table gives.
class FakeStage : public CCutSceneStage {
 public:
  FakeStage() { cameras.push_back(std::make_unique<CCamera>()); }

  // Unset ids read as 0, so a test sets just the triggers it cares about, while -1 reads as fully
  // on without an entry.
  float GetTriggerValue(int32_t id) override {
    if (id == -1) return 1.0f;
    auto found = triggers.find(id);
    return found != triggers.end() ? found->second : 0.0f;
  }
  CShadedMesh* LoadMesh(const char* fileName) override {
    ++loads;
    lastFile = fileName;
    return mesh;
  }
  // The index is cleared first, so a refusal leaves -1 beside the null pointer. Otherwise it is
  // the new camera's position in the list: the first one added gets 1, because the stage's own
  // camera holds 0.
  CCamera* AddCamera(const CutSceneCameraSetup& setup, int32_t& index) override {
    index = -1;
    if (refuseCameras) return nullptr;
    lastSetup = setup;
    cameras.push_back(std::make_unique<CCamera>());
    index = static_cast<int32_t>(cameras.size()) - 1;
    return cameras.back().get();
  }
  int32_t GetCameraIndex() override { return current; }
  void SetCameraIndex(int32_t index) override { current = index; }
  void DrawMesh(CRenderContext*, CMeshInstance*) override { ++draws; }

  std::map<int32_t, float> triggers;
  CShadedMesh* mesh = nullptr;
  int loads = 0;
  std::string lastFile;
  bool refuseCameras = false;
  CutSceneCameraSetup lastSetup;
  std::vector<std::unique_ptr<CCamera>> cameras;
  int32_t current = 0;
  int draws = 0;
};

// Copies the record's memory as it lies, since a joint payload is plain bytes. The tests expect
// kind 1 to be taken as a camera marker and kind 2 to be refused.
std::vector<uint8_t> CameraMarkerRecord(uint32_t kind, float fov, float nearPlane, float farPlane) {
  const CCameraMarkerRecord record{kind, fov, nearPlane, farPlane};
  std::vector<uint8_t> bytes(sizeof(record));
  std::memcpy(bytes.data(), &record, sizeof(record));
  return bytes;
}

// The joint keeps an identity rotation, so expected axes can be read off directly. An empty
// payload is passed as a null pointer with size 0.
void AddJoint(CShadedMesh& mesh, uint32_t type, const std::vector<uint8_t>& payload,
              const C3DVector& position = {}) {
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  mesh.AddJoint(rotation, position, type, uint32_t(payload.size()),
                payload.empty() ? nullptr : payload.data(), false, -1);
}

void AddCameraMarker(CShadedMesh& mesh, uint32_t kind, float fov, float nearPlane, float farPlane) {
  AddJoint(mesh, kJointCameraMarker, CameraMarkerRecord(kind, fov, nearPlane, farPlane), C3DVector(1, 2, 3));
}

void SetJointPayload(CShadedMesh& mesh, size_t joint, const std::vector<uint8_t>& payload) {
  mesh.m_Joints[joint].SetPayload(payload.data(), uint32_t(payload.size()));
  mesh.RefreshJointRecords();
}

// An attachment joint naming the mesh file to hang there, with an empty
// property text.
void AddAttachment(CShadedMesh& mesh, const std::string& path) {
  // The header is four 32-bit words, 16 bytes, and the path starts right behind it. The last word
  // is the offset just past the path's terminator: for crate.mesh, 10 characters, it is 16 + 10 +
  // 1 = 27, and the payload is 28 bytes long.
  std::vector<uint8_t> payload(16, 0);
  const uint32_t words[4] = {16, 0, 16, uint32_t(16 + path.size() + 1)};
  std::memcpy(payload.data(), words, sizeof(words));
  payload.insert(payload.end(), path.begin(), path.end());
  payload.insert(payload.end(), 2, 0);
  AddJoint(mesh, kJointAttachment, payload);
}

void AddIdle(CShadedMesh& mesh, float length) {
  mesh.m_HasSequenceTable = true;
  // Played once at 10 frames a second; event 5 on frames 3, 4 and 5.
  mesh.m_SequenceTable = vntest::MakeSequenceTable({{"idle", 0, length, 10.0f, 0, {{5, 3, 3}}}});
}

// The cut-scene mesh: an unrelated joint, the camera marker (joint 1), the
// idle sequence and two attachments of the prop beside the mesh's file.
void BuildCutSceneMesh(CShadedMesh& mesh) {
  mesh.m_FileName = "data/cutscenes/intro.mesh";
  AddJoint(mesh, 0, {});
  AddCameraMarker(mesh, 1, 1.2f, 0.0f, 500.0f);
  AddIdle(mesh, 1.0f);
  AddAttachment(mesh, "crate.mesh");
  AddAttachment(mesh, "props\\crate.mesh");
}

// Owns one mesh and one stage for a test. Scenes made by a test are locals of its body, so they
// are gone before these members, which matters because destroying a running scene still sets the
// stage's camera.
class CutSceneTest : public ::testing::Test {
 protected:
  // Remembers the installed resource table before replacing it. Keys are cleared because Start
  // reads them, and a skip key left down would end a skippable scene at once.
  CutSceneTest() : m_KeptTable(GetResourceTable()) {
    plat::input::ResetKeyboard();
    // Attachments are found through the resource table, in the folder of
    // the cut-scene mesh; the prop has faces, so that drawing it reaches the
    // drawing path.
    std::filesystem::create_directories("data/cutscenes");
    vntest::WriteBoxMeshFile("data/cutscenes/crate.mesh", CBox(C3DVector(-1.0f, -1.0f, 0.0f), C3DVector(1.0f, 1.0f, 2.0f)));
    RegisterSceneServices();
    SetResourceTable(&m_Resources);
    BuildCutSceneMesh(mesh);
    stage.mesh = &mesh;
  }
  // The old table goes back here because m_Resources is destroyed after this body, and the global
  // pointer would otherwise outlive it.
  ~CutSceneTest() override {
    SetResourceTable(m_KeptTable);
    plat::input::ResetKeyboard();
  }

  std::unique_ptr<CCutScene> Make(int32_t trigger, bool skippable = true) {
    auto cut = std::make_unique<CCutScene>(mesh.m_FileName.c_str(), trigger, false, skippable);
    cut->SetStage(&stage);
    return cut;
  }

  vntest::ScopedTempDir m_Dir;
  CResourceTable* m_KeptTable;
  CResourceTable m_Resources;
  CShadedMesh mesh;
  FakeStage stage;
};

}  // namespace

TEST_F(CutSceneTest, ConstructedNewAndVisibleEverywhere) {
  auto cut = Make(3);
  EXPECT_EQ(cut->GetState(), CCutScene::kStateNew);
  EXPECT_TRUE(cut->CGameObject::HasFlags(ObjectFlags::Networked));
  EXPECT_TRUE(cut->CBoundedObject::GetFlags() & kBoundedRenderable);
  EXPECT_EQ(cut->GetBounds().min.x, -10000.0f);
  EXPECT_EQ(cut->GetBounds().max.z, 10000.0f);
  EXPECT_FALSE(cut->IsRunning());
  EXPECT_FALSE(CCutScene::IsAnyRunning());
}

TEST_F(CutSceneTest, TriggerMinusOneLoadsAndStartsOnItsFirstTick) {
  auto cut = Make(-1);
  cut->Tick(0.03f);
  EXPECT_EQ(stage.lastFile, "data/cutscenes/intro.mesh");
  ASSERT_TRUE(cut->IsRunning());
  EXPECT_TRUE(CCutScene::IsAnyRunning());
  EXPECT_EQ(CCutScene::GetLastTicked(), cut.get());

  // The level now looks through the cut-scene camera; the old index is kept.
  EXPECT_EQ(cut->GetCameraIndex(), 1);
  EXPECT_EQ(stage.current, 1);
  EXPECT_EQ(cut->GetSavedCameraIndex(), 0);
  CCamera* camera = cut->GetCamera();
  ASSERT_EQ(camera, stage.cameras[1].get());
  EXPECT_EQ(cut->GetCameraJoint(), 1);
  EXPECT_EQ(cut->GetCameraNode(), cut->GetMeshInstance());
  EXPECT_EQ(cut->GetMeshInstance()->GetSourceFlag(), 1);

  // Marker near plane 0 becomes 0.5.
  EXPECT_EQ(stage.lastSetup.nearPlane, 0.5f);
  EXPECT_EQ(stage.lastSetup.farPlane, 500.0f);
  EXPECT_FLOAT_EQ(stage.lastSetup.fieldOfView, 1.2f);

  // The view looks along the joint's negated second axis.
  const COrientation& view = camera->m_Orientation;
  // The marker's rotation is identity, so its second axis (0, 1, 0) negated gives the first row
  // (0, -1, 0); the joint's first and third axes fill the other two rows. The position is the
  // marker's (1, 2, 3).
  EXPECT_EQ(view.rows[0].y, -1.0f);
  EXPECT_EQ(view.rows[1].x, 1.0f);
  EXPECT_EQ(view.rows[2].z, 1.0f);
  EXPECT_EQ(view.position.z, 3.0f);

  // One body per attachment joint, on an instance of the mesh it names: the
  // path as written, or its file name, beside the cut-scene mesh.
  ASSERT_EQ(cut->GetProps().size(), 2u);
  for (const auto& prop : cut->GetProps()) {
    ASSERT_NE(prop->GetSceneNode()->m_pSourceMesh, nullptr);
    EXPECT_EQ(prop->GetSceneNode()->m_pSourceMesh->m_FileName, "data/cutscenes/crate.mesh");
  }
}

TEST_F(CutSceneTest, StartsOnlyWhenItsTriggerIsFullyOn) {
  auto cut = Make(7);
  stage.triggers[7] = 0.5f;
  cut->Tick(0.1f);
  EXPECT_EQ(cut->GetState(), CCutScene::kStateNew);
  EXPECT_EQ(stage.loads, 0);
  stage.triggers[7] = 1.0f;
  cut->Tick(0.1f);
  EXPECT_TRUE(cut->IsRunning());

  // Trigger 0 waits for a stage script, which loads and starts it itself.
  cut.reset();
  // The running scene was destroyed first, because a second one cannot run beside it.
  auto scripted = Make(0, false);
  scripted->Tick(0.1f);
  EXPECT_EQ(scripted->GetState(), CCutScene::kStateNew);
  // Loads the mesh without consulting the trigger, but leaves starting to the caller.
  scripted->UpdateCameraCut();
  EXPECT_EQ(scripted->GetState(), CCutScene::kStateLoaded);
  EXPECT_TRUE(scripted->Start());
  EXPECT_TRUE(scripted->IsRunning());
}

TEST_F(CutSceneTest, EndsWithItsSequenceAndGivesTheCameraBack) {
  auto cut = Make(-1);
  cut->Tick(0.03f);
  ASSERT_TRUE(cut->IsRunning());
  // Nine ticks add 0.9 s to the little played at the start, still short of 1 s. The next tick
  // passes the end.
  for (int i = 0; i < 9; ++i) cut->Tick(0.1f);
  EXPECT_TRUE(cut->IsRunning());
  cut->Tick(0.1f);  // past the 1-second sequence
  cut->Tick(0.1f);
  EXPECT_EQ(cut->GetState(), CCutScene::kStateFinished);
  EXPECT_EQ(stage.current, 0);
  EXPECT_FALSE(CCutScene::IsAnyRunning());
  EXPECT_EQ(CCutScene::GetLastTicked(), nullptr);

  // Finished is final: no reload, no restart.
  const CMeshInstance* played = cut->GetMeshInstance();
  cut->UpdateCameraCut();
  EXPECT_EQ(cut->GetMeshInstance(), played);
  EXPECT_EQ(cut->GetState(), CCutScene::kStateFinished);
  EXPECT_FALSE(cut->Start());
  cut->Tick(0.1f);
  EXPECT_EQ(cut->GetState(), CCutScene::kStateFinished);
  EXPECT_EQ(stage.current, 0);
}

TEST_F(CutSceneTest, SkipKeysEndItWithinStart) {
  struct Case {
    uint8_t key;
    bool skippable;
    bool ends;
  } cases[] = {
      {plat::input::VK_END, true, true},     {plat::input::VK_SPACE, true, true},
      {plat::input::VK_ESCAPE, true, true},  {plat::input::VK_LBUTTON, true, true},
      {plat::input::VK_SPACE, false, false}, {'A', true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    auto cut = Make(0, c.skippable);
    cut->UpdateCameraCut();
    plat::input::SetKeyState(c.key, true);
    // Start reads the keys itself and reports success even when one of them ends the scene before
    // it returns.
    EXPECT_TRUE(cut->Start());
    plat::input::SetKeyState(c.key, false);
    EXPECT_EQ(cut->IsRunning(), !c.ends);
    EXPECT_EQ(CCutScene::IsAnyRunning(), !c.ends);
    // Each pass adds a camera to the shared stage, so the scene's index grows: the two cases that
    // keep running, fifth and sixth, have cameras 5 and 6. Comparing with GetCameraIndex avoids
    // fixed numbers.
    EXPECT_EQ(stage.current, c.ends ? 0 : cut->GetCameraIndex());
    cut.reset();
    EXPECT_EQ(stage.current, 0);
  }
}

TEST_F(CutSceneTest, WithoutMeshCameraOrIdleSequenceItCannotStart) {
  // No mesh: it stays new and tries again on every tick while triggered.
  stage.mesh = nullptr;
  auto missing = Make(-1);
  missing->Tick(0.1f);
  missing->Tick(0.1f);
  EXPECT_EQ(missing->GetState(), CCutScene::kStateNew);
  EXPECT_EQ(stage.loads, 2);
  EXPECT_FALSE(missing->Start());
  stage.mesh = &mesh;

  struct Case {
    const char* name;
    void (*change)(CShadedMesh&, FakeStage&);
  } cases[] = {
      {"no camera marker",
       [](CShadedMesh& m, FakeStage&) {
         m.m_Joints[1].m_Type = 0;
         m.RefreshJointRecords();
       }},
      {"marker of another kind",
       [](CShadedMesh& m, FakeStage&) { SetJointPayload(m, 1, CameraMarkerRecord(2, 1.0f, 1.0f, 100.0f)); }},
      {"short marker record",
       [](CShadedMesh& m, FakeStage&) { SetJointPayload(m, 1, std::vector<uint8_t>(8, 1)); }},
      {"no sequence table", [](CShadedMesh& m, FakeStage&) { m.m_HasSequenceTable = false; }},
      {"no idle sequence",
       [](CShadedMesh& m, FakeStage&) { std::strcpy(m.m_SequenceTable.m_Records[0].m_Name, "walk"); }},
      {"camera not taken", [](CShadedMesh&, FakeStage& s) { s.refuseCameras = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CShadedMesh changed;
    BuildCutSceneMesh(changed);
    FakeStage local;
    local.mesh = &changed;
    c.change(changed, local);
    // The name is arbitrary, as the fake returns its mesh for any name. Being declared after the
    // mesh and stage, the scene is destroyed before them.
    CCutScene cut("x.mesh", -1, false, true);
    cut.SetStage(&local);
    cut.Tick(0.1f);
    // Unlike a missing mesh, these changes leave the scene loaded; it then refuses to start even
    // with its trigger fully on.
    EXPECT_EQ(cut.GetState(), CCutScene::kStateLoaded);
    EXPECT_FALSE(cut.Start());
    EXPECT_FALSE(CCutScene::IsAnyRunning());
    EXPECT_EQ(local.current, 0);
  }
}

TEST_F(CutSceneTest, OnlyOneRunsAtATime) {
  auto first = Make(-1);
  auto second = Make(-1);
  first->Tick(0.03f);
  second->Tick(0.03f);
  EXPECT_TRUE(first->IsRunning());
  EXPECT_EQ(second->GetState(), CCutScene::kStateLoaded);
  EXPECT_EQ(stage.current, first->GetCameraIndex());
}

TEST_F(CutSceneTest, DestroyingARunningCutSceneRestoresTheCamera) {
  auto cut = Make(-1);
  cut->Tick(0.03f);
  ASSERT_TRUE(cut->IsRunning());
  ASSERT_EQ(CCutScene::GetLastTicked(), cut.get());
  cut.reset();
  EXPECT_EQ(stage.current, 0);
  EXPECT_FALSE(CCutScene::IsAnyRunning());
  EXPECT_EQ(CCutScene::GetLastTicked(), nullptr);
  EXPECT_EQ(stage.cameras.size(), 2u);  // the camera stays in the level's list

  // A cut scene that never ran leaves the level's camera alone.
  stage.current = 4;
  // The fake stores any index unchecked, so 4 needs no camera behind it; it serves to show a
  // mistaken return to camera 0.
  auto idle = Make(9);
  idle.reset();
  EXPECT_EQ(stage.current, 4);
}

TEST_F(CutSceneTest, LocalTriggersFollowTheAnimationFrames) {
  auto cut = Make(0);
  EXPECT_EQ(cut->GetLocalTriggerValue(0), 1.0f);
  EXPECT_EQ(cut->GetLocalTriggerValue(5), 0.0f);  // nothing loaded
  cut->UpdateCameraCut();
  ASSERT_TRUE(cut->Start());  // 0.01 s played
  EXPECT_EQ(cut->GetLocalTriggerValue(5), 0.0f);
  // With the 0.01 s from Start, the steps reach 0.29, 0.31, 0.56 and 0.66 s. At 10 frames a second
  // these are frames 2, 3, 5 and 6, so the event covering 3 to 5 is off, on, on, off.
  struct Step {
    float seconds;
    float expected;
  } steps[] = {{0.28f, 0.0f}, {0.02f, 1.0f}, {0.25f, 1.0f}, {0.1f, 0.0f}};
  for (const Step& step : steps) {  // frames 2, 3, 5 and 6 at 10 frames a second
    cut->Tick(step.seconds);
    EXPECT_EQ(cut->GetLocalTriggerValue(5), step.expected)
        << cut->GetMeshInstance()->m_OpStack.GetSequenceTime();
    EXPECT_EQ(cut->GetLocalTriggerValue(6), 0.0f);
  }
}

TEST_F(CutSceneTest, RendersOnlyWhileRunning) {
  auto cut = Make(0);
  CRenderContext context;
  cut->UpdateCameraCut();
  cut->Render(&context);
  EXPECT_EQ(stage.draws, 0);
  ASSERT_TRUE(cut->Start());
  cut->Render(&context);
  EXPECT_EQ(stage.draws, 1);
  // The scene's own mesh goes to the fake stage, which just counts it, so this counter shows the
  // two props alone.
  EXPECT_EQ(context.m_MeshesDrawn, 2u);  // each prop's own render
}

TEST_F(CutSceneTest, CameraMarkerIsFoundOnAnAttachedMesh) {
  CShadedMesh child;
  AddCameraMarker(child, 1, 0.8f, 2.0f, 90.0f);
  mesh.m_Joints[1].m_Type = 0;  // the cut-scene mesh's own marker gone
  mesh.RefreshJointRecords();
  mesh.m_Children.push_back(&child);
  auto cut = Make(0);
  cut->UpdateCameraCut();
  ASSERT_NE(cut->GetCameraNode(), nullptr);
  EXPECT_EQ(cut->GetCameraNode()->m_pSourceMesh, &child);
  // The index counts within the attached mesh, where the marker is the first joint, so it means
  // something only together with the camera node.
  EXPECT_EQ(cut->GetCameraJoint(), 0);
  EXPECT_EQ(stage.lastSetup.nearPlane, 2.0f);
  EXPECT_TRUE(cut->Start());
}
