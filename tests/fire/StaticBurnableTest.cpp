// Burnable decorations and the charring of the ground: decorations show the
// burnt fraction of the fuel around them in three steps, patches whose fuel
// burnt take a charred ground type, and the area scorched counts each patch
// once.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "AnimationFixtures.h"
#include "FireTestFixture.h"
#include "MeshFixtures.h"
#include "fire/BurnableTerrainDecoration.h"
#include "render/scene/LevelJoints.h"
#include "render/scene/MeshInstance.h"

using namespace firetest;

namespace {

// The patch's hash fraction as the ground's charring picks by it.
float HashFraction(uint32_t id) {
  return float((id * 1664525u + 1013904223u) & 0x7FFFFFu) / 8388608.0f;
}

class StaticBurnableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_World.BuildGrassland(64, 32);
    m_World.Terrain().GetGroundTypeTable().assign(16, 1);
  }
  // Burns the ground nodes of the patch at (column, row) to the fraction.
  void BurnPatch(CFireMatrix& fire, uint32_t column, uint32_t row, float fraction) {
    for (uint32_t c = column * 8; c < column * 8 + 8; ++c) {
      for (uint32_t r = row * 8; r < row * 8 + 8; ++r) {
        FireNode* node = m_World.Node(fire, c, r);
        node->m_RemainingFuel = fire.GetNodeCold(node)->m_InitialFuel * (1.0f - fraction);
      }
    }
  }
  CRenderablePatchSquare& Patch(uint32_t column, uint32_t row) {
    return *m_World.Terrain().GetPatch(column, row);
  }

  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  FireWorld m_World;
};

}  // namespace

TEST_F(StaticBurnableTest, ADecorationShowsItsBurntFractionInThreeSteps) {
  const struct {
    float fraction;
    float shown;
  } cases[] = {{0.24f, 0.0f}, {0.25f, 0.5f}, {0.74f, 0.5f}, {0.75f, 1.0f}};
  for (const auto& c : cases) {
    Decoration tree(&m_World.Terrain(), kTreeColour, C3DVector(8, 8, 0));
    tree.Part().SetBurnLevel(c.fraction);
    EXPECT_EQ(tree.Part().GetBurnLevel(), c.shown) << c.fraction;
    // Each channel c becomes c - (int)(c x q), but never darker than a
    // quarter (64): a burnt plant is charred, not a black hole in the
    // ground. Level 0 leaves the look alone.
    const float* tint = tree.Instance()->GetColor();
    const float red = c.shown > 0.0f ? float(std::max(200 - int(200 * c.shown), 64)) / 255.0f : 1.0f;
    const float blue = c.shown > 0.0f ? float(std::max(100 - int(100 * c.shown), 64)) / 255.0f : 1.0f;
    EXPECT_FLOAT_EQ(tint[0], red) << c.fraction;
    EXPECT_FLOAT_EQ(tint[2], blue) << c.fraction;
  }

  // Only a change of step changes the look.
  Decoration tree(&m_World.Terrain(), kTreeColour, C3DVector(8, 8, 0));
  tree.Part().SetBurnLevel(0.6f);
  Patch(0, 0).SetRedraw(false);
  tree.Instance()->SetColor(1, 1, 1, false);
  tree.Part().SetBurnLevel(0.7f);
  EXPECT_EQ(tree.Instance()->GetColor()[0], 1.0f);
  EXPECT_FALSE(Patch(0, 0).NeedsRedraw());
  tree.Part().SetBurnLevel(0.9f);
  EXPECT_TRUE(Patch(0, 0).NeedsRedraw()) << "the ground under it is redrawn";
}

TEST_F(StaticBurnableTest, AMeshWithABurnSequenceIsPosedInItInsteadOfTinted) {
  Decoration tree(&m_World.Terrain(), kTreeColour, C3DVector(8, 8, 0));
  tree.Mesh().m_HasSequenceTable = true;
  tree.Mesh().m_SequenceTable = vntest::MakeSequenceTable({{"Burn", 0, 4.0f}});
  // The table is read when the instance is made.
  tree.Instance()->m_pAnimTable = &tree.Mesh().m_SequenceTable;
  tree.Part().SetBurnLevel(0.6f);
  EXPECT_STREQ(tree.Instance()->GetCurrentAnimation(), "Burn");
  EXPECT_FLOAT_EQ(tree.Instance()->GetCurrentAnimationTime(), 2.0f);
  // The node stands in the sequence at that time and stays there.
  CXFormNode* node = tree.Instance();
  ASSERT_EQ(node->m_OpStack.GetCurrentSequence(), &tree.Mesh().m_SequenceTable.m_Records[0]);
  node->AdvanceOperations(1.0f);
  EXPECT_FLOAT_EQ(node->m_OpStack.GetSequenceTime(), 2.0f);
  EXPECT_EQ(tree.Instance()->GetColor()[0], 1.0f);
}

TEST_F(StaticBurnableTest, TheFuelComesFromTheFoliageColourOfThePlant) {
  CFireMatrix& fire = m_World.MakeFire();
  m_World.Fuel(kTree).CoverageFactor = 2.0f;
  m_World.Fuel(kTree).CanopyFactor = 0.5f;
  Decoration tree(&m_World.Terrain(), kTreeColour, C3DVector(8, 8, 1));
  EXPECT_EQ(tree.Part().GetFuelType(), kTree);
  // ((6 + 4) x 0.25) x CoverageFactor 2.
  EXPECT_FLOAT_EQ(tree.Part().GetCoverageRadius(&fire), 5.0f);
  float base = 0, top = 0, weight = 0;
  ASSERT_TRUE(tree.Part().GetFuelProfile(&fire, C3DVector(8, 8, 0), base, top, weight));
  EXPECT_FLOAT_EQ(top, 10.0f);  // bounds top 11 over the base height 1
  EXPECT_FLOAT_EQ(base, 5.0f);
  EXPECT_EQ(weight, 1.0f);
  C3DVector out;
  tree.Part().GetDistanceFromBox(out, &fire, CBox(C3DVector(0, 0, 0), C3DVector(5, 20, 20)));
  EXPECT_FLOAT_EQ(out.x, 3.0f);
  EXPECT_EQ(out.y, 0.0f);

  Decoration stone(&m_World.Terrain(), kBare, C3DVector(8, 8, 0));
  EXPECT_EQ(stone.Part().GetFuelType(), -1);
  EXPECT_EQ(stone.Part().GetCoverageRadius(&fire), 0.0f);
  EXPECT_FALSE(stone.Part().GetFuelProfile(&fire, C3DVector(8, 8, 0), base, top, weight));
}

TEST_F(StaticBurnableTest, TheUpdateTellsBurnablesOnTheirLayerAndSkipsThoseWithoutFuel) {
  CFireMatrix& fire = m_World.MakeFire();
  Decoration bush(&m_World.Terrain(), kGrassColour, C3DVector(8, 8, 0));
  Decoration stone(&m_World.Terrain(), kBare, C3DVector(9, 9, 0));
  BurnPatch(fire, 0, 0, 0.6f);
  fire.UpdateBurnables(fire.GetContainer(0));
  EXPECT_EQ(bush.Part().GetBurnLevel(), 0.5f);
  EXPECT_EQ(stone.Part().GetBurnLevel(), 0.0f);

  // A tree's fuel is in the canopy, which has not burnt here.
  Decoration tree(&m_World.Terrain(), kTreeColour, C3DVector(10, 10, 0));
  fire.UpdateBurnables(fire.GetContainer(0));
  EXPECT_EQ(tree.Part().GetBurnLevel(), 0.0f);

  fire.Reset(false);
  EXPECT_EQ(bush.Part().GetBurnLevel(), 0.0f);
}

TEST_F(StaticBurnableTest, BurntPatchesCharOnceToALightThenAHeavyType) {
  m_World.SetCharMapping(1, {12, 13, 14});
  for (auto& patch : m_World.Terrain().GetPatchList()) patch->SetGroundType(1, false);
  CFireMatrix& fire = m_World.MakeFire();
  const float patchArea = 16.0f * 16.0f;

  BurnPatch(fire, 0, 0, 0.5f);
  fire.UpdateBurnables(fire.GetContainer(0));
  EXPECT_EQ(Patch(0, 0).GetGroundType(), 12);
  EXPECT_EQ(Patch(0, 0).GetBaseGroundType(), 1);
  EXPECT_EQ(Patch(1, 0).GetGroundType(), 1) << "an unburnt neighbour stays";
  EXPECT_FLOAT_EQ(fire.GetAreaScorched(), patchArea);

  // Heavily burnt: one of the heavy types, fixed by the patch, and the area
  // is not counted again.
  BurnPatch(fire, 0, 0, 0.9f);
  fire.UpdateBurnables(fire.GetContainer(0));
  const int32_t heavy = 13 + (HashFraction(Patch(0, 0).GetIndex()) >= 0.5f ? 1 : 0);
  EXPECT_EQ(Patch(0, 0).GetGroundType(), heavy);
  EXPECT_FLOAT_EQ(fire.GetAreaScorched(), patchArea);

  // Every patch picks its own heavy type and keeps it.
  std::vector<int32_t> picked;
  for (uint32_t column = 0; column < 4; ++column) {
    for (uint32_t row = 0; row < 2; ++row) BurnPatch(fire, column, row, 0.9f);
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < 8; ++i) fire.UpdateBurnables(fire.GetContainer(i));
  }
  for (auto& patch : m_World.Terrain().GetPatchList()) {
    EXPECT_EQ(patch->GetGroundType(), 13 + (HashFraction(patch->GetIndex()) >= 0.5f ? 1 : 0));
  }
  EXPECT_FLOAT_EQ(fire.GetAreaScorched(), 8 * patchArea);

  fire.Reset(false);
  EXPECT_EQ(Patch(0, 0).GetGroundType(), 1);
  EXPECT_EQ(fire.GetAreaScorched(), 0.0f);
}

TEST_F(StaticBurnableTest, PatchesWithoutAUsableCharListStayAsTheyAre) {
  const struct {
    const char* what;
    std::vector<int32_t> list;
    bool logged;
  } cases[] = {
      {"empty list", {}, false},
      {"type the terrain lacks", {99, 98}, true},
  };
  for (const auto& c : cases) {
    m_World.SetCharMapping(2, c.list);
    for (auto& patch : m_World.Terrain().GetPatchList()) patch->SetGroundType(2, false);
    // The fire names a mapping the terrain lacks when it is made; charring
    // then passes over it without a word.
    m_Log.Clear();
    CFireMatrix& fire = m_World.MakeFire();
    BurnPatch(fire, 0, 0, 0.9f);
    fire.UpdateBurnables(fire.GetContainer(0));
    EXPECT_EQ(Patch(0, 0).GetGroundType(), 2) << c.what;
    EXPECT_EQ(fire.GetAreaScorched(), 0.0f) << c.what;
    EXPECT_EQ(m_Log.Text().find("GroundCharMappings") != std::string::npos, c.logged) << c.what;
  }
}
