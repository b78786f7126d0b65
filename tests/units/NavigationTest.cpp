/*
 * Checks routes over small walking grids against answers worked out separately, such as a flood
 * fill over the same cells or a wall with one known way round. The tests take their grid from
 * PathGridFixture and call InitializeGame before they look at regions or ask for routes. A later
 * change to m_Unwalkable or to placed objects is followed by a refresh, of the grid region or of
 * the terrain patch, and only then are results read. Routes come from the root path's FindPath,
 * are walked one waypoint at a time and go back through ReleasePath. The remaining tests cover the
 * terrain's drawer passes, which also rebuild grid squares, and the linking of structure graphs
 * into the root graph.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "PathGridFixture.h"
#include "TestSupport.h"
#include "core/spatial/Octree.h"
#include "units/Connectable3DPath.h"
#include "units/PseudoPath.h"
#include "units/StructurePath.h"

namespace {

using vntest::PathGridFixture;

// Follows a route to its end (bounded), collecting the waypoints.
std::vector<NavPoint> Follow(PathResult* result, size_t limit = 2000) {
  // The limit keeps a route that never reports its end from hanging the test; such a route comes
  // back cut at 2000 points and then fails the check on its last position.
  std::vector<NavPoint> points;
  NavPoint point;
  while (points.size() < limit && result->GetNextWaypoint(point)) points.push_back(point);
  return points;
}

// Cells reachable from a start over free cells, 4- or 8-connected.
std::vector<uint8_t> Flood(const std::vector<uint8_t>& blocked, int w, int h, int sx, int sy, bool eight) {
  // Depth-first fill over a row-major mask, so cell (x, y) is at y * w + x. The start is marked
  // without a look at the mask, so callers must pass a free cell inside the grid.
  std::vector<uint8_t> seen(blocked.size(), 0);
  std::vector<std::pair<int, int>> stack = {{sx, sy}};
  seen[size_t(sy * w + sx)] = 1;
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    // The 4-connected fill uses just the first four entries of kNeighbourOffsets, so those have to
    // be the side neighbours and the diagonals have to come after them.
    for (int n = 0; n < (eight ? 8 : 4); ++n) {
      const int nx = x + kNeighbourOffsets[n][0], ny = y + kNeighbourOffsets[n][1];
      if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
      const size_t at = size_t(ny * w + nx);
      if (blocked[at] || seen[at]) continue;
      // Marked when pushed and not when popped, so a cell next to several open ones enters the
      // stack once.
      seen[at] = 1;
      stack.push_back({nx, ny});
    }
  }
  return seen;
}

// The two fills bracket the right answer. Cells not joined even over diagonals must be refused,
// and cells joined over sides must get a route. A pair joined only by squeezing between diagonal
// walls may go either way, but a route given for it still has to end at the goal and keep to free
// cells.
TEST(NavigationProperty, RoutesOnRandomGridsFollowConnectivity) {
  constexpr int kSquares = 3, kSide = 16 * kSquares;
  int found = 0, refused = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    std::mt19937 random(seed);
    PathGridFixture f(kSquares, kSquares);
    auto grid = f.MakeGrid();
    grid->InitializeGame(16);
    // Walls of random runs, so that both joined and split grids come up.
    std::vector<uint8_t> blocked(size_t(kSide * kSide), 0);
    // Gives 30 to 64, the percentage of blocked cells: a draw of 99 leaves 99 % 35 = 29, so
    // density 59.
    const int density = int(random() % 35) + 30;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) blocked[size_t(y * kSide + x)] = int(random() % 100) < density;
    }
    std::vector<std::pair<int, int>> cells;
    for (int i = 0; i < kSide * kSide; ++i) {
      if (blocked[size_t(i)]) grid->m_Unwalkable.SetBit(i % kSide, i / kSide, true);
    }
    // The grid was initialized while these cells were still free, so the regions must be rebuilt
    // after the bits are set and before a route is asked for.
    grid->RefreshRegion(CBox(C3DVector(0, 0, 0), C3DVector(kSide - 1, kSide - 1, 0)));
    for (int i = 0; i < kSide * kSide; ++i) {
      if (!blocked[size_t(i)]) cells.push_back({i % kSide, i / kSide});
    }
    for (int trial = 0; trial < 4; ++trial) {
      // Both ends are drawn from the free cells, as Flood requires. They may be the same cell;
      // Flood marks its start, so that pair counts as joined and must get a route.
      const auto [sx, sy] = cells[random() % cells.size()];
      const auto [gx, gy] = cells[random() % cells.size()];
      const bool joined4 = Flood(blocked, kSide, kSide, sx, sy, false)[size_t(gy * kSide + gx)];
      const bool joined8 = Flood(blocked, kSide, kSide, sx, sy, true)[size_t(gy * kSide + gx)];
      // Cell centres, so that cutting a waypoint to int gives back its cell: 12.5 belongs to cell
      // 12.
      const C3DVector start(sx + 0.5f, sy + 0.5f, 0), goal(gx + 0.5f, gy + 0.5f, 0);
      PathResult* result = grid->GetRootPath()->FindPath(start, goal, PathRequest());
      if (!joined8) {
        EXPECT_EQ(result, nullptr) << "seed " << seed << " trial " << trial;
        ++refused;
      }
      if (joined4) {
        ASSERT_NE(result, nullptr) << "seed " << seed << " trial " << trial;
        ++found;
      }
      // Reached with null after a rightful refusal or a refused diagonal-only pair; there is
      // nothing to walk or release then.
      if (result == nullptr) continue;
      const std::vector<NavPoint> points = Follow(result);
      ASSERT_FALSE(points.empty());
      EXPECT_EQ(points.back().position, goal) << "seed " << seed;
      for (const NavPoint& p : points) {
        const int x = int(p.position.x), y = int(p.position.y);
        ASSERT_TRUE(x >= 0 && y >= 0 && x < kSide && y < kSide) << "seed " << seed;
        EXPECT_FALSE(blocked[size_t(y * kSide + x)]) << "seed " << seed << " waypoint " << x << "," << y;
      }
      grid->GetRootPath()->ReleasePath(result);
    }
  }
  // The grids were varied enough to exercise both answers.
  EXPECT_GT(found, 20);
  // Guards the test itself: if the 240 trials gave almost only one kind of answer, the checks
  // above would pass while proving little.
  EXPECT_GT(refused, 5);
}

// A drawer that counts what the terrain asks of it.
class CountingDrawer : public CGroundDrawInterface {
 public:
  explicit CountingDrawer(uint32_t order, std::vector<uint32_t>* drawn) : m_Order(order), m_Drawn(drawn) {
    m_Draws = 1;
  }
  // Counts the question and passes the base class's answer on unchanged, so counting does not
  // alter what the terrain does with it.
  bool UpdateBounds(CRenderablePatchGrid* terrain, CBox& box, uint8_t& flag) override {
    ++updates;
    return CGroundDrawInterface::UpdateBounds(terrain, box, flag);
  }
  // Both drawers of the test write to one shared vector, so its contents show their order relative
  // to each other. The vector is not owned and must outlive the drawer.
  void Draw(CRenderContext*) override { m_Drawn->push_back(m_Order); }
  uint32_t GetDrawOrder() override { return m_Order; }

  int updates = 0;
  uint32_t m_Order;
  std::vector<uint32_t>* m_Drawn;
};

// The drawer with the highest order is registered first, so a terrain that drew in order of
// registration would fail. It also lies on four patches while the other lies on one, so being
// asked once per patch would show as four updates where one is expected.
TEST(GroundDraw, DrawersAreAskedOncePerPassAndDrawnInOrder) {
  CRenderablePatchGrid terrain(C3DVector(0, 0, 0), 16.0f, 2, 2);
  std::vector<uint32_t> drawn;
  CountingDrawer last(0xFFFFFFFFu, &drawn), first(5, &drawn);
  terrain.ModifyTerrain(&last, CBox(C3DVector(1, 1, 0), C3DVector(30, 30, 0)), false, true);  // four patches
  terrain.ModifyTerrain(&first, CBox(C3DVector(1, 1, 0), C3DVector(3, 3, 0)), false, true);
  std::vector<CRenderablePatchSquare*> all;
  for (auto& patch : terrain.GetPatchList()) all.push_back(patch);
  // Refreshing four patches in one call must count as a single pass, so the pass number moves by
  // one and not by four.
  const uint32_t before = GetGroundDrawPass();
  terrain.RefreshPatches(all);
  EXPECT_EQ(last.updates, 1);
  EXPECT_EQ(first.updates, 1);
  EXPECT_EQ(GetGroundDrawPass(), before + 1);
  EXPECT_FALSE(IsGroundDrawPassRunning());
  // A drawer is skipped only within the pass that already asked it; a new pass over the same
  // patches asks again.
  terrain.RefreshPatches(all);
  EXPECT_EQ(last.updates, 2);

  terrain.ComposePatches(all, nullptr, false, nullptr);
  EXPECT_EQ(drawn, (std::vector<uint32_t>{5, 0xFFFFFFFFu}));
  // A pass that asks for the pass byte skips drawers without it.
  drawn.clear();
  first.m_PassByte = 1;
  terrain.ComposePatches(all, nullptr, true, nullptr);
  EXPECT_EQ(drawn, (std::vector<uint32_t>{5}));
  // The drawers are locals declared after the terrain and so are destroyed before it; taking them
  // off first keeps the terrain from holding pointers to dead objects.
  terrain.RemoveGroundDrawInterface(&last);
  terrain.RemoveGroundDrawInterface(&first);
}

// No grid refresh is called here. The changed bits reach the square only because refreshing the
// terrain patch asks the square, as one of the patch's drawers, to update.
TEST(GroundDraw, TerrainRefreshRebuildsTheSquaresUnderIt) {
  PathGridFixture f(2, 1);
  auto grid = f.MakeGrid();
  grid->InitializeGame(16);
  auto* square = static_cast<CGridSquare*>(grid->GetSquare(0, 0));
  EXPECT_EQ(square->m_PassByte, 1);
  EXPECT_EQ(square->m_Draws, 0);
  const int32_t before = square->m_PseudoPaths[0]->m_NodeIndex;
  // A full column at x = 8 cuts the 16-cell square into x 0..7 and x 9..15, which gives the two
  // regions expected below.
  for (int y = 0; y < 16; ++y) grid->m_Unwalkable.SetBit(8, y, true);
  std::vector<CRenderablePatchSquare*> patches = {f.terrain->GetPatch(0, 0)};
  f.terrain->RefreshPatches(patches);
  EXPECT_EQ(square->m_PseudoPaths.size(), 2u) << "rebuilt, though it answered false";
  // The rebuilt region has another node in the root graph, so an index kept from before a refresh
  // must not be used after it.
  EXPECT_NE(square->m_PseudoPaths[0]->m_NodeIndex, before);
  EXPECT_EQ(square->m_PassStamp, GetGroundDrawPass());
  // The neighbouring square touches this patch's border and is listed on it
  // too; this square is listed once, not again.
  const std::vector<CGroundDrawInterface*>& listed = f.terrain->GetPatch(0, 0)->GetGDIs();
  EXPECT_EQ(std::count(listed.begin(), listed.end(), square), 1) << "not listed again";
}

// A structure graph: a short line whose both ends are connectors.
std::unique_ptr<CConnectable3DPath> Line(const C3DVector& from, const C3DVector& to) {
  // The spacing of 100 is far longer than the lines used here, so no points are put between the
  // two ends.
  auto graph = std::make_unique<CConnectable3DPath>();
  graph->BuildFromPolyline({from, to}, 1, false, 100.0f);
  return graph;
}

TEST(StructurePaths, ConnectorsWithinHalfASquaredUnitLink) {
  struct Case {
    float gap;
    bool linked;
  } cases[] = {{0.8f, false}, {0.6f, true}};
  for (const Case& c : cases) {
    COctree tree;
    tree.Init(CBox(C3DVector(-256, -256, -256), C3DVector(256, 256, 256)));
    PathGridFixture f(4, 4);
    auto grid = f.MakeGrid();
    grid->InitializeGame(16);
    CStructurePath a, b;
    // A footprint that blocks nothing, over the first structure's square.
    a.m_FootPrint.AddCell(0, 0, kFootprintSolid, false);
    a.m_FootPrint.m_Placement.position.Set(10, 10, 0);
    a.SetGraph(Line(C3DVector(10, 10, 0), C3DVector(20, 10, 0)), 7, kCostClassStructure);
    b.SetGraph(Line(C3DVector(20 + c.gap, 10, 0), C3DVector(30, 10, 0)), 8, kCostClassStructure);
    // The graphs are set before Register, which gives each structure its node in the root graph.
    // The first is already there when the second registers, so the link between them can be looked
    // up right after.
    a.Register(grid.get(), 1.0f);
    b.Register(grid.get(), 1.0f);
    CRootPath* root = grid->GetRootPath();
    ASSERT_NE(a.m_NodeIndex, -1);
    EXPECT_EQ(root->FindEdge(b.m_NodeIndex, a.m_NodeIndex) != -1, c.linked) << c.gap;
    EXPECT_EQ(root->GetSuperNode(a.m_NodeIndex)->m_Owner, &a);
    EXPECT_EQ(a.m_Tag, 7);
    // The regions under the structure reach its connectors.
    const int32_t region = grid->GetSquare(0, 0)->m_PseudoPaths[0]->m_NodeIndex;
    EXPECT_NE(root->FindEdge(region, a.m_NodeIndex), -1) << c.gap;
    a.SetGraph(nullptr, -1, kCostClassStructure);
    b.SetGraph(nullptr, -1, kCostClassStructure);
  }
}

// A line of 10 at spacing 4 becomes two equal steps of 5, so the spacing is stretched to fit and
// both ends are kept. A line of 4 at spacing 1 gives five nodes, and dividing it in 2 puts
// connectors at nodes 0, 2 and 4; a count of 0 gives none.
TEST(StructurePaths, PolylinesResampleAndPickConnectors) {
  CConnectable3DPath line;
  line.BuildFromPolyline({C3DVector(0, 0, 0), C3DVector(10, 0, 0)}, 0, false, 4.0f);
  ASSERT_EQ(line.GetNumNodes(), 3);
  EXPECT_EQ(line.m_Nodes[1]->position, C3DVector(5, 0, 0));
  EXPECT_EQ(line.m_Nodes[2]->position, C3DVector(10, 0, 0));
  EXPECT_TRUE(line.m_Connectors.empty());

  CConnectable3DPath five;
  five.BuildFromPolyline({C3DVector(0, 0, 0), C3DVector(4, 0, 0)}, 2, true, 1.0f);
  ASSERT_EQ(five.GetNumNodes(), 5);
  EXPECT_EQ(five.m_Connectors, (std::vector<int32_t>{0, 2, 4}));
  // One way: only from the first point towards the last.
  std::vector<PathStep> out;
  EXPECT_TRUE(five.Search(five.m_Nodes[0].get(), five.m_Nodes[4].get(), &out, 1e30f, 100, false));
  out.clear();
  EXPECT_FALSE(five.Search(five.m_Nodes[4].get(), five.m_Nodes[0].get(), &out, 1e30f, 100, false));
}

TEST(NavigationFixture, RouteGoesRoundTheWallAndReplansAroundAPlacedFootprint) {
  PathGridFixture f(6, 4);  // 96 x 64
  // A wall across x = 40..41 from y = 0 to 47, open above.
  f.AddMarkerBox("Unwalkable_Wall", C3DVector(40, 0, 0), C3DVector(41.9f, 47.9f, 0));
  f.AddMarkerBox("Footprint_Yard", C3DVector(60, 0, 0), C3DVector(63, 3, 0));
  f.AddTree(20, 20);
  f.AddTree(70, 30, 1.5f);
  auto grid = f.MakeGrid();
  grid->InitializeGame(16);
  EXPECT_FALSE(grid->m_LoadedFromCache);
  EXPECT_TRUE(PathBitMaskTestBit(grid->m_Obstacles, 20, 20, false) ||
              PathBitMaskTestBit(grid->m_Obstacles, 19, 19, false));
  {
    // A second grid over the same fixture must take the stored result and end up with the same
    // unwalkable bits as the one that computed them.
    auto cached = f.MakeGrid();
    cached->InitializeGame(16);
    EXPECT_TRUE(cached->m_LoadedFromCache);
    EXPECT_EQ(cached->m_Unwalkable.bytes, grid->m_Unwalkable.bytes);
  }

  // Both ends lie at y = 8.5 on opposite sides of the wall, so the straight line is closed and the
  // route has to climb above y = 47.
  const C3DVector start(8.5f, 8.5f, 0), goal(80.5f, 8.5f, 0);
  PathResult* result = grid->GetRootPath()->FindPath(start, goal, PathRequest());
  ASSERT_NE(result, nullptr);
  // Follow the first few waypoints, then a structure lands on the route's
  // far side of the wall.
  std::vector<NavPoint> points;
  NavPoint point;
  while (points.size() < 5 && result->GetNextWaypoint(point)) points.push_back(point);
  ASSERT_EQ(points.size(), 5u);

  CFootprint yard;
  // The map is 64 cells high and the yard fills y 0..55, so a gap of eight rows stays open and a
  // new route exists.
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 56; ++y) yard.AddCell(x, y, kFootprintUnwalkable, false);
  yard.m_Placement.position.Set(50, 0, 0);  // x 50..55, open above y = 56
  // Squares hold only the id 77, and this lookup turns it into the footprint. The lookup and the
  // ids therefore have to be in place before the region is refreshed.
  grid->m_FindStructureFootprint = [&](uint32_t id) { return id == 77 ? &yard : nullptr; };
  std::vector<CPathGridSquare*> squares;
  grid->GetOverlappingGridSquares(&yard, squares);
  ASSERT_FALSE(squares.empty());
  for (CPathGridSquare* square : squares) static_cast<CGridSquare*>(square)->AddObject(77);
  // Opened before the refresh, so the message is caught whether the refresh or a later waypoint
  // causes it.
  vntest::LogCapture log;
  grid->RefreshRegion(yard.GetBounds());

  while (points.size() < 2000 && result->GetNextWaypoint(point)) points.push_back(point);
  EXPECT_TRUE(log.Contains("Regenerating dirty path.\n")) << log.Text();
  EXPECT_EQ(points.back().position, goal);
  bool aboveWall = false;
  for (const NavPoint& p : points) {
    const int x = int(p.position.x), y = int(p.position.y);
    EXPECT_FALSE(x >= 40 && x <= 41 && y <= 47) << x << "," << y;
    EXPECT_FALSE(PathBitMaskTestBit(grid->m_Unwalkable, x, y, true)) << x << "," << y;
    // Footprint cells are relative to the placement at x = 50: a waypoint in cell (52, 10) is
    // looked up as (2, 10) and would fail, while (52, 56) is above the yard.
    EXPECT_FALSE(yard.FindCell(x - 50, y) != nullptr) << "through the yard at " << x << "," << y;
    // Demands a waypoint in the wall's own columns above it, so a route that jumped from one side
    // to the other without passing the gap would not do.
    aboveWall = aboveWall || (x >= 40 && x <= 41 && y > 47);
  }
  EXPECT_TRUE(aboveWall);
  grid->GetRootPath()->ReleasePath(result);
}

}  // namespace
