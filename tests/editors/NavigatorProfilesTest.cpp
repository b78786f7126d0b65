// What the navigator's own profiles do with a saved file: the spawn-point
// scripts are read again only when they are the AI manager's file, and a
// creature's constants file removes the creatures made from it and gives the
// local player a new avatar whose body reads the saved file.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "UI3DTestKit.h"
#include "core/params/ParamManager.h"
#include "core/files/FileUtils.h"
#include "core/resources/ResourceTable.h"
#include "editors/EditorServices.h"
#include "editors/paramedit/NavigatorProfiles.h"
#include "framework/level/GameLevel.h"
#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"
#include "framework/session/Team.h"
#include "net/ObjectMessage.h"
#include "framework/body/CollisionNodes.h"
#include "physics/ConstantsResources.h"
#include "physics/CreatureBody.h"
#include "physics/PhysicsWorld.h"
#include "render/scene/MeshInstance.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "tests/units/AITestKinds.h"
#include "units/AIManager.h"
#include "units/Creature.h"

using namespace vntest;

namespace {

const bool kRegistered = (RegisterEditorServices(), true);

std::string FileText(const char* path) {
  const std::vector<unsigned char> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::string SpawnPoints(int count) {
  std::string text = "SpawnPointVector = { NumElements = " + std::to_string(count);
  for (int i = 0; i < count; ++i) text += " Elem" + std::to_string(i) + " = { Character = " + std::to_string(i) + " }";
  return text + " }";
}

TEST(NavigatorProfiles, SavedScriptsAreReadAgainOnlyWhenTheyAreTheManagersFile) {
  ASSERT_TRUE(kRegistered);
  ScopedTempDir dir;
  LogCapture quiet;
  AIWorld ai;
  std::filesystem::create_directories("data/terrain");
  WriteText("data/terrain/valley.scripts", SpawnPoints(2));
  ai.ai->LoadScriptFile("data/terrain/valley.scripts");
  ASSERT_EQ(ai.ai->GetNumSpawnPoints(), 2u);

  CScriptEditProfile profile;
  const struct {
    const char* saved;
    int written;
    uint32_t expected;
  } cases[] = {
      {"data/terrain/other.scripts", 3, 2},   // another file: the manager keeps what it read
      {"data/terrain/valley.scripts", 1, 1},  // its own file: read again
      {"DATA/Terrain/VALLEY.scripts", 4, 4},  // in any letter case
  };
  for (const auto& c : cases) {
    WriteText("data/terrain/valley.scripts", SpawnPoints(c.written));
    DropCachedFile("data/terrain/valley.scripts");
    profile.Apply(c.saved);
    EXPECT_EQ(ai.ai->GetNumSpawnPoints(), c.expected) << c.saved;
    EXPECT_EQ(ai.ai->GetScriptFileName(), "data/terrain/valley.scripts") << c.saved;
  }
}

// A headless world with a small level whose avatars are creatures, a local
// player on a team with one start position, and the demo's crew (a mesh
// whose creature marker names "crew.cconst").
class AvatarWorld : public CGameWorld {
 public:
  AvatarWorld() : CGameWorld(nullptr, nullptr, nullptr, true) {
    auto level = std::make_unique<CGameLevel>();
    level->SetPatchGrid(std::make_unique<CRenderablePatchGrid>(C3DVector(600, 380, 0), 16.0f, 4u, 4u));
    m_Level = std::move(level);
  }
  CGameObject* CreateObjectByType(uint32_t classId) override {
    if (classId == kClassCreature) return new CCreature();
    return CGameWorld::CreateObjectByType(classId);
  }
};

class CreatureProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kRegistered);
    std::filesystem::create_directories("data/objects/units");
    std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data/objects/units/crew", "data/objects/units/crew",
                          std::filesystem::copy_options::recursive);
    RegisterConstantsResources();
    RegisterCollisionNodeHooks();
    m_Physics = CreatePhysicsWorld(PhysicsWorldDesc());
    m_World = std::make_unique<AvatarWorld>();
    CResourceTable* resources = m_World->GetResourceTable();
    ASSERT_NE(resources, nullptr);
    m_Mesh = resources->Register(kMesh);
    ASSERT_GE(m_Mesh, 0);

    m_Team = new CTeam();
    const ObjectId teamId = m_World->NotifyNewObject(m_Team, kInvalidObjectId);
    COrientation marker;
    marker.position.Set(650.0f, 410.0f, 31.5f);
    m_Team->AddStartPosition(marker, 0);
    m_Player = new CPlayer();
    m_Player->SetOwnerId(teamId);
    m_PlayerId = m_World->NotifyNewObject(m_Player, kInvalidObjectId);
    CSessionManager* session = m_World->GetSessionManager();
    ASSERT_NE(session, nullptr);
    session->m_Players.push_back(m_PlayerId);
    session->m_LocalPlayerId = m_PlayerId;
  }
  void TearDown() override {
    m_World.reset();
    DestroyPhysicsWorld(m_Physics);
  }

  // The player asks for a crew avatar, as a client's request would.
  void RequestCrew() { m_Player->RequestAvatar(static_cast<uint32_t>(m_Mesh), kClassCreature); }
  static const CreatureConstants* ConstantsOf(CGameObject* object) {
    auto* creature = dynamic_cast<CCreature*>(object);
    auto* body = creature != nullptr ? dynamic_cast<CCreatureBody*>(creature->GetCollisionBody()) : nullptr;
    return body != nullptr ? body->GetConstants() : nullptr;
  }

  static constexpr const char* kMesh = "data/objects/units/crew/crew.mesh";
  static constexpr const char* kConstants = "data/objects/units/crew/crew.cconst";
  ScopedTempDir m_Dir;
  LogCapture m_Log;
  ui3dtest::EditorScreensScope m_Screens;
  CPhysicsWorld* m_Physics = nullptr;
  std::unique_ptr<AvatarWorld> m_World;
  int32_t m_Mesh = -1;
  CTeam* m_Team = nullptr;
  CPlayer* m_Player = nullptr;
  ObjectId m_PlayerId = 0;
};

TEST_F(CreatureProfileTest, ASavedConstantsFileReplacesThePlayersCreatureWithOneThatReadsIt) {
  CResourceTable* resources = m_World->GetResourceTable();
  const int32_t constants = resources->Register(kConstants);
  ASSERT_GE(constants, 0);
  RequestCrew();
  auto* first = dynamic_cast<CCreature*>(m_Player->GetAvatar());
  ASSERT_NE(first, nullptr) << m_Log.Text();
  const ObjectId firstId = first->GetId();
  EXPECT_EQ(m_Team->FindFreeStartPosition(0), nullptr);
  // The creature walks with the crew's constants (this world makes no
  // collision shapes, so the test hands it the body).
  CCreatureBody walker(StaticBodyDesc(), static_cast<const CreatureConstants*>(resources->Get(constants)));
  first->SetCreatureBody(&walker);
  // Another creature of the same file, and one of no file, beside it.
  auto* twin = new CCreature();
  twin->AddFlags(ObjectFlags::Networked);  // into the level's registry
  m_World->NotifyNewObject(twin, kInvalidObjectId);
  twin->SetCreatureBody(&walker);
  auto* bystander = new CCreature();
  bystander->AddFlags(ObjectFlags::Networked);
  const ObjectId bystanderId = m_World->NotifyNewObject(bystander, kInvalidObjectId);

  CCreatureEditProfile profile;
  // The designer saved a heavier crew.
  std::string text = FileText(kConstants);
  const size_t mass = text.find("Mass = 100");
  ASSERT_NE(mass, std::string::npos);
  text.replace(mass, 10, "Mass = 250");
  WriteText(kConstants, text);
  DropCachedFile(kConstants);
  profile.Apply(kConstants);

  EXPECT_TRUE(first->IsDead()) << "the creatures made from the saved file go";
  EXPECT_TRUE(twin->IsDead());
  EXPECT_FALSE(bystander->IsDead());
  first->SetCreatureBody(nullptr);
  twin->SetCreatureBody(nullptr);
  CGameObject* second = m_Player->GetAvatar();
  ASSERT_NE(second, nullptr) << "the player has a new avatar at once: " << m_Log.Text();
  EXPECT_NE(second->GetId(), firstId);
  EXPECT_NE(second->GetId(), bystanderId);
  EXPECT_EQ(m_Player->m_ControlledObjects, (std::vector<ObjectId>{second->GetId()}));
  EXPECT_EQ(m_Team->m_AvatarIds, (std::vector<ObjectId>{second->GetId()}));
  EXPECT_EQ(m_Team->FindFreeStartPosition(0), nullptr) << "the new avatar took the freed position";
  auto* creature = dynamic_cast<CCreature*>(second);
  ASSERT_NE(creature, nullptr);
  ASSERT_NE(creature->GetSceneNode(), nullptr);
  EXPECT_STREQ(creature->GetSceneNode()->GetSourceMeshName(), resources->GetPath(m_Mesh));
  EXPECT_FALSE(m_Log.Contains("Could Not Create Avatar")) << m_Log.Text();
  // Its body's set-up read the saved file, not the values held before.
  ASSERT_TRUE(resources->IsLoaded(constants));
  EXPECT_EQ(static_cast<const CreatureConstants*>(resources->Get(constants))->Mass, 250.0f);

  // Saving a file no living creature holds changes nothing.
  const ObjectId secondId = second->GetId();
  std::filesystem::copy_file(kConstants, "data/objects/units/crew/spare.cconst");
  profile.Apply("data/objects/units/crew/spare.cconst");
  ASSERT_NE(m_Player->GetAvatar(), nullptr);
  EXPECT_EQ(m_Player->GetAvatar()->GetId(), secondId);
  EXPECT_FALSE(bystander->IsDead());
}

// The edit frame is the placement of the first living creature of the edited
// file; without one (or without an open editor) the frame is left alone.
TEST_F(CreatureProfileTest, TheEditFrameIsThePlacementOfACreatureOfTheEditedFile) {
  CResourceTable* resources = m_World->GetResourceTable();
  RequestCrew();
  auto* avatar = dynamic_cast<CCreature*>(m_Player->GetAvatar());
  ASSERT_NE(avatar, nullptr) << m_Log.Text();
  CCreatureBody walker(StaticBodyDesc(), static_cast<const CreatureConstants*>(resources->Load(kConstants)));
  avatar->SetCreatureBody(&walker);
  std::filesystem::copy_file(kConstants, "data/objects/units/crew/spare.cconst");

  CCreatureEditProfile profile;
  const C3DVector untouched(1.0f, 2.0f, 3.0f);
  COrientation frame;
  frame.position = untouched;
  profile.GetEditFrame(frame);
  EXPECT_EQ(frame.position, untouched) << "no editor open";

  CParamManager* params = GetParamManager();
  ASSERT_TRUE(params->OpenEditor(nullptr));
  const struct {
    const char* file;
    bool found;
  } cases[] = {
      {kConstants, true},
      {"data/objects/units/crew/spare.cconst", false},  // no creature holds it
      {"data/objects/units/crew/absent.cconst", false},
  };
  for (const auto& c : cases) {
    params->EditEntry(nullptr, nullptr, c.file);
    frame = COrientation();
    frame.position = untouched;
    profile.GetEditFrame(frame);
    if (c.found) {
      EXPECT_EQ(frame.position, C3DVector(650.0f, 410.0f, 31.5f)) << c.file;
    } else {
      EXPECT_EQ(frame.position, untouched) << c.file;
    }
  }
  EXPECT_FALSE(resources->IsLoaded(resources->Register("data/objects/units/crew/spare.cconst")))
      << "looking loads nothing";
  params->CloseEditor();
  avatar->SetCreatureBody(nullptr);
}

TEST_F(CreatureProfileTest, TheVehicleProfileLeavesCreaturesAlone) {
  RequestCrew();
  CGameObject* avatar = m_Player->GetAvatar();
  ASSERT_NE(avatar, nullptr) << m_Log.Text();
  CResourceTable* resources = m_World->GetResourceTable();
  CCreatureBody walker(StaticBodyDesc(), static_cast<const CreatureConstants*>(resources->Load(kConstants)));
  static_cast<CCreature*>(avatar)->SetCreatureBody(&walker);
  CVehicleEditProfile vehicles;
  vehicles.Apply(kConstants);
  static_cast<CCreature*>(avatar)->SetCreatureBody(nullptr);
  EXPECT_FALSE(avatar->IsDead());
  EXPECT_EQ(m_Player->GetAvatar(), avatar);
}

// Team bookkeeping of the replacement: a released avatar frees exactly the
// position it took, and a position no avatar holds is never freed.
TEST(TeamStartPositions, AReleasedAvatarFreesThePositionItTook) {
  CTeam team;
  COrientation at;
  team.AddStartPosition(at, 0);
  team.AddStartPosition(at, 0);
  team.AddStartPosition(at, 1);  // taken by the level itself
  StartPosition* first = team.FindFreeStartPosition(0);
  ASSERT_EQ(first, &team.m_StartPositions[0]);
  first->m_Flag = 1;
  team.HoldStartPosition(first, 7);
  StartPosition* second = team.FindFreeStartPosition(0);
  ASSERT_EQ(second, &team.m_StartPositions[1]);
  second->m_Flag = 1;
  team.HoldStartPosition(second, 8);
  EXPECT_EQ(team.FindFreeStartPosition(0), nullptr);

  EXPECT_FALSE(team.ReleaseStartPositionOf(9));
  EXPECT_EQ(team.FindFreeStartPosition(0), nullptr);
  EXPECT_TRUE(team.ReleaseStartPositionOf(8));
  EXPECT_EQ(team.FindFreeStartPosition(0), &team.m_StartPositions[1]);
  EXPECT_FALSE(team.ReleaseStartPositionOf(8)) << "only once";
  EXPECT_EQ(team.m_StartPositions[0].m_Flag, 1u);
  EXPECT_EQ(team.m_StartPositions[2].m_Flag, 1u);

  StartPosition outside{};
  team.HoldStartPosition(&outside, 10);  // not the team's: ignored
  EXPECT_FALSE(team.ReleaseStartPositionOf(10));
  team.Reset();
  EXPECT_FALSE(team.ReleaseStartPositionOf(7)) << "a reset forgets the holders";
}

}  // namespace
