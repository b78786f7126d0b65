#include <gtest/gtest.h>

#include <memory>

#include "SpatialFixtures.h"
#include "core/math/RayInfo.h"

using namespace spatialtest;

namespace {

class OctreeQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override { m_Tree.Init(Box(0, 0, 0, 256, 256, 256)); }
  // A test may make another tree current; ours is left explicitly.
  void TearDown() override {
    for (auto& o : m_Owned)
      if (o->m_Flags & kBoundedRegistered) m_Tree.Remove(o.get());
  }
  template <class T = CBoundedObject, class... Args>
  T* Add(bool dynamic, uint32_t flags, Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    raw->m_Flags |= flags;
    m_Tree.Add(raw, dynamic);
    m_Owned.push_back(std::move(owned));
    return raw;
  }
  CBoundedObject* AddBox(const CBox& box, bool dynamic = true, uint32_t flags = 0) {
    auto owned = std::make_unique<CBoundedObject>();
    owned->m_Bounds = box;
    owned->m_Flags = flags;
    m_Tree.Add(owned.get(), dynamic);
    m_Owned.push_back(std::move(owned));
    return m_Owned.back().get();
  }

  COctree m_Tree;
  std::vector<std::unique_ptr<CBoundedObject>> m_Owned;
};

TEST_F(OctreeQueriesTest, CollectAllReportsEachObjectOnce) {
  CBoundedObject* wide = AddBox(Box(10, 10, 10, 200, 200, 200));  // listed in eight children
  CBoundedObject* small = AddBox(Box(5, 5, 5, 6, 6, 6), false);
  ASSERT_GT(NodesListing(m_Tree, wide).size(), 2u);
  BoundedObjectList all;
  m_Tree.CollectAll(&all, 0, false);
  EXPECT_EQ(CountOf(all, wide), 1);
  EXPECT_EQ(CountOf(all, small), 1);
  // A null list means the hierarchy's own, emptied first; a caller's list is appended to.
  m_Tree.CollectAll(nullptr, 0, false);
  m_Tree.CollectAll(nullptr, 0, false);
  EXPECT_EQ(m_Tree.GetResults().size(), 2u);
  m_Tree.CollectAll(&all, 0, false);
  EXPECT_EQ(all.size(), 4u);
}

TEST_F(OctreeQueriesTest, BoxQueryAppliesMasksAndInclusiveBounds) {
  CBoundedObject* plain = AddBox(Box(10, 10, 10, 20, 20, 20), true, 0x10);
  CBoundedObject* tagged = AddBox(Box(30, 10, 10, 40, 20, 20), false, 0x10 | 0x40);
  CBoundedObject* outside = AddBox(Box(-50, -50, -50, -40, -40, -40), true, 0x10);
  struct Case {
    CBox box;
    uint32_t required, excluded;
    std::vector<CBoundedObject*> want;
  } cases[] = {
      {Box(0, 0, 0, 100, 100, 100), 0, 0, {plain, tagged}},
      {Box(0, 0, 0, 100, 100, 100), 0x40, 0, {tagged}},
      {Box(0, 0, 0, 100, 100, 100), 0x10, 0x40, {plain}},
      {Box(20, 20, 20, 30, 30, 30), 0, 0, {plain, tagged}},  // touching faces count
      {Box(21, 0, 0, 29, 100, 100), 0, 0, {}},
      // Objects beyond the root are listed in it and tested against every query.
      {Box(-45, -45, -45, -44, -44, -44), 0, 0, {outside}},
  };
  for (const Case& c : cases) {
    BoundedObjectList found;
    m_Tree.QueryBox(c.box, &found, c.required, c.excluded);
    EXPECT_EQ(found.size(), c.want.size()) << c.box.min.x << " req " << c.required;
    for (CBoundedObject* o : c.want) EXPECT_EQ(CountOf(found, o), 1) << c.box.min.x;
  }
}

TEST_F(OctreeQueriesTest, RenderableQueriesSkipSubtreesWithoutRenderables) {
  CBoundedObject* lit = AddBox(Box(10, 10, 10, 11, 11, 11), true, kBoundedRenderable);
  AddBox(Box(12, 10, 10, 13, 11, 11), true);
  CBoundedObject* darkCorner = AddBox(Box(200, 200, 200, 201, 201, 201), true);
  BoundedObjectList found;
  m_Tree.CollectAll(&found, kBoundedRenderable, false);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], lit);
  // The subtree of the dark corner was never entered.
  COctreeNode* dark = NodesListing(m_Tree, darkCorner).at(0);
  for (COctreeNode* n = dark; n->GetParent(); n = n->GetParent()) EXPECT_NE(n->m_Stamp, m_Tree.m_Stamp);
  found.clear();
  m_Tree.QueryBox(Box(0, 0, 0, 256, 256, 256), &found, kBoundedRenderable, 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], lit);
}

TEST_F(OctreeQueriesTest, ContainersAnswerForTheirContents) {
  CBoundedObject inner1, inner2;
  auto* container = Add<RecordingContainer>(true, 0, Box(50, 50, 50, 60, 60, 60));
  container->m_Contents = {&inner1, &inner2};
  BoundedObjectList found;
  m_Tree.CollectAll(&found, 0, true);
  EXPECT_EQ(found, BoundedObjectList{container});
  found.clear();
  m_Tree.CollectAll(&found, 0, false);
  EXPECT_EQ(found, (BoundedObjectList{&inner1, &inner2}));
  found.clear();
  m_Tree.QueryBox(Box(55, 55, 55, 56, 56, 56), &found, 0, 0);
  EXPECT_EQ(container->m_BoxQueries, 1);
  EXPECT_EQ(found.size(), 2u);
  CBoundedObject* hit = nullptr;
  RayInfo ray(C3DVector(0, 55, 55), C3DVector(100, 55, 55));
  EXPECT_TRUE(m_Tree.RayPick(ray, &hit, 0, false, 0));
  EXPECT_EQ(hit, &inner1);
  EXPECT_FLOAT_EQ(ray.hit.t, 0.25f);
}

TEST_F(OctreeQueriesTest, ExpressionTakesDecidedCellsWholeAndTestsTheRest) {
  // The volume holds the root's lower octant: child 0's cell is decided, so
  // its container is collected without being asked about the expression. An
  // object reaching beyond the root is listed in the root and tested itself.
  CPolyhedron volume = BoxVolume(Box(-1, -1, -1, 129, 129, 129));
  auto* decided = Add<RecordingContainer>(true, 0, Box(10, 10, 10, 12, 12, 12));
  CBoundedObject content;
  decided->m_Contents = {&content};
  CBoundedObject* straddler = AddBox(Box(120, 60, 60, 140, 62, 300), true);
  ASSERT_EQ(NodesListing(m_Tree, straddler).at(0), m_Tree.GetRoot());
  CBoundedObject* beyond = AddBox(Box(200, 200, 200, 202, 202, 202), true);
  CSpacialQuery query;
  query.Set(CSpacialQuery::kNotOutside, nullptr, nullptr, &volume, 0);

  BoundedObjectList found;
  m_Tree.QueryExpression(query, &found, 0);
  EXPECT_EQ(decided->m_Collects, 1);
  EXPECT_EQ(decided->m_ExpressionQueries, 0);
  EXPECT_EQ(CountOf(found, &content), 1);
  EXPECT_EQ(CountOf(found, straddler), 1);
  EXPECT_EQ(CountOf(found, beyond), 0);
  EXPECT_EQ(CSpacialQuery::GetStoredCount(), 0u) << "stored results are reset by the walk";
  EXPECT_EQ(query.m_Stored, 0);

  // A cell that the volume only crosses leaves an "entirely outside" test
  // undecided, false for the cell: its objects are still asked.
  struct Case {
    uint32_t type;
    std::vector<CBoundedObject*> want;
  } cases[] = {
      {CSpacialQuery::kOutside, {beyond}},
      {CSpacialQuery::kNotInside, {beyond, straddler}},
      {CSpacialQuery::kInside, {&content}},
  };
  for (const Case& c : cases) {
    found.clear();
    query.Set(c.type, nullptr, nullptr, &volume, 0);
    m_Tree.QueryExpression(query, &found, 0);
    EXPECT_EQ(found.size(), c.want.size()) << c.type;
    for (CBoundedObject* o : c.want) EXPECT_EQ(CountOf(found, o), 1) << c.type;
  }
}

TEST_F(OctreeQueriesTest, RayPickMissLeavesAResetRecord) {
  AddBox(Box(100, 100, 100, 110, 110, 110));
  RayInfo ray(C3DVector(0, 0, 0), C3DVector(50, 0, 0));
  ray.hit.t = 0.5f;
  ray.hit.objectId = 7;
  CBoundedObject* hit = &*m_Owned[0];
  EXPECT_FALSE(m_Tree.RayPick(ray, &hit, 0, false, 0));
  EXPECT_EQ(hit, nullptr);
  EXPECT_EQ(ray.hit.t, FLT_MAX);
  EXPECT_EQ(ray.hit.objectId, -1);
  EXPECT_EQ(m_Tree.m_PickQuery, nullptr);

  COctree rootless;
  EXPECT_FALSE(rootless.RayPick(ray, &hit, 0, false, 0));
}

TEST_F(OctreeQueriesTest, RayPickStopsDescendingBelowTheFirstNodeWithAHit) {
  // The far object reaches beyond the root and is listed in the root itself;
  // the near one lies in a child the ray enters first.
  CBoundedObject* far = AddBox(Box(100, 0, 0, 120, 256, 300));
  CBoundedObject* nearer = AddBox(Box(20, 127, 127, 22, 129, 129));
  RayInfo ray(C3DVector(10, 128, 128), C3DVector(250, 128, 128));
  CBoundedObject* hit = nullptr;
  ASSERT_TRUE(m_Tree.RayPick(ray, &hit, 0, false, 0));
  EXPECT_EQ(hit, far);
  EXPECT_NEAR(ray.hit.t, 90.0f / 240.0f, 1e-4f);
  // The nearest-hit pick over the ray's box finds the near one.
  ASSERT_TRUE(m_Tree.PickClosest(ray, &hit, 0, true));
  EXPECT_EQ(hit, nearer);
  // Masks and the ignored instance take the far one out of the pick.
  far->m_Flags |= 0x80;
  ASSERT_TRUE(m_Tree.RayPick(ray, &hit, 0, false, 0x80));
  EXPECT_EQ(hit, nearer);
  far->m_Flags &= ~0x80u;
  // The octree only compares the instance pointers.
  int marker = 0;
  auto* instance = reinterpret_cast<CMeshInstance*>(&marker);
  far->m_RenderInstance = instance;
  m_Tree.m_IgnoredInstance = instance;
  ASSERT_TRUE(m_Tree.RayPick(ray, &hit, 0, false, 0));
  EXPECT_EQ(hit, nearer);
  m_Tree.m_IgnoredInstance = nullptr;
}

TEST_F(OctreeQueriesTest, FirstHitPickVisitsCellsInRayOrder) {
  CBoundedObject* nearer = AddBox(Box(20, 99, 99, 22, 101, 101));
  CBoundedObject* farther = AddBox(Box(200, 99, 99, 202, 101, 101));
  // From the far side the ray starts in a cell of a higher slot than the one
  // it enters next: the cell it starts in is still walked first.
  for (bool firstHit : {true, false}) {
    RayInfo ray(C3DVector(250, 100, 100), C3DVector(10, 100, 100));
    CBoundedObject* hit = nullptr;
    ASSERT_TRUE(m_Tree.RayPick(ray, &hit, 0, firstHit, 0)) << firstHit;
    EXPECT_EQ(hit, farther) << firstHit;
    EXPECT_NEAR(ray.hit.t, 48.0f / 240.0f, 1e-4f);
  }
  RayInfo ray(C3DVector(10, 100, 100), C3DVector(250, 100, 100));
  CBoundedObject* hit = nullptr;
  ASSERT_TRUE(m_Tree.RayPick(ray, &hit, 0, true, 0));
  EXPECT_EQ(hit, nearer);
  EXPECT_NEAR(ray.hit.t, 10.0f / 240.0f, 1e-4f);
}

TEST_F(OctreeQueriesTest, ObjectsWithoutABoxTestAreAskedThemselves) {
  // Both lie in the cell the ray crosses; the ray misses both boxes.
  auto* shapeless = Add<FixedHitObject>(true, kBoundedRayNoBoxTest, Box(200, 200, 200, 201, 201, 201), 0.5f);
  auto* boxed = Add<FixedHitObject>(true, 0, Box(196, 196, 196, 197, 197, 197), 0.1f);
  RayInfo ray(C3DVector(195, 203, 203), C3DVector(207, 203, 203));
  CBoundedObject* hit = nullptr;
  ASSERT_TRUE(m_Tree.RayPick(ray, &hit, 0, false, 0));
  EXPECT_EQ(hit, shapeless);
  EXPECT_EQ(boxed->m_Tests, 0);
  EXPECT_FLOAT_EQ(ray.hit.t, 0.5f);
}

TEST_F(OctreeQueriesTest, RequestedPickIsCaptured) {
  AddBox(Box(100, 100, 100, 110, 110, 110));
  EXPECT_FALSE(m_Tree.m_Capture.valid);  // nothing captured yet
  m_Tree.RequestPickCapture();
  RayInfo ray(C3DVector(0, 105, 105), C3DVector(200, 105, 105));
  CBoundedObject* hit = nullptr;
  ASSERT_TRUE(m_Tree.RayPick(ray, &hit, 0, false, 0));
  ASSERT_TRUE(m_Tree.m_Capture.valid);
  EXPECT_FALSE(m_Tree.m_Capture.nodes.empty());
  EXPECT_EQ(m_Tree.m_Capture.objects.size(), 1u);
}

}  // namespace
