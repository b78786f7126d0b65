// The rules of the spread one by one: a single burning node takes one step
// and the heat each neighbour receives is checked against the rule that
// gives it. Reach and convection are set so that each rule decides the
// outcome on its own.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FireTestFixture.h"

using namespace firetest;

namespace {

class FireSpreadRulesTest : public SpreadPathTest {
 protected:
  // Spread reach r (whatever the intensity) and no convection.
  void SetReach(float r) {
    m_World.K().Spread.SpreadFactorMin = r;
    m_World.K().Spread.SpreadFactorMax = r;
    m_World.K().Spread.ConvectionFactor = 0.0f;
  }
  float Reach2() {
    const float R = m_World.K().Spread.SpreadFactorMin + m_World.K().Node.NodeResolution * 0.707f;
    return R * R;
  }

  // One step in which only the node burns: its new intensity and the fuel it
  // burnt, which the spread hands on as heat.
  struct Burn {
    float m_Intensity;
    float m_Burnt;
  };
  Burn StepOnce(CFireMatrix& fire, FireNode* burning) {
    EXPECT_EQ(fire.GetActiveCount(), 1u) << "only the burning node is visited";
    const float before = burning->m_RemainingFuel;
    fire.Tick(0.1f, false);
    return {burning->m_Intensity, before - burning->m_RemainingFuel};
  }

  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  FireWorld m_World;
};

// Relative closeness for heats handed on.
void ExpectHeat(float actual, float expected) {
  EXPECT_NEAR(actual, expected, 1e-4f * std::max(1.0f, std::fabs(expected)));
}

}  // namespace

// On a slope rising 1 m per metre northward, with the wind blowing 2 m up the
// slope, the spread centre follows the ground: the node 2 m upslope lies
// level with it and takes the full share, although it is 2 m higher than the
// burning node and the reach (1 m) is shorter than that.
TEST_P(FireSpreadRulesTest, TheSpreadCentreFollowsTheSlope) {
  SetReach(1.0f);
  m_World.BuildGrassland(64, 128);
  std::vector<float> heights;
  for (uint32_t r = 0; r <= 8; ++r) {
    for (uint32_t c = 0; c <= 4; ++c) heights.push_back(float(r) * 16.0f);
  }
  ASSERT_TRUE(m_World.Terrain().SetCornerHeights(heights));
  m_World.Weather().SetWind(C3DVector(0.0f, 1.0f, 0.0f), 0.8f);  // 2 m with WindSpreadFactor 2.5
  CFireMatrix& fire = m_World.MakeFire();
  FireNode* n = m_World.Node(fire, 16, 32);
  FireNode* up = m_World.Node(fire, 16, 33);
  ASSERT_NEAR(up->m_Position.z - n->m_Position.z, 2.0f, 1e-3f);
  fire.IgniteNode(n, -1.0f);
  const Burn b = StepOnce(fire, n);
  ASSERT_GT(b.m_Intensity, 0.0f);
  // f = 1 (clamped), q = the node itself, d2 = 0, full overlap: k = I'.
  ExpectHeat(up->m_Heat, b.m_Intensity * b.m_Burnt);
  EXPECT_TRUE(up->IsListed());
}

// The wind stretches the spread into a stadium downwind of the burning node:
// a node 6 m downwind under a 5 m wind is 1 m from the stadium's far centre
// and is heated; the node 6 m upwind is not.
TEST_P(FireSpreadRulesTest, TheSpreadBoxLiesDownwind) {
  SetReach(1.0f);
  m_World.K().Spread.WindSpreadFactor = 5.0f;
  m_World.BuildGrassland(128, 64);
  m_World.Weather().SetWind(C3DVector(1.0f, 0.0f, 0.0f), 1.0f);
  CFireMatrix& fire = m_World.MakeFire();
  FireNode* n = m_World.Node(fire, 20, 16);
  FireNode* downwind = m_World.Node(fire, 23, 16);
  FireNode* upwind = m_World.Node(fire, 17, 16);
  fire.IgniteNode(n, -1.0f);
  const Burn b = StepOnce(fire, n);
  // lee 0 (wind 5 m beyond the 1 m reach), f = 1, d2 = 1.
  ExpectHeat(downwind->m_Heat, (1.0f - 1.0f / Reach2()) * b.m_Intensity * b.m_Burnt);
  EXPECT_GT(downwind->m_Heat, 0.0f);
  EXPECT_TRUE(downwind->IsListed());
  EXPECT_EQ(upwind->m_Heat, 0.0f);
  EXPECT_FALSE(upwind->IsListed());
}

// Behind a strong wind a fuel still heats its lee by LeeSpreadFactor; the
// factor only ever raises the lee share the wind leaves.
TEST_P(FireSpreadRulesTest, LeeSpreadFactorHeatsBehindTheWind) {
  SetReach(2.0f);
  struct Case {
    float windStrength;  // x WindSpreadFactor 2.5 = metres
    float leeFactor;
    float lee;  // the share of the node 2 m upwind
  } cases[] = {
      {1.0f, 0.0f, 0.0f},  // wind 2.5 m beyond the reach: nothing behind
      {1.0f, 0.5f, 0.5f},  // the fuel's factor
      {0.0f, 0.5f, 1.0f},  // calm: lee 1, not lowered to the factor
      {0.4f, 0.3f, 0.5f},  // 1 - 1 / 2 = 0.5 from the wind beats 0.3
      {0.4f, 0.75f, 0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wind " << c.windStrength << " factor " << c.leeFactor);
    m_World.Fuel(kGrass).LeeSpreadFactor = c.leeFactor;
    m_World.BuildGrassland(64, 32);
    m_World.Weather().SetWind(C3DVector(1.0f, 0.0f, 0.0f), c.windStrength);
    CFireMatrix& fire = m_World.MakeFire();
    FireNode* n = m_World.Node(fire, 10, 8);
    FireNode* behind = m_World.Node(fire, 9, 8);
    fire.IgniteNode(n, -1.0f);
    const Burn b = StepOnce(fire, n);
    ExpectHeat(behind->m_Heat, c.lee * (1.0f - 4.0f / Reach2()) * b.m_Intensity * b.m_Burnt);
  }
}

// A burning canopy hands a = min(1, FalloutFactor - k) of its burnt fuel to
// the ground below, k being the share that ground already took through the
// spread; with k above FalloutFactor nothing more falls.
TEST_P(FireSpreadRulesTest, CanopyFalloutHeatsTheGroundBelow) {
  struct Case {
    float reach;
    float fallout;
  } cases[] = {
      {1.0f, 0.5f},                // the ground 6 m below is out of reach: k = 0, a = 0.5
      {1.0f, 1.0f}, {1.0f, 0.0f},  // nothing falls
      {5.7f, 1.0f},                // reach overlaps the grass: k = 0.5 I', a = 1 - k
      {5.7f, 0.1f},                // k above the factor: a < 0, only the spread's share
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "reach " << c.reach << " fallout " << c.fallout);
    SetReach(c.reach);
    m_World.Fuel(kTree).FalloutFactor = c.fallout;
    m_World.BuildLayers(64, 32, std::vector<uint32_t>(32, kGrassColour),
                        std::vector<uint32_t>(32, kTreeColour));
    CFireMatrix& fire = m_World.MakeFire();
    FireNode* crown = m_World.Node(fire, 10, 8, 1);
    FireNode* ground = m_World.Node(fire, 10, 8, 0);
    ASSERT_NE(crown, nullptr);
    ASSERT_NEAR(crown->m_Position.z - ground->m_Position.z, 6.0f, 1e-4f);
    fire.IgniteNode(crown, -1.0f);
    const Burn b = StepOnce(fire, crown);
    ASSERT_GT(b.m_Intensity, 0.0f);
    // The grass (0.6 m deep) against the crown's base 6 m up, calm: f = 0.
    const float overlap = ground->m_Position.z + ground->m_FuelDepth - crown->m_Position.z + c.reach;
    const float k = overlap > 0.0f ? overlap / ground->m_FuelDepth * b.m_Intensity : 0.0f;
    const float a = std::min(1.0f, c.fallout - k);
    ExpectHeat(ground->m_Heat, (k + std::max(a, 0.0f)) * b.m_Burnt);
    EXPECT_EQ(ground->IsListed(), k > 0.0f || a > 0.0f);
  }
}

// A neighbour whose fuel does not overlap the burning fuel's height band
// (widened by the reach), or that has no fuel depth, is skipped outright:
// not heated, not activated.
TEST_P(FireSpreadRulesTest, NeighboursOutsideTheHeightBandAreSkipped) {
  SetReach(1.0f);
  std::vector<uint32_t> canopy(32, kBare);
  canopy[11] = kTreeColour;
  m_World.BuildLayers(64, 32, std::vector<uint32_t>(32, kGrassColour), canopy);
  CFireMatrix& fire = m_World.MakeFire();
  FireNode* n = m_World.Node(fire, 10, 8);
  FireNode* crown = m_World.Node(fire, 11, 8, 1);  // 6 m up, 6 m deep
  FireNode* flat = m_World.Node(fire, 10, 9);      // grass without depth
  FireNode* grass = m_World.Node(fire, 10, 7);
  ASSERT_NE(crown, nullptr);
  flat->m_FuelDepth = 0.0f;
  fire.IgniteNode(n, -1.0f);
  const Burn b = StepOnce(fire, n);
  for (FireNode* skipped : {crown, flat}) {
    EXPECT_EQ(skipped->m_Heat, 0.0f);
    EXPECT_FALSE(skipped->IsListed());
  }
  ExpectHeat(grass->m_Heat, (1.0f - 4.0f / Reach2()) * b.m_Intensity * b.m_Burnt);
}

// The burning node's retardant lowers the heat it can give: its neighbours
// are heated at most to its heat limit less its retardant.
TEST_P(FireSpreadRulesTest, RetardantCapsTheHeatGiven) {
  SetReach(2.0f);
  m_World.BuildGrassland(64, 32);
  CFireMatrix& fire = m_World.MakeFire();
  FireNode* n = m_World.Node(fire, 10, 8);
  FireNode* m = m_World.Node(fire, 11, 8);
  const float limit = fire.GetFuelHeat(kGrass).m_HeatLimit;
  const float ambient = fire.GetAmbientTemperature();
  fire.IgniteNode(n, 600.0f);
  n->m_Retardant = 100.0f;
  m->m_Heat = limit - 100.0f - ambient - 1.0f;  // 1 degree below the cap, not listed
  const Burn b = StepOnce(fire, n);
  ASSERT_GT(b.m_Intensity, 0.0f);
  ASSERT_GT((1.0f - 4.0f / Reach2()) * b.m_Intensity * b.m_Burnt, 2.0f) << "more heat than the cap leaves";
  EXPECT_FLOAT_EQ(m->m_Heat, limit - 100.0f - ambient);
}

// A neighbour burning at its fuel's maximum intensity takes no heat unless it
// holds retardant (whose evaporation the heat then drives).
TEST_P(FireSpreadRulesTest, NeighboursAtMaximumIntensityAreSkippedUnlessWet) {
  SetReach(2.0f);
  struct Case {
    float intensity;  // of the neighbour; below 0: exactly the grass's maximum (0.68)
    float retardant;
    bool heated;
  } cases[] = {
      {1.0f, 0.0f, false},
      {-1.0f, 0.0f, false},
      {1.0f, 5.0f, true},
      {0.5f, 0.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.intensity << " " << c.retardant);
    m_World.BuildGrassland(64, 32);
    CFireMatrix& fire = m_World.MakeFire();
    ASSERT_NEAR(fire.GetFuelHeat(kGrass).m_MaxIntensity, 0.68f, 1e-6f);
    FireNode* n = m_World.Node(fire, 10, 8);
    FireNode* m = m_World.Node(fire, 10, 9);
    m->m_Intensity = c.intensity < 0.0f ? fire.GetFuelHeat(kGrass).m_MaxIntensity : c.intensity;
    m->m_Retardant = c.retardant;
    m->m_Heat = 100.0f;
    fire.IgniteNode(n, -1.0f);
    const Burn b = StepOnce(fire, n);
    const float share = (1.0f - 4.0f / Reach2()) * b.m_Intensity * b.m_Burnt;
    if (c.heated) {
      ExpectHeat(m->m_Heat, 100.0f + share);
      if (c.retardant > 0.0f) {
        EXPECT_LT(m->m_Retardant, c.retardant);
      }
    } else {
      EXPECT_EQ(m->m_Heat, 100.0f);
      EXPECT_FALSE(m->IsListed());
    }
  }
}

// A ground fire climbs into the crowns above it, and a crown fire runs from
// crown to crown where there is nothing on the ground.
TEST_P(FireSpreadRulesTest, CrownFire) {
  // Columns 0..15: grass under trees; 16..31: trees over bare ground.
  std::vector<uint32_t> ground(32, kBare), canopy(32, kTreeColour);
  for (int i = 0; i < 16; ++i) ground[size_t(i)] = kGrassColour;
  m_World.BuildLayers(64, 32, ground, canopy);
  m_World.Weather().SetWind(C3DVector(1.0f, 0.0f, 0.0f), 0.5f);
  CFireMatrix& fire = m_World.MakeFire();

  // Ground fire under the crowns.
  fire.IgniteRadius(C3DVector(9.0f, 16.0f, 0.0f), 2.0f, -1.0f, false);
  FireNode* crown = m_World.Node(fire, 4, 8, 1);
  ASSERT_EQ(crown->m_Intensity, 0.0f);
  int steps = 0;
  for (; steps < 400 && crown->m_Intensity <= 0.0f; ++steps) fire.Tick(0.1f, false);
  EXPECT_GT(crown->m_Intensity, 0.0f) << "the crown above the ground fire caught";

  // Crowns over bare ground, lit in the crown only.
  fire.Reset(false);
  fire.IgniteRadius(C3DVector(36.0f, 16.0f, 0.0f), 2.0f, -1.0f, true);
  FireNode* far = m_World.Node(fire, 24, 8, 1);
  FireNode* beneath = m_World.Node(fire, 24, 8, 0);
  ASSERT_EQ(fire.GetNodeCold(beneath)->m_InitialFuel, 0.0f);
  for (int i = 0; i < 600 && far->m_RemainingFuel == fire.GetNodeCold(far)->m_InitialFuel; ++i)
    fire.Tick(0.1f, false);
  EXPECT_LT(far->m_RemainingFuel, fire.GetNodeCold(far)->m_InitialFuel)
      << "the fire ran 12 m through the crowns";
}

VN_FIRE_EVERY_SPREAD_PATH(FireSpreadRulesTest);
