#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "SpatialFixtures.h"
#include "TestSupport.h"
#include "core/spatial/OctreeNode.h"

using namespace spatialtest;

namespace {

// A 256-unit root: cells are 128 at depth 1, 16 at depth 4, 2 at depth 7.
class OctreeTest : public ::testing::Test {
 protected:
  void SetUp() override { m_Tree.Init(Box(0, 0, 0, 256, 256, 256)); }
  void TearDown() override {
    for (auto& o : m_Objects)
      if (o->m_Flags & kBoundedRegistered) m_Tree.Remove(o.get());
  }
  CBoundedObject* Make(const CBox& box, uint32_t flags = 0) {
    m_Objects.push_back(std::make_unique<CBoundedObject>());
    m_Objects.back()->m_Bounds = box;
    m_Objects.back()->m_Flags = flags;
    return m_Objects.back().get();
  }

  COctree m_Tree;
  std::vector<std::unique_ptr<CBoundedObject>> m_Objects;
};

TEST_F(OctreeTest, ChildMaskSelectsTheHalvesABoxReaches) {
  COctreeNode* root = m_Tree.GetRoot();
  struct Case {
    CBox box;
    uint32_t mask;
  } cases[] = {
      {Box(1, 1, 1, 2, 2, 2), 0x01},              // lower on every axis: child 0
      {Box(128, 128, 128, 130, 130, 130), 0x80},  // minimum on the centre: upper only
      {Box(200, 1, 1, 201, 2, 2), 0x10},
      {Box(1, 200, 1, 2, 201, 2), 0x04},
      {Box(1, 1, 200, 2, 2, 201), 0x02},
      {Box(100, 1, 1, 150, 2, 2), 0x11},          // straddles x only
      {Box(100, 100, 100, 150, 150, 150), 0xFF},  // straddles all three
  };
  for (const Case& c : cases) EXPECT_EQ(root->GetChildMask(c.box), c.mask) << c.box.min.x;
  const CBox child5 = root->GetChildBox(5);  // upper x, lower y, upper z
  EXPECT_EQ(child5.min, C3DVector(128, 0, 128));
  EXPECT_EQ(child5.max, C3DVector(256, 128, 256));
}

TEST_F(OctreeTest, PlacementDepthFollowsSizeAndRule) {
  struct Case {
    const char* what;
    CBox box;
    bool dynamic;
    size_t nodes;
    uint32_t depth;
  } cases[] = {
      // A point: levels 5, target 6, but the dynamic rule creates cells only
      // down to depth 4.
      {"dynamic point", Box(10, 10, 10, 10, 10, 10), true, 1, 4},
      // As large as the root: levels 0, target 1, one entry per child.
      {"dynamic root-sized", Box(0, 0, 0, 256, 256, 256), true, 8, 1},
      {"static point", Box(10, 10, 10, 10, 10, 10), false, 1, 7},
      // Static objects reach depth 5 at least, copied into every cell they
      // overlap: 9x9x9 units at 8-unit cells from 4 touches 2 per axis.
      {"static box", Box(4, 4, 4, 13, 13, 13), false, 8, 5},
      {"outside the root", Box(-5, 10, 10, 5, 12, 12), true, 1, 0},
  };
  for (const Case& c : cases) {
    CBoundedObject* o = Make(c.box);
    m_Tree.Add(o, c.dynamic);
    EXPECT_TRUE(o->m_Flags & kBoundedRegistered) << c.what;
    const std::vector<COctreeNode*> nodes = NodesListing(m_Tree, o);
    ASSERT_EQ(nodes.size(), c.nodes) << c.what;
    for (COctreeNode* n : nodes) EXPECT_EQ(n->GetDepth(), c.depth) << c.what;
    EXPECT_EQ(o->m_Links != nullptr, c.dynamic) << c.what;
    if (c.dynamic) {
      EXPECT_EQ(o->m_Links->size(), c.nodes) << c.what;
    }
    m_Tree.Remove(o);
    EXPECT_TRUE(NodesListing(m_Tree, o).empty()) << c.what;
  }
}

TEST_F(OctreeTest, DynamicPointEndsInALeafAtDepthFour) {
  CBoundedObject* o = Make(Box(10, 10, 10, 10, 10, 10));
  m_Tree.Add(o, true);
  COctreeNode* node = NodesListing(m_Tree, o).at(0);
  EXPECT_TRUE(node->IsLeaf());
  EXPECT_EQ(node->GetBox().min, C3DVector(0, 0, 0));
  EXPECT_EQ(node->GetBox().max, C3DVector(16, 16, 16));
}

TEST_F(OctreeTest, RenderableObjectsOutsideTheRootAreReported) {
  // The scene's namer answers the mesh name; the octree only hands the
  // instance over.
  static int s_Instance = 0;
  auto* instance = reinterpret_cast<CMeshInstance*>(&s_Instance);
  vntest::LogCapture log;
  CBoundedObject* named = Make(Box(-5, 0, 0, 5, 1, 1), kBoundedRenderable);
  named->m_RenderInstance = instance;
  m_Tree.Add(named, true);
  EXPECT_TRUE(log.Contains("Renderable object added to root! "));
  EXPECT_TRUE(log.Contains("Mesh = ? \n")) << "no namer";
  log.Clear();
  SetRenderInstanceNamer([](const CMeshInstance* seen) -> const char* {
    return seen == reinterpret_cast<const CMeshInstance*>(&s_Instance) ? "barn.mesh" : "wrong";
  });
  m_Tree.Remove(named);
  m_Tree.Add(named, true);
  SetRenderInstanceNamer(nullptr);
  EXPECT_TRUE(log.Contains("Mesh = barn.mesh \n"));
  log.Clear();
  m_Tree.Add(Make(Box(-5, 0, 0, 5, 1, 1), kBoundedRenderable), false);
  EXPECT_TRUE(log.Contains("No Mesh\n"));
  log.Clear();
  m_Tree.Add(Make(Box(-5, 0, 0, 5, 1, 1)), true);
  EXPECT_EQ(log.Text(), "");
  EXPECT_TRUE(m_Tree.GetRoot()->m_Flags & kOctreeHasRenderables);
}

TEST_F(OctreeTest, UpdateMovesStaticAndDynamicObjects) {
  for (bool dynamic : {true, false}) {
    CBoundedObject* o = Make(Box(10, 10, 10, 11, 11, 11));
    m_Tree.Add(o, dynamic);
    o->NotifyHierarchy(Box(200, 200, 200, 201, 201, 201));
    EXPECT_EQ(o->m_Bounds.min, C3DVector(200, 200, 200));
    const std::vector<COctreeNode*> nodes = NodesListing(m_Tree, o);
    ASSERT_FALSE(nodes.empty());
    for (COctreeNode* n : nodes) EXPECT_GE(n->GetBox().max.x, 200.0f) << "dynamic " << dynamic;
    EXPECT_EQ((o->m_Flags & kBoundedStatic) != 0, !dynamic);
    BoundedObjectList found;
    m_Tree.QueryBox(Box(0, 0, 0, 50, 50, 50), &found, 0, 0);
    EXPECT_EQ(CountOf(found, o), 0);
  }
}

TEST_F(OctreeTest, RemovalPrunesEmptyLeavesUpToTheFirstNodeStillInUse) {
  CBoundedObject* a = Make(Box(10, 10, 10, 10, 10, 10));
  CBoundedObject* b = Make(Box(20, 10, 10, 20, 10, 10));  // shares the path down to depth 3
  m_Tree.Add(a, true);
  m_Tree.Add(b, true);
  COctreeNode* leafA = NodesListing(m_Tree, a).at(0);
  COctreeNode* shared = leafA->GetParent();
  ASSERT_EQ(shared->GetDepth(), 3u);
  const size_t before = AllNodes(m_Tree).size();
  m_Tree.Remove(a);
  EXPECT_EQ(AllNodes(m_Tree).size(), before - 1);  // only a's leaf went
  EXPECT_EQ(a->m_Links->size(), 0u);
  m_Tree.Remove(b);
  EXPECT_EQ(AllNodes(m_Tree).size(), 1u);  // everything up to the root
  EXPECT_FALSE(m_Tree.GetRoot()->HasChildren());
}

TEST_F(OctreeTest, StaticObjectWhoseBoxChangedBehindTheTreeStillLeavesIt) {
  CBoundedObject* o = Make(Box(10, 10, 10, 11, 11, 11));
  m_Tree.Add(o, false);
  o->m_Bounds = Box(200, 200, 200, 201, 201, 201);  // not through NotifyHierarchy
  m_Tree.Remove(o);
  EXPECT_TRUE(NodesListing(m_Tree, o).empty());
}

TEST_F(OctreeTest, RemovalOfTheLastRenderableClearsTheFlagUpward) {
  CBoundedObject* lit = Make(Box(10, 10, 10, 11, 11, 11), kBoundedRenderable);
  CBoundedObject* plain = Make(Box(12, 10, 10, 13, 11, 11));
  m_Tree.Add(lit, false);
  m_Tree.Add(plain, false);
  EXPECT_TRUE(m_Tree.GetRoot()->m_Flags & kOctreeHasRenderables);
  m_Tree.Remove(lit);
  for (COctreeNode* n : AllNodes(m_Tree)) EXPECT_FALSE(n->m_Flags & kOctreeHasRenderables);
}

TEST_F(OctreeTest, OptimizeMergesSparseDeepCells) {
  // Twenty static points in one 2-unit cell stay; three scattered points in
  // deep cells move up to depth 4.
  std::vector<CBoundedObject*> crowd, scattered;
  for (int i = 0; i < 20; ++i) crowd.push_back(Make(Box(100.5f, 100.5f, 100.5f, 100.5f, 100.5f, 100.5f)));
  for (int i = 0; i < 3; ++i) scattered.push_back(Make(Box(3.0f + 4 * i, 3, 3, 3.0f + 4 * i, 3, 3)));
  CBoundedObject* mover = Make(Box(60, 60, 60, 61, 61, 61));
  for (CBoundedObject* o : crowd) m_Tree.Add(o, false);
  for (CBoundedObject* o : scattered) m_Tree.Add(o, false);
  // A dynamic object placed by the static rule down to depth 7, as the scene
  // code places mesh sections: merging must fix its links.
  mover->SetDynamic(true);
  m_Tree.PlaceAtDepth(mover, 7, true);
  ASSERT_EQ(NodesListing(m_Tree, mover).at(0)->GetDepth(), 7u);

  m_Tree.Optimize();
  for (COctreeNode* n : AllNodes(m_Tree)) {
    if (n->GetDepth() > 4) {
      EXPECT_TRUE(n->m_Objects.empty() || n->m_Objects.size() >= 15) << n->GetDepth();
    }
    if (n->IsLeaf() && n->GetParent()) {
      EXPECT_FALSE(n->m_Objects.empty()) << "empty leaf kept";
    }
  }
  for (CBoundedObject* o : scattered) {
    const auto nodes = NodesListing(m_Tree, o);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->GetDepth(), 4u);
  }
  EXPECT_EQ(NodesListing(m_Tree, crowd[0]).at(0)->GetDepth(), 7u);
  const auto moverNodes = NodesListing(m_Tree, mover);
  ASSERT_EQ(moverNodes.size(), 1u);
  ASSERT_EQ(mover->m_Links->size(), 1u);
  EXPECT_EQ((*mover->m_Links)[0].node, moverNodes[0]);

  // Every object is still found, once, and leaves cleanly.
  BoundedObjectList all;
  m_Tree.CollectAll(&all, 0, false);
  EXPECT_EQ(all.size(), 24u);
  for (auto& o : m_Objects) m_Tree.Remove(o.get());
  m_Tree.CollectAll(&all, 0, false);
  EXPECT_EQ(all.size(), 24u);
}

TEST_F(OctreeTest, DeleteSkeletonKeepsEveryObject) {
  CBoundedObject* stat = Make(Box(10, 10, 10, 11, 11, 11));
  CBoundedObject* dyn = Make(Box(300, 300, 300, 301, 301, 301));  // outside the old root
  m_Tree.Add(stat, false);
  m_Tree.Add(dyn, true);
  BoundedObjectList found;
  m_Tree.QueryBox(Box(0, 0, 0, 512, 512, 512), &found, 0, 0);  // stamps both objects
  m_Tree.DeleteSkeleton(Box(0, 0, 0, 512, 512, 512));
  EXPECT_TRUE(stat->m_Flags & kBoundedRegistered);
  EXPECT_TRUE(stat->m_Links == nullptr);  // static objects keep no links
  EXPECT_EQ(NodesListing(m_Tree, dyn).at(0)->GetDepth(), 4u);
  // The stamp starts again for the new tree, yet old stamps do not hide objects.
  for (int i = 0; i < 3; ++i) {
    found.clear();
    m_Tree.QueryBox(Box(0, 0, 0, 512, 512, 512), &found, 0, 0);
    EXPECT_EQ(found.size(), 2u) << "query " << i;
  }
  m_Tree.ClearAll();
  EXPECT_FALSE(stat->m_Flags & kBoundedRegistered);
  EXPECT_FALSE(dyn->m_Flags & kBoundedRegistered);
  EXPECT_EQ(m_Tree.GetRoot(), nullptr);
}

// Whether a renderable is listed in the node or below it.
bool RenderablesAtOrBelow(const COctreeNode* node) {
  if (!node->m_Renderables.empty()) return true;
  for (int i = 0; i < 8; ++i)
    if (node->GetChild(i) != nullptr && RenderablesAtOrBelow(node->GetChild(i))) return true;
  return false;
}

// The tree as the moving objects must find it after every move: each cell in
// its place under its parent, marked for renderables exactly when one lies at
// or below it, none left empty; each moving object listed exactly in the
// cells its links name (and, renderable, in their renderables too), and found
// once by a query of its own box.
void ExpectWhole(COctree& tree, const std::vector<CBoundedObject*>& moving, int step) {
  for (COctreeNode* node : AllNodes(tree)) {
    if (COctreeNode* parent = node->GetParent()) {
      EXPECT_EQ(node->GetDepth(), parent->GetDepth() + 1) << "step " << step;
      int slot = -1;
      for (int i = 0; i < 8; ++i) slot = parent->GetChild(i) == node ? i : slot;
      ASSERT_NE(slot, -1) << "step " << step;
      EXPECT_EQ(node->GetBox().min, parent->GetChildBox(slot).min) << "step " << step;
      EXPECT_EQ(node->GetBox().max, parent->GetChildBox(slot).max) << "step " << step;
      EXPECT_TRUE(node->HasChildren() || !node->m_Objects.empty()) << "empty cell kept, step " << step;
    }
    EXPECT_EQ((node->m_Flags & kOctreeHasRenderables) != 0, RenderablesAtOrBelow(node)) << "step " << step;
    for (CBoundedObject* o : node->m_Renderables)
      EXPECT_EQ(std::count(node->m_Objects.begin(), node->m_Objects.end(), o), 1) << "step " << step;
  }
  for (CBoundedObject* o : moving) {
    ASSERT_TRUE(o->m_Links != nullptr);
    std::vector<COctreeNode*> linked;
    for (const CHierarchyLink& link : *o->m_Links) {
      EXPECT_EQ(*link.entry, o) << "step " << step;
      linked.push_back(link.node);
      const bool renderable = (o->m_Flags & kBoundedRenderable) != 0;
      const auto& r = link.node->m_Renderables;
      EXPECT_EQ(std::count(r.begin(), r.end(), o), renderable ? 1 : 0) << "step " << step;
    }
    std::vector<COctreeNode*> listing = NodesListing(tree, o);
    std::sort(linked.begin(), linked.end());
    std::sort(listing.begin(), listing.end());
    EXPECT_EQ(linked, listing) << "step " << step;
    BoundedObjectList found;
    tree.QueryBox(o->m_Bounds, &found, 0, 0);
    EXPECT_EQ(CountOf(found, o), 1) << "step " << step;
  }
}

// Objects of several sizes moving for many frames among fixed ones, crossing
// cells, through empty space (where their cells are made and pruned at every
// move) and now and then out of the root and back: the tree stays whole, and
// once they leave it is as it was before they came.
TEST_F(OctreeTest, ObjectsMovingForManyFramesKeepTheTreeWhole) {
  vntest::LogCapture log;  // the strays out of the root are reported
  for (int i = 0; i < 6; ++i) {
    const float x = 8.0f + 20.0f * float(i);
    m_Tree.Add(Make(Box(x, 8, 8, x + 3, 11, 11), i % 2 != 0 ? kBoundedRenderable : 0u), false);
  }
  const size_t fixedCells = AllNodes(m_Tree).size();
  const float sizes[] = {0.0f, 1.0f, 6.0f, 20.0f, 40.0f};
  std::vector<CBoundedObject*> moving;
  std::vector<C3DVector> at;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    at.emplace_back(10.0f + 30.0f * float(i), 10.0f, 10.0f);
    moving.push_back(
        Make(Box(at[i].x, at[i].y, at[i].z, at[i].x + sizes[i], at[i].y + sizes[i], at[i].z + sizes[i]),
             i % 2 == 0 ? kBoundedRenderable : 0u));
    m_Tree.Add(moving.back(), true);
  }
  std::mt19937 random(5);
  std::uniform_real_distribution<float> stride(-9.0f, 9.0f);
  for (int step = 0; step < 300; ++step) {
    for (size_t i = 0; i < moving.size(); ++i) {
      C3DVector& p = at[i];
      for (int a = 0; a < 3; ++a) p[a] = std::clamp(p[a] + stride(random), 0.0f, 255.0f - sizes[i]);
      // Every fiftieth move takes one object out of the root for a move.
      const bool out = step % 50 == 49 && i == size_t(step / 50) % moving.size();
      const C3DVector from = out ? C3DVector(300, 300, 300) : p;
      moving[i]->NotifyHierarchy(
          Box(from.x, from.y, from.z, from.x + sizes[i], from.y + sizes[i], from.z + sizes[i]));
    }
    ExpectWhole(m_Tree, moving, step);
    if (HasFailure()) return;
  }
  for (CBoundedObject* o : moving) m_Tree.Remove(o);
  EXPECT_EQ(AllNodes(m_Tree).size(), fixedCells);
  for (COctreeNode* node : AllNodes(m_Tree))
    EXPECT_EQ((node->m_Flags & kOctreeHasRenderables) != 0, RenderablesAtOrBelow(node));
}

TEST_F(OctreeTest, NothingIsPlacedWithoutARootAndDegenerateRootsHoldObjects) {
  COctree empty;
  CBoundedObject o;
  o.m_Bounds = Box(1, 1, 1, 2, 2, 2);
  {
    vntest::LogCapture log;
    empty.Add(&o, true);
  }
  EXPECT_FALSE(o.m_Flags & kBoundedRegistered);
  BoundedObjectList found;
  empty.QueryBox(Box(0, 0, 0, 9, 9, 9), &found, 0, 0);
  EXPECT_TRUE(found.empty());

  // A flat root (no height) still places and finds objects.
  empty.Init(Box(0, 0, 0, 64, 64, 0));
  CBoundedObject flat, point;
  flat.m_Bounds = Box(1, 1, 0, 3, 3, 0);
  point.m_Bounds = Box(5, 5, 0, 5, 5, 0);
  empty.Add(&flat, true);
  empty.Add(&point, false);
  empty.QueryBox(Box(0, 0, 0, 64, 64, 0), &found, 0, 0);
  EXPECT_EQ(found.size(), 2u);
  EXPECT_EQ(empty.ComputePlacementLevels(flat.m_Bounds, 5), 4);
  // Merging works on flat cells too (all of volume 0): deep objects move up
  // and are listed once, a dynamic one with its links fixed.
  CBoundedObject deep;
  deep.m_Bounds = Box(40, 40, 0, 40, 40, 0);
  deep.SetDynamic(true);
  empty.PlaceAtDepth(&deep, 7, true);
  empty.Optimize();
  for (CBoundedObject* o : {&point, &deep}) {
    ASSERT_EQ(NodesListing(empty, o).size(), 1u);
    EXPECT_EQ(NodesListing(empty, o)[0]->GetDepth(), 4u);
  }
  ASSERT_EQ(deep.m_Links->size(), 1u);
  found.clear();
  empty.CollectAll(&found, 0, false);
  EXPECT_EQ(found.size(), 3u);
  empty.Remove(&flat);
  empty.Remove(&point);
  empty.Remove(&deep);
  EXPECT_TRUE(NodesListing(empty, &point).empty());
  EXPECT_TRUE(NodesListing(empty, &deep).empty());
}

}  // namespace
