// The terrain's patch tree over small height lattices: builds, links,
// balanced rebuild, level-of-detail sizes, ground and ray queries, surface
// sampling, control points from heights and the stored form.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "core/math/RayInfo.h"
#include "render/scene/GroundQuery.h"
#include "render/scene/SceneHost.h"
#include "render/terrain/GroundDrawInterface.h"
#include "render/terrain/PatchCellGrid.h"
#include "render/terrain/PatchGridQueries.h"
#include "render/terrain/PatchNode.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainAccess.h"
#include "render/terrain/TerrainHost.h"

namespace {

// A terrain of nx x ny patches of 8 m with the lattice heights h(column,
// row) at the patch corners.
template <class Height>
std::unique_ptr<CRenderablePatchGrid> Terrain(uint32_t nx, uint32_t ny, Height h) {
  auto grid = std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 8.0f, nx, ny);
  std::vector<float> heights;
  for (uint32_t r = 0; r <= ny; ++r)
    for (uint32_t c = 0; c <= nx; ++c) heights.push_back(h(float(c), float(r)));
  EXPECT_TRUE(grid->SetCornerHeights(heights));
  return grid;
}

auto Hill = [](float c, float r) {
  return 12.0f * std::exp(-((c - 2) * (c - 2) + (r - 2) * (r - 2)) / 2.0f);
};

// Every leaf of the table is reached once from the root, in table order.
void ExpectEveryLeafOnce(const CPatchNode* node, CPatchSquare* const* slice, int32_t& offset) {
  for (const CPatchChild* child : node->m_Children) {
    if (child == nullptr) continue;
    EXPECT_EQ(child->m_Parent, node);
    if (child->IsLeaf()) {
      EXPECT_EQ(slice[offset], child);
      ++offset;
    } else {
      int32_t inner = 0;
      const auto* sub = static_cast<const CPatchNode*>(child);
      ExpectEveryLeafOnce(sub, sub->GetLeaves(), inner);
      EXPECT_EQ(sub->GetLeaves(), slice + offset);
      offset += inner;
    }
  }
}

TEST(PatchTree, ALatticeBuildsLinkedPatchesAlongXAndY) {
  auto grid = Terrain(3, 2, Hill);
  const CPatchNode* root = grid->GetRoot();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetNumLeafs(), 6);
  int32_t offset = 0;
  ExpectEveryLeafOnce(root, root->GetLeaves(), offset);
  EXPECT_EQ(offset, 6);
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t c = 0; c < 3; ++c) {
      CRenderablePatchSquare* p = grid->GetPatch(c, r);
      ASSERT_NE(p, nullptr);
      // P0 at the low x, low y corner, u along +x, v along +y.
      EXPECT_FLOAT_EQ(p->Point(0, 0).x, 8.0f * c);
      EXPECT_FLOAT_EQ(p->Point(0, 0).y, 8.0f * r);
      EXPECT_FLOAT_EQ(p->Point(3, 0).x, 8.0f * (c + 1));
      EXPECT_FLOAT_EQ(p->Point(0, 3).y, 8.0f * (r + 1));
      EXPECT_EQ(p->m_Neighbours[0], r > 0 ? grid->GetPatch(c, r - 1) : nullptr);
      EXPECT_EQ(p->m_Neighbours[1], grid->GetPatch(c + 1, r));
      EXPECT_EQ(p->m_Neighbours[2], grid->GetPatch(c, r + 1));
      EXPECT_EQ(p->m_Neighbours[3], c > 0 ? grid->GetPatch(c - 1, r) : nullptr);
      C3DVector n;
      p->GetNormalAt(n, 0.5f, 0.5f);
      EXPECT_GT(n.z, 0.0f) << "the surface normal points up";
    }
}

TEST(PatchTree, BalancedBlocksCountTheirInnerEdgesAndCorners) {
  auto flat = [](float, float) { return 0.0f; };
  auto two = Terrain(2, 2, flat);
  EXPECT_EQ(two->GetRoot()->GetCornerVertexCount(), 16u) << "no shared corners counted in a 2 x 2 node";
  auto four = Terrain(4, 4, flat);
  const CPatchNode* root = four->GetRoot();
  EXPECT_EQ(root->m_InnerEdges, 24);
  EXPECT_EQ(root->m_InnerCorners, 9);
  EXPECT_EQ(root->GetCornerVertexCount(), 25u);
  EXPECT_EQ(root->GetCornerTriangleCount(), 32u);

  auto wide = Terrain(5, 2, flat);
  const CPatchNode* w = wide->GetRoot();
  ASSERT_NE(w->m_Children[0], nullptr);
  ASSERT_NE(w->m_Children[1], nullptr);
  EXPECT_EQ(w->m_Children[2], nullptr);
  EXPECT_EQ(w->m_Children[3], nullptr);
  EXPECT_EQ(w->m_Children[0]->GetLeafCount(), 4) << "split in two along x, two columns first";
  EXPECT_EQ(w->m_Children[1]->GetLeafCount(), 6);

  CPatchSquare leaf;
  EXPECT_EQ(leaf.GetMaxTessellationLevel(512, 289), 16u);
  EXPECT_EQ(leaf.GetMaxTessellationLevel(512, 288), 15u) << "the vertices limit too";
}

TEST(PatchTree, GridAndSpatialBuildsPlaceTheirLeaves) {
  CPatchNode grid;
  grid.BuildGrid(3, 1, nullptr, 0);
  const auto& table = grid.GetLeafTable();
  ASSERT_EQ(table.size(), 3u);
  auto* left = static_cast<CPatchNode*>(grid.m_Children[0]);
  auto* right = static_cast<CPatchNode*>(grid.m_Children[1]);
  ASSERT_TRUE(left != nullptr && right != nullptr);
  EXPECT_EQ(left->m_Children[0], table[0]);
  EXPECT_EQ(right->m_Children[0], table[1]);
  EXPECT_EQ(right->m_Children[1], table[2]);
  EXPECT_EQ(grid.m_Children[2], nullptr);

  // Two patches side by side along x spanning the whole node in y go to
  // slots 2 and 3: along y each straddles the centre with offset 0.
  CPatchNode pair;
  pair.BuildGrid(2, 1, nullptr, 0);
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i)
        pair.GetLeafTable()[size_t(k)]->Point(i, j).SetPosition(C3DVector(float(k * 3 + i), float(j), 0));
  pair.DropInnerNodes();
  for (CPatchSquare* leaf : pair.GetLeafTable()) leaf->RecomputeBounds();
  pair.m_Box = CBox(C3DVector(0, 0, 0), C3DVector(6, 3, 0));
  pair.BuildFromLeaves(nullptr, 2);
  EXPECT_EQ(pair.m_Children[0], nullptr);
  EXPECT_EQ(pair.m_Children[2], pair.GetLeafTable()[0]);
  EXPECT_EQ(pair.m_Children[3], pair.GetLeafTable()[1]);

  // Leaves on one spot cannot be told apart: they are held by index.
  CPatchNode same;
  same.BuildGrid(7, 1, nullptr, 0);
  for (CPatchSquare* leaf : same.GetLeafTable()) leaf->RecomputeBounds();
  same.DropInnerNodes();
  same.BuildFromLeaves(nullptr, 7);
  int32_t offset = 0;
  ExpectEveryLeafOnce(&same, same.GetLeaves(), offset);
  EXPECT_EQ(offset, 7);
}

TEST(PatchTree, LeavesOffTheCellGridStayReachable) {
  // Two patches far apart: they never link, the cell grid holds one of
  // them, and the rebuild keeps the spatial build.
  auto grid = Terrain(1, 1, [](float, float) { return 0.0f; });
  CPatchNode root;
  root.BuildGrid(2, 1, nullptr, 0);
  root.DropInnerNodes();
  for (int k = 0; k < 2; ++k) {
    CPatchSquare* leaf = root.GetLeafTable()[size_t(k)];
    std::copy(grid->GetPatch(0, 0)->m_ControlPoints, grid->GetPatch(0, 0)->m_ControlPoints + 16,
              leaf->m_ControlPoints);
    for (PatchControlPoint& p : leaf->m_ControlPoints) p.x += 100.0f * float(k);
    leaf->RecomputeBounds();
  }
  root.m_Box = CBox(C3DVector(0, 0, -1), C3DVector(108, 8, 1));
  root.BuildFromLeaves(nullptr, 2);
  root.RecomputeBounds();
  root.FixLeafConnectivity();
  root.RebuildBalanced();
  int32_t offset = 0;
  ExpectEveryLeafOnce(&root, root.GetLeaves(), offset);
  EXPECT_EQ(offset, 2);
  const float xy[2] = {104.0f, 4.0f};
  EXPECT_NE(root.FindPatchAt(xy, true, 0), nullptr);
}

TEST(PatchTree, LeavesWhoseSharedCornersNearlyMeetAreLinked) {
  // Loose patches whose shared corners miss each other by up to 3 cm (a
  // tenth of the stitching's reach is 8 cm): some of the near-misses straddle
  // a cell of the corner grid, and every neighbour is still found.
  constexpr uint32_t kSide = 6;
  auto grid = Terrain(kSide, kSide, Hill);
  CPatchNode root;
  root.BuildGrid(int32_t(kSide * kSide), 1, nullptr, 0);
  root.DropInnerNodes();
  uint32_t state = 12345;
  auto jitter = [&state] {
    state = state * 1664525u + 1013904223u;
    return (float(state >> 8) / float(1u << 24) - 0.5f) * 0.04f;
  };
  for (uint32_t k = 0; k < kSide * kSide; ++k) {
    CPatchSquare* leaf = root.GetLeafTable()[k];
    const CRenderablePatchSquare* patch = grid->GetPatch(k % kSide, k / kSide);
    std::copy(patch->m_ControlPoints, patch->m_ControlPoints + 16, leaf->m_ControlPoints);
    for (int corner : {0, 3, 12, 15}) {
      leaf->m_ControlPoints[corner].x += jitter();
      leaf->m_ControlPoints[corner].y += jitter();
    }
    leaf->RecomputeBounds();
  }
  root.m_Box = CBox(C3DVector(-1, -1, -1), C3DVector(49, 49, 13));
  root.BuildFromLeaves(nullptr, int32_t(kSide * kSide));
  root.RecomputeBounds();
  root.FixLeafConnectivity();
  // Each leaf links to the leaves beside it and nothing else, both ways.
  uint32_t links = 0;
  for (CPatchSquare* leaf : root.GetLeafTable()) {
    const C3DVector c = (leaf->m_Box.min + leaf->m_Box.max) * 0.5f;
    for (const CPatchSquare* n : leaf->m_Neighbours) {
      if (n == nullptr) continue;
      ++links;
      const C3DVector d = (n->m_Box.min + n->m_Box.max) * 0.5f - c;
      EXPECT_NEAR(std::fabs(d.x) + std::fabs(d.y), 8.0f, 0.1f);
      bool back = false;
      for (const CPatchSquare* m : n->m_Neighbours) back = back || m == leaf;
      EXPECT_TRUE(back);
    }
  }
  EXPECT_EQ(links, 2 * 2 * kSide * (kSide - 1));
}

// Loose copies of a hill terrain's patches under a root, in the spatial
// build: the patches for which hole(column, row) answers true left out, the
// others turned by 0 to 3 quarter turns and their corners moved by up to a
// centimetre. made notes the leaves as they are made.
template <class Hole>
void LooseLeaves(CPatchNode& root, uint32_t nx, uint32_t ny, Hole hole, std::vector<CPatchNode::MadeLeaf>& made) {
  auto grid = Terrain(nx, ny, Hill);
  std::vector<const CRenderablePatchSquare*> kept;
  for (uint32_t k = 0; k < nx * ny; ++k)
    if (!hole(k % nx, k / nx)) kept.push_back(grid->GetPatch(k % nx, k / nx));
  uint32_t state = 777;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  made.clear();
  root.CreateLeaves(int32_t(kept.size()), [&](int32_t k, CPatchSquare* leaf) {
    std::copy(kept[size_t(k)]->m_ControlPoints, kept[size_t(k)]->m_ControlPoints + 16, leaf->m_ControlPoints);
    leaf->Turn(int(next() % 4));
    for (int corner : {0, 3, 12, 15}) {
      leaf->m_ControlPoints[corner].x += (float(next() % 1000) / 1000.0f - 0.5f) * 0.02f;
      leaf->m_ControlPoints[corner].y += (float(next() % 1000) / 1000.0f - 0.5f) * 0.02f;
    }
    leaf->RecomputeBounds();
    made.push_back(CPatchNode::MadeLeaf::Of(leaf));
  });
  root.m_Box = CBox(C3DVector(-1, -1, -1), C3DVector(8.0f * float(nx) + 1, 8.0f * float(ny) + 1, 13));
  root.BuildFromLeaves(nullptr, root.GetNumLeafs());
  root.UpdateBounds(true, false);
}

// Two trees alike in every box and radius, node by node.
void ExpectSameBoxes(const CPatchChild* a, const CPatchChild* b, const std::string& where) {
  ASSERT_EQ(a == nullptr, b == nullptr) << where;
  if (a == nullptr) return;
  ASSERT_EQ(a->IsLeaf(), b->IsLeaf()) << where;
  EXPECT_EQ(std::memcmp(&a->m_Box, &b->m_Box, sizeof(CBox)), 0) << where;
  EXPECT_EQ(a->m_Radius, b->m_Radius) << where;
  if (a->IsLeaf()) return;
  for (int slot = 0; slot < 4; ++slot)
    ExpectSameBoxes(static_cast<const CPatchNode*>(a)->GetChild(slot), static_cast<const CPatchNode*>(b)->GetChild(slot),
                    where + "/" + std::to_string(slot));
}

// Every node's box and radius, depth first.
void CollectBoxes(const CPatchChild* child, std::vector<std::pair<CBox, float>>& out) {
  if (child == nullptr) return;
  out.push_back({child->m_Box, child->m_Radius});
  if (child->IsLeaf()) return;
  for (int slot = 0; slot < 4; ++slot) CollectBoxes(static_cast<const CPatchNode*>(child)->GetChild(slot), out);
}

// The boxes a build leaves are the ones a walk over the finished tree makes.
void ExpectBoxesAsAWalkMakesThem(CPatchNode& root, const std::string& where) {
  std::vector<std::pair<CBox, float>> built, walked;
  CollectBoxes(&root, built);
  root.UpdateBounds(true, false);
  CollectBoxes(&root, walked);
  ASSERT_EQ(built.size(), walked.size()) << where;
  for (size_t k = 0; k < built.size(); ++k) {
    EXPECT_EQ(built[k].first.min, walked[k].first.min) << where << " node " << k;
    EXPECT_EQ(built[k].first.max, walked[k].first.max) << where << " node " << k;
    EXPECT_EQ(built[k].second, walked[k].second) << where << " node " << k;
  }
}

TEST(PatchTree, LinkingAndBalancingInOneGoMatchesTheStepsOneByOne) {
  // The steps one by one on one copy, together on another: the stored trees
  // (shape, leaf order, points, links, inner counts) and every box agree,
  // on a whole grid, one with holes, and one in two pieces (which keeps the
  // spatial build).
  const struct {
    const char* name;
    bool (*hole)(uint32_t, uint32_t);
  } grounds[] = {{"whole", [](uint32_t, uint32_t) { return false; }},
                 {"holes", [](uint32_t x, uint32_t y) { return (x == 2 && y == 1) || (x == 6 && y == 4); }},
                 {"two pieces", [](uint32_t x, uint32_t) { return x == 3; }}};
  for (const auto& ground : grounds)
    for (bool smooth : {false, true})
      for (bool noted : {false, true}) {
        const std::string name = std::string(ground.name) + (smooth ? ", smoothed" : "") + (noted ? ", noted" : "");
        std::vector<CPatchNode::MadeLeaf> made;
        CPatchNode steps, together;
        LooseLeaves(steps, 7, 5, ground.hole, made);
        steps.FixLeafConnectivity();
        steps.RebuildBalanced();
        if (smooth) steps.SmoothPatchEdges();
        LooseLeaves(together, 7, 5, ground.hole, made);
        together.LinkAndBalance(smooth, noted ? &made : nullptr);
        std::vector<uint8_t> a, b;
        CPatchStream outA(a), outB(b);
        ASSERT_TRUE(steps.Serialize(outA, true)) << name;
        ASSERT_TRUE(together.Serialize(outB, true)) << name;
        EXPECT_TRUE(a == b) << name;
        ExpectSameBoxes(&steps, &together, name);
        ExpectBoxesAsAWalkMakesThem(together, name);
        // The leaves are linked and turned: not a build that linked nothing.
        int32_t links = 0;
        for (const CPatchSquare* leaf : together.GetLeafTable())
          for (const CPatchSquare* n : leaf->m_Neighbours) links += n != nullptr ? 1 : 0;
        EXPECT_GT(links, 2 * together.GetNumLeafs()) << name;
      }
}

TEST(PatchTree, FlatGroundAnswersItsHeightInsideAndTheMissValuesOutside) {
  auto grid = Terrain(2, 2, [](float, float) { return 5.0f; });
  const CPatchNode* root = grid->GetRoot();
  const struct {
    float x, y;
    bool inside;
  } points[] = {{3, 3, true}, {8, 8, true}, {15.9f, 0.1f, true}, {-1, 3, false}, {3, 16.5f, false}};
  for (int32_t level : {0, 2, -1})
    for (const auto& p : points) {
      const float xy[2] = {p.x, p.y};
      C3DVector point, normal;
      EXPECT_EQ(root->GetGroundPointAndNormal(xy, point, normal, level), p.inside) << p.x << "," << p.y;
      EXPECT_EQ(point.x, p.x);
      EXPECT_EQ(point.y, p.y);
      EXPECT_NEAR(point.z, p.inside ? 5.0f : 0.0f, 1e-4f);
      EXPECT_NEAR(normal.z, 1.0f, 1e-5f);
      C3DVector only;
      EXPECT_NEAR(root->GetGroundPoint(only, xy, level).z, point.z, 1e-6f);
    }
  // Without a tree the grid answers the miss values too.
  CRenderablePatchGrid empty(80, 0, 512, 289, 256, 256);
  C3DVector point(1, 1, 1), normal;
  EXPECT_FALSE(empty.GetGroundPointAndNormal(3, 4, point, normal, -1));
  EXPECT_EQ(point.z, 0.0f);
  EXPECT_EQ(normal.z, 1.0f);
}

TEST(PatchTree, APlanarPatchAnswersAlikeAtEveryLevelAndACurvedOneRefines) {
  // Inside the lattice (away from its clamped border) the patches of a
  // plane are parametrised evenly.
  auto plane = Terrain(4, 4, [](float c, float r) { return 2.0f + c + 0.5f * r; });
  auto curved = Terrain(4, 4, Hill);
  const float xy[2] = {13.3f, 14.1f};
  C3DVector first, firstNormal;
  for (int32_t level : {0, 2, -1}) {
    C3DVector point, normal;
    ASSERT_TRUE(plane->GetRoot()->GetGroundPointAndNormal(xy, point, normal, level));
    if (level == 0) {
      first = point;
      firstNormal = normal;
    }
    EXPECT_NEAR(point.z, first.z, 1e-4f) << level;
    EXPECT_NEAR(normal.x, firstNormal.x, 1e-4f) << level;
  }
  // On the hill the exact surface differs from the flat corner triangles,
  // and finer tessellations come closer to it.
  const float top[2] = {17.0f, 13.0f};
  C3DVector exact, coarse, fine, n;
  curved->GetRoot()->GetGroundPointAndNormal(top, exact, n, -1);
  curved->GetRoot()->GetGroundPointAndNormal(top, coarse, n, 0);
  curved->GetRoot()->GetGroundPointAndNormal(top, fine, n, 8);
  EXPECT_GT(std::fabs(coarse.z - exact.z), 0.01f);
  EXPECT_LT(std::fabs(fine.z - exact.z), std::fabs(coarse.z - exact.z));

  const CRenderablePatchSquare* patch = plane->GetPatch(0, 0);
  float uv[2];
  patch->GetParamsAt(uv, 20.0f, 3.0f, 0);
  EXPECT_EQ(uv[0], -1.0f);
  EXPECT_EQ(uv[1], -1.0f);
  patch->GetParamsAt(uv, 2.0f, 6.0f, 0);
  EXPECT_NEAR(uv[0], 0.25f, 1e-5f);
  EXPECT_NEAR(uv[1], 0.75f, 1e-5f);
  C3DVector corner;
  EXPECT_EQ(patch->GetPositionAt(corner, 1.0f, 1.0f).z, patch->Point(3, 3).z);
}

TEST(PatchTree, RayCastsFindTheNearestHitAndKeepTheSegment) {
  auto grid = Terrain(4, 4, Hill);
  const CPatchNode* root = grid->GetRoot();
  // A shallow ray through the hill from the west: the near flank answers.
  RayInfo ray(C3DVector(-5, 16, 6), C3DVector(40, 16, 6));
  CPatchSquare* patch = nullptr;
  ASSERT_TRUE(root->RayCast(ray, &patch, true, -1));
  EXPECT_EQ(ray.start.x, -5.0f);
  EXPECT_EQ(ray.end.x, 40.0f);
  EXPECT_LT(ray.hit.point.x, 16.0f);
  EXPECT_NEAR(ray.hit.point.z, 6.0f, 0.5f);
  EXPECT_GE(ray.hit.u, 0.0f);
  EXPECT_LE(ray.hit.u, 1.0f);
  RayInfo over(C3DVector(-5, 16, 30), C3DVector(40, 16, 30));
  EXPECT_FALSE(root->RayCast(over, &patch, true, -1));
  EXPECT_EQ(over.hit.t, FLT_MAX);
  // The grid's cast keeps an earlier, nearer hit.
  RayInfo held(C3DVector(-5, 16, 6), C3DVector(40, 16, 6));
  held.hit.t = 0.01f;
  EXPECT_FALSE(PatchGridRayCast(grid.get(), held, 1, 2));
  EXPECT_EQ(held.hit.t, 0.01f);
}

// The children the ray meets are walked nearest first, so even a cast that
// takes the first hit it finds answers with the ridge nearer the ray's
// start, from either end of a valley between two ridges.
TEST(PatchTree, AFirstHitCastAnswersWithTheNearRidge) {
  auto grid = Terrain(8, 2, [](float c, float) {
    return 12.0f * std::exp(-(c - 2) * (c - 2) * 2.0f) + 12.0f * std::exp(-(c - 6) * (c - 6) * 2.0f);
  });
  const CPatchNode* root = grid->GetRoot();
  struct Case {
    float fromX, toX;
    bool nearRidgeWest;
  } cases[] = {{-5.0f, 70.0f, true}, {70.0f, -5.0f, false}};
  for (const Case& c : cases) {
    for (bool nearest : {false, true}) {
      RayInfo ray(C3DVector(c.fromX, 5, 6), C3DVector(c.toX, 5, 6));
      CPatchSquare* patch = nullptr;
      ASSERT_TRUE(root->RayCast(ray, &patch, nearest, -1)) << c.fromX << " nearest " << nearest;
      EXPECT_EQ(ray.hit.point.x < 32.0f, c.nearRidgeWest) << "from x " << c.fromX << ", nearest " << nearest;
    }
  }
}

TEST(PatchTree, ControlPointsFromHeightsAndSmoothedEdges) {
  g_PatchGridSpacing[0] = g_PatchGridSpacing[1] = 3.0f;
  // A 2 x 2 lattice of equal heights: one flat patch; inner edge points at
  // the border lie a sixth of a spacing from the corner.
  const float heights[4] = {4, 4, 4, 4};
  CPatchSquare flat;
  flat.InitFromHeightGrid(heights, nullptr, 0, 0, 2, 2, 2);
  for (const PatchControlPoint& p : flat.m_ControlPoints) EXPECT_FLOAT_EQ(p.z, 4.0f);
  EXPECT_NEAR(
      std::fabs(flat.Point(1, 0).y - flat.Point(0, 0).y) + std::fabs(flat.Point(1, 0).x - flat.Point(0, 0).x),
      0.5f, 1e-5f);
  // With upward normals every boundary point takes its nearer corner's height.
  const float slope[4] = {1, 2, 3, 4};
  const float up[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  CPatchSquare tangent;
  tangent.InitFromHeightGrid(slope, up, 0, 0, 2, 2, 2);
  const struct {
    int i, j, ci, cj;
  } near[] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 3, 0}, {3, 1, 3, 0},
              {0, 2, 0, 3}, {1, 3, 0, 3}, {3, 2, 3, 3}, {2, 3, 3, 3}};
  for (const auto& k : near)
    EXPECT_EQ(tangent.Point(k.i, k.j).z, tangent.Point(k.ci, k.cj).z) << k.i << "," << k.j;

  // Smoothing never moves a corner.
  auto grid = Terrain(3, 3, Hill);
  std::vector<C3DVector> corners;
  for (const CRenderablePatchSquare* p : grid->GetPatchList())
    for (int k : {0, 3, 12, 15}) corners.push_back(p->m_ControlPoints[k].Position());
  grid->GetRoot()->SmoothPatchEdges();
  size_t n = 0;
  for (const CRenderablePatchSquare* p : grid->GetPatchList())
    for (int k : {0, 3, 12, 15}) {
      EXPECT_EQ(p->m_ControlPoints[k].Position().z, corners[n].z);
      ++n;
    }
}

// The stored tree: a one-leaf tree's child codes, and refusal of a code that
// names no leaf of the slice.
TEST(PatchTree, TheStoredTreeNamesEachLeafOnce) {
  CPatchNode root;
  root.BuildGrid(1, 1, nullptr, 0);
  std::vector<uint8_t> bytes;
  CPatchStream out(bytes);
  ASSERT_TRUE(root.Serialize(out, true));
  const size_t codes = bytes.size() - 8;
  uint16_t read[4];
  std::memcpy(read, bytes.data() + codes, 8);
  EXPECT_EQ(read[0], 0);
  EXPECT_EQ(read[1], 65535);
  EXPECT_EQ(read[2], 65535);
  EXPECT_EQ(read[3], 65535);

  const struct {
    const char* name;
    uint16_t first, second;
    bool ok;
  } cases[] = {{"as written", 0, 65535, true},
               {"the leaf count", 1, 65535, false},
               {"a leaf twice", 0, 0, false},
               {"a leaf left out", 65535, 65535, false}};
  for (const auto& c : cases) {
    std::vector<uint8_t> edited = bytes;
    std::memcpy(edited.data() + codes, &c.first, 2);
    std::memcpy(edited.data() + codes + 2, &c.second, 2);
    CPatchStream in(edited.data(), edited.size());
    CPatchNode back;
    EXPECT_EQ(back.Serialize(in, false), c.ok) << c.name;
    EXPECT_EQ(back.GetLeafTable().size(), c.ok ? 1u : 0u) << c.name;
  }
}

// A leaf that counts the leaves alive.
struct CountedLeaf : CPatchSquare {
  static inline int s_Live = 0;
  CountedLeaf() { ++s_Live; }
  ~CountedLeaf() override { --s_Live; }
};

TEST(PatchTree, LeafBlocksEndEveryLeafOnceAndMakeTheNextTreeInTheSameStorage) {
  std::vector<CPatchSquare*> first;
  {
    TPatchLeafBlocks<CountedLeaf> store;
    for (int k = 0; k < 600; ++k) first.push_back(store.Make());  // several blocks
    EXPECT_EQ(CountedLeaf::s_Live, 600);
    std::vector<CPatchSquare*> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "every leaf has its own place";
    store.Clear();
    EXPECT_EQ(CountedLeaf::s_Live, 0);
    for (int k = 0; k < 300; ++k) EXPECT_EQ(store.Make(), first[size_t(k)]) << k;
    EXPECT_EQ(CountedLeaf::s_Live, 300);
  }
  EXPECT_EQ(CountedLeaf::s_Live, 0) << "the store's end ends the leaves left";

  // A grid's tree built again takes the places of the tree before it.
  auto grid = Terrain(4, 4, Hill);
  const std::vector<CRenderablePatchSquare*> before = grid->GetPatchList();
  const float dimensions[3] = {32.0f, 32.0f, 10.0f};
  grid->BuildPatchTreeFromLayers(nullptr, dimensions, 4, 4);
  std::vector<CRenderablePatchSquare*> after = grid->GetPatchList();
  std::vector<CRenderablePatchSquare*> sortedBefore = before;
  std::sort(sortedBefore.begin(), sortedBefore.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, sortedBefore);
  for (CRenderablePatchSquare* patch : grid->GetPatchList()) EXPECT_EQ(patch->m_Grid, grid.get());
}

TEST(PatchTree, RetiredLeavesLiveUntilTheNextTreeTakesTheirPlaces) {
  {
    TPatchLeafBlocks<CountedLeaf> store;
    std::vector<CPatchSquare*> first;
    for (int k = 0; k < 600; ++k) first.push_back(store.Make());
    store.Retire();
    EXPECT_EQ(CountedLeaf::s_Live, 600) << "retiring destroys nothing yet";
    for (int k = 0; k < 250; ++k) EXPECT_EQ(store.Make(), first[size_t(k)]) << k;
    EXPECT_EQ(CountedLeaf::s_Live, 600) << "each new leaf ended the one in its place";
    store.EndRetired();
    EXPECT_EQ(CountedLeaf::s_Live, 250) << "the places the new tree did not take are ended";
    // A larger tree after a smaller one takes every retired place, then new ones.
    store.Retire();
    for (int k = 0; k < 400; ++k) EXPECT_EQ(store.Make(), first[size_t(k)]) << k;
    store.EndRetired();
    EXPECT_EQ(CountedLeaf::s_Live, 400);
    store.Retire();
    store.Clear();
    EXPECT_EQ(CountedLeaf::s_Live, 0) << "a clear ends retired leaves too";
    for (int k = 0; k < 3; ++k) store.Make();
    store.Retire();
  }
  EXPECT_EQ(CountedLeaf::s_Live, 0) << "the store's end ends retired leaves";
}

// The box of a patch's control points is the fold CBox::ExtendToPoint makes
// over them in order, to the bit: a NaN word never moves a bound (unless the
// first point holds it), and of two equal words (0 and -0) the first stays.
TEST(PatchTree, AControlPointBoxIsThePointsFoldedInOrder) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    int at[3];      // points given the three words below
    float word[3];  // x of point at[0], y of at[1], z of at[2]
  };
  const Case cases[] = {{"plain", {5, 9, 14}, {-3.0f, 40.0f, -7.5f}},
                        {"a NaN inside", {7, 7, 12}, {nan, nan, nan}},
                        {"a NaN in the first point", {0, 0, 0}, {nan, nan, nan}},
                        {"a NaN in the last point", {15, 15, 15}, {nan, nan, nan}},
                        {"-0 after 0", {3, 4, 5}, {-0.0f, -0.0f, -0.0f}},
                        {"-0 first", {0, 0, 0}, {-0.0f, -0.0f, -0.0f}}};
  // The leaf's box against the in-order fold, bit for bit; answers the box.
  const auto expectFoldedInOrder = [](const CPatchSquare& leaf, const char* name) {
    CBox expected;
    expected.min = expected.max = leaf.m_ControlPoints[0].Position();
    for (const PatchControlPoint& p : leaf.m_ControlPoints) expected.ExtendToPoint(p.Position());
    const CBox got = leaf.GetControlPointBox();
    EXPECT_EQ(std::memcmp(&got.min, &expected.min, sizeof(C3DVector)), 0) << name;
    EXPECT_EQ(std::memcmp(&got.max, &expected.max, sizeof(C3DVector)), 0) << name;
    return got;
  };
  for (const Case& c : cases) {
    CPatchSquare leaf;
    for (int k = 0; k < 16; ++k) {
      // Every point on the zero planes but for the words under test.
      leaf.m_ControlPoints[k] = {0.0f, 0.0f, 0.0f, 1.0f + float(k), 2.0f};
      if (k == 1) leaf.m_ControlPoints[k].SetPosition(C3DVector(2.0f, -1.0f, 0.5f));
    }
    leaf.m_ControlPoints[c.at[0]].x = c.word[0];
    leaf.m_ControlPoints[c.at[1]].y = c.word[1];
    leaf.m_ControlPoints[c.at[2]].z = c.word[2];
    const CBox got = expectFoldedInOrder(leaf, c.name);
    leaf.RecomputeBounds();
    EXPECT_EQ(std::memcmp(&leaf.m_Box, &got, sizeof(CBox)), 0) << c.name;
  }
  // Bounds and NaNs across the fold's runs of four points: x rises from 100
  // and y falls from -100 along the points, so that the words set below
  // hold x's least and y's greatest.
  const struct {
    const char* name;
    std::vector<std::pair<int, float>> words;  // point, its x and y
  } spread[] = {{"a NaN starting a run, the bound after it", {{4, nan}, {5, 50.0f}}},
                {"NaNs starting every later run", {{4, nan}, {8, nan}, {12, nan}, {13, 50.0f}}},
                {"NaNs ending every run", {{3, nan}, {7, nan}, {11, nan}, {15, nan}}},
                {"-0 in one run, 0 in a later one", {{6, -0.0f}, {9, 0.0f}}},
                {"0 in one run, -0 in a later one", {{6, 0.0f}, {9, -0.0f}}},
                {"-0 then 0 in the last two runs", {{10, -0.0f}, {14, 0.0f}}},
                {"0 then -0 in the first two runs", {{1, 0.0f}, {5, -0.0f}}}};
  for (const auto& c : spread) {
    CPatchSquare leaf;
    for (int k = 0; k < 16; ++k) leaf.m_ControlPoints[k] = {100.0f + float(k), -100.0f - float(k), 1.0f, 0.0f, 0.0f};
    for (const auto& [k, word] : c.words) {
      leaf.m_ControlPoints[k].x = word;
      leaf.m_ControlPoints[k].y = word;
    }
    expectFoldedInOrder(leaf, c.name);
  }
}

CRenderablePatchGrid* s_Current = nullptr;

// A leaf is stored as a 16-bit number and 65534 marks a node: a tree of more
// leaves is not written at all (it used to write a leaf as a node and crash),
// and a height-layer grid of more patches is not built.
TEST(PatchTree, MoreLeavesThanTheStoredNumbersReachAreNeitherWrittenNorBuilt) {
  {
    CPatchNode root;
    root.BuildGrid(3, 21845, nullptr, 0);
    ASSERT_EQ(root.GetLeafTable().size(), 65535u);
    std::vector<uint8_t> bytes;
    CPatchStream out(bytes);
    vntest::LogCapture log;
    EXPECT_FALSE(root.Serialize(out, true));
    EXPECT_TRUE(bytes.empty()) << "nothing written";
    EXPECT_TRUE(log.Contains("65535 patches cannot be written"));
  }
  const float dimensions[3] = {1024.0f, 1024.0f, 100.0f};
  const struct {
    int32_t columns, rows;
    bool built;
  } cases[] = {{256, 256, false}, {255, 257, false}, {1024, 65, false}, {8, 4, true}};
  for (const auto& c : cases) {
    CRenderablePatchGrid grid(C3DVector(0, 0, 0), 16.0f, 0, 0);
    vntest::LogCapture log;
    grid.BuildPatchTreeFromLayers(nullptr, dimensions, c.columns, c.rows);
    EXPECT_EQ(grid.GetPatchList().size(), c.built ? size_t(c.columns * c.rows) : 0u) << c.columns;
    EXPECT_EQ(log.Contains("more than a terrain holds"), !c.built) << c.columns;
  }
}

TEST(PatchTree, TheCurrentLevelsTerrainAnswersAndMarksPatchesUnderAnObject) {
  auto grid = Terrain(4, 4, [](float, float) { return 3.0f; });
  const float xy[2] = {9, 9};
  C3DVector out;
  TerrainHost host;
  host.patchGrid = [] { return s_Current; };
  InstallTerrainHost(host);
  EXPECT_EQ(GetTerrainGroundPoint(out, xy).z, 0.0f) << "no terrain: the miss value";
  CGroundDrawInterface gdi;
  gdi.m_Box = CBox(C3DVector(9, 9, 0), C3DVector(10, 10, 0));
  MarkPatchesDirtyUnderObject(&gdi);
  s_Current = grid.get();
  EXPECT_NEAR(GetTerrainGroundPoint(out, xy).z, 3.0f, 1e-4f);
  EXPECT_NEAR(GetTerrainGroundNormal(out, xy).z, 1.0f, 1e-5f);
  MarkPatchesDirtyUnderObject(&gdi);
  int marked = 0;
  for (const CRenderablePatchSquare* p : grid->GetPatchList()) marked += p->NeedsRedraw() ? 1 : 0;
  EXPECT_EQ(marked, 1);
  EXPECT_TRUE(grid->GetPatch(1, 1)->NeedsRedraw());
  s_Current = nullptr;
  InstallTerrainHost(TerrainHost());
}

}  // namespace

// The scene code's ground query reaches the patch tree once the scene's host
// is given the terrain's; without a tree it answers the flat ground.
TEST(PatchTree, TheRegisteredGroundQueryAnswersFromTheTree) {
  auto grid = Terrain(2, 2, [](float c, float) { return 4.0f * c; });
  const CPatchNode* root = grid->GetRoot();
  SceneHost host;
  host.groundPoint = PatchTreeGroundPoint;
  InstallSceneHost(host);
  const struct { float x, y; } points[] = {{12, 2}, {2, 12}, {-1, 3}};
  for (const auto& p : points) {
    const float xy[2] = {p.x, p.y};
    C3DVector want, wantNormal, point, normal;
    const bool hit = root->GetGroundPointAndNormal(xy, want, wantNormal, -1);
    EXPECT_EQ(QueryGroundPointAndNormal(root, p.x, p.y, point, normal), hit) << p.x << "," << p.y;
    EXPECT_EQ(point.z, want.z) << p.x << "," << p.y;
    EXPECT_EQ(normal.x, wantNormal.x) << p.x << "," << p.y;
  }
  C3DVector a, b, n;
  QueryGroundPointAndNormal(root, 12, 2, a, n);
  QueryGroundPointAndNormal(root, 2, 12, b, n);
  EXPECT_GT(a.z - b.z, 1.0f) << "the ground rises along x";
  QueryGroundPointAndNormal(nullptr, 12, 2, a, n);
  EXPECT_EQ(a.z, 0.0f);
  EXPECT_EQ(n.z, 1.0f);
  InstallSceneHost(SceneHost());
}
