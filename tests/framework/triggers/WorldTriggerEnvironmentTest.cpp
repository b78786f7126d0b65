// Triggers reading the running world: the session's local avatar.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/spatial/BoundedObject.h"
#include "framework/triggers/Trigger.h"
#include "framework/triggers/TriggerEnvironment.h"
#include "framework/triggers/TriggerManager.h"
#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"
#include "tests/framework/WorldTestSupport.h"

using namespace vntest;

namespace {

// Has the bounds base that PlainObject lacks, so NotifyHierarchy can give it a box.
class Avatar : public CGameObject, public CBoundedObject {
 public:
  Avatar() { CGameObject::m_Flags = ObjectFlags::Networked | ObjectFlags::InWorldTable; }
};

class PlainObject : public CGameObject {
 public:
  PlainObject() { m_Flags = ObjectFlags::Networked | ObjectFlags::InWorldTable; }
};

// One manager is updated after each change to the world, and the trigger stays at 0 until a local
// player controls an object whose bounds centre lies in the box.
TEST(WorldTriggerEnvironmentTest, ProximityReadsTheLocalAvatarsBoundsCentre) {
  CTriggerEnvironment* environment = GetWorldTriggerEnvironment();
  C3DVector point;
  EXPECT_FALSE(environment->GetLocalAvatarPoint(point));  // no world
  EXPECT_FALSE(environment->GetCameraPosition(point));

  ScopedTempDir dir;
  Journal journal;
  TestWorld world(&journal);
  // Declared after the world, so it is destroyed before it.
  CTriggerManager manager;  // the world's environment
  manager.CreateManualTrigger(kManualProximityTrigger, 2, CBox(C3DVector(0, 0, 0), C3DVector(10, 10, 10)));
  manager.Update();
  EXPECT_FLOAT_EQ(manager.GetTriggerValue(2), 0.0f);  // no local player

  auto* player = new CPlayer();
  player->SetFlags(true, false, false, false, false, false, false);
  player->AddFlags(ObjectFlags::InWorldTable);
  const ObjectId playerId = world.InsertObject(player, kInvalidObjectId);
  CSessionManager* session = world.GetSessionManager();
  session->m_Players.push_back(playerId);
  // The session is filled in by hand, with no join: the player must be listed and also named as
  // the local one.
  session->m_LocalPlayerId = playerId;
  manager.Update();
  EXPECT_FLOAT_EQ(manager.GetTriggerValue(2), 0.0f);  // no avatar

  // An avatar without bounds counts as none.
  const ObjectId plainId = world.InsertObject(new PlainObject(), kInvalidObjectId);
  player->m_ControlledObjects = {plainId};
  // An index into m_ControlledObjects. It stays 0 below, so replacing the list is enough to make
  // the avatar current.
  player->m_CurrentObject = 0;
  manager.Update();
  EXPECT_FLOAT_EQ(manager.GetTriggerValue(2), 0.0f);

  auto* avatar = new Avatar();
  avatar->NotifyHierarchy(
      CBox(C3DVector(8, 8, 8), C3DVector(12, 12, 12)));  // centre (10, 10, 10): on the face
  const ObjectId avatarId = world.InsertObject(avatar, kInvalidObjectId);
  player->m_ControlledObjects = {avatarId};
  manager.Update();
  EXPECT_FLOAT_EQ(manager.GetTriggerValue(2), 1.0f);
  // The centre is now (9 + 12) / 2 = 10.5 on each axis, past the face at 10. The boxes still
  // overlap, so it is the centre that decides.
  avatar->NotifyHierarchy(CBox(C3DVector(9, 9, 9), C3DVector(12, 12, 12)));
  manager.Update();
  EXPECT_FLOAT_EQ(manager.GetTriggerValue(2), 0.0f);
}

}  // namespace

namespace {

class WindyLevel : public CGameLevel {
 public:
  float GetGameWorldTriggerValue(int32_t id) override { return id == 1000 ? m_Wind : 0.0f; }
  float m_Wind = 0.35f;
};

class WindyWorld : public TestWorld {
 public:
  explicit WindyWorld(Journal* journal) : TestWorld(journal) {}
  // LoadLevel gets its level object through this factory, which is how the test's level comes to
  // be the current one; other classes go to the base.
  CGameObject* CreateObjectByType(uint32_t classId) override {
    if (classId == kClassLevel) return new WindyLevel();
    return TestWorld::CreateObjectByType(classId);
  }
};

TEST(WorldTriggerEnvironmentTest, GameWorldTriggersReadTheCurrentLevel) {
  ScopedTempDir dir;
  Journal journal;
  WindyWorld world(&journal);
  CTriggerManager manager;
  manager.CreateGameWorldTrigger(1000);
  // WindyLevel answers 0 for this id, which shows that the wind reaches only the trigger that asks
  // for 1000.
  manager.CreateGameWorldTrigger(1001);
  manager.Update();
  EXPECT_FLOAT_EQ(manager.GetTriggerValue(1000), 0.0f);  // no level yet
  // Loaded after the triggers were made and updated once, so they must find the level at a later
  // update.
  world.LoadLevel("windy", nullptr);
  auto* level = dynamic_cast<WindyLevel*>(world.GetLevel());
  ASSERT_NE(level, nullptr);
  manager.Update();
  EXPECT_FLOAT_EQ(manager.GetTriggerValue(1000), 0.35f);
  EXPECT_FLOAT_EQ(manager.GetTriggerValue(1001), 0.0f);
  // A second change on the same level shows that the value is read again at each update and not
  // kept from the first.
  level->m_Wind = 0.9f;
  manager.Update();
  EXPECT_FLOAT_EQ(manager.GetTriggerValue(1000), 0.9f);
}

}  // namespace
