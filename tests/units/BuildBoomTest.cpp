// Building and explosions: crews working off a structure's build time
// together, freeing their build points, an abandoned unfinished structure
// removed, and a damaged structure exploding exactly once.

#include <gtest/gtest.h>

#include "ActionFixture.h"
#include "render/scene/LevelJoints.h"
#include "units/BoomAction.h"
#include "units/BuildAction.h"
#include "units/MoveToAction.h"

using namespace vntest;

namespace {

// Ticks crews and structures in an ActionFixture and checks what building and exploding do to
// them. BuildTest sets up one site with 30 seconds of build time and two build points, each
// reserved for a crew that already stands beside it; Order then gives a crew its build action. The
// crews work off one shared remaining time, and the unfinished site dies when the last of them
// turns to something else. The explosion tests feed burn levels to a finished structure and read
// what the level recorded.
class BuildTest : public ::testing::Test {
 protected:
  BuildTest() {
    m_Site = f.AddStructure("Remote Camp", C3DVector(64, 64, 0),
                            {{kSpotBuildPoint, C3DVector(-6, 0, 0)}, {kSpotBuildPoint, C3DVector(6, 0, 0)}},
                            30.0f);
    m_Site->SetTint(0.5f);
    UnitConstants* type = f.Crew();
    type->BuildRate = 1.0f;
    for (int i = 0; i < 2; ++i) {
      const C3DVector point = m_Site->GetSpot(i)->transform.position;
      // Each crew stands on its point already: the walk ends at once.
      m_Crews[i] = f.AddUnit(type, point + C3DVector(0.5f, 0, 0));
      m_Crews[i]->ReserveSpot(m_Site->GetId(), i);
    }
  }
  void Order(int i) {
    m_Crews[i]->SetActionScript(
        std::make_unique<CBuildAction>(m_Site->GetSpot(i)->transform.position, m_Site->GetId()), true);
  }

  ActionFixture f;
  CVNStructure* m_Site = nullptr;
  CVNUnit* m_Crews[2] = {};
};

TEST_F(BuildTest, TwoCrewsFinishThirtySecondsInFifteenAndFreeTheirPoints) {
  Order(0);
  Order(1);
  EXPECT_EQ(m_Crews[0]->GetAction()->GetTargetId(), int32_t(m_Site->GetId()));
  float digging = 0.0f;
  const float dt = 0.05f;
  // Time is counted only while the first crew is in state 3, so what it does before that does not
  // blur the result: 30 seconds shared by two crews at a rate of 1 each make 15.
  while (m_Site->GetRemainingBuildTime() > 0.0f && digging < 40.0f) {
    f.TickUnits(dt);
    if (static_cast<CBuildAction*>(m_Crews[0]->GetAction())->GetState() == 3) digging += dt;
  }
  EXPECT_NEAR(digging, 15.0f, 0.2f);
  EXPECT_EQ(m_Site->GetRemainingBuildTime(), 0.0f);
  EXPECT_EQ(m_Site->GetTint(), 1.0f) << "the finished building shows its colours";
  // The site is finished, but the crews get two more ticks to notice it and go idle.
  f.TickUnits(dt);
  f.TickUnits(dt);
  for (CVNUnit* crew : m_Crews) {
    EXPECT_EQ(crew->GetActionKind(), kActionIdle);
    EXPECT_FALSE(crew->HoldsSpot());
  }
  EXPECT_EQ(m_Site->FindFreeSpot(kSpotBuildPoint, kNoObjectId), 0) << "the points are free for a later order";
  EXPECT_FALSE(m_Site->IsDead());
}

TEST_F(BuildTest, AnUnfinishedStructureGoesWithItsLastBuilder) {
  Order(0);
  Order(1);
  // Forty ticks are 2 seconds, in which two crews can work off 4 of the 30 at most, so well over
  // 20 must remain.
  for (int i = 0; i < 40; ++i) f.TickUnits(0.05f);
  ASSERT_GT(m_Site->GetRemainingBuildTime(), 20.0f);

  // Replacing the action is enough to give up the point and the site; the checks follow without a
  // tick.
  m_Crews[0]->SetActionScript(std::make_unique<CMoveToAction>(C3DVector(30, 30, 0)), true);
  EXPECT_FALSE(m_Site->IsDead()) << "the other crew still builds";
  EXPECT_FALSE(m_Crews[0]->HoldsSpot()) << "the build point is given up";
  m_Crews[1]->SetActionScript(std::make_unique<CMoveToAction>(C3DVector(30, 30, 0)), true);
  EXPECT_TRUE(m_Site->IsDead()) << "nobody builds it any more";
}

TEST(BoomAction, AStructureExplodesOnceFromDamage005) {
  const struct {
    const char* name;
    std::vector<float> damage;  // burn levels, one a tick
    size_t explosions;
  } cases[] = {
      {"below 0.05 never", {0.01f, 0.04f, 0.049f, 0.0f, 0.049f}, 0},
      {"0.05 exactly", {0.04f, 0.05f, 0.05f}, 1},
      {"a jump to 1.0 and more damage after", {1.0f, 0.5f, 1.0f, 0.2f}, 1},
  };
  for (const auto& c : cases) {
    ActionFixture f;
    const int32_t mesh = f.AnimatedMesh({{"boom", 0.1f}});
    CVNStructure* house = f.AddStructure("Hut", C3DVector(64, 64, 0), {}, 0.0f, mesh);
    ASSERT_NE(dynamic_cast<CBoomAction*>(house->GetActionScript()), nullptr);
    for (float level : c.damage) {
      // Each level gets a tick of its own. The first case adds up to 0.148 without an explosion,
      // so the levels are not summed over the ticks before they meet the 0.05 limit.
      house->ApplyBurnLevel(level);
      house->Tick(0.05f);
    }
    ASSERT_EQ(f.Level()->m_Explosions.size(), c.explosions) << c.name;
    if (c.explosions == 0) continue;
    const ActionLevel::Explosion& boom = f.Level()->m_Explosions[0];
    // The 3, 25 and 5 are the values that ActionLevel::GetBoomValues hands out.
    EXPECT_EQ(boom.strikes, 3) << c.name;
    EXPECT_FLOAT_EQ(boom.radius, 25.0f) << c.name;
    EXPECT_FLOAT_EQ(boom.ignitionRadius, 5.0f) << c.name;
    EXPECT_EQ(boom.position, house->GetGroundCentre()) << c.name;
  }
}

TEST(BoomAction, TheWreckStaysUnlessTheExplosionHidItsMesh) {
  for (bool hidden : {false, true}) {
    ActionFixture f;
    const int32_t mesh = f.AnimatedMesh({{"boom", 0.1f}});
    CVNStructure* house = f.AddStructure("Hut", C3DVector(64, 64, 0), {}, 0.0f, mesh);
    house->ApplyBurnLevel(0.5f);
    house->Tick(0.05f);
    if (hidden) house->GetSceneNode()->SetVisible(false, true);
    // Ten ticks are 0.5 seconds, enough to outlast the "boom" sequence of 0.1 seconds.
    for (int i = 0; i < 10; ++i) house->Tick(0.05f);
    EXPECT_EQ(house->IsDead(), hidden) << (hidden ? "hidden" : "visible");
    EXPECT_EQ(static_cast<CBoomAction*>(house->GetActionScript())->GetState(), hidden ? 1 : 2);
  }
}

}  // namespace
