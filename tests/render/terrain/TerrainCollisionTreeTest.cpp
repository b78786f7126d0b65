#include <gtest/gtest.h>

#include <set>

#include "TestSupport.h"
#include "core/math/RayInfo.h"
#include "render/terrain/TerrainCollisionTree.h"
#include "render/terrain/TerrainPatchSet.h"

namespace {

using Tree = CTerrainCollisionTree;

// Sections of explicit triangles; the surface coordinates of a vertex are
// its local x and y divided by 100.
class FakePatchSet : public CTerrainPatchSet {
 public:
  struct Section {
    std::vector<C3DVector> vertices;
    std::vector<uint16_t> corners;
  };
  void Define(std::vector<Section> sections) {
    m_Geometry = std::move(sections);
    std::vector<TerrainSectionCounts> counts;
    for (const Section& s : m_Geometry)
      counts.push_back({uint32_t(s.vertices.size()), uint32_t(s.corners.size() / 3)});
    SetSections(counts);
  }
  void FillSection(int section, uint16_t* corners, float* surface, C3DVector* positions) const override {
    ++m_Fills;
    const Section& s = m_Geometry[size_t(section)];
    for (size_t i = 0; i < s.corners.size(); ++i) corners[i] = s.corners[i];
    for (size_t i = 0; i < s.vertices.size(); ++i) {
      positions[i] = s.vertices[i];
      surface[2 * i] = s.vertices[i].x / 100.0f;
      surface[2 * i + 1] = s.vertices[i].y / 100.0f;
    }
  }
  void UpdateWorldTransform() override {
    ++m_TransformUpdates;
    CTerrainPatchSet::UpdateWorldTransform();
  }
  std::vector<Section> m_Geometry;
  mutable int m_Fills = 0;
  int m_TransformUpdates = 0;
};

// An n x n grid of unit quads at height h, two counter-clockwise triangles
// each (normals up).
FakePatchSet::Section Grid(int n, float h = 0.0f) {
  FakePatchSet::Section s;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) s.vertices.emplace_back(float(x), float(y), h);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                     d = uint16_t(c + 1);
      s.corners.insert(s.corners.end(), {a, b, d, a, d, c});
    }
  return s;
}

// Structural checks: inner nodes hold exactly two child entries, leaves hold
// triangles, every triangle sits in exactly one leaf inside its node's box.
void CheckTree(const Tree& tree) {
  std::multiset<uint16_t> seen;
  for (const Tree::Node& node : tree.m_Nodes) {
    if (!node.entries.empty() && node.entries[0].kind == Tree::kChildNode) {
      ASSERT_EQ(node.entries.size(), 2u);
      for (const Tree::Entry& e : node.entries) {
        EXPECT_EQ(e.kind, Tree::kChildNode);
        EXPECT_GE(tree.m_Nodes[e.index].entries.size(), 1u);
      }
      continue;
    }
    for (const Tree::Entry& e : node.entries) {
      EXPECT_EQ(e.kind, Tree::kTriangle);
      seen.insert(e.index);
      const CBox& tb = tree.m_Triangles[e.index].box;
      for (int a = 0; a < 3; ++a) {
        EXPECT_LE(node.box.min[a], tb.min[a]);
        EXPECT_GE(node.box.max[a], tb.max[a]);
      }
    }
  }
  EXPECT_EQ(seen.size(), tree.m_Triangles.size());
  EXPECT_EQ(std::set<uint16_t>(seen.begin(), seen.end()).size(), seen.size());
}

TEST(TerrainCollisionTree, BuildsLeavesAndSplits) {
  FakePatchSet patch;
  FakePatchSet::Section single;
  single.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  single.corners = {0, 1, 2};
  // Four triangles sharing one box: every one falls on the same side.
  FakePatchSet::Section stacked;
  stacked.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  stacked.corners = {0, 1, 2, 0, 2, 1, 1, 0, 2, 2, 1, 0};
  patch.Define({single, stacked, Grid(8)});

  const Tree* one = Tree::Build(&patch, 0);
  ASSERT_NE(one, nullptr);
  ASSERT_EQ(one->m_Nodes.size(), 1u);
  EXPECT_EQ(one->m_Nodes[0].entries.size(), 1u);
  EXPECT_EQ(one->m_Triangles[0].normal, C3DVector(0, 0, 1));

  const Tree* leaf = Tree::Build(&patch, 1);
  ASSERT_EQ(leaf->m_Nodes.size(), 1u);
  EXPECT_EQ(leaf->m_Nodes[0].entries.size(), 4u);

  const Tree* grid = Tree::Build(&patch, 2);
  EXPECT_EQ(grid->m_Triangles.size(), 128u);
  EXPECT_GT(grid->m_Nodes.size(), 15u);
  CheckTree(*grid);
  // The first split is along x (ties go to x): the root's first child takes
  // the half beyond the centre.
  const Tree::Node& first = grid->m_Nodes[grid->m_Nodes[0].entries[0].index];
  EXPECT_GE(first.box.min.x, 4.0f);
}

TEST(TerrainCollisionTree, DegenerateTrianglesAndBadCornersAreSafe) {
  FakePatchSet patch;
  FakePatchSet::Section s;
  s.vertices = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 1, 0}};
  s.corners = {0, 1, 2, 0, 1, 9, 0, 3, 1};  // collinear, out of range, fine
  patch.Define({s});
  vntest::LogCapture log;
  const Tree* tree = Tree::Build(&patch, 0);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->m_Triangles.size(), 2u);
  EXPECT_EQ(tree->m_Triangles[0].normal, C3DVector(1, 0, 0));
  EXPECT_TRUE(log.Contains("name missing vertices"));
  EXPECT_EQ(Tree::Build(&patch, 1), nullptr);
  EXPECT_EQ(Tree::Build(&patch, -1), nullptr);
  EXPECT_EQ(Tree::Build(nullptr, 0), nullptr);
}

TEST(TerrainCollisionTree, RaysFindTheNearestTriangleInWorldSpace) {
  FakePatchSet patch;
  FakePatchSet::Section twoLayers = Grid(4, 0.0f);
  const FakePatchSet::Section upper = Grid(4, 2.0f);
  const uint16_t base = uint16_t(twoLayers.vertices.size());
  twoLayers.vertices.insert(twoLayers.vertices.end(), upper.vertices.begin(), upper.vertices.end());
  for (uint16_t c : upper.corners) twoLayers.corners.push_back(uint16_t(c + base));
  patch.Define({twoLayers});
  patch.m_WorldTransform.position.Set(100, 0, 0);
  patch.m_TransformStale = true;
  const Tree* tree = Tree::Build(&patch, 0);
  EXPECT_EQ(patch.m_TransformUpdates, 1);
  CheckTree(*tree);

  RayInfo down(C3DVector(101.25f, 2.5f, 10), C3DVector(101.25f, 2.5f, -10));
  ASSERT_TRUE(tree->Intersect(down));
  EXPECT_NEAR(down.hit.t, 0.4f, 1e-5f);  // the upper layer, at z 2
  EXPECT_NEAR(down.hit.point.x, 101.25f, 1e-4f);
  // u and v carry the surface coordinates of the hit (local x, y over 100).
  EXPECT_NEAR(down.hit.u, 0.0125f, 1e-5f);
  EXPECT_NEAR(down.hit.v, 0.025f, 1e-5f);

  struct Miss {
    C3DVector from, to;
  } misses[] = {
      {{1.25f, 2.5f, 10}, {1.25f, 2.5f, -10}},      // where the patch would be without its transform
      {{101.25f, 2.5f, -10}, {101.25f, 2.5f, 10}},  // from below: one-sided triangles
      {{101.25f, 2.5f, 10}, {101.25f, 2.5f, 5}},    // stops short
  };
  for (const Miss& m : misses) {
    RayInfo ray(m.from, m.to);
    EXPECT_FALSE(tree->Intersect(ray)) << m.from.x << " " << m.from.z;
    EXPECT_EQ(ray.hit.t, FLT_MAX);
  }
}

TEST(TerrainCollisionTree, CacheKeepsTheSixtyFourMostRecentSections) {
  FakePatchSet patch;
  std::vector<FakePatchSet::Section> sections(70, Grid(1));
  patch.Define(sections);
  for (int s = 0; s < 64; ++s) Tree::Build(&patch, s);
  EXPECT_EQ(patch.m_Fills, 64);
  // All cached: asking again builds nothing, and refreshes section 0.
  for (int s = 0; s < 64; ++s) EXPECT_EQ(Tree::Build(&patch, s)->m_Section, s);
  EXPECT_EQ(patch.m_Fills, 64);
  Tree::Build(&patch, 0);
  // The 65th section takes the least recently used entry: section 1's.
  const uint16_t slotOf1 = patch.m_CollisionTreeSlots[1];
  Tree* fresh = Tree::Build(&patch, 64);
  EXPECT_EQ(patch.m_Fills, 65);
  EXPECT_EQ(fresh, Tree::GetCacheEntry(slotOf1));
  Tree::Build(&patch, 0);
  EXPECT_EQ(patch.m_Fills, 65);
  // The evicted section's slot still names the entry, but the owner check
  // sees that it holds another section: it is rebuilt.
  Tree::Build(&patch, 1);
  EXPECT_EQ(patch.m_Fills, 66);
  EXPECT_EQ(Tree::GetCacheEntry(-1), nullptr);
  EXPECT_EQ(Tree::GetCacheEntry(64), nullptr);
}

}  // namespace
