// The level and its triggers and effects: a level loaded with a trigger file
// and a mesh carrying trigger and effect markers holds the triggers and the
// terrain attachment those make, answers trigger values through its own
// manager, and updates them with its tick.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LevelFixtures.h"
#include "MeshFiles.h"
#include "TestSupport.h"
#include "core/math/Camera.h"
#include "core/resources/ResourceTable.h"
#include "framework/attach/AttachObject.h"
#include "framework/attach/StaticTerrainAttachment.h"
#include "framework/attach/TriggeredText.h"
#include "framework/triggers/Trigger.h"
#include "framework/triggers/TriggerManager.h"
#include "render/scene/MeshInstance.h"
#include "tests/framework/attach/AttachTestSupport.h"

using namespace vntest;

namespace {

// A test level that names its scenario before it loads, the way the game's
// level does, and shows its static objects.
class ScenarioLevel : public TestLevel {
 public:
  using CGameLevel::m_StaticObjects;
  explicit ScenarioLevel(const std::string& scenario) { SetScenarioFile(scenario); }
};

class ScenarioWorld : public LevelWorld {
 public:
  CGameObject* CreateObjectByType(uint32_t classId) override {
    if (classId == kClassLevel) return new ScenarioLevel("coast.ini");
    return LevelWorld::CreateObjectByType(classId);
  }
  ScenarioLevel* Level() const { return static_cast<ScenarioLevel*>(GetLevel()); }
};

std::vector<uint8_t> TriggerRecord(int32_t id, const CBox& box) {
  std::vector<uint8_t> out;
  Put(out, uint32_t{0});
  Put(out, id);
  PutBox(out, box);
  return out;
}

MeshJointRecord Joint(uint32_t type, const C3DVector& position, std::vector<uint8_t> data) {
  MeshJointRecord joint;
  joint.m_Type = type;
  joint.m_Transform.position = position;
  joint.m_Data = std::move(data);
  return joint;
}

constexpr const char* kLevelText =
    "NumTerrainMeshes = 1\r\n"
    "TerrainMesh0 = coast.mesh\r\n"
    "EnableTerrainCollisionAndPhysics = false\r\n"
    "AddDefaultObserverCamera = true\r\n";

class LevelTriggersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteText("coast.ini", "scenario");
    WriteEmptyMeshFile("coast.mesh");
    // Four records claimed: 7, a record of another kind, 8, and one cut off
    // inside its box.
    std::vector<uint8_t> file;
    Put(file, uint32_t{4});
    for (uint8_t byte : TriggerRecord(7, CBox(C3DVector(0, 0, 0), C3DVector(1, 1, 1)))) file.push_back(byte);
    Put(file, uint32_t{5});
    for (uint8_t byte : TriggerRecord(8, CBox(C3DVector(2, 2, 2), C3DVector(3, 3, 3)))) file.push_back(byte);
    std::vector<uint8_t> cut = TriggerRecord(9, CBox());
    file.insert(file.end(), cut.begin(), cut.begin() + 14);
    WriteBytes("coast_triggers.bin", file);

    // The level mesh as the resource table will hand it to the load.
    CResourceTable* resources = m_World.GetResourceTable();
    ASSERT_NE(resources, nullptr);
    m_Mesh = static_cast<CShadedMesh*>(resources->Get(resources->Register("coast.mesh")));
    ASSERT_NE(m_Mesh, nullptr);
    const CBox marker(C3DVector(-2, -2, -2), C3DVector(2, 2, 2));
    m_Mesh->m_JointRecords.push_back(Joint(
        kJointTrigger, C3DVector(100, 0, 0),
        TriggerMarker(
            marker, 3.0f,
            {"id = 3\ntype = prox_cam", "id = 4\ntype = nonsense", "id = 5\ntype = inverse\ntargetID = 3"})));
    m_Mesh->m_JointRecords.push_back(
        Joint(kJointAttachEffect, C3DVector(100, 0, 0),
              EffectMarker({{"text", TextRecord({3, 0, 0}, 1, 2.0f, 1, "The ridge is burning")}})));
    // A marker of a kind nobody knows gives no attachment at all.
    m_Mesh->m_JointRecords.push_back(Joint(kJointAttachEffect, C3DVector(), EffectMarker({{"fog", {1, 2}}})));

    LogCapture log;
    m_World.LoadLevel(kLevelText, nullptr);
    m_Log = log.Text();
    m_Level = m_World.Level();
    ASSERT_NE(m_Level, nullptr);
  }

  CTriggerManager& Manager() { return *m_Level->GetTriggerManager(); }

  void PlaceCamera(const C3DVector& position) {
    m_Level->SetCameraIndex(0);
    ASSERT_EQ(m_World.GetCurrentCamera(), m_Level->GetCurrentCamera());
    m_Level->GetCurrentCamera()->m_Orientation.position = position;
  }

  ScopedTempDir m_Dir;
  ScenarioWorld m_World;
  CShadedMesh* m_Mesh = nullptr;
  ScenarioLevel* m_Level = nullptr;
  std::string m_Log;
};

TEST_F(LevelTriggersTest, TheLoadMakesTheTriggersOfTheWorldTheMarkersAndTheFile) {
  EXPECT_EQ(FindLevelTriggerManager(m_Level), &Manager());
  EXPECT_EQ(Manager().GetLevel(), m_Level);

  const std::vector<CTrigger*>& triggers = Manager().GetTriggers();
  std::vector<int32_t> ids;
  for (const CTrigger* trigger : triggers) ids.push_back(trigger->m_Id);
  // The game-world trigger first, then the marker (its unknown type makes
  // nothing), then the file's records before the cut.
  ASSERT_EQ(ids, (std::vector<int32_t>{1000, 3, 5, 7, 8})) << m_Log;
  EXPECT_NE(dynamic_cast<CGameWorldTrigger*>(triggers[0]), nullptr);
  EXPECT_NE(dynamic_cast<CInverseTrigger*>(triggers[2]), nullptr);
  EXPECT_NE(dynamic_cast<CManualProximityTrigger*>(triggers[3]), nullptr);
  EXPECT_TRUE(m_Log.find("ends inside record 3 of 4") != std::string::npos) << m_Log;
  EXPECT_TRUE(m_Log.find("Error") == std::string::npos) << m_Log;

  // The marker's trigger sits on the level's instance and read the joint the
  // level walked: its box is the marker box moved to the joint.
  auto* camera = dynamic_cast<CCameraProximityTrigger*>(triggers[1]);
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(m_Level->GetEnvironmentMeshes().size(), 1u);
  EXPECT_EQ(camera->m_Owner, m_Level->GetEnvironmentMeshes()[0]);
  EXPECT_EQ(camera->m_JointIndex, 0);
  EXPECT_FLOAT_EQ(camera->m_Box.min.x, 98.0f);
  EXPECT_FLOAT_EQ(camera->m_Box.max.x, 102.0f);
  EXPECT_FLOAT_EQ(camera->GetRadius(), 3.0f);
}

TEST_F(LevelTriggersTest, TheEffectMarkerBecomesOneTerrainAttachmentReadingTheMeshsRecord) {
  std::vector<CStaticTerrainAttachment*> attachments;
  for (const std::unique_ptr<CGameObject>& object : m_Level->m_StaticObjects) {
    if (auto* attachment = dynamic_cast<CStaticTerrainAttachment*>(object.get()))
      attachments.push_back(attachment);
  }
  ASSERT_EQ(attachments.size(), 1u) << "the marker of an unknown kind made none";
  CStaticTerrainAttachment* attachment = attachments[0];
  ASSERT_EQ(attachment->GetAttachObjects().size(), 1u);
  auto* text = dynamic_cast<CTriggeredText*>(attachment->GetAttachObjects()[0]);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->HasRecord());
  EXPECT_EQ(text->GetText(), "The ridge is burning");
  EXPECT_EQ(std::string(attachment->GetName()), "<Static Terrain Attachment>");
  // The attachment is in the level's octree.
  EXPECT_NE(attachment->CBoundedObject::GetFlags() & kBoundedRegistered, 0u);

  // Its reference reads global id 3 through the world's level.
  TriggerEventRef ref;
  ref.m_GlobalId = 3;
  EXPECT_FLOAT_EQ(ref.Evaluate(&m_World, attachment, m_Level->GetEnvironmentMeshes()[0]), 0.0f);
  PlaceCamera(C3DVector(100, 0, 0));
  m_Level->Tick(0.033f);
  EXPECT_FLOAT_EQ(ref.Evaluate(&m_World, attachment, m_Level->GetEnvironmentMeshes()[0]), 1.0f);
}

TEST_F(LevelTriggersTest, TheLevelsTickUpdatesItsTriggers) {
  static_cast<FakeWeather*>(m_Level->m_LevelWeather.get())->m_Strength = 2.0f;
  PlaceCamera(C3DVector(101, 1, -1));
  // Nothing has updated yet: every id but -1 reads 0.
  EXPECT_FLOAT_EQ(Manager().GetTriggerValue(3), 0.0f);
  EXPECT_FLOAT_EQ(Manager().GetTriggerValue(1000), 0.0f);
  EXPECT_FLOAT_EQ(Manager().GetTriggerValue(-1), 1.0f);

  const float wind = m_Level->m_LevelWeather->GetNormalisedWindStrength();
  ASSERT_GT(wind, 0.0f);
  const uint32_t counter = CTriggerManager::GetUpdateCounter();
  m_Level->Tick(0.033f);
  EXPECT_EQ(CTriggerManager::GetUpdateCounter(), counter + 1) << "one update a tick";
  EXPECT_FLOAT_EQ(Manager().GetTriggerValue(3), 1.0f);
  EXPECT_FLOAT_EQ(Manager().GetTriggerValue(5), 1.0f) << "the inverse saw the previous update";
  EXPECT_FLOAT_EQ(Manager().GetTriggerValue(1000), wind) << "the triggers update before the wind moves on";
  EXPECT_FLOAT_EQ(Manager().GetTriggerValue(7), 0.0f) << "no local avatar";

  m_Level->Tick(0.033f);
  EXPECT_FLOAT_EQ(Manager().GetTriggerValue(5), 0.0f);

  PlaceCamera(C3DVector(0, 0, 0));
  m_Level->Tick(0.033f);
  EXPECT_FLOAT_EQ(Manager().GetTriggerValue(3), 0.0f);
  EXPECT_FLOAT_EQ(Manager().GetTriggerValue(5), 0.0f);
  m_Level->Tick(0.033f);
  EXPECT_FLOAT_EQ(Manager().GetTriggerValue(5), 1.0f);
}

// A level variant with more game-world values gets one trigger for each id,
// and each reads the current level's value.
class WideLevel : public TestLevel {
 public:
  int32_t GetLastGameWorldTriggerId() override { return 1002; }
  float GetGameWorldTriggerValue(int32_t id) override { return id == 1002 ? 0.25f : 0.0f; }
};

class WideWorld : public LevelWorld {
 public:
  CGameObject* CreateObjectByType(uint32_t classId) override {
    if (classId == kClassLevel) return new WideLevel();
    return LevelWorld::CreateObjectByType(classId);
  }
};

TEST(LevelGameWorldTriggers, OneForEveryIdUpToTheLast) {
  ScopedTempDir dir;
  WideWorld world;
  world.LoadLevel("", nullptr);
  CGameLevel* level = world.GetLevel();
  ASSERT_NE(level, nullptr);
  std::vector<int32_t> ids;
  for (const CTrigger* trigger : level->GetTriggerManager()->GetTriggers()) {
    EXPECT_NE(dynamic_cast<const CGameWorldTrigger*>(trigger), nullptr);
    ids.push_back(trigger->m_Id);
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{1000, 1001, 1002}));
  level->Tick(0.033f);
  EXPECT_FLOAT_EQ(level->GetTriggerManager()->GetTriggerValue(1002), 0.25f);
  EXPECT_FLOAT_EQ(level->GetTriggerManager()->GetTriggerValue(1001), 0.0f);

  // The base level makes exactly the wind trigger.
  TestLevel base;
  base.CreateGameWorldTriggers();
  ASSERT_EQ(base.GetTriggerManager()->GetTriggers().size(), 1u);
  EXPECT_EQ(base.GetTriggerManager()->GetTriggers()[0]->m_Id, 1000);
}

}  // namespace
