#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FireTestFixture.h"
#include "ParticleFixture.h"
#include "core/resources/ResourceTable.h"
#include "render/effects/particles/ParticleRecords.h"
#include "render/effects/particles/ParticleSystemManager.h"

using namespace firetest;

namespace {

class FireTickTest : public SpreadPathTest {
 protected:
  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  FireWorld m_World;
};

// Nodes of the ground layer that have burnt some fuel.
std::vector<FireNode*> BurntNodes(CFireMatrix& fire) {
  std::vector<FireNode*> all, burnt;
  fire.GetNodesInBox(fire.GetGridBox(), all, false, true, false);
  for (FireNode* n : all) {
    if (n->m_RemainingFuel < fire.GetNodeCold(n)->m_InitialFuel) burnt.push_back(n);
  }
  return burnt;
}

}  // namespace

TEST_P(FireTickTest, BudgetLimitsTheWalkAndStretchesTheStep) {
  m_World.BuildGrassland(128, 64);
  m_World.K().Node.MaxNumberToTick = 1200;
  CFireMatrix& fire = m_World.MakeFire();
  // 2400 spent, hot nodes: each visit only cools them, by a rule that shows
  // the step length used.
  std::vector<FireNode*> nodes;
  fire.GetNodesInBox(fire.GetGridBox(), nodes, false, true, true);
  ASSERT_EQ(nodes.size(), 64u * 32u);
  CBox extra(C3DVector(0, 0, 0), C3DVector(127.9f, 23.9f, 0));
  std::vector<FireNode*> more;
  for (FireNode* n : nodes) {
    n->m_RemainingFuel = 0.0f;
    n->m_Heat = 100.0f;
    fire.ActivateNode(n);
  }
  // 2048 so far; grow the list to 2400 with canopy-free duplicates is not
  // possible, so use a larger grid budget ratio instead: 2048 / 1024 = 2.
  m_World.K().Node.MaxNumberToTick = 1024;
  ASSERT_EQ(fire.GetActiveCount(), 2048u);
  for (float& h : fire.GetProfiles()[0]->m_History) h = 1.0f;

  const float dt = 0.1f;
  const auto& b = m_World.K().Burn;
  const float T = 2.0f * dt;  // 2048 active / 1024 budget
  const float expected = 100.0f * (1.0f - T * b.AmbientCoolingFactorSpent) - T * b.AmbientCoolingRate;
  fire.Tick(dt, false);
  int visited = 0, untouched = 0;
  for (FireNode* n : nodes) {
    if (n->m_Heat == 100.0f) {
      ++untouched;
    } else {
      EXPECT_NEAR(n->m_Heat, expected, 1e-3f);
      ++visited;
    }
  }
  EXPECT_EQ(visited, 1024);
  EXPECT_EQ(untouched, 1024);
  EXPECT_FLOAT_EQ(fire.GetProfiles()[0]->m_Average, 2.0f) << "the averages carry the budget factor";
  EXPECT_FLOAT_EQ(fire.GetTotalFireIntensity(), 2.0f * 4.0f);

  // The next step takes up exactly where this one stopped: after two steps
  // every node was visited once, none twice and none skipped.
  fire.Tick(dt, false);
  for (FireNode* n : nodes) EXPECT_NEAR(n->m_Heat, expected, 1e-3f);

  // Within the budget the step is not stretched.
  m_World.K().Node.MaxNumberToTick = 4096;
  fire.Tick(dt, false);
  const float once = expected * (1.0f - dt * b.AmbientCoolingFactorSpent) - dt * b.AmbientCoolingRate;
  for (FireNode* n : nodes) EXPECT_NEAR(n->m_Heat, once, 1e-3f);
}

TEST_P(FireTickTest, RainCoolsByPrecipitationType) {
  m_World.BuildGrassland(64, 32);
  CFireMatrix& fire = m_World.MakeFire();
  const auto& b = m_World.K().Burn;
  const float dt = 0.5f;
  struct Case {
    int32_t type;
    float strength;
    float rain;  // degrees removed this step
  } cases[] = {
      {0, 1.0f, 0.0f},  // no precipitation type: no rain whatever the strength
      {1, 0.5f, 0.5f * b.MaxPrecipCoolingRate * dt},
      {2, 1.0f, 1.0f * b.MaxPrecipCoolingRate * dt},
      {1, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.strength);
    fire.Reset(false);
    m_World.Weather().SetPrecipitation(c.type, c.strength);
    FireNode* node = m_World.Node(fire, 3, 3);
    node->m_RemainingFuel = 0.0f;
    node->m_Heat = 50.0f;
    fire.ActivateNode(node);
    fire.Tick(dt, false);
    const float cooled = 50.0f * (1.0f - dt * b.AmbientCoolingFactorSpent) - dt * b.AmbientCoolingRate;
    EXPECT_NEAR(node->m_Heat, cooled - c.rain, 1e-3f);
  }
}

TEST_P(FireTickTest, HeatEndingAtZeroStaysListedUntilBelowZero) {
  m_World.BuildGrassland(64, 32);
  CFireMatrix& fire = m_World.MakeFire();
  m_World.K().Burn.AmbientCoolingRate = 10.0f;
  FireNode* node = m_World.Node(fire, 3, 3);
  node->m_RemainingFuel = 0.0f;
  node->m_Heat = 0.0f;
  m_World.K().Burn.AmbientCoolingRate = 0.0f;
  fire.ActivateNode(node);
  fire.Tick(1.0f, false);
  EXPECT_TRUE(node->IsListed()) << "exactly 0 is not below 0";
  m_World.K().Burn.AmbientCoolingRate = 1.0f;
  fire.Tick(1.0f, false);
  EXPECT_FALSE(node->IsListed());
  EXPECT_EQ(node->m_Heat, 0.0f);
}

TEST_P(FireTickTest, BurningNodeRunsOutOfFuelAndFadesPerVisit) {
  m_World.BuildGrassland(64, 32);
  CFireMatrix& fire = m_World.MakeFire();
  FireNode* node = m_World.Node(fire, 3, 3);
  fire.IgniteNode(node, 500.0f);
  node->m_RemainingFuel = 0.001f;
  const float before = node->m_Intensity;
  const float totalBefore = fire.GetTotalBurnt();
  fire.Tick(10.0f, false);  // however long the step, the fade is per visit
  EXPECT_EQ(node->m_RemainingFuel, 0.0f);
  EXPECT_NEAR(node->m_Intensity, before - m_World.K().Burn.NoFuelFalloffRate, 1e-5f);
  EXPECT_NEAR(fire.GetTotalBurnt() - totalBefore, 0.001f, 1e-4f) << "only what was left counts";
}

TEST_P(FireTickTest, WaterPutsABurningNodeOut) {
  m_World.BuildGrassland(64, 32);
  CFireMatrix& fire = m_World.MakeFire();
  FireNode* node = m_World.Node(fire, 10, 10);
  fire.IgniteNode(node, -1.0f);
  fire.Tick(0.1f, false);
  ASSERT_GT(node->m_Intensity, 0.0f);
  fire.ApplyWaterRadius(node->m_Position, 0.5f, 2000.0f, false, true);
  EXPECT_GT(node->m_Retardant, 0.0f);
  fire.Tick(0.1f, false);
  EXPECT_EQ(node->m_Intensity, 0.0f) << "cooled below combustion: it stops burning";
  EXPECT_GT(node->m_RemainingFuel, 0.0f);
  EXPECT_EQ(fire.GetNodeTemperature(node), fire.GetAmbientTemperature());
}

// A fire lit in the middle of a flat grassland under a steady east wind: it
// runs further downwind than upwind, and a cleared strip stops it.
TEST_P(FireTickTest, SpreadsDownwindFasterAndStopsAtAClearedLine) {
  // Columns 40..47 (80..96 m) are bare: a line 16 m wide.
  std::vector<uint32_t> columns(64, kGrassColour);
  for (int i = 40; i < 48; ++i) columns[i] = kBare;
  m_World.BuildTerrain(128, 64, columns);
  m_World.Weather().SetWind(C3DVector(1.0f, 0.0f, 0.0f), 1.0f);
  CFireMatrix& fire = m_World.MakeFire();
  const float startX = 40.0f;
  fire.IgniteRadius(C3DVector(startX, 32.0f, 0.0f), 2.0f, -1.0f, false);

  auto reach = [&](float& east, float& west) {
    east = west = 0.0f;
    for (FireNode* n : BurntNodes(fire)) {
      east = std::max(east, n->m_Position.x - startX);
      west = std::max(west, startX - n->m_Position.x);
    }
  };
  float east = 0.0f, west = 0.0f;
  int ticks = 0;
  for (; ticks < 3000 && east < 30.0f; ++ticks) {
    fire.Tick(0.1f, false);
    reach(east, west);
  }
  ASSERT_GE(east, 30.0f) << "the fire spreads at all (" << ticks << " steps)";
  EXPECT_LT(west, east * 0.6f) << "east " << east << " west " << west;
  EXPECT_GT(fire.GetBurnedAcres(), 0.0f);

  for (int i = 0; i < 6000 && fire.GetActiveCount() > 0; ++i) fire.Tick(0.1f, false);
  for (FireNode* n : BurntNodes(fire)) EXPECT_LT(n->m_Position.x, 80.0f) << "crossed the line";
  std::vector<FireNode*> beyond;
  fire.GetNodesInBox(CBox(C3DVector(96.5f, 0, 0), C3DVector(127.9f, 63.9f, 0)), beyond, false, true, false);
  for (FireNode* n : beyond) EXPECT_EQ(n->m_RemainingFuel, fire.GetNodeCold(n)->m_InitialFuel);
  EXPECT_FALSE(fire.IsBurningInBox(fire.GetGridBox()));
}

TEST_P(FireTickTest, CalmFireSpreadsEvenly) {
  m_World.BuildGrassland(128, 64);
  CFireMatrix& fire = m_World.MakeFire();
  fire.IgniteRadius(C3DVector(64.0f, 32.0f, 0.0f), 2.0f, -1.0f, false);
  for (int i = 0; i < 200; ++i) fire.Tick(0.1f, false);
  float east = 0, west = 0, north = 0, south = 0;
  for (FireNode* n : BurntNodes(fire)) {
    east = std::max(east, n->m_Position.x - 64.0f);
    west = std::max(west, 64.0f - n->m_Position.x);
    north = std::max(north, n->m_Position.y - 32.0f);
    south = std::max(south, 32.0f - n->m_Position.y);
  }
  EXPECT_GT(east, 4.0f);
  EXPECT_NEAR(east, west, 2.01f);
  EXPECT_NEAR(north, south, 2.01f);
}

// On a slope rising northward (1 m per metre), a calm fire climbs faster
// than it runs down.
TEST_P(FireTickTest, SpreadsUphillFasterThanDownhill) {
  m_World.BuildGrassland(64, 128);
  std::vector<float> heights;
  for (uint32_t r = 0; r <= 8; ++r) {
    for (uint32_t c = 0; c <= 4; ++c) heights.push_back(float(r) * 16.0f);
  }
  ASSERT_TRUE(m_World.Terrain().SetCornerHeights(heights));
  CFireMatrix& fire = m_World.MakeFire();
  fire.IgniteRadius(C3DVector(32.0f, 64.0f, 0.0f), 2.0f, -1.0f, false);
  for (int i = 0; i < 300; ++i) fire.Tick(0.1f, false);
  float up = 0.0f, down = 0.0f;
  for (FireNode* n : BurntNodes(fire)) {
    up = std::max(up, n->m_Position.y - 64.0f);
    down = std::max(down, 64.0f - n->m_Position.y);
  }
  EXPECT_GT(up, down + 4.0f) << "up " << up << " down " << down;
}

// Each profile sums the intensities in its band, the band given in either
// order; the sums become the history the averages come from.
TEST_P(FireTickTest, ProfilesSumTheirIntensityBands) {
  auto* group = static_cast<CMultiParamDef*>(m_World.Def());
  auto* profiles = static_cast<CVectorParamDef*>(group->GetMember(6).m_Type);
  profiles->InsertElement(&m_World.K().ParticleSystemProfiles, 0);
  profiles->InsertElement(&m_World.K().ParticleSystemProfiles, 1);
  auto* bands = reinterpret_cast<ParticleProfileRecord*>(
      CVectorParamDef::GetElements(&m_World.K().ParticleSystemProfiles));
  bands[0].LowerRange = 0.8f;  // reversed: 0.3 .. 0.8
  bands[0].UpperRange = 0.3f;
  bands[1].LowerRange = 0.5f;
  bands[1].UpperRange = 1.0f;
  m_World.Fuel(kGrass).MaxHeatFactor = 1.0f;
  m_World.BuildGrassland(128, 64);
  CFireMatrix& fire = m_World.MakeFire();
  ASSERT_EQ(fire.GetProfiles().size(), 3u);
  FireNode* cool = m_World.Node(fire, 5, 5);
  FireNode* hot = m_World.Node(fire, 50, 25);
  fire.IgniteNode(cool, 430.0f);
  fire.IgniteNode(hot, 780.0f);
  fire.Tick(0.1f, false);
  const float a = cool->m_Intensity, b = hot->m_Intensity;
  ASSERT_GT(a, 0.3f);
  ASSERT_LT(a, 0.5f);
  ASSERT_GT(b, 0.8f);
  auto sum = [&](int i) { return fire.GetProfiles()[size_t(i)]->m_History[0]; };
  EXPECT_FLOAT_EQ(sum(0), a + b) << "the default profile takes 0..1";
  EXPECT_FLOAT_EQ(sum(1), a);
  EXPECT_FLOAT_EQ(sum(2), b);
  fire.Tick(0.1f, false);
  EXPECT_FLOAT_EQ(fire.GetProfiles()[0]->m_Average, (a + b) / 32.0f) << "the mean of 32 steps";
}

// A burning node owes its profile rate x intensity x step particles; they are
// emitted whole, only with particles on, and a smoke profile stays quiet
// while smoke is hidden.
TEST_P(FireTickTest, ProfilesEmitWhatTheNodesOwe) {
  // 2 x NodeArea 4 = 8 per unit intensity and second; room for all.
  vntest::WriteText("FireSmoke.psys", vntest::ParticleSystemText(60000, 1000.0f, 2.0f));
  const int32_t file = m_World.GameWorld().GetResourceTable()->Register("FireSmoke.psys");
  ASSERT_GE(file, 0);
  m_World.AddParticleProfile(file, 0.0f, 1.0f);
  m_World.BuildGrassland(64, 32);
  CFireMatrix& fire = m_World.MakeFire();
  FireProfile& profile = *fire.GetProfiles()[1];
  ASSERT_TRUE(profile.m_ParticleSystem);
  ASSERT_TRUE(profile.m_Smoke) << "the file's path names smoke";
  ASSERT_NE(profile.m_ParticleSystem->GetDefinition(), nullptr);
  EXPECT_TRUE(profile.m_ParticleSystem->GetDefinition()->EmitterReference.TickGeneratorsSeparate);
  EXPECT_TRUE(profile.m_ParticleSystem->GetDefinition()->EmitterReference.TagRender);
  // The debug reload reads the file again; the fire still places and draws
  // its particles itself.
  GetParticleSystemManager()->ReloadSystems();
  ASSERT_NE(profile.m_ParticleSystem->GetDefinition(), nullptr);
  EXPECT_TRUE(profile.m_ParticleSystem->GetDefinition()->EmitterReference.TickGeneratorsSeparate);
  EXPECT_TRUE(profile.m_ParticleSystem->GetDefinition()->EmitterReference.TagRender);
  CParticleSystem& system = *profile.m_ParticleSystem;
  for (float& h : profile.m_History) h = 1.0f;  // an average above 0 enables emission

  FireNode* node = m_World.Node(fire, 10, 10);
  fire.IgniteNode(node, 700.0f);
  fire.Tick(1.0f, false);
  EXPECT_EQ(system.GetLiveCount(), 0u) << "particles off";
  EXPECT_FLOAT_EQ(profile.m_EmissionRate, 8.0f);

  const float before = profile.m_EmissionAccumulator;
  fire.Tick(1.0f, true);
  const float owed = before + 8.0f * node->m_Intensity * 1.0f;
  EXPECT_EQ(system.GetLiveCount(), uint64_t(std::ceil(owed) - 1.0f));
  EXPECT_GT(profile.m_EmissionAccumulator, 0.0f);
  EXPECT_LE(profile.m_EmissionAccumulator, 1.0f);

  fire.SetSmokeShown(false);
  const uint64_t emitted = system.GetLiveCount();
  fire.Tick(1.0f, true);
  EXPECT_EQ(system.GetLiveCount(), emitted);
  EXPECT_GT(profile.m_History[(profile.m_HistoryIndex + 31) % 32], 0.0f) << "its sums still count";
}

TEST(FireProfile, SmokeIsFoundInThePathInAnyCase) {
  EXPECT_TRUE(IsSmokePath("data/particles/FireSMOKE.psys"));
  EXPECT_TRUE(IsSmokePath("smoke"));
  EXPECT_FALSE(IsSmokePath("data/particles/flames.psys"));
  EXPECT_FALSE(IsSmokePath(nullptr));
}

TEST_P(FireTickTest, AHugeEmissionRateEmitsNoMoreThanTheSystemHolds) {
  auto* group = static_cast<CMultiParamDef*>(m_World.Def());
  auto* profiles = static_cast<CVectorParamDef*>(group->GetMember(6).m_Type);
  profiles->InsertElement(&m_World.K().ParticleSystemProfiles, 0);
  // A sustainable rate beyond any bound: no lifespan to speak of.
  vntest::WriteText("flames.psys", vntest::ParticleSystemText(50, 1e-30f, 1e30f));
  reinterpret_cast<ParticleProfileRecord*>(CVectorParamDef::GetElements(&m_World.K().ParticleSystemProfiles))
      ->ParticleSystemFile = m_World.GameWorld().GetResourceTable()->Register("flames.psys");
  m_World.BuildGrassland(64, 32);
  CFireMatrix& fire = m_World.MakeFire();
  FireProfile& profile = *fire.GetProfiles()[1];
  for (float& h : profile.m_History) h = 1.0f;
  fire.IgniteNode(m_World.Node(fire, 10, 10), 700.0f);
  fire.Tick(1.0f, true);
  EXPECT_EQ(profile.m_ParticleSystem->GetMaxCount(), 50u);
  EXPECT_LE(profile.m_ParticleSystem->GetLiveCount(), 50u);
}

// A burning node near the corner of its block reaches three blocks that have
// no nodes yet: they get their nodes in the order the box's node list meets
// them, block column after block column and, within one, block row after
// block row (the order decides the burnables' round robin).
TEST_P(FireTickTest, SpreadAllocatesNewBlocksColumnAfterColumn) {
  m_World.BuildGrassland(64, 64);
  m_World.Weather().SetWind(C3DVector(1.0f, 0.0f, 0.0f), 0.0f);
  CFireMatrix& fire = m_World.MakeFire();
  ASSERT_EQ(fire.GetContainersX(), 4u);
  FireNode* node = m_World.Node(fire, 8, 8);  // the lower left node of block (1, 1)
  fire.IgniteNode(node, -1.0f);
  ASSERT_EQ(fire.GetAllocatedContainers(), std::vector<uint32_t>({5u}));
  fire.Tick(0.1f, false);
  // Blocks as row * 4 + column: (0, 0), then (0, 1), then (1, 0).
  EXPECT_EQ(fire.GetAllocatedContainers(), std::vector<uint32_t>({5u, 0u, 4u, 1u}));
}

VN_FIRE_EVERY_SPREAD_PATH(FireTickTest);
