#include <gtest/gtest.h>

#include <vector>

#include "FireTestFixture.h"

using namespace firetest;

namespace {

class FireGridTest : public ::testing::Test {
 protected:
  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  FireWorld m_World;
};

}  // namespace

TEST_F(FireGridTest, GridCoversTheTerrainInWholeContainers) {
  // 112 m of patches would be 7 containers exactly; 100 m needs ceil(100/16).
  m_World.BuildTerrain(96, 32, std::vector<uint32_t>(48, kGrassColour));
  CFireMatrix& whole = m_World.MakeFire();
  EXPECT_EQ(whole.GetContainersX(), 6u);

  // A terrain 100 m wide: 25 m patches are not possible in the fixture, so
  // the terrain is built directly.
  CRenderablePatchGrid terrain(C3DVector(0, 0, 0), 25.0f, 4, 2);
  CFireMatrix fire(&terrain, &m_World.K(), "");
  EXPECT_EQ(fire.GetContainersX(), 7u);
  EXPECT_EQ(fire.GetNodesX(), 56u);
  EXPECT_EQ(fire.GetContainersY(), 4u);  // 50 m
  EXPECT_FLOAT_EQ(fire.GetGridBox().max.x, 112.0f);
}

TEST_F(FireGridTest, GetNodeAtAddressesEdgesAndNegativeOffsets) {
  m_World.BuildGrassland(64, 32);
  CFireMatrix& fire = m_World.MakeFire();
  // Allocate every container so that only the addressing decides.
  std::vector<FireNode*> all;
  fire.GetNodesInBox(fire.GetGridBox(), all, true, true, true);
  ASSERT_EQ(all.size(), 32u * 16u);

  struct Case {
    float x, y;
    bool found;
    float nodeX, nodeY;
  } cases[] = {
      {-1.5f, 5.0f, true, 1.0f, 5.0f},  // truncation toward zero: column 0
      {-2.0f, 5.0f, false, 0, 0},       // a whole node left: none
      {5.0f, -1.9f, true, 5.0f, 1.0f},  // the same along y
      {5.0f, -2.5f, false, 0, 0},
      {63.9f, 31.9f, true, 63.0f, 31.0f},  // last node
      {64.0f, 5.0f, false, 0, 0},          // one past the end
      {5.0f, 32.0f, false, 0, 0},
      {17.0f, 9.0f, true, 17.0f, 9.0f},  // second container, second row of nodes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    FireNode* node = fire.GetNodeAt(C3DVector(c.x, c.y, 0), 0);
    ASSERT_EQ(node != nullptr, c.found);
    if (node == nullptr) continue;
    EXPECT_FLOAT_EQ(node->m_Position.x, c.nodeX);
    EXPECT_FLOAT_EQ(node->m_Position.y, c.nodeY);
  }
}

TEST_F(FireGridTest, NeverAllocatedContainersHaveNoNodes) {
  m_World.BuildGrassland(64, 32);
  CFireMatrix& fire = m_World.MakeFire();
  const C3DVector p(20.0f, 20.0f, 0.0f);
  EXPECT_EQ(fire.GetNodeAt(p, 0), nullptr) << "fuel under it, but no nodes yet";
  EXPECT_EQ(fire.GetIntensityAt(p, 0), 0.0f);
  EXPECT_EQ(fire.GetFuelHeatLimit(fire.GetNodeAt(p, 0)), fire.GetAmbientTemperature());

  std::vector<FireNode*> nodes;
  CBox box(C3DVector(17, 17, 0), C3DVector(23, 23, 0));
  fire.GetNodesInBox(box, nodes, true, true, false);
  EXPECT_TRUE(nodes.empty());
  EXPECT_TRUE(fire.GetAllocatedContainers().empty()) << "queries without create allocate nothing";

  fire.GetNodesInBox(box, nodes, true, true, true);
  EXPECT_EQ(nodes.size(), 16u) << "nodes 8..11 in x and y";
  ASSERT_EQ(fire.GetAllocatedContainers().size(), 1u);
  EXPECT_EQ(fire.GetAllocatedContainers()[0], 1u * 4u + 1u);
  EXPECT_NE(fire.GetNodeAt(p, 0), nullptr);
  EXPECT_EQ(fire.GetNodeAt(p, 0)->m_FuelType, kGrass);
}

TEST_F(FireGridTest, BoxesBesideTheGridSelectNothing) {
  m_World.BuildGrassland(64, 32);
  CFireMatrix& fire = m_World.MakeFire();
  struct Case {
    CBox box;
    size_t nodes;
  } cases[] = {
      {CBox(C3DVector(-40, 0, 0), C3DVector(-20, 10, 0)), 0},  // wholly left
      {CBox(C3DVector(70, 0, 0), C3DVector(90, 10, 0)), 0},    // wholly right
      {CBox(C3DVector(0, -50, 0), C3DVector(10, -20, 0)), 0},  // wholly below
      {CBox(C3DVector(-10, 0, 0), C3DVector(1, 1, 0)), 1},     // straddling the corner: node 0 only
      {CBox(C3DVector(62, 30, 0), C3DVector(99, 99, 0)), 1},   // straddling the far corner
  };
  for (const Case& c : cases) {
    std::vector<FireNode*> nodes;
    fire.GetNodesInBox(c.box, nodes, false, true, true);
    EXPECT_EQ(nodes.size(), c.nodes) << c.box.min.x << "," << c.box.min.y;
  }
  EXPECT_EQ(fire.GetRegionStatistic(CBox(C3DVector(-40, 0, 0), C3DVector(-20, 10, 0))), 0.0f);
}

TEST_F(FireGridTest, ActiveListLinksAtTheHeadAndTheCursorSurvivesRemoval) {
  m_World.BuildGrassland(32, 32);
  CFireMatrix& fire = m_World.MakeFire();
  FireNode* a = m_World.Node(fire, 0, 0);
  FireNode* b = m_World.Node(fire, 1, 0);
  FireNode* c = m_World.Node(fire, 2, 0);
  fire.ActivateNode(a);
  fire.ActivateNode(b);
  fire.ActivateNode(c);
  fire.ActivateNode(b);  // listed already
  EXPECT_EQ(fire.GetActiveCount(), 3u);
  EXPECT_EQ(fire.NextActiveNode(), c);
  EXPECT_EQ(fire.NextActiveNode(), b);
  EXPECT_EQ(fire.GetTickCursor(), a);
  fire.DeactivateNode(a);  // the cursor's node: the next walk restarts at the head
  EXPECT_EQ(fire.GetTickCursor(), nullptr);
  EXPECT_EQ(fire.NextActiveNode(), c);
  EXPECT_EQ(fire.GetTickCursor(), b);
  fire.DeactivateNode(b);
  EXPECT_EQ(fire.GetActiveCount(), 1u);
  EXPECT_EQ(fire.GetTickCursor(), nullptr);
  EXPECT_EQ(fire.NextActiveNode(), c) << "the walk starts again at the head";
  fire.Reset(false);
  EXPECT_EQ(fire.GetActiveCount(), 0u);
  EXPECT_EQ(fire.GetActiveHead(), nullptr);
  EXPECT_TRUE(fire.GetAllocatedContainers().empty());
}

TEST_F(FireGridTest, CanopyNodesSitOnTheirGroundNodes) {
  // Trees over bare ground: the canopy node stands above a ground node of
  // type NullFuel.
  std::vector<uint32_t> columns(16, kTreeColour);
  m_World.BuildTerrain(32, 32, columns);
  CFireMatrix& fire = m_World.MakeFire();
  FireNode* ground = m_World.Node(fire, 3, 3);
  ASSERT_NE(ground, nullptr);
  EXPECT_EQ(ground->m_FuelType, kNoFuel);
  EXPECT_EQ(fire.GetNodeCold(ground)->m_InitialFuel, 0.0f);
  FireNode* canopy = fire.GetNodeAt(ground->m_Position, 1);
  ASSERT_NE(canopy, nullptr);
  EXPECT_EQ(canopy->m_FuelType, kTree);
  EXPECT_TRUE(fire.IsCanopyFuel(canopy));
  // Base 12 x 0.5 = 6 m, top 12 m: stored in 0.2 m units.
  EXPECT_FLOAT_EQ(canopy->m_Position.z, 6.0f);
  EXPECT_FLOAT_EQ(canopy->m_FuelDepth, 6.0f);
  EXPECT_FLOAT_EQ(fire.GetNodeCold(canopy)->m_InitialFuel, 0.8f * 500.0f * 4.0f);
  EXPECT_EQ(canopy->m_InvNormalZ, 0.0f);
}

// A node keeps its ground normal and its initial and cleared fuel in a record
// beside it: the ground node and the canopy node of one place each have their
// own, neighbours have theirs, and a node of another fire has none here.
TEST_F(FireGridTest, EveryNodeFindsItsOwnRecordBesideIt) {
  std::vector<uint32_t> ground(32, kGrassColour), canopy(32, kBare);
  for (size_t i = 8; i < 16; ++i) canopy[i] = kTreeColour;
  m_World.BuildLayers(64, 32, ground, canopy);
  // Rising 0.5 m per metre northward: the normal is (0, -0.447, 0.894).
  std::vector<float> heights;
  for (uint32_t r = 0; r <= 2; ++r) {
    for (uint32_t c = 0; c <= 4; ++c) heights.push_back(float(r) * 8.0f);
  }
  ASSERT_TRUE(m_World.Terrain().SetCornerHeights(heights));
  CFireMatrix& fire = m_World.MakeFire();
  FireNode* g = m_World.Node(fire, 10, 5);
  FireNode* c = m_World.Node(fire, 10, 5, 1);
  FireNode* beside = m_World.Node(fire, 10, 6);
  ASSERT_NE(g, nullptr);
  ASSERT_NE(c, nullptr);
  FireNodeCold* gc = fire.GetNodeCold(g);
  FireNodeCold* cc = fire.GetNodeCold(c);
  ASSERT_NE(gc, nullptr);
  ASSERT_NE(cc, nullptr);
  EXPECT_NE(gc, cc);
  EXPECT_NE(fire.GetNodeCold(beside), gc);
  EXPECT_NE(fire.GetNodeCold(beside), cc);

  EXPECT_FLOAT_EQ(gc->m_InitialFuel, 0.15f * 500.0f * 4.0f);
  EXPECT_FLOAT_EQ(cc->m_InitialFuel, 0.8f * 500.0f * 4.0f);
  for (const FireNodeCold* record : {gc, cc}) {
    EXPECT_NEAR(record->m_Normal.y, -0.4472f, 1e-3f);
    EXPECT_NEAR(record->m_Normal.z, 0.8944f, 1e-3f);
  }
  EXPECT_NEAR(g->m_InvNormalZ, 1.0f / 0.8944f, 1e-3f);

  // Clearing the crowns counts against the canopy node only.
  fire.ClearNodeFuel(c, 0.0f);
  EXPECT_FLOAT_EQ(cc->m_ClearedFuel, cc->m_InitialFuel);
  EXPECT_EQ(gc->m_ClearedFuel, 0.0f);
  EXPECT_EQ(fire.GetBurntFractionAt(g->m_Position, false, true), 0.0f) << "cleared is not burnt";

  CFireMatrix other(&m_World.Terrain(), &m_World.K(), "");
  EXPECT_EQ(other.GetNodeCold(g), nullptr) << "its block has no nodes there";
  ASSERT_NE(m_World.Node(other, 10, 5), nullptr);
  EXPECT_EQ(other.GetNodeCold(g), nullptr);
  EXPECT_EQ(other.GetNodeCold(c), nullptr);
}
