/*
 * Drives the fire's node operations (igniting, heating, watering, clearing) directly on a small
 * grass terrain and checks the heat, intensity, fuel and retardant they leave behind. The fixture
 * sets the grass constants first, a test then makes its fire from that world, fetches nodes by
 * column and row or works through a radius, and reads results from the node or the query methods.
 * Heat is stored on a node above ambient, while ignition heats, limits and caps are given as
 * absolute temperatures, so expected values subtract ambient. Except for one single tick, the
 * tests run no simulation steps, which keeps the expected numbers exact.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FireTestFixture.h"

using namespace firetest;

namespace {

class FireOperationsTest : public ::testing::Test {
 protected:
  // The body runs after the members below are built, so m_World is ready here. GoogleTest makes a
  // new fixture for each test, so changed constants do not carry over.
  FireOperationsTest() {
    // A fuel with ignition heat 300 and heat limit 700 over the default range
    // 200..800.
    m_World.Fuel(kGrass).ResistanceFactor = 100.0f / 600.0f;
    // Both factors are shares of the 600 wide range and both count from its lower end: 200 + 600 x
    // 100/600 = 300 for ignition, 200 + 600 x 500/600 = 700 for the limit.
    m_World.Fuel(kGrass).MaxHeatFactor = 500.0f / 600.0f;
    m_World.BuildGrassland(64, 32);
  }

  // Members are destroyed in reverse order, so the world goes before the log capture and the
  // directory.
  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  FireWorld m_World;
};

}  // namespace

TEST_F(FireOperationsTest, FuelHeatRecordsFollowTheConstants) {
  CFireMatrix& fire = m_World.MakeFire();
  const FuelHeatRecord& grass = fire.GetFuelHeat(kGrass);
  EXPECT_FLOAT_EQ(grass.m_MaxFuel, 0.15f * 500.0f);
  EXPECT_NEAR(grass.m_IgnitionHeat, 300.0f, 1e-3f);
  EXPECT_NEAR(grass.m_HeatLimit, 700.0f, 1e-3f);
  EXPECT_FLOAT_EQ(grass.m_InverseDensity, 1.0f / 0.15f);
  // The ceiling sits 0.02 under the heat limit's place in the range: 0.8333 - 0.02 = 0.8133.
  EXPECT_NEAR(grass.m_MaxIntensity, 500.0f / 600.0f - 0.02f, 1e-5f);
  const FuelHeatRecord& none = fire.GetFuelHeat(kNoFuel);
  EXPECT_EQ(none.m_InverseDensity, 0.0f);
  EXPECT_EQ(fire.GetFuelHeat(99).m_HeatLimit, 0.0f) << "no such fuel";
}

TEST_F(FireOperationsTest, IgnitionHeatAndIntensity) {
  CFireMatrix& fire = m_World.MakeFire();
  const float ambient = fire.GetAmbientTemperature();
  struct Case {
    float given;
    float heat;       // above ambient
    float intensity;  // from the given (or default) heat, not capped by the limit
  } cases[] = {
      {-1.0f, 340.0f - ambient, 140.0f / 600.0f},  // the default: 10% into the fuel's range
      {500.0f, 500.0f - ambient, 300.0f / 600.0f},
      {900.0f, 700.0f - ambient, 1.0f},  // heat held at the limit, intensity clamped
      {150.0f, 150.0f - ambient, 0.0f},  // too cold to burn
  };
  uint32_t column = 0;
  for (const Case& c : cases) {
    FireNode* node = m_World.Node(fire, column++, 2);
    // A fresh column per case is needed because igniting keeps the higher heat, so a reused node
    // would carry the previous case's value. The default is 300 + 0.1 x (700 - 300) = 340, giving
    // intensity (340 - 200) / 600. For 900 the ratio is 700 / 600, hence the clamp to 1.
    fire.IgniteNode(node, c.given);
    EXPECT_TRUE(node->IsListed());
    EXPECT_NEAR(node->m_Heat, c.heat, 1e-3f) << c.given;
    EXPECT_NEAR(node->m_Intensity, c.intensity, 1e-5f) << c.given;
  }
  // Igniting never lowers the heat a node already has.
  FireNode* hot = m_World.Node(fire, 10, 2);
  hot->m_Heat = 600.0f;
  fire.IgniteNode(hot, -1.0f);
  EXPECT_EQ(hot->m_Heat, 600.0f);
}

TEST_F(FireOperationsTest, NodesWithoutFuelAreListedButNeverBurn) {
  CFireMatrix& fire = m_World.MakeFire();
  FireNode* node = m_World.Node(fire, 4, 4);
  fire.ClearNodeFuel(node, 0.0f);
  EXPECT_EQ(node->m_RemainingFuel, 0.0f);
  EXPECT_FLOAT_EQ(fire.GetNodeCold(node)->m_ClearedFuel, fire.GetNodeCold(node)->m_InitialFuel);
  fire.IgniteNode(node, 600.0f);
  EXPECT_TRUE(node->IsListed());
  EXPECT_EQ(node->m_Heat, 0.0f);
  EXPECT_EQ(node->m_Intensity, 0.0f);
  node->m_Heat = 1000.0f;  // hotter than its ignition: still nothing to burn
  fire.Tick(0.1f, false);
  EXPECT_EQ(node->m_Intensity, 0.0f);
  EXPECT_LT(node->m_Heat, 1000.0f);
  // Burnt fuel is what is missing beyond the cleared amount. Here cleared equals initial and
  // nothing remains, so the difference is 0.
  EXPECT_EQ(fire.GetAmountBurntInRegion(CBox(node->m_Position, node->m_Position), -1), 0.0f)
      << "cleared fuel does not count as burnt";
}

TEST_F(FireOperationsTest, WaterCoolsFirstAndTheRestSoaksIn) {
  CFireMatrix& fire = m_World.MakeFire();
  const float absorb = m_World.K().Burn.AbsorbtionFactor;
  const float inverseDensity = 1.0f / 0.15f;
  // Grass can hold retardant up to half its heat limit of 700, which is 350.
  const float capacity = 0.5f * 700.0f;
  struct Case {
    float heat, amount;
    bool cool;
    float heatAfter, retardant;
  } cases[] = {
      {100.0f, 40.0f, true, 60.0f, 0.0f},                               // all of it cools
      {100.0f, 130.0f, true, 0.0f, 30.0f * absorb * inverseDensity},    // the rest soaks in
      {100.0f, 40.0f, false, 100.0f, 40.0f * absorb * inverseDensity},  // retardant only
      {0.0f, 10000.0f, true, 0.0f, capacity},                           // held to the capacity
  };
  uint32_t column = 0;
  for (const Case& c : cases) {
    FireNode* node = m_World.Node(fire, column++, 6);
    node->m_Heat = c.heat;
    // With heat 100 and amount 130, 100 units bring the heat to 0 and the other 30 are scaled by
    // absorption and inverse density. Without cooling, the whole amount is scaled and the heat
    // stays.
    fire.WaterNode(node, c.amount, c.cool);
    EXPECT_NEAR(node->m_Heat, c.heatAfter, 1e-3f);
    EXPECT_NEAR(node->m_Retardant, c.retardant, 1e-2f);
    EXPECT_FALSE(node->IsListed()) << "water does not activate";
  }
  // Column 3 is the node of the table's last case, filled to capacity; reordering or adding cases
  // changes which node this reads.
  FireNode* wet = m_World.Node(fire, 3, 6);
  EXPECT_NEAR(fire.GetRetardantFraction(wet), 1.0f, 1e-5f);
  EXPECT_NEAR(fire.GetNodeTemperature(wet), fire.GetAmbientTemperature(), 1e-5f);
}

TEST_F(FireOperationsTest, RetardantLimitsHeatAndEvaporates) {
  CFireMatrix& fire = m_World.MakeFire();
  const float ambient = fire.GetAmbientTemperature();
  FireNode* node = m_World.Node(fire, 8, 8);
  node->m_Retardant = 300.0f;
  // The huge cap is close to the largest float, so only the fuel's own limit, lowered by the
  // retardant, can hold the heat down.
  fire.HeatNode(node, 1000.0f, 3.4e38f);
  EXPECT_TRUE(node->IsListed());
  EXPECT_NEAR(node->m_Heat, 700.0f - 300.0f - ambient, 1e-3f) << "the limit is lowered by the retardant";
  // Evaporation follows the full 1000 offered, not the smaller heat the node accepted, and the
  // limit above uses the retardant held before any evaporated.
  const float evaporated = (1.0f / 0.15f) * m_World.K().Burn.EvaporationFactor * 1000.0f;
  EXPECT_NEAR(node->m_Retardant, std::max(0.0f, 300.0f - evaporated), 1e-3f);

  FireNode* capped = m_World.Node(fire, 9, 8);
  fire.HeatNode(capped, 1000.0f, 200.0f);
  EXPECT_NEAR(capped->m_Heat, 200.0f - ambient, 1e-3f);
  fire.HeatNode(capped, 10.0f, 100.0f);
  EXPECT_NEAR(capped->m_Heat, 200.0f - ambient, 1e-3f) << "a lower cap never cools";
}

TEST_F(FireOperationsTest, RadiusOperationsReachTouchingSquares) {
  CFireMatrix& fire = m_World.MakeFire();
  // Centre on a node corner: radius 2.5 reaches the squares whose nearest
  // edge lies within 2.5 m: the 4 x 4 block around the point but its corners
  // (their nearest corner is sqrt(8) m away), although the centres of the
  // outer ring are 3.2 m away and more.
  const C3DVector centre(20.0f, 20.0f, 0.0f);
  fire.IgniteRadius(centre, 2.5f, -1.0f, false);
  EXPECT_EQ(fire.GetActiveCount(), 12u);
  EXPECT_GT(fire.GetIntensityAt(C3DVector(17.5f, 19.0f, 0), 0), 0.0f) << "square 16..18 touches the circle";
  // This is a corner square of the block: its nearest point, (18, 18), is 2.83 m from the centre,
  // beyond the 2.5 m radius.
  EXPECT_EQ(fire.GetIntensityAt(C3DVector(17.0f, 17.0f, 0), 0), 0.0f);
  EXPECT_TRUE(fire.IsBurningInBox(CBox(C3DVector(18, 18, 0), C3DVector(22, 22, 0))));
  EXPECT_GT(fire.GetTemperatureAt(C3DVector(19.0f, 19.0f, 0), false, true), fire.GetAmbientTemperature());
  EXPECT_EQ(fire.GetTemperatureAt(C3DVector(19.0f, 19.0f, 0), true, false), fire.GetAmbientTemperature());

  fire.ExtinguishRadius(centre, 2.5f);
  EXPECT_EQ(fire.GetActiveCount(), 0u);
  EXPECT_FALSE(fire.IsBurningInBox(CBox(C3DVector(0, 0, 0), C3DVector(64, 32, 0))));
}

TEST_F(FireOperationsTest, ClearingFuelByType) {
  // Grass on the ground, trees above it.
  std::vector<uint32_t> columns(32, kGrassColour);
  m_World.BuildTerrain(64, 32, columns);
  CFireMatrix& fire = m_World.MakeFire();
  const C3DVector centre(9.0f, 9.0f, 0.0f);
  // Fuel per square metre, 0.15 x 500 = 75, times the 4 m2 of a 2 m node gives 300. The centre (9,
  // 9) is the middle of the square 8..10, so radius 0.5 touches that node alone.
  const float grassNode = 0.15f * 500.0f * 4.0f;

  EXPECT_NEAR(fire.GetFuelInRadius(centre, 0.5f, true, true, -1), grassNode, 1e-2f);
  fire.ClearFuelRadius(centre, 0.5f, true, true, kTree, 0.0f);
  EXPECT_NEAR(fire.GetFuelInRadius(centre, 0.5f, true, true, kGrass), grassNode, 1e-2f)
      << "other types untouched";
  // The last argument is the amount to take per square metre: 10 x 4 m2 removes 40 of 300. Zero,
  // as in the next call, takes everything.
  fire.ClearFuelRadius(centre, 0.5f, false, true, -1, 10.0f);
  EXPECT_NEAR(fire.GetFuelInRadius(centre, 0.5f, false, true, -1), grassNode - 40.0f, 1e-2f) << "10 per m2";
  fire.ClearFuelRadius(centre, 0.5f, false, true, kGrass, 0.0f);
  EXPECT_EQ(fire.GetFuelInRadius(centre, 0.5f, false, true, -1), 0.0f);
  EXPECT_EQ(fire.GetRetardantFractionInRadius(centre, 0.5f, false), 1.0f) << "no fuel left: counts as wet";
  EXPECT_EQ(fire.GetBurntFractionAt(centre, true, false), 0.0f) << "all cleared, nothing burnt";
}

TEST_F(FireOperationsTest, RegionStatisticsSelectFuelTypes) {
  CFireMatrix& fire = m_World.MakeFire();
  fire.IgniteRadius(C3DVector(10.0f, 10.0f, 0), 0.5f, 500.0f, false);
  FireNode* node = fire.GetNodeAt(C3DVector(10.5f, 10.5f, 0), 0);
  ASSERT_NE(node, nullptr);
  // Lowering the remaining fuel by hand, with the cleared amount untouched, makes the loss count
  // as burnt.
  node->m_RemainingFuel -= 100.0f;
  const CBox box(C3DVector(8, 8, 0), C3DVector(12, 12, 0));
  const float burning = fire.GetFireIntensityInRegion(box, -1);
  EXPECT_GT(burning, 0.0f);
  EXPECT_EQ(fire.GetFireIntensityInRegion(box, 57), burning) << "no such fuel: all types";
  EXPECT_EQ(fire.GetFireIntensityInRegion(box, kTree), 0.0f);
  // The region query divides the 100 lost by 500, giving 0.2, whereas the burnt fraction at a
  // point below divides by the node's initial 300.
  EXPECT_NEAR(fire.GetAmountBurntInRegion(box, kGrass), 100.0f / 500.0f, 1e-5f);
  EXPECT_GT(fire.GetRegionStatistic(box), 0.0f);
  EXPECT_LE(fire.GetRegionStatistic(box), 1.0f);
  EXPECT_NEAR(fire.GetBurntFractionAt(C3DVector(10.5f, 10.5f, 0), true, true), 100.0f / 300.0f, 1e-5f);
}
