/*
 * Tests how bounded objects report to the current hierarchy, and how a hierarchy picks the closest
 * hit among its results. Objects are handed no hierarchy: constructing one makes it current
 * through g_SpacialHeirarchy, so each test creates its hierarchy before the objects act. A stub
 * that stores its calls stands in where only the notification matters, and a real COctree where
 * registration or the query box does.
 */
#include <gtest/gtest.h>

#include "SpatialFixtures.h"
#include "core/math/RayInfo.h"
#include "core/spatial/SpacialHeirarchy.h"

using namespace spatialtest;

namespace {

// A hierarchy that only records what bounded objects tell it.
class RecordingHierarchy : public CSpacialHeirarchy {
 public:
  COctreeNode* GetRoot() override { return nullptr; }
  void Add(CBoundedObject*, bool) override {}
  void Update(CBoundedObject* object, const CBox& box) override {
    updated = object;
    updateBox = box;
  }
  void Optimize() override {}
  // Stores the bare address only. The call can come from the object's destructor, so the entry may
  // dangle afterwards and tests check just the count.
  void Remove(CBoundedObject* object) override { removed.push_back(object); }
  void CollectAll(BoundedObjectList*, uint32_t, bool) override {}
  void QueryBox(const CBox&, BoundedObjectList*, uint32_t, uint32_t) override {}
  void QueryExpression(CSpacialQuery&, BoundedObjectList*, uint32_t) override {}
  bool RayPick(GenericIntersection&, CBoundedObject**, uint32_t, bool, uint32_t) override { return false; }

  CBoundedObject* updated = nullptr;
  CBox updateBox;
  std::vector<CBoundedObject*> removed;
};

TEST(BoundedObject, SetFlagsSetsAndClearsTheFiveGroups) {
  // The last argument picks one of two bits: true sets 0x800 and clears 0x200, false does the
  // reverse. In the last row 0x800 is set before and e is false, so 0x800 goes and 0x200 appears.
  struct Case {
    uint32_t before;
    bool a, b, c, d, e;
    uint32_t after;
  } cases[] = {
      {0, true, false, true, false, false, 0x10000000 | 0x400 | 0x200},
      {0, false, true, false, true, true, 0x2000 | 0x1000 | 0x800},
      // Bits outside the five groups are kept.
      {0xFFFFFFFF, false, false, false, false, true,
       0xFFFFFFFF & ~(0x200u | 0x2000 | 0x400 | 0x1000 | 0x10000000)},
      {0x800 | 0x1, true, true, true, true, false, 0x1 | 0x200 | 0x2000 | 0x400 | 0x1000 | 0x10000000},
  };
  for (const Case& c : cases) {
    CBoundedObject o;
    o.m_Flags = c.before;
    o.SetFlags(c.a, c.b, c.c, c.d, c.e);
    EXPECT_EQ(o.m_Flags, c.after) << std::hex << c.before;
  }
  CBoundedObject o;
  o.SetDynamic(false);
  EXPECT_EQ(o.m_Flags, uint32_t(kBoundedStatic));
  o.SetDynamic(true);
  EXPECT_EQ(o.m_Flags, 0u);
}

TEST(BoundedObject, NotifyHierarchyCopiesOnlyWhenUnregistered) {
  RecordingHierarchy hierarchy;
  const CBox moved = Box(1, 2, 3, 4, 5, 6);

  CBoundedObject loose;
  // A hierarchy is current here, so the missing update comes from the clear registered flag and
  // not from having nobody to tell.
  loose.NotifyHierarchy(moved);
  EXPECT_EQ(hierarchy.updated, nullptr);
  EXPECT_EQ(loose.m_Bounds.max, moved.max);

  // A registered object leaves the copying to the hierarchy's update.
  CBoundedObject registered;
  registered.m_Flags = kBoundedRegistered;
  registered.NotifyHierarchy(moved);
  EXPECT_EQ(hierarchy.updated, &registered);
  EXPECT_EQ(hierarchy.updateBox.min, moved.min);
  EXPECT_EQ(registered.m_Bounds.max, C3DVector(0, 0, 0));
  // The flag was set by hand without an Add; clearing it keeps the destructor from reporting a
  // removal.
  registered.m_Flags = 0;
}

TEST(BoundedObject, DestructionLeavesTheHierarchyAndUnlinksAttachments) {
  RecordingHierarchy hierarchy;
  CBoundedAttachment entries[3];
  CBoundedObject* registered = new CBoundedObject;
  registered->m_Flags = kBoundedRegistered;
  for (int i = 0; i < 3; ++i) {
    entries[i].LinkTo(*registered);
    // Any value other than -1 will do, so that the reset on destruction is visible.
    entries[i].index = 10 + i;
  }
  // Each new link goes to the head of the list, so the last one linked is first.
  ASSERT_EQ(registered->m_Attachments, &entries[2]);
  delete registered;
  ASSERT_EQ(hierarchy.removed.size(), 1u);
  for (const CBoundedAttachment& e : entries) {
    EXPECT_EQ(e.next, nullptr);
    EXPECT_EQ(e.back, nullptr);
    EXPECT_EQ(e.index, -1);
  }

  // Unregistered objects tell nobody.
  delete new CBoundedObject;
  EXPECT_EQ(hierarchy.removed.size(), 1u);
}

TEST(BoundedObject, RegisteredObjectOutlivingItsHierarchyDiesQuietly) {
  // Declared outside the block so that its destructor runs after the tree's, when no hierarchy is
  // current.
  CBoundedObject object;
  {
    COctree tree;
    tree.Init(Box(0, 0, 0, 64, 64, 64));
    object.m_Bounds = Box(1, 1, 1, 2, 2, 2);
    tree.Add(&object, true);
    EXPECT_EQ(g_SpacialHeirarchy, &tree);
  }
  EXPECT_EQ(g_SpacialHeirarchy, nullptr);
  EXPECT_EQ(object.m_Flags & kBoundedRegistered, 0u);
}

TEST(SpacialHeirarchy, OnlyItsOwnRegistrationIsCleared) {
  auto older = std::make_unique<RecordingHierarchy>();
  RecordingHierarchy newer;
  EXPECT_EQ(g_SpacialHeirarchy, &newer);
  older.reset();
  EXPECT_EQ(g_SpacialHeirarchy, &newer);
}

TEST(SpacialHeirarchy, PickClosestTakesTheNearestAndTheFirstOnTies) {
  RecordingHierarchy hierarchy;
  FixedHitObject far(Box(0, 0, 0, 1, 1, 1), 0.6f), tieA(Box(0, 0, 0, 1, 1, 1), 0.3f),
      tieB(Box(0, 0, 0, 1, 1, 1), 0.3f), miss(Box(0, 0, 0, 1, 1, 1));
  RayInfo ray(C3DVector(0, 0, 0), C3DVector(10, 0, 0));

  // With the last argument false these results are used as they stand. The best t goes from 0.6 to
  // 0.3 at tieA, and tieB's equal 0.3 does not replace it.
  hierarchy.m_Results = {&far, &miss, &tieA, &tieB};
  CBoundedObject* picked = nullptr;
  ASSERT_TRUE(hierarchy.PickClosest(ray, &picked, 0, false));
  EXPECT_EQ(picked, &tieA);
  EXPECT_FLOAT_EQ(ray.hit.t, 0.3f);
  EXPECT_EQ(miss.m_Tests, 1);

  // Nothing hit: false, and the out pointer is not touched.
  hierarchy.m_Results = {&miss};
  // Starts non-null so that a stray write of null would show.
  CBoundedObject* untouched = &far;
  EXPECT_FALSE(hierarchy.PickClosest(ray, &untouched, 0, false));
  EXPECT_EQ(untouched, &far);
}

TEST(SpacialHeirarchy, PickClosestRefreshesFromTheBoxOfTheQuery) {
  COctree tree;
  tree.Init(Box(0, 0, 0, 256, 256, 256));
  // offRay has the smaller t, 0.1, and would win if asked. The ray's box stays at y and z 100, so
  // the query leaves it out.
  FixedHitObject onRay(Box(50, 99, 99, 52, 101, 101), 0.4f), offRay(Box(50, 200, 200, 52, 202, 202), 0.1f);
  tree.Add(&onRay, true);
  tree.Add(&offRay, true);
  RayInfo ray(C3DVector(10, 100, 100), C3DVector(90, 100, 100));
  CBoundedObject* picked = nullptr;
  ASSERT_TRUE(tree.PickClosest(ray, &picked, 0, true));
  EXPECT_EQ(picked, &onRay);
  EXPECT_EQ(offRay.m_Tests, 0);
  tree.Remove(&onRay);
  tree.Remove(&offRay);
}

}  // namespace
