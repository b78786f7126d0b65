#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <memory>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "PathGridFixture.h"
#include "TestSupport.h"
#include "units/PseudoPath.h"
#include "units/RootPath.h"

namespace {

using vntest::PathGridFixture;

CPseudoPath* Region(CPathGrid& grid, int column, int row, size_t index) {
  CPathGridSquare* square = grid.GetSquare(column, row);
  return index < square->m_PseudoPaths.size() ? static_cast<CPseudoPath*>(square->m_PseudoPaths[index].get())
                                              : nullptr;
}

// Sets the unwalkable cells and rebuilds every square.
void Rebuild(CGameGrid& grid, const std::vector<std::pair<int, int>>& blocked) {
  for (auto [x, y] : blocked) grid.m_Unwalkable.SetBit(x, y, true);
  grid.RefreshRegion(CBox(C3DVector(0, 0, 0), C3DVector(float(grid.m_Unwalkable.width - 1),
                                                        float(grid.m_Unwalkable.height - 1), 0)));
}

TEST(GridRegions, SquaresSplitIntoSeededRegions) {
  PathGridFixture f(2, 1);
  auto grid = f.MakeGrid();
  grid->InitializeGame(16);
  // An empty square: one region seeded at (7, 7), its node at the seed's centre.
  ASSERT_EQ(grid->GetSquare(0, 0)->m_PseudoPaths.size(), 1u);
  const int32_t whole = Region(*grid, 0, 0, 0)->m_NodeIndex;
  EXPECT_EQ(grid->GetRootPath()->GetSuperNode(whole)->position, C3DVector(7.5f, 7.5f, 0));

  // A wall in column 8 of square 0; square 1 fully blocked.
  std::vector<std::pair<int, int>> blocked;
  for (int y = 0; y < 16; ++y) {
    blocked.push_back({8, y});
    for (int x = 16; x < 32; ++x) blocked.push_back({x, y});
  }
  Rebuild(*grid, blocked);
  ASSERT_EQ(grid->GetSquare(0, 0)->m_PseudoPaths.size(), 2u);
  EXPECT_TRUE(grid->GetSquare(1, 0)->m_PseudoPaths.empty());
  CRootPath* root = grid->GetRootPath();
  EXPECT_EQ(root->GetSuperNode(Region(*grid, 0, 0, 0)->m_NodeIndex)->position, C3DVector(3.5f, 7.5f, 0));
  EXPECT_EQ(root->GetSuperNode(Region(*grid, 0, 0, 1)->m_NodeIndex)->position, C3DVector(12.5f, 7.5f, 0));
  EXPECT_TRUE(root->GetSuperNode(whole)->m_Removed) << "the old region's node stays, marked removed";
  EXPECT_EQ(root->GetSuperNode(whole)->m_FirstEdge, -1);
}

TEST(GridRegions, OnlyCellsFacingAcrossTheBorderLink) {
  struct Case {
    const char* name;
    int leftFreeY, rightFreeY;  // the one free cell at x = 15 and x = 16
    bool linked;
  } cases[] = {
      {"facing", 5, 5, true},
      {"diagonal contact", 5, 6, false},
  };
  for (const Case& c : cases) {
    PathGridFixture f(2, 1);
    auto grid = f.MakeGrid();
    grid->InitializeGame(16);
    std::vector<std::pair<int, int>> blocked;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 32; ++x) {
        if ((x == 15 && y == c.leftFreeY) || (x == 16 && y == c.rightFreeY)) continue;
        blocked.push_back({x, y});
      }
    }
    Rebuild(*grid, blocked);
    CPseudoPath* left = Region(*grid, 0, 0, 0);
    CPseudoPath* right = Region(*grid, 1, 0, 0);
    ASSERT_NE(left, nullptr) << c.name;
    ASSERT_NE(right, nullptr) << c.name;
    CRootPath* root = grid->GetRootPath();
    EXPECT_EQ(root->FindEdge(left->m_NodeIndex, right->m_NodeIndex) != -1, c.linked) << c.name;
    EXPECT_EQ(root->FindEdge(right->m_NodeIndex, left->m_NodeIndex) != -1, c.linked) << c.name;
    EXPECT_EQ(root->FindPath(C3DVector(15.5f, c.leftFreeY + 0.5f, 0),
                             C3DVector(16.5f, c.rightFreeY + 0.5f, 0), PathRequest()) != nullptr,
              c.linked)
        << c.name;
  }
}

// A line of nodes 0 - 1 - 2 - 3 - 4 along x, and a side node 5 near the goal
// end reached from node 1.
class LineGraph : public C3DPath {
 public:
  LineGraph() {
    for (int i = 0; i < 5; ++i) FindOrAddNode(C3DVector(float(i) * 10, 0, 0), -1.0f);
    FindOrAddNode(C3DVector(35, 1, 0), -1.0f);
    for (int i = 0; i < 4; ++i) Link(i, i + 1, 10);
    Link(1, 5, 100);
  }
  void Link(int a, int b, float length) {
    auto e = AllocEdge();
    e->length = length;
    AddEdge(a, b, std::move(e), false);
  }
};

TEST(PathSearch, LimitsAndTheClosestNode) {
  LineGraph graph;
  std::vector<PathStep> out;
  ASSERT_TRUE(graph.Search(graph.m_Nodes[0].get(), graph.m_Nodes[4].get(), &out, FLT_MAX, 0x7FFFFFFF, false));
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out.front().first, graph.m_Nodes[4].get());
  EXPECT_EQ(out.back().first, graph.m_Nodes[0].get());
  EXPECT_EQ(out.back().second, nullptr);

  // Three expansions: 0, 1, 2 are closed and the fourth pop stops the search.
  // Node 5 was queued from node 1 with the lowest heuristic (its h is 5.1),
  // so the path written is 5 <- 1 <- 0.
  out.clear();
  EXPECT_FALSE(graph.Search(graph.m_Nodes[0].get(), graph.m_Nodes[4].get(), &out, FLT_MAX, 3, true));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].first, graph.m_Nodes[5].get());
  EXPECT_EQ(out[1].first, graph.m_Nodes[1].get());
  EXPECT_EQ(graph.GetExpansionCount(), 4u);
  out.clear();
  EXPECT_FALSE(graph.Search(graph.m_Nodes[0].get(), graph.m_Nodes[4].get(), &out, FLT_MAX, 3, false));
  EXPECT_TRUE(out.empty());
  // The cost limit compares g: 25 stops before node 3 (g 30) is taken.
  EXPECT_FALSE(graph.Search(graph.m_Nodes[0].get(), graph.m_Nodes[4].get(), &out, 25.0f, 0x7FFFFFFF, false));
  EXPECT_FALSE(graph.Search(nullptr, graph.m_Nodes[4].get(), &out, FLT_MAX, 10, false));
}

TEST(PathSearch, EqualCostsKeepTheFirstRoute) {
  // Two routes of equal cost from 0 to 3: through 2 (nearer the goal, so
  // expanded and found first) and through 1, expanded before the goal is
  // taken and offering the same cost.
  C3DPath graph;
  for (C3DVector p : {C3DVector(0, 0, 0), C3DVector(5, 3, 0), C3DVector(5, -1, 0), C3DVector(10, 0, 0)})
    graph.FindOrAddNode(p, -1.0f);
  for (auto [a, b] : {std::pair{0, 1}, {0, 2}, {1, 3}, {2, 3}}) {
    auto e = graph.AllocEdge();
    e->length = 7.0f;
    graph.AddEdge(a, b, std::move(e), false);
  }
  std::vector<PathStep> out;
  ASSERT_TRUE(graph.Search(graph.m_Nodes[0].get(), graph.m_Nodes[3].get(), &out, FLT_MAX, 100, false));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].first, graph.m_Nodes[2].get());
}

TEST(PathSearch, RequestsExcludeWaterAndUnlocatablePoints) {
  PathGridFixture f(4, 2);
  auto grid = f.MakeGrid();
  // A lake over the third square column, its surface above the ground.
  grid->m_WaterParts.push_back(WaterPart{nullptr, CBox(C3DVector(31, -1, -5), C3DVector(49, 17, 1))});
  grid->InitializeGame(16);
  CPseudoPath* lake = Region(*grid, 2, 0, 0);
  ASSERT_NE(lake, nullptr);
  EXPECT_TRUE(grid->GetRootPath()->GetSuperNode(lake->m_NodeIndex)->m_InWater);
  EXPECT_FALSE(grid->GetRootPath()->GetSuperNode(Region(*grid, 0, 0, 0)->m_NodeIndex)->m_InWater);

  CRootPath* root = grid->GetRootPath();
  const C3DVector start(4, 4, 0), water(40, 8, 0), beyond(60, 8, 0);
  PathRequest dry;
  dry.Flags &= ~PathRequest::kFlagWater;
  EXPECT_EQ(root->FindPath(start, water, dry), nullptr);
  EXPECT_FALSE(root->CanFindPath(start, water, dry));
  PathResult* wet = root->FindPath(start, water, PathRequest());
  ASSERT_NE(wet, nullptr);
  // Round the lake through the upper row while water is refused.
  PathResult* around = root->FindPath(start, beyond, dry);
  ASSERT_NE(around, nullptr);
  for (int32_t index : around->m_NodeStack) EXPECT_FALSE(root->GetSuperNode(index)->m_InWater);
  EXPECT_EQ(root->GetNumResults(), 2u);
  root->ReleasePath(wet);
  root->ReleasePath(around);
  root->ReleasePath(nullptr);
  EXPECT_EQ(root->GetNumResults(), 0u);
}

TEST(PathSearch, PointsWithoutARegionNearbyAreNotLocated) {
  PathGridFixture f(3, 1);
  auto grid = f.MakeGrid();
  grid->InitializeGame(16);
  std::vector<std::pair<int, int>> blocked;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) blocked.push_back({x, y});
  Rebuild(*grid, blocked);
  int32_t node = 0;
  uint32_t cell = 0;
  EXPECT_FALSE(grid->GetRootPath()->LocateNode(C3DVector(2, 2, 0), node, cell));
  EXPECT_EQ(node, -1);
  EXPECT_EQ(grid->GetRootPath()->FindPath(C3DVector(2, 2, 0), C3DVector(40, 2, 0), PathRequest()), nullptr);
  EXPECT_TRUE(grid->GetRootPath()->LocateNode(C3DVector(20, 2, 0), node, cell)) << "square 2 is in reach";
}

TEST(PathSearch, SameRegionRouteStartsAtTheNearestCellAndEndsAtTheGoal) {
  PathGridFixture f(1, 1);
  auto grid = f.MakeGrid();
  grid->InitializeGame(16);
  PathResult* result =
      grid->GetRootPath()->FindPath(C3DVector(2.5f, 2.5f, 0), C3DVector(9.5f, 3.5f, 0), PathRequest());
  ASSERT_NE(result, nullptr);
  std::vector<NavPoint> points;
  NavPoint point;
  while (points.size() < 100 && result->GetNextWaypoint(point)) points.push_back(point);
  ASSERT_GE(points.size(), 2u);
  EXPECT_EQ(int(points.front().position.x), 3);
  EXPECT_EQ(points.back().position, C3DVector(9.5f, 3.5f, 0));
  EXPECT_EQ(points.front().type, kCostClassGrid);
}

TEST(WorkingPathCache, TheHundredFirstRegionReusesTheFirstSlot) {
  PathGridFixture f(11, 10);  // 110 squares, one region each
  auto grid = f.MakeGrid();
  grid->InitializeGame(16);
  CRootPath::CurrentRequest() = PathRequest();
  std::vector<NavPoint> out;
  const WorkingPathCacheStats& stats = GetWorkingPathCacheStats();
  std::vector<CPseudoPath*> regions;
  for (int i = 0; i < 101; ++i) regions.push_back(Region(*grid, i % 11, i / 11, 0));
  for (CPseudoPath* region : regions) region->PlanLocalPath(PackCell(0, 0), PackCell(3, 0), out);
  const uint32_t misses = stats.misses, hits = stats.hits;
  EXPECT_EQ(regions[100]->m_CacheSlot, regions[0]->m_CacheSlot);
  regions[1]->PlanLocalPath(PackCell(0, 0), PackCell(3, 0), out);
  EXPECT_EQ(stats.hits, hits + 1);
  regions[0]->PlanLocalPath(PackCell(0, 0), PackCell(3, 0), out);
  EXPECT_EQ(stats.misses, misses + 1);
}

// A blocked cell next to a tree cell stays blocked in the working graph,
// whichever of the two is visited last.
TEST(WorkingPath, TreesNeverOpenAWall) {
  CBitMaskedWorkingPath graph;
  graph.Build();
  PathBlock region, trees;
  region.Fill(false);
  trees.Fill(false);
  region.Set(5, 5, true);  // blocked
  trees.Set(6, 5, true);   // visited after it
  trees.Set(4, 5, true);   // visited before it
  graph.ApplyMasks(region, trees, 0.5f);
  for (auto [from, to] : {std::pair{PackCell(6, 5), PackCell(5, 5)},
                          {PackCell(5, 5), PackCell(6, 5)},
                          {PackCell(4, 5), PackCell(5, 5)}}) {
    const int32_t edge =
        graph.FindEdge(CellRow(from) * 16 + CellColumn(from), CellRow(to) * 16 + CellColumn(to));
    ASSERT_NE(edge, -1);
    EXPECT_EQ(graph.GetEdge(edge).length, 1000.0f);
  }
  const int32_t free = graph.FindEdge(5 * 16 + 6, 5 * 16 + 7);
  ASSERT_NE(free, -1);
  EXPECT_EQ(graph.GetEdge(free).length, 0.5f);
}

// A working graph searches exactly as a general path graph linked the same
// way: the same route, tie for tie, under random walls and trees. The
// reference is a C3DPath given the links in the working graph's order, with
// the weights the masks imply (a link touching a wall cell costs 1000 times
// its length, else one touching a tree cell the roughness times).
TEST(WorkingPath, SearchesAsAGeneralGraphLinkedTheSameWay) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 40; ++trial) {
    PathBlock region, trees;
    region.Fill(false);
    trees.Fill(false);
    for (int i = 0; i < 40; ++i) region.Set(int32_t(random() % 16), int32_t(random() % 16), true);
    for (int i = 0; i < 30; ++i) trees.Set(int32_t(random() % 16), int32_t(random() % 16), true);
    const float roughness = trial % 2 == 0 ? 1.0f : 3.0f;
    CBitMaskedWorkingPath graph;
    graph.Build();
    graph.ApplyMasks(region, trees, roughness);

    C3DPath reference;
    for (int32_t r = 0; r < 16; ++r)
      for (int32_t c = 0; c < 16; ++c) reference.FindOrAddNode(C3DVector(float(c), float(r), 0.0f), -1.0f);
    auto factor = [&](int32_t cell) {
      const int32_t x = cell % 16, y = cell / 16;
      return region.Test(x, y) ? 1000.0f : (trees.Test(x, y) ? roughness : 1.0f);
    };
    auto link = [&](int32_t a, int32_t b, float length) {
      const float fa = factor(a), fb = factor(b);
      const float scale = fa == 1000.0f || fb == 1000.0f ? 1000.0f : std::max(fa, fb);
      for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
        auto edge = std::make_unique<PathEdge>();
        edge->length = scale * length;
        reference.AddEdge(from, to, std::move(edge), false);
      }
    };
    for (int32_t r = 0; r < 15; ++r) {
      for (int32_t c = 0; c < 15; ++c) {
        const int32_t at = r * 16 + c;
        link(at, at + 16, 1.0f);
        link(at, at + 17, 1.4142135f);
        link(at, at + 1, 1.0f);
        link(at + 1, at + 16, 1.4142135f);
      }
    }
    for (int32_t r = 0; r < 15; ++r) link(r * 16 + 15, (r + 1) * 16 + 15, 1.0f);
    for (int32_t c = 0; c < 15; ++c) link(15 * 16 + c, 15 * 16 + c + 1, 1.0f);
    ASSERT_EQ(graph.GetNumEdges(), reference.GetNumEdges());

    for (int query = 0; query < 10; ++query) {
      const int32_t from = int32_t(random() % 256), to = int32_t(random() % 256);
      std::vector<PathStep> got, want;
      ASSERT_TRUE(graph.Search(graph.CellNode(from % 16, from / 16), graph.CellNode(to % 16, to / 16), &got,
                               FLT_MAX, 0x7FFFFFFF, false));
      ASSERT_TRUE(reference.Search(reference.GetNodeByIndex(from), reference.GetNodeByIndex(to), &want,
                                   FLT_MAX, 0x7FFFFFFF, false));
      ASSERT_EQ(got.size(), want.size()) << "trial " << trial << " from " << from << " to " << to;
      for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].first->position, want[i].first->position) << "trial " << trial << " step " << i;
    }
  }
}

// A released route's storage serves the next search, and what it held does
// not leak into the new route: the route read after a reuse is the one a
// fresh search gives.
TEST(RootPathResults, AReusedResultGivesTheFreshRoute) {
  PathGridFixture f(3, 2);
  auto grid = f.MakeGrid();
  grid->InitializeGame(16);
  std::vector<std::pair<int, int>> blocked;
  for (int y = 0; y < 28; ++y) blocked.push_back({20, y});
  Rebuild(*grid, blocked);
  CRootPath* root = grid->GetRootPath();
  const C3DVector start(3.5f, 3.5f, 0), goal(40.5f, 5.5f, 0), other(10.5f, 25.5f, 0);
  auto readAll = [](PathResult* result) {
    std::vector<C3DVector> points;
    NavPoint point;
    while (points.size() < 500 && result->GetNextWaypoint(point)) points.push_back(point.position);
    return points;
  };
  PathResult* fresh = root->FindPath(start, goal, PathRequest());
  ASSERT_NE(fresh, nullptr);
  const std::vector<C3DVector> want = readAll(fresh);
  ASSERT_GT(want.size(), 5u);
  root->ReleasePath(fresh);

  PathResult* elsewhere = root->FindPath(other, start, PathRequest());
  ASSERT_EQ(elsewhere, fresh) << "the released result is taken again";
  NavPoint point;
  ASSERT_TRUE(elsewhere->GetNextWaypoint(point));
  ASSERT_TRUE(elsewhere->GetNextWaypoint(point));
  root->ReleasePath(elsewhere);
  PathResult* again = root->FindPath(start, goal, PathRequest());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(readAll(again), want);
  EXPECT_EQ(root->GetNumResults(), 1u);
}

// Rebuilt squares hand their regions' nodes, links and region objects to
// later rebuilds. None of that may show in the graph: a grid worn by many
// rebuilds, with routes kept across them, holds the same regions, each
// linked to the same regions through the same portal cells, as a grid whose
// squares were built once on the same cells, and routes only over free
// cells. (The order of a node's links follows the rebuild history, so the
// links are compared as sets.)
TEST(GridRebuilds, AWornGridLinksAsOneBuiltOnce) {
  constexpr int kColumns = 4, kRows = 3;
  auto plant = [](PathGridFixture& f) {
    for (auto [x, y] : {std::pair{6.0f, 6.0f}, {22.0f, 30.0f}, {40.0f, 10.0f}, {52.0f, 40.0f}})
      f.AddTree(x, y, 1.5f);
  };
  // The final cells: a wall down x = 30 with two gaps, a block in the upper
  // right and a pocket cut off in the lower left square.
  std::vector<std::pair<int, int>> final;
  for (int y = 0; y < kRows * 16; ++y)
    if (y != 5 && y != 40) final.push_back({30, y});
  for (int y = 20; y < 28; ++y)
    for (int x = 44; x < 52; ++x) final.push_back({x, y});
  for (int i = 0; i < 6; ++i) final.insert(final.end(), {{8, i}, {i, 8}});
  const CBox everything(C3DVector(0, 0, 0), C3DVector(kColumns * 16 - 1, kRows * 16 - 1, 0));
  const std::vector<std::pair<C3DVector, C3DVector>> trips = {
      {C3DVector(3.5f, 13.5f, 0), C3DVector(60.5f, 44.5f, 0)},
      {C3DVector(60.5f, 2.5f, 0), C3DVector(2.5f, 45.5f, 0)},
      {C3DVector(20.5f, 24.5f, 0), C3DVector(48.5f, 30.5f, 0)},
      {C3DVector(33.5f, 20.5f, 0), C3DVector(26.5f, 20.5f, 0)}};

  // Squares built once, on a grid whose squares had no regions before.
  PathGridFixture onceFixture(kColumns, kRows);
  plant(onceFixture);
  auto once = onceFixture.MakeGrid();
  once->Initialize(16, false, false);
  for (auto [x, y] : final) once->m_Unwalkable.SetBit(x, y, true);
  once->RefreshRegion(everything);

  PathGridFixture wornFixture(kColumns, kRows);
  plant(wornFixture);
  auto worn = wornFixture.MakeGrid();
  worn->InitializeGame(16);
  CRootPath* root = worn->GetRootPath();
  std::vector<PathResult*> kept;
  std::mt19937 random(11);
  for (int round = 0; round < 30; ++round) {
    // Random walls, rebuilt over part of the grid; a route found, followed
    // a little and kept over the next rebuilds.
    worn->m_Unwalkable.Fill(false);
    for (int i = 0; i < 60; ++i)
      worn->m_Unwalkable.SetBit(int(random() % (kColumns * 16)), int(random() % (kRows * 16)), true);
    const float x = float(random() % (kColumns * 16)), y = float(random() % (kRows * 16));
    worn->RefreshRegion(CBox(C3DVector(x, y, 0), C3DVector(x + 24.0f, y + 24.0f, 0)));
    const auto& trip = trips[size_t(round) % trips.size()];
    if (PathResult* result = root->FindPath(trip.first, trip.second, PathRequest())) {
      NavPoint point;
      for (int step = 0; step < 3 && result->GetNextWaypoint(point); ++step) {
      }
      kept.push_back(result);
    }
    if (kept.size() > 3) {
      root->ReleasePath(kept.front());
      kept.erase(kept.begin());
    }
  }
  worn->m_Unwalkable.Fill(false);
  for (auto [x, y] : final) worn->m_Unwalkable.SetBit(x, y, true);
  worn->RefreshRegion(everything);

  // Every live region node with its links: where each leads, through which
  // cells, at what length and whether all in trees; and each link's twin
  // runs back.
  using Link = std::tuple<float, float, std::vector<uint32_t>, float, float, bool>;
  using Region = std::tuple<float, float, float, bool, std::vector<Link>>;
  auto describe = [](CGameGrid& grid) {
    CRootPath* graph = grid.GetRootPath();
    std::vector<Region> regions;
    for (int32_t i = 0; i < graph->GetNumNodes(); ++i) {
      CSuperPathNode* node = graph->GetSuperNode(i);
      if (node->m_Removed) continue;
      std::vector<Link> links;
      graph->WalkRing(node, [&](int32_t k, PathEdge* edge) {
        auto* link = static_cast<RootEdge*>(edge);
        const CPathNode* to = graph->GetNodeByIndex(edge->to);
        const PathEdge* twin = graph->GetEdgeByIndex(edge->twin);
        EXPECT_TRUE(twin != nullptr && twin->from == edge->to && twin->to == i && twin->twin == k);
        links.emplace_back(to->position.x, to->position.y, link->portalCells, link->length, link->steepness,
                           link->allInTrees);
        return true;
      });
      std::sort(links.begin(), links.end());
      regions.emplace_back(node->position.x, node->position.y, node->m_TreeCost, node->m_InWater, links);
    }
    std::sort(regions.begin(), regions.end());
    return regions;
  };
  const std::vector<Region> wanted = describe(*once);
  EXPECT_GT(wanted.size(), size_t(kColumns * kRows));
  EXPECT_TRUE(describe(*worn) == wanted);

  for (const auto& [start, goal] : trips) {
    PathResult* result = root->FindPath(start, goal, PathRequest());
    ASSERT_NE(result, nullptr) << start.x << ", " << start.y;
    std::vector<C3DVector> points;
    NavPoint point;
    while (points.size() < 1000 && result->GetNextWaypoint(point)) points.push_back(point.position);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.back(), goal);
    for (const C3DVector& p : points)
      EXPECT_FALSE(worn->m_Unwalkable.TestBitClamped(int(p.x), int(p.y))) << p.x << ", " << p.y;
  }
}

// A route kept while the squares it crosses are rebuilt still finds the
// rebuilt regions' nodes removed: their indexes go to no new region while
// it names them, and it plans again onto the new cells.
TEST(GridRebuilds, AKeptRouteSeesItsRebuiltRegionsRemoved) {
  PathGridFixture f(3, 1);
  auto grid = f.MakeGrid();
  grid->InitializeGame(16);
  CRootPath* root = grid->GetRootPath();
  const C3DVector goal(40.5f, 8.5f, 0);
  PathResult* result = root->FindPath(C3DVector(2.5f, 8.5f, 0), goal, PathRequest());
  ASSERT_NE(result, nullptr);
  NavPoint point;
  ASSERT_TRUE(result->GetNextWaypoint(point));
  const int32_t middle = Region(*grid, 1, 0, 0)->m_NodeIndex;
  ASSERT_NE(std::find(result->m_NodeStack.begin(), result->m_NodeStack.end(), middle),
            result->m_NodeStack.end());

  // Every square rebuilt, over and over (a wall in the middle one with its
  // gap moving): the nodes dropped by one square are free for the next
  // squares' regions, but not those the route names.
  const std::vector<int32_t> named = result->m_NodeStack;
  const CBox everything(C3DVector(0, 0, 0), C3DVector(47, 15, 0));
  for (int gap : {15, 0, 7}) {
    grid->m_Unwalkable.Fill(false);
    for (int y = 0; y < 16; ++y)
      if (y != gap) grid->m_Unwalkable.SetBit(24, y, true);
    grid->RefreshRegion(everything);
    for (int32_t index : named) EXPECT_TRUE(root->GetSuperNode(index)->m_Removed) << "gap " << gap;
  }

  std::vector<C3DVector> points = {point.position};
  while (points.size() < 500 && result->GetNextWaypoint(point)) points.push_back(point.position);
  EXPECT_EQ(points.back(), goal);
  for (const C3DVector& p : points)
    EXPECT_FALSE(grid->m_Unwalkable.TestBitClamped(int(p.x), int(p.y))) << p.x << ", " << p.y;
  root->ReleasePath(result);
}

// A region made from a dropped one plans on its own cells, not on the
// working graph the dropped one had prepared.
TEST(GridRebuilds, ARemadeRegionPlansOnItsOwnCells) {
  PathGridFixture f(1, 1);
  auto grid = f.MakeGrid();
  grid->InitializeGame(16);
  CRootPath* root = grid->GetRootPath();
  const C3DVector start(1.5f, 8.5f, 0), goal(14.5f, 8.5f, 0);
  auto readAll = [&] {
    PathResult* result = root->FindPath(start, goal, PathRequest());
    std::vector<C3DVector> points;
    NavPoint point;
    while (result != nullptr && points.size() < 500 && result->GetNextWaypoint(point))
      points.push_back(point.position);
    root->ReleasePath(result);
    return points;
  };
  const std::vector<C3DVector> straight = readAll();
  ASSERT_FALSE(straight.empty());
  // A wall across the way, open at the top row: still one region.
  for (int y = 0; y < 15; ++y) grid->m_Unwalkable.SetBit(8, y, true);
  grid->RefreshRegion(CBox(C3DVector(0, 0, 0), C3DVector(15, 15, 0)));
  ASSERT_EQ(grid->GetSquare(0, 0)->m_PseudoPaths.size(), 1u);
  const std::vector<C3DVector> around = readAll();
  ASSERT_FALSE(around.empty());
  EXPECT_EQ(around.back(), goal);
  for (const C3DVector& p : around)
    EXPECT_FALSE(grid->m_Unwalkable.TestBitClamped(int(p.x), int(p.y))) << p.x << ", " << p.y;
}

}  // namespace

// A climb costs the uphill factor per unit of height, a descent the
// downhill factor: the two are told apart by a request that sets them
// differently and by one that sets only one of them.
TEST(RootPathCost, ClimbsAndDescentsTakeTheirOwnFactor) {
  CRootPath root;
  const int32_t low = root.AddSuperNode(C3DVector(0, 0, 0), C3DVector(0, 0, 1), nullptr, 0.0f, false);
  const int32_t high = root.AddSuperNode(C3DVector(10, 0, 4), C3DVector(0, 0, 1), nullptr, 0.0f, false);
  auto edge = [&](int32_t from, int32_t to) {
    auto e = root.AllocEdge();
    e->length = 10.0f;
    const int32_t index = root.AddEdge(from, to, std::move(e), false);
    return root.GetEdgeByIndex(index);
  };
  PathEdge* up = edge(low, high);
  PathEdge* down = edge(high, low);
  struct Case {
    float uphill, downhill;
    float upCost, downCost;
  } cases[] = {
      {3.0f, 0.5f, 10.0f + 3.0f * 4.0f, 10.0f - 0.5f * 4.0f},
      {3.0f, 0.0f, 22.0f, 10.0f},  // a descent without its factor costs its length
      {0.0f, 0.5f, 10.0f, 8.0f},
  };
  const PathRequest saved = CRootPath::CurrentRequest();
  for (const Case& c : cases) {
    PathRequest request;
    request.EdgeWeightFactor = 0.0f;
    request.UphillFactor = c.uphill;
    request.DownhillFactor = c.downhill;
    CRootPath::CurrentRequest() = request;
    EXPECT_FLOAT_EQ(root.EdgeCost(root.GetNodeByIndex(low), root.GetNodeByIndex(high), up), c.upCost)
        << c.uphill << " / " << c.downhill;
    EXPECT_FLOAT_EQ(root.EdgeCost(root.GetNodeByIndex(high), root.GetNodeByIndex(low), down), c.downCost)
        << c.uphill << " / " << c.downhill;
  }
  CRootPath::CurrentRequest() = saved;
}
