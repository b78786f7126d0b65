/*
 * Checks CSpacialQuery nodes on two counts: the boolean that Evaluate returns, and the three-state
 * m_Stored, where 1 is a decided true, -1 a decided false and 0 means nothing is stored. A node
 * takes the box to test from the global g_QueryBounds, while two global switches decide whether
 * results are stored and whether stored ones are used in place of a test. Stored nodes are counted
 * in a list that all nodes share, so the fixture resets list and switches around each test, and
 * table-driven tests also reset the list after each case.
 */
#include <gtest/gtest.h>

#include "SpatialFixtures.h"

using namespace spatialtest;

namespace {

// Every test starts from clean switches and an empty stored list.
class SpacialQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CSpacialQuery::ResetStored(0);
    g_QueryStoreResults = false;
    g_QueryUseStored = false;
    // Points at the member itself, so Test() only has to overwrite the box inside m_Bounds for the
    // next Evaluate to see it.
    g_QueryBounds = &m_Bounds;
  }
  void TearDown() override {
    CSpacialQuery::ResetStored(0);
    g_QueryStoreResults = false;
    g_QueryUseStored = false;
    // m_Bounds dies with the fixture object, so the global must not keep pointing at it.
    g_QueryBounds = nullptr;
  }
  void Test(const CBox& box) { m_Bounds.m_Bounds = box; }

  CPolyhedron m_Volume = BoxVolume(Box(0, 0, 0, 10, 10, 10));
  CBoundedBase m_Bounds;
};

// Fills operand slots that Evaluate must not follow. It is non-null but no valid address, so
// reading through it would be undefined behaviour instead of passing as an absent operand.
CSpacialQuery* const kUnused = reinterpret_cast<CSpacialQuery*>(-1);

// With a straddling box the four types still answer (2 and 3 false, 4 and 5 true), but the answer
// is undecided, so m_Stored stays 0 even with storing on.
TEST_F(SpacialQueryTest, VolumeTestsAnswerAndStoreOnlyWhenDecided) {
  const CBox inside = Box(1, 1, 1, 2, 2, 2), outside = Box(20, 20, 20, 21, 21, 21),
             straddling = Box(5, 5, 5, 15, 6, 6);
  struct Case {
    uint32_t type;
    CBox box;
    bool value;
    int32_t stored;  // with storing on
  } cases[] = {
      {2, inside, true, 1},   {2, outside, false, -1}, {2, straddling, false, 0},
      {3, inside, false, -1}, {3, outside, true, 1},   {3, straddling, false, 0},
      {4, inside, false, -1}, {4, outside, true, 1},   {4, straddling, true, 0},
      {5, inside, true, 1},   {5, outside, false, -1}, {5, straddling, true, 0},
  };
  for (const Case& c : cases) {
    for (bool storing : {false, true}) {
      CSpacialQuery q;
      q.Set(c.type, kUnused, kUnused, &m_Volume, 3);
      Test(c.box);
      g_QueryStoreResults = storing;
      EXPECT_EQ(q.Evaluate(), c.value) << "type " << c.type << " storing " << storing;
      EXPECT_EQ(q.m_Stored, storing ? c.stored : 0) << "type " << c.type;
      EXPECT_EQ(CSpacialQuery::GetStoredCount(), (storing && c.stored != 0) ? 1u : 0u);
      // Done while q is still in scope, since a reset writes 0 into the listed nodes. Without it
      // the next case would find a count that is already 1.
      CSpacialQuery::ResetStored(0);
    }
  }
}

TEST_F(SpacialQueryTest, AndSkipsItsSecondOperandAndStoresADecidedFalse) {
  CSpacialQuery a, b, both;
  // The box lies inside the volume, so "outside" is a decided false. That alone settles the AND,
  // which stores -1 without looking at b.
  a.Set(CSpacialQuery::kOutside, kUnused, kUnused, &m_Volume, 0);  // false for an inside box, decided
  b.Set(CSpacialQuery::kTrue, kUnused, kUnused, nullptr, 0);
  both.Set(CSpacialQuery::kAnd, &a, &b, nullptr, uint32_t(-1));
  Test(Box(1, 1, 1, 2, 2, 2));
  g_QueryStoreResults = true;
  EXPECT_FALSE(both.Evaluate());
  EXPECT_EQ(a.m_Stored, -1);
  EXPECT_EQ(b.m_Stored, 0) << "b must not be evaluated";
  EXPECT_EQ(both.m_Stored, -1);

  // Reset forgets everything stored after the remembered length.
  CSpacialQuery::ResetStored(0);
  EXPECT_EQ(a.m_Stored, 0);
  EXPECT_EQ(both.m_Stored, 0);
}

// XOR and EQUAL need both operands decided before they store. OR is settled by a decided true in
// its first operand, as in yes OR straddles, which stores 1. The constant nodes count as decided:
// yes XOR inside, for an inside box, is a decided false and stores -1.
TEST_F(SpacialQueryTest, CombinersStoreOnlyWhenTheirOperandsDecide) {
  CSpacialQuery inside, straddles, yes, no;
  inside.Set(CSpacialQuery::kInside, kUnused, kUnused, &m_Volume, 0);
  straddles.Set(CSpacialQuery::kNotOutside, kUnused, kUnused, &m_Volume, 1);
  yes.Set(CSpacialQuery::kTrue, kUnused, kUnused, nullptr, 0);
  no.Set(CSpacialQuery::kFalse, kUnused, kUnused, nullptr, 0);
  struct Case {
    uint32_t type;
    CSpacialQuery* a;
    CSpacialQuery* b;
    CBox box;
    bool value;
    int32_t stored;
  } cases[] = {
      // a decided, b undecided (the box straddles): no result stored.
      {CSpacialQuery::kXor, &yes, &straddles, Box(5, 5, 5, 15, 6, 6), false, 0},
      {CSpacialQuery::kEqual, &yes, &straddles, Box(5, 5, 5, 15, 6, 6), true, 0},
      {CSpacialQuery::kXor, &yes, &inside, Box(1, 1, 1, 2, 2, 2), false, -1},
      {CSpacialQuery::kEqual, &no, &inside, Box(20, 20, 20, 21, 21, 21), true, 1},
      // OR: a decided true ends it; a undecided false and b undecided stores nothing.
      {CSpacialQuery::kOr, &yes, &straddles, Box(5, 5, 5, 15, 6, 6), true, 1},
      {CSpacialQuery::kOr, &inside, &straddles, Box(5, 5, 5, 15, 6, 6), true, 0},
      {CSpacialQuery::kOr, &no, &inside, Box(20, 20, 20, 21, 21, 21), false, -1},
      {CSpacialQuery::kAnd, &yes, &inside, Box(1, 1, 1, 2, 2, 2), true, 1},
      {CSpacialQuery::kAnd, &yes, &straddles, Box(5, 5, 5, 15, 6, 6), true, 0},
  };
  for (const Case& c : cases) {
    CSpacialQuery node;
    node.Set(c.type, c.a, c.b, nullptr, uint32_t(-1));
    Test(c.box);
    g_QueryStoreResults = true;
    EXPECT_EQ(node.Evaluate(), c.value) << "type " << c.type;
    EXPECT_EQ(node.m_Stored, c.stored) << "type " << c.type;
    // The operand nodes serve several cases, so what they stored is cleared together with node's
    // own result.
    CSpacialQuery::ResetStored(0);
  }
}

TEST_F(SpacialQueryTest, UseStoredAnswersWithoutTesting) {
  CSpacialQuery q;
  q.Set(CSpacialQuery::kInside, kUnused, kUnused, &m_Volume, 0);
  Test(Box(1, 1, 1, 2, 2, 2));  // inside: a real test would answer true
  // Set by hand to the opposite of the real answer, so the false below can only come from the
  // stored value. With the switch off, the same node tests the box again and answers true.
  q.m_Stored = -1;
  g_QueryUseStored = true;
  EXPECT_FALSE(q.Evaluate());
  g_QueryUseStored = false;
  EXPECT_TRUE(q.Evaluate());
}

TEST_F(SpacialQueryTest, MalformedNodesAnswerFalseWithoutCrashing) {
  CSpacialQuery unknown, orphan, loop, volumeless;
  unknown.Set(12, kUnused, kUnused, nullptr, 0);
  // The first operand is not null but cannot be followed, so the null second operand has to be
  // noticed before the first is evaluated.
  orphan.Set(CSpacialQuery::kAnd, kUnused, nullptr, nullptr, 0);
  // Both operands are the node itself. Evaluation has to end with false instead of recursing
  // without limit.
  loop.Set(CSpacialQuery::kOr, &loop, &loop, nullptr, 0);
  volumeless.Set(CSpacialQuery::kInside, kUnused, kUnused, nullptr, 99);
  Test(Box(1, 1, 1, 2, 2, 2));
  g_QueryStoreResults = true;
  EXPECT_FALSE(unknown.Evaluate());
  EXPECT_FALSE(orphan.Evaluate());
  EXPECT_FALSE(loop.Evaluate());
  EXPECT_FALSE(volumeless.Evaluate());
  EXPECT_EQ(volumeless.m_Stored, 0);
  // A slot beyond the eight cache bytes is tested without a cache.
  CSpacialQuery farSlot;
  farSlot.Set(CSpacialQuery::kInside, kUnused, kUnused, &m_Volume, 200);
  EXPECT_TRUE(farSlot.Evaluate());
}

}  // namespace
