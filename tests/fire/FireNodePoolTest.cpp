#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "FireTestFixture.h"
#include "fire/FireNodePool.h"

using namespace firetest;

namespace {

class FireNodePoolTest : public ::testing::Test {
 protected:
  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  FireWorld m_World;
};

// The nodes on the active list, head first; stops (and fails) on a list that
// runs on past the count it claims.
std::vector<FireNode*> Listed(const CFireMatrix& fire) {
  std::vector<FireNode*> out;
  for (FireNode* n = fire.GetActiveHead(); n != nullptr; n = n->m_Next) {
    out.push_back(n);
    if (out.size() > fire.GetActiveCount()) {
      ADD_FAILURE() << "the list runs past its count";
      break;
    }
  }
  return out;
}

// Every listed node is a node of an allocated block of the fire (its record
// is found beside it), and each is listed once.
void ExpectListSound(CFireMatrix& fire) {
  const std::vector<FireNode*> listed = Listed(fire);
  EXPECT_EQ(listed.size(), fire.GetActiveCount());
  EXPECT_EQ(std::set<FireNode*>(listed.begin(), listed.end()).size(), listed.size());
  for (FireNode* n : listed) {
    CFireNodeContainer* block = fire.GetNodeContainer(n);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->IsAllocated());
    EXPECT_NE(fire.GetNodeCold(n), nullptr) << "a listed node outside its block's nodes";
  }
  if (FireNode* cursor = fire.GetTickCursor()) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), cursor), listed.end()) << "the cursor is off the list";
  }
}

}  // namespace

// The pool makes its reserve at once, then grows by at least the reserve or
// half of what it holds, never past the most it was told the level can use.
TEST(FireNodePool, GrowsInLargeStepsOnlyWhenTheReserveRunsOut) {
  struct Case {
    uint32_t reserve, most, takes;
    uint32_t slabs, chunks;
  } cases[] = {
      {4, 100, 0, 4, 1},    // the reserve is made up front
      {4, 100, 4, 4, 1},    // and covers as many blocks
      {4, 100, 5, 8, 2},    // then a step of the reserve
      {4, 100, 13, 18, 4},  // 8 -> 12 -> 18: half again of what it holds
      {4, 6, 5, 6, 2},      // no further than the level's blocks
      {8, 4, 4, 4, 1},      // a reserve beyond the level is cut to it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reserve << " reserved, " << c.most << " at most, " << c.takes
                                    << " taken");
    CFireNodePool pool;
    pool.Prepare(4, c.reserve, c.most);
    for (uint32_t i = 0; i < c.takes; ++i) EXPECT_NE(pool.Take().m_Nodes, nullptr);
    EXPECT_EQ(pool.GetSlabCount(), c.slabs);
    EXPECT_EQ(pool.GetChunkCount(), c.chunks);
    EXPECT_EQ(pool.GetFreeCount(), c.slabs - c.takes);
  }
}

// A slab handed back is the next one out, and it comes out as new: nothing
// of the block that had it (links, canopy node, heat, records) is left.
TEST(FireNodePool, AReturnedSlabComesBackFirstAndFresh) {
  CFireNodePool pool;
  pool.Prepare(4, 2, 2);
  FireNodeSlab a = pool.Take();
  const FireNodeSlab b = pool.Take();
  ASSERT_NE(a.m_Nodes, b.m_Nodes);
  FireNode* head = nullptr;
  a.m_Nodes[0].m_Canopy = &a.m_Nodes[4];
  a.m_Nodes[0].m_PrevLink = &head;
  a.m_Nodes[0].m_Next = &a.m_Nodes[1];
  a.m_Nodes[4].m_Heat = 50.0f;
  a.m_Nodes[4].m_FuelType = 2;
  a.m_Cold[4].m_InitialFuel = 9.0f;
  pool.Give(a);
  const FireNodeSlab again = pool.Take();
  EXPECT_EQ(again.m_Nodes, a.m_Nodes);
  EXPECT_EQ(pool.GetSlabCount(), 2u) << "reused, not grown";
  for (uint32_t n = 0; n < 8; ++n) {
    SCOPED_TRACE(n);
    const FireNode& node = again.m_Nodes[n];
    EXPECT_EQ(node.m_Canopy, nullptr);
    EXPECT_FALSE(node.IsListed());
    EXPECT_EQ(node.m_Next, nullptr);
    EXPECT_EQ(node.m_Heat, 0.0f);
    EXPECT_EQ(node.m_FuelType, -1);
    EXPECT_EQ(again.m_Cold[n].m_InitialFuel, 0.0f);
  }
}

// A block that frees its nodes takes them off the active list and the step's
// cursor; its slab then serves the next block the fire reaches, whose nodes
// are its own (no link, canopy node or record of the old block survives), and
// a block with canopy fuel taking a slab gets canopy nodes in its own places.
TEST_F(FireNodePoolTest, AFreedBlocksSlabServesTheNextBlockWithNothingLeftOfTheOld) {
  // Trees over the western 32 m (blocks 0, 1 and 4, 5), grass everywhere.
  std::vector<uint32_t> ground(32, kGrassColour), canopy(32, kBare);
  for (size_t i = 0; i < 16; ++i) canopy[i] = kTreeColour;
  m_World.BuildLayers(64, 32, ground, canopy);
  CFireMatrix& fire = m_World.MakeFire();

  FireNode* b0 = m_World.Node(fire, 10, 2);
  FireNode* b1 = m_World.Node(fire, 10, 2, 1);
  FireNode* a0 = m_World.Node(fire, 2, 2);
  FireNode* a1 = m_World.Node(fire, 2, 2, 1);
  FireNode* a2 = m_World.Node(fire, 5, 5);
  ASSERT_NE(b1, nullptr);
  ASSERT_NE(a1, nullptr);
  for (FireNode* n : {b0, b1, a0, a1, a2}) fire.ActivateNode(n);
  EXPECT_EQ(fire.NextActiveNode(), a2);
  EXPECT_EQ(fire.NextActiveNode(), a1);
  ASSERT_EQ(fire.GetTickCursor(), a0) << "the step stands on a node of the block to be freed";

  CFireNodeContainer* blockA = fire.GetContainer(0);
  FireNode* slab = blockA->GetNodes();
  const C3DVector placeA = a0->m_Position;
  blockA->FreeNodes();
  EXPECT_FALSE(blockA->IsAllocated());
  EXPECT_EQ(fire.GetNodeAt(placeA, 0), nullptr);
  EXPECT_EQ(fire.GetTickCursor(), nullptr);
  // (Stops here otherwise: a node left listed in a slab that is reused next
  // would break the list for good.)
  ASSERT_EQ(Listed(fire), (std::vector<FireNode*>{b1, b0}));
  ASSERT_EQ(fire.GetActiveCount(), 2u);

  // Block 2 (x 32..48, grass only) takes the slab.
  FireNode* c0 = m_World.Node(fire, 18, 2);
  CFireNodeContainer* blockC = fire.GetContainer(2);
  ASSERT_EQ(blockC->GetNodes(), slab) << "the freed slab is reused";
  const CBox& boundsC = blockC->GetBounds();
  const uint32_t dims = uint32_t(m_World.K().Node.ContainerDims);
  for (uint32_t n = 0; n < dims * dims; ++n) {
    SCOPED_TRACE(n);
    const FireNode& node = slab[n];
    EXPECT_FALSE(node.IsListed());
    EXPECT_EQ(node.m_Next, nullptr);
    EXPECT_EQ(node.m_Canopy, nullptr) << "no canopy over grass; the old block's crowns are gone";
    EXPECT_EQ(node.m_Heat, 0.0f);
    EXPECT_EQ(node.m_FuelType, kGrass);
    EXPECT_TRUE(node.m_Position.x > boundsC.min.x && node.m_Position.x < boundsC.max.x);
  }
  fire.ActivateNode(c0);
  EXPECT_EQ(Listed(fire), (std::vector<FireNode*>{c0, b1, b0}));
  EXPECT_EQ(fire.NextActiveNode(), c0);
  ExpectListSound(fire);

  // Block 4 (x 0..16, y 16..32, under trees) takes the same slab next.
  blockC->FreeNodes();
  ASSERT_EQ(Listed(fire), (std::vector<FireNode*>{b1, b0}));
  FireNode* d0 = m_World.Node(fire, 3, 12);
  FireNode* d1 = m_World.Node(fire, 3, 12, 1);
  ASSERT_EQ(fire.GetContainer(4)->GetNodes(), slab);
  ASSERT_NE(d1, nullptr);
  EXPECT_EQ(d0->m_Canopy, d1);
  EXPECT_EQ(fire.GetNodeContainer(d1), fire.GetContainer(4));
  ASSERT_NE(fire.GetNodeCold(d1), nullptr);
  EXPECT_GT(fire.GetNodeCold(d1)->m_InitialFuel, 0.0f);
  EXPECT_FALSE(d1->IsListed());
  ExpectListSound(fire);
}

// After a reset every slab is back in the pool, and the next fire, reaching
// other blocks, runs on them: the pool does not grow and the list the step
// walks holds only nodes of allocated blocks.
TEST_F(FireNodePoolTest, AResetsSlabsCarryTheNextFire) {
  m_World.BuildGrassland(128, 64);
  CFireMatrix& fire = m_World.MakeFire();
  const uint32_t slabs = fire.GetNodePool().GetSlabCount();
  const uint32_t chunks = fire.GetNodePool().GetChunkCount();
  ASSERT_GT(slabs, 0u);

  fire.IgniteRadius(C3DVector(20, 20, 0), 6.0f, -1.0f, false);
  for (int i = 0; i < 40; ++i) fire.Tick(0.5f, false);
  ASSERT_GT(fire.GetActiveCount(), 0u);
  ASSERT_GT(fire.GetAllocatedContainers().size(), 1u) << "the fire spread over more than its first block";
  ExpectListSound(fire);

  fire.Reset(false);
  EXPECT_EQ(fire.GetNodePool().GetFreeCount(), slabs);
  EXPECT_EQ(fire.GetActiveHead(), nullptr);

  fire.IgniteRadius(C3DVector(100, 40, 0), 6.0f, -1.0f, false);
  for (int i = 0; i < 40; ++i) {
    fire.Tick(0.5f, false);
    if (i % 10 == 0) ExpectListSound(fire);
  }
  ASSERT_GT(fire.GetActiveCount(), 0u);
  ExpectListSound(fire);
  EXPECT_EQ(fire.GetNodePool().GetSlabCount(), slabs);
  EXPECT_EQ(fire.GetNodePool().GetChunkCount(), chunks);
  EXPECT_EQ(fire.GetNodePool().GetFreeCount(), slabs - uint32_t(fire.GetAllocatedContainers().size()));
}

// A fire reserves slabs for a share of the level's blocks, not for all of
// them (a level costs memory where fire has been), and no more than a small
// level has.
TEST_F(FireNodePoolTest, TheReserveIsAShareOfTheLevel) {
  struct Case {
    uint32_t width, height;
    uint32_t reserve;
  } cases[] = {
      {64, 32, 8},        // 8 blocks: all of them
      {512, 512, 64},     // 1024 blocks: the least reserve
      {1024, 1024, 256},  // 4096 blocks: one in sixteen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    m_World.BuildGrassland(c.width, c.height);
    CFireMatrix& fire = m_World.MakeFire();
    EXPECT_EQ(fire.GetNodePool().GetSlabCount(), c.reserve);
    EXPECT_TRUE(fire.GetAllocatedContainers().empty());
  }
}
