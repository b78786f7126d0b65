// The walking graph generated over terrain collision triangles: points on
// shared sides and their lift, which triangles take part, and the links.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "core/spatial/Octree.h"
#include "core/materials/MaterialType.h"
#include "physics/TerrainPolygon.h"
#include "units/3DPath.h"

namespace {

class PathGraphGenerator : public ::testing::Test {
 protected:
  PathGraphGenerator() { m_Tree.Init(CBox(C3DVector(-64, -64, -64), C3DVector(64, 64, 64))); }
  ~PathGraphGenerator() override {
    for (auto& p : m_Polygons) m_Tree.Remove(p.get());
  }

  void Add(const C3DVector& a, const C3DVector& b, const C3DVector& c, uint32_t kind = 0) {
    m_Polygons.push_back(std::make_unique<CTerrainPolygon>(a, b, c, kind));
    m_Tree.Add(m_Polygons.back().get(), false);
  }
  // Two flat triangles making the square 0..4, sharing its diagonal.
  void AddSquare() {
    Add({0, 0, 0}, {4, 0, 0}, {4, 4, 0});
    Add({0, 0, 0}, {4, 4, 0}, {0, 4, 0});
  }
  void Build(C3DPath& path, float sideDivisions, bool centroids, bool lattice = false, uint32_t levels = 0) {
    vntest::LogCapture quiet;
    path.BuildFromPolygons(&m_Tree, 0.5f, 0.25f, levels, 0.2f, sideDivisions, centroids, lattice, 0.0f, 0.0f,
                           1.0f, 1.0f);
  }
  static bool HasNodeAt(const C3DPath& path, const C3DVector& at) {
    for (int32_t i = 0; i < path.GetNumNodes(); ++i) {
      if ((path.GetNodeByIndex(i)->position - at).LengthSquared() < 1e-6f) return true;
    }
    return false;
  }

  COctree m_Tree;
  std::vector<std::unique_ptr<CTerrainPolygon>> m_Polygons;
};

TEST_F(PathGraphGenerator, SideDivisionsPlaceLiftedPointsOnTheSharedSide) {
  AddSquare();
  // Each triangle links its side points with its centroid; points both place
  // merge, so nodes = 2 centroids + the distinct side points. The
  // parameters run from the other triangle's first corner of the side, so
  // t = 0 gives a different end of the diagonal in each triangle: 1.0
  // (0 and 0.5) gives both ends and the midpoint, 3.0 the five quarter points.
  const struct {
    float divisions;
    int32_t sidePoints;
  } cases[] = {{0.5f, 0}, {0.0f, 1}, {-2.0f, 1}, {1.0f, 3}, {3.0f, 5}};
  for (const auto& c : cases) {
    C3DPath path;
    Build(path, c.divisions, true);
    const int32_t centroids = c.sidePoints > 0 ? 2 : 0;
    EXPECT_EQ(path.GetNumNodes(), centroids + c.sidePoints) << c.divisions;
    if (c.divisions <= 0.0f) {
      // The midpoint lifted by clearance / normal z + 0.1 (flat: 0.35).
      EXPECT_TRUE(HasNodeAt(path, {2, 2, 0.35f})) << c.divisions;
      EXPECT_TRUE(HasNodeAt(path, {8.0f / 3, 4.0f / 3, 0})) << "centroids are not lifted";
    }
  }
}

TEST_F(PathGraphGenerator, OnlyWalkableTrianglesSharingASideTakePart) {
  const struct {
    const char* what;
    C3DVector a, b, c;
    uint32_t kind;
  } neighbours[] = {
      {"touching at a corner only", {4, 0, 0}, {8, 1, 0}, {7, 3, 0}, 0},
      {"a wall below minNormalZ", {0, 4, 0}, {0, 0, 0}, {0, 2, 3}, 0},
      {"a material that is not walked", {0, 0, 0}, {0, 4, 0}, {-4, 2, 0}, kMaterialWater},
  };
  for (const auto& n : neighbours) {
    for (auto& p : m_Polygons) m_Tree.Remove(p.get());
    m_Polygons.clear();
    Add({0, 0, 0}, {4, 0, 0}, {0, 4, 0});
    Add(n.a, n.b, n.c, n.kind);
    C3DPath path;
    Build(path, 0.0f, true);
    EXPECT_EQ(path.GetNumNodes(), 0) << n.what << ": no side point, only lone centroids";
  }
  // The same side shared with a walkable triangle does give a point.
  for (auto& p : m_Polygons) m_Tree.Remove(p.get());
  m_Polygons.clear();
  Add({0, 0, 0}, {4, 0, 0}, {0, 4, 0});
  Add({0, 0, 0}, {0, 4, 0}, {-4, 2, 0});
  C3DPath path;
  Build(path, 0.0f, true);
  EXPECT_EQ(path.GetNumNodes(), 3);
  EXPECT_TRUE(HasNodeAt(path, {0, 2, 0.35f}));
}

TEST_F(PathGraphGenerator, WithoutProbeLevelsEveryPairIsLinked) {
  Add({0, 0, 0}, {4, 0, 0}, {0, 4, 0});
  C3DPath path;
  Build(path, 0.5f, true, true);
  const int32_t n = path.GetNumNodes();
  // Lattice points over the triangle (at least its interior ones) and the
  // centroid.
  EXPECT_GE(n, 3 + 1);
  EXPECT_EQ(path.GetNumEdges(), n * (n - 1)) << "an edge each way for every pair";
}

// The generator's node search as a walk over every node: the first node
// within the radius, else a new one.
class WalkingPath : public C3DPath {
 public:
  int32_t FindOrAddNode(const C3DVector& point, float radius) override {
    const float r2 = radius * radius;
    for (int32_t i = 0; radius >= 0.0f && i < GetNumNodes(); ++i) {
      const C3DVector d = m_Nodes[size_t(i)]->position - point;
      if (std::fabs(d.x) < radius && std::fabs(d.y) < radius && d.LengthSquared() < r2) return i;
    }
    m_Nodes.push_back(AllocNode());
    m_Nodes.back()->position = point;
    return GetNumNodes() - 1;
  }
};

// Points where a graph already has two nodes within the merge radius, on
// both sides of zero and across the search grid's cells: the graph's own
// search must merge every point into the node a walk over all nodes finds
// first, and make the same new nodes in the same order.
TEST_F(PathGraphGenerator, PointsMergeIntoTheFirstNearNodeAsAWalkOverAllNodesFinds) {
  for (int j = -3; j < 3; ++j)
    for (int i = -3; i < 3; ++i) {
      const float x = float(i) * 0.5f, y = float(j) * 0.5f;
      Add({x, y, 0}, {x + 0.5f, y, 0}, {x + 0.5f, y + 0.5f, 0});
      Add({x, y, 0}, {x + 0.5f, y + 0.5f, 0}, {x, y + 0.5f, 0});
    }
  struct Case {
    const char* name;
    float divisions;
    bool existing;  // two nodes near every lattice corner's point first
  } cases[] = {{"side points and centroids", 3.0f, false}, {"over an existing graph", 3.0f, true}};
  for (const Case& c : cases) {
    C3DPath path;
    WalkingPath reference;
    for (C3DPath* graph : {static_cast<C3DPath*>(&path), static_cast<C3DPath*>(&reference)}) {
      for (int j = -3; c.existing && j <= 3; ++j)
        for (int i = -3; i <= 3; ++i) {
          // The generator lifts side points by the clearance and 0.1.
          const C3DVector corner(float(i) * 0.5f, float(j) * 0.5f, 0.35f);
          graph->CreateEdge(corner + C3DVector(0.007f, -0.004f, 0.0f),
                            corner + C3DVector(-0.005f, 0.006f, 0.002f), "", -1.0f, false);
        }
      Build(*graph, c.divisions, true);
    }
    ASSERT_GT(reference.GetNumNodes(), 150) << c.name;
    ASSERT_EQ(path.GetNumNodes(), reference.GetNumNodes()) << c.name;
    ASSERT_EQ(path.GetNumEdges(), reference.GetNumEdges()) << c.name;
    for (int32_t i = 0; i < path.GetNumNodes(); ++i)
      ASSERT_EQ(path.GetNodeByIndex(i)->position, reference.GetNodeByIndex(i)->position)
          << c.name << " " << i;
    for (int32_t e = 0; e < path.GetNumEdges(); ++e) {
      ASSERT_EQ(path.GetEdgeByIndex(e)->from, reference.GetEdgeByIndex(e)->from) << c.name << " " << e;
      ASSERT_EQ(path.GetEdgeByIndex(e)->to, reference.GetEdgeByIndex(e)->to) << c.name << " " << e;
    }
  }
}

}  // namespace
