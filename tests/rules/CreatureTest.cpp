// The avatar creature: made by class id through the world, and steered from
// the input axes only while it is the local player's current avatar.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "core/resources/ResourceTable.h"
#include "framework/input/InputMan.h"
#include "framework/level/NetObjectFactory.h"
#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"
#include "framework/session/Team.h"
#include "net/ObjectMessage.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"
#include "physics/CreatureBody.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "units/Creature.h"

namespace {

// Stands in for the input devices: a test writes a value under a control's number, and the
// creature's tick reads it back through the same call it makes in the game.
class FakeInput : public CInputMan {
 public:
  // The map's operator[] adds a missing control with the value 0, so an axis the test never set
  // reads as released.
  float GetControlValue(int32_t control) override { return m_Values[control]; }
  std::map<int32_t, float> m_Values;
};

// A world without a level whose input manager is swapped for the fake one while it is being built,
// so that objects in it read the test's values.
class InputWorld : public CVarnholtWorld {
 public:
  InputWorld() : CVarnholtWorld(nullptr, nullptr, nullptr) { m_InputMan = std::make_unique<FakeInput>(); }
  // The unchecked cast holds because the constructor put a FakeInput there; a test that replaces
  // m_InputMan would break it.
  FakeInput& Input() { return *static_cast<FakeInput*>(m_InputMan.get()); }
};

// Lets a test hand the world a level it built itself, without loading one from files.
class LevelWorld : public CVarnholtWorld {
 public:
  LevelWorld() : CVarnholtWorld(nullptr, nullptr, nullptr) {}
  void Adopt(std::unique_ptr<CGameLevel> level) { m_Level = std::move(level); }
};

TEST(Creature, TheWorldMakesOneByClassId) {
  vntest::LogCapture quiet;
  CVarnholtWorld world(nullptr, nullptr, nullptr);
  // The world hands back a plain pointer and the test deletes the object itself, since it is never
  // inserted.
  std::unique_ptr<CGameObject> made(world.CreateObjectByType(kClassCreature));
  ASSERT_NE(dynamic_cast<CCreature*>(made.get()), nullptr);
  EXPECT_STREQ(made->GetName(), "<Creature>");
  std::unique_ptr<CGameObject> direct(CreateNetObject(kClassCreature));
  EXPECT_NE(dynamic_cast<CCreature*>(direct.get()), nullptr);
  // A class id that nothing is made for gives null, so callers must check the result before using
  // it.
  std::unique_ptr<CGameObject> unknown(CreateNetObject(7));
  EXPECT_EQ(unknown, nullptr);
}

TEST(Creature, TheLocalAvatarSendsItsScaledAxes) {
  vntest::ScopedTempDir dir;
  vntest::LogCapture quiet;
  InputWorld world;
  // The expected axes are differences of two controls. At full scale the move is 0.9 - 0.2 = 0.7
  // and 0.25 - 1.0 = -0.75, the look 0.8 - 0.3 = 0.5 and 0.5 - 0.1 = 0.4.
  world.Input().m_Values = {{21, 0.9f}, {22, 0.2f}, {23, 0.25f}, {24, 1.0f},
                            {29, 0.5f}, {30, 0.1f}, {31, 0.3f},  {32, 0.8f}};
  auto* player = new CPlayer();
  player->AddFlags(ObjectFlags::Networked | ObjectFlags::InWorldTable);
  const ObjectId playerId = world.InsertObject(player, kInvalidObjectId);
  CSessionManager* session = world.GetSessionManager();
  ASSERT_NE(session, nullptr);
  // The session knows the player by id, both in its list and as the local one; the creature is
  // steered through that link.
  session->m_Players.push_back(playerId);
  session->m_LocalPlayerId = playerId;

  auto* creature = new CCreature();
  creature->AddFlags(ObjectFlags::Networked | ObjectFlags::InWorldTable);
  const ObjectId creatureId = world.InsertObject(creature, kInvalidObjectId);

  // The scale multiplies each axis: 0.7 * 0.5 = 0.35. Zero and negative scales still send one
  // input, of zeros, so the body is told to stop and a negative scale does not reverse the axes.
  // Without the avatar nothing is sent at all.
  const struct {
    const char* what;
    bool avatar;
    float scale;
    uint32_t inputs;
    float move[2], look[2];
  } cases[] = {
      {"local avatar", true, 1.0f, 1, {0.7f, -0.75f}, {0.5f, 0.4f}},
      {"half control", true, 0.5f, 1, {0.35f, -0.375f}, {0.25f, 0.2f}},
      {"no control", true, 0.0f, 1, {0, 0}, {0, 0}},
      {"negative control", true, -1.0f, 1, {0, 0}, {0, 0}},
      {"not the local avatar", false, 1.0f, 0, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    // A new body for each case starts its input counts afresh, so they compare directly with the
    // one tick below.
    CCreatureBody body(StaticBodyDesc(), nullptr);
    creature->SetCreatureBody(&body);
    body.m_Move[0] = body.m_Look[0] = 9.0f;  // stale values must be overwritten
    if (c.avatar) {
      player->m_ControlledObjects = {creatureId};
      player->m_CurrentObject = 0;
    } else {
      // An empty list with index -1 means that the player controls nothing, although the creature
      // is still in the world.
      player->m_ControlledObjects.clear();
      player->m_CurrentObject = -1;
    }
    creature->m_ControlScale = c.scale;
    creature->Tick(0.033f);
    EXPECT_EQ(body.m_MoveInputs, c.inputs) << c.what;
    EXPECT_EQ(body.m_LookInputs, c.inputs) << c.what;
    if (c.inputs == 0) {
      // The 9 set above is still there, which tells "nothing sent" apart from "zeros sent".
      EXPECT_EQ(body.m_Move[0], 9.0f) << c.what;
      continue;
    }
    EXPECT_NEAR(body.m_Move[0], c.move[0], 1e-6f) << c.what;
    EXPECT_NEAR(body.m_Move[1], c.move[1], 1e-6f) << c.what;
    EXPECT_NEAR(body.m_Look[0], c.look[0], 1e-6f) << c.what;
    EXPECT_NEAR(body.m_Look[1], c.look[1], 1e-6f) << c.what;
  }
  // The creature outlives the bodies of the loop, so it must not keep the address of the last one.
  creature->SetCreatureBody(nullptr);
}

// An avatar request on the host makes a creature of the requested mesh at the
// player's team's first free start position, owned by the player and in the
// player's control; a request with no free position, another class or a
// resource that is no mesh makes nothing.
TEST(Creature, AnAvatarRequestMakesOneAtTheTeamsStartPosition) {
  vntest::ScopedTempDir dir;
  vntest::LogCapture log;
  // The recursive copy makes its own target folder but not the parents above it, so they have to
  // exist first.
  std::filesystem::create_directories("data/objects");
  std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data/objects/characters", "data/objects/characters",
                        std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(std::string(VN_BUILD_DIR) + "/data/Game.ini", "data/Game.ini");
  LevelWorld world;
  // Avatars live in the level's registry.
  auto level = std::make_unique<CVarnholtLevel>();
  level->SetPatchGrid(std::make_unique<CRenderablePatchGrid>(C3DVector(600, 380, 0), 16.0f, 4u, 4u));
  // The move leaves the local pointer empty, so the patch grid had to be set before this.
  world.Adopt(std::move(level));
  CResourceTable* resources = world.GetResourceTable();
  ASSERT_NE(resources, nullptr);
  const int32_t mesh = resources->Register("data/objects/characters/hotshot/hotshot.mesh");
  // The table accepts a file that is no mesh and gives it a valid index, so the refusal has to
  // come from the avatar request itself.
  const int32_t notMesh = resources->Register("data/Game.ini");
  ASSERT_GE(mesh, 0);
  ASSERT_GE(notMesh, 0);

  auto* team = new CTeam();
  const ObjectId teamId = world.NotifyNewObject(team, kInvalidObjectId);
  COrientation marker;  // a quarter turn about z, in the clearing
  marker.rows[0].Set(0, 1, 0);
  marker.rows[1].Set(-1, 0, 0);
  marker.position.Set(650.0f, 410.0f, 31.5f);
  team->AddStartPosition(marker, 0);
  auto* player = new CPlayer();
  // The team owns the player, and through this link the request finds whose start positions to
  // use.
  player->SetOwnerId(teamId);
  const ObjectId playerId = world.NotifyNewObject(player, kInvalidObjectId);

  // Builds the request as raw bytes: the class id at byte 7 and the mesh's resource index at byte
  // 11, four bytes each, which ends the message at 15. The caller must keep the returned vector
  // alive while the message pointer is in use.
  auto request = [&](uint32_t classId, int32_t definition) {
    std::vector<uint8_t> bytes(15, 0);
    auto* message = reinterpret_cast<ObjectMessage*>(bytes.data());
    message->m_Size = 15;
    message->m_Target = playerId;
    message->m_Kind = kMsgAvatarRequest;
    WriteMessageU32(message, 7, classId);
    WriteMessageU32(message, 11, static_cast<uint32_t>(definition));
    return bytes;
  };
  // Each row has one thing wrong and the rest valid, so a refusal can have no other cause.
  const struct {
    const char* what;
    uint32_t classId;
    int32_t definition;
  } refused[] = {
      {"another class", 7, mesh},
      {"not a mesh", kClassCreature, notMesh},
      {"no such resource", kClassCreature, 999},
  };
  for (const auto& c : refused) {
    std::vector<uint8_t> bytes = request(c.classId, c.definition);
    player->CreateAvatar(0, reinterpret_cast<ObjectMessage*>(bytes.data()));
    EXPECT_EQ(player->GetAvatar(), nullptr) << c.what;
    // A refused request must not use up the position, or the good request below would find none.
    EXPECT_NE(team->FindFreeStartPosition(0), nullptr) << c.what << ": the position stays free";
  }

  std::vector<uint8_t> bytes = request(kClassCreature, mesh);
  player->CreateAvatar(0, reinterpret_cast<ObjectMessage*>(bytes.data()));
  auto* creature = dynamic_cast<CCreature*>(player->GetAvatar());
  ASSERT_NE(creature, nullptr);
  EXPECT_EQ(creature->GetOwnerId(), playerId);
  EXPECT_EQ(team->FindFreeStartPosition(0), nullptr) << "the position is taken";
  ASSERT_EQ(team->m_AvatarIds.size(), 1u);
  EXPECT_EQ(team->m_AvatarIds[0], creature->GetId());
  CMeshInstance* node = creature->GetSceneNode();
  ASSERT_NE(node, nullptr) << "the creature has its picture";
  // The same pointer as in the table: the mesh is shared, not loaded again for the avatar.
  EXPECT_EQ(node->m_pSourceMesh, resources->Get(mesh));
  const COrientation at = creature->GetWorldTransform();
  EXPECT_NEAR(at.position.x, 650.0f, 1e-4f);
  EXPECT_NEAR(at.position.y, 410.0f, 1e-4f);
  EXPECT_NEAR(at.position.z, 31.5f, 1e-4f);
  // These two elements are 0 in an unturned placement, so they show that the marker's turn was
  // taken along with its position.
  EXPECT_NEAR(at.rows[0].y, 1.0f, 1e-6f);
  EXPECT_NEAR(at.rows[1].x, -1.0f, 1e-6f);

  // The only position is taken: the next request is refused.
  player->CreateAvatar(0, reinterpret_cast<ObjectMessage*>(bytes.data()));
  EXPECT_EQ(team->m_AvatarIds.size(), 1u);
  EXPECT_TRUE(log.Contains("CPlayer: Could Not Create Avatar (start position unavailable)..."));
}

}  // namespace

namespace {

// A creature's state message carries its placement and its mesh: a creature
// made from it on another machine stands where the first stands, in the same
// picture, and later states move it. Malformed states are refused with a
// line and leave the creature as it was.
TEST(Creature, ItsStateMessageMakesAndMovesItsCopy) {
  vntest::ScopedTempDir dir;
  vntest::LogCapture log;
  std::filesystem::create_directories("data/objects");
  std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data/objects/characters", "data/objects/characters",
                        std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(std::string(VN_BUILD_DIR) + "/data/Game.ini", "data/Game.ini");
  CVarnholtWorld world(nullptr, nullptr, nullptr);
  CResourceTable* resources = world.GetResourceTable();
  const char* path = "data/objects/characters/hotshot/hotshot.mesh";
  const int32_t mesh = resources->Register(path);
  ASSERT_GE(mesh, 0);
  CCreature original;
  original.CreateMeshInstance(static_cast<CShadedMesh*>(resources->Get(mesh)), 0, 0);
  ASSERT_NE(original.GetSceneNode(), nullptr);
  COrientation at;
  at.rows[0].Set(0, 1, 0);
  at.rows[1].Set(-1, 0, 0);
  at.position.Set(640.0f, 530.0f, 12.5f);
  original.GetSceneNode()->SetLocalTransform(at);
  original.SetOwnerId(42);
  EXPECT_TRUE(original.HasFlags(ObjectFlags::AnnounceToAll)) << "every machine sees it";
  EXPECT_TRUE(original.HasFlags(ObjectFlags::Flag8)) << "and where it goes";

  // Copies the message out, so an earlier state stays as it was when a later one is asked for. The
  // null check is an EXPECT because ASSERT cannot be used in a function that returns a value.
  auto state = [&] {
    ObjectMessage* message = original.GetStateMessage(true);
    EXPECT_NE(message, nullptr);
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(message),
                               reinterpret_cast<uint8_t*>(message) + MessageSize(message));
    return bytes;
  };
  std::vector<uint8_t> good = state();
  // The edits below write at fixed offsets without a bounds check, so the size has to be right
  // before going on.
  ASSERT_EQ(good.size(), CCreature::kStateSize);
  EXPECT_EQ(good[kStateMsgClassOffset], kClassCreature);

  // Takes the bytes by value, so each edit works on its own copy and the good state stays whole.
  auto put = [](std::vector<uint8_t> bytes, size_t offset, const void* value, size_t size) {
    std::memcpy(&bytes[offset], value, size);
    return bytes;
  };
  const float nan = std::nanf("");
  const uint8_t otherClass = 5;
  // Changes just the size the message states; the buffer behind it keeps its full length.
  const uint16_t shortSize = CCreature::kStateSize - 1;
  // The rest of the array is zeros and all 64 bytes are written, so nothing of the longer original
  // path remains behind the new one.
  char notMesh[64] = "data/Game.ini";
  char missing[64] = "data/objects/characters/none.mesh";
  // The placement's floats start at byte 16, so the NaN goes to 16 + 4 * 10 = 56, the float with
  // index 10.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } refused[] = {
      {"short", put(good, 0, &shortSize, 2)},
      {"another class", put(good, kStateMsgClassOffset, &otherClass, 1)},
      {"a placement that is no number", put(good, 16 + 4 * 10, &nan, 4)},
      {"a file that is no mesh", put(good, CCreature::kStateMeshOffset, notMesh, sizeof(notMesh))},
      {"a mesh that is not there", put(good, CCreature::kStateMeshOffset, missing, sizeof(missing))},
  };
  for (const auto& c : refused) {
    // Emptied for each case, so the line found below was written by this refusal and not by an
    // earlier one.
    log.Clear();
    CCreature copy;
    EXPECT_FALSE(copy.HandleMessage(0, reinterpret_cast<const ObjectMessage*>(c.bytes.data()))) << c.what;
    // Without a picture after the refusal, the creature was not left half made.
    EXPECT_EQ(copy.GetSceneNode(), nullptr) << c.what;
    EXPECT_TRUE(log.Contains("CCreature: Refusing")) << c.what;
  }

  CCreature copy;
  ASSERT_TRUE(copy.HandleMessage(0, reinterpret_cast<const ObjectMessage*>(good.data()))) << log.Text();
  ASSERT_NE(copy.GetSceneNode(), nullptr);
  EXPECT_EQ(copy.GetSceneNode()->m_pSourceMesh, resources->Get(mesh));
  EXPECT_EQ(copy.GetOwnerId(), 42u);
  // Compares all nine rotation elements one by one and the positions by distance, with room for
  // rounding.
  auto near = [](const COrientation& a, const COrientation& b) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        if (std::fabs(a.rows[r][c] - b.rows[r][c]) > 1e-5f) return false;
    return (a.position - b.position).Length() < 1e-4f;
  };
  EXPECT_TRUE(near(copy.GetWorldTransform(), at));

  // It moves with the original; a malformed later state leaves it where it is.
  at.position.Set(650.0f, 531.0f, 13.0f);
  original.GetSceneNode()->SetLocalTransform(at);
  std::vector<uint8_t> moved = state();
  // This copy already has its picture, so the state now moves it instead of making it.
  ASSERT_TRUE(copy.HandleMessage(0, reinterpret_cast<const ObjectMessage*>(moved.data())));
  EXPECT_TRUE(near(copy.GetWorldTransform(), at));
  // Spoils one float, at 16 + 4 * 9 = 52, in a state that was just accepted, so that number alone
  // causes the refusal.
  std::vector<uint8_t> bad = put(moved, 16 + 4 * 9, &nan, 4);
  EXPECT_FALSE(copy.HandleMessage(0, reinterpret_cast<const ObjectMessage*>(bad.data())));
  EXPECT_TRUE(near(copy.GetWorldTransform(), at));
}

}  // namespace
