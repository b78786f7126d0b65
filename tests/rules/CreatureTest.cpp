// The avatar creature: made by class id through the world, and steered from
// the input axes only while it is the local player's current avatar.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "TestSupport.h"
#include "framework/input/InputMan.h"
#include "framework/session/NetObjectFactory.h"
#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"
#include "physics/CreatureBody.h"
#include "rules/VarnholtWorld.h"
#include "units/Creature.h"

namespace {

class FakeInput : public CInputMan {
 public:
  float GetControlValue(int32_t control) override { return m_Values[control]; }
  std::map<int32_t, float> m_Values;
};

class InputWorld : public CVarnholtWorld {
 public:
  InputWorld() : CVarnholtWorld(nullptr, nullptr, nullptr) { m_InputMan = std::make_unique<FakeInput>(); }
  FakeInput& Input() { return *static_cast<FakeInput*>(m_InputMan.get()); }
};

TEST(Creature, TheWorldMakesOneByClassId) {
  vntest::LogCapture quiet;
  CVarnholtWorld world(nullptr, nullptr, nullptr);
  std::unique_ptr<CGameObject> made(world.CreateObjectByType(kClassCreature));
  ASSERT_NE(dynamic_cast<CCreature*>(made.get()), nullptr);
  EXPECT_STREQ(made->GetName(), "<Creature>");
  std::unique_ptr<CGameObject> direct(CreateNetObject(kClassCreature));
  EXPECT_NE(dynamic_cast<CCreature*>(direct.get()), nullptr);
  std::unique_ptr<CGameObject> unknown(CreateNetObject(7));
  EXPECT_EQ(unknown, nullptr);
}

TEST(Creature, TheLocalAvatarSendsItsScaledAxes) {
  vntest::ScopedTempDir dir;
  vntest::LogCapture quiet;
  InputWorld world;
  world.Input().m_Values = {{21, 0.9f}, {22, 0.2f}, {23, 0.25f}, {24, 1.0f},
                            {29, 0.5f}, {30, 0.1f}, {31, 0.3f},  {32, 0.8f}};
  auto* player = new CPlayer();
  player->AddFlags(ObjectFlags::Networked | ObjectFlags::InWorldTable);
  const ObjectId playerId = world.InsertObject(player, kInvalidObjectId);
  CSessionManager* session = world.GetSessionManager();
  ASSERT_NE(session, nullptr);
  session->m_Players.push_back(playerId);
  session->m_LocalPlayerId = playerId;

  auto* creature = new CCreature();
  creature->AddFlags(ObjectFlags::Networked | ObjectFlags::InWorldTable);
  const ObjectId creatureId = world.InsertObject(creature, kInvalidObjectId);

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
    CCreatureBody body(StaticBodyDesc(), nullptr);
    creature->SetCreatureBody(&body);
    body.m_Move[0] = body.m_Look[0] = 9.0f;  // stale values must be overwritten
    if (c.avatar) {
      player->m_ControlledObjects = {creatureId};
      player->m_CurrentObject = 0;
    } else {
      player->m_ControlledObjects.clear();
      player->m_CurrentObject = -1;
    }
    creature->m_ControlScale = c.scale;
    creature->Tick(0.033f);
    EXPECT_EQ(body.m_MoveInputs, c.inputs) << c.what;
    EXPECT_EQ(body.m_LookInputs, c.inputs) << c.what;
    if (c.inputs == 0) {
      EXPECT_EQ(body.m_Move[0], 9.0f) << c.what;
      continue;
    }
    EXPECT_NEAR(body.m_Move[0], c.move[0], 1e-6f) << c.what;
    EXPECT_NEAR(body.m_Move[1], c.move[1], 1e-6f) << c.what;
    EXPECT_NEAR(body.m_Look[0], c.look[0], 1e-6f) << c.what;
    EXPECT_NEAR(body.m_Look[1], c.look[1], 1e-6f) << c.what;
  }
  creature->SetCreatureBody(nullptr);
}

}  // namespace
