// Costs of the path grid on a level of 1,024 x 1,024 units with 20,000 trees
// and walls: building the grid (computed, and from its collision cache),
// finding a route corner to corner and unfolding all its waypoints, 100
// routes through shared regions (working-graph cache hits), and rebuilding
// the regions under a newly placed structure.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/files/ByteFields.h"
#include "render/scene/MeshInstance.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "tests/support/PlacedPlant.h"
#include "units/GameGrid.h"
#include "units/PseudoPath.h"

namespace {

// Holds the one world that all the benchmarks below share: terrain with plants, a mesh whose joint
// records describe walls, and a temporary folder for the collision cache. Build makes a new grid
// over that world each time, and the grid keeps pointers into it, so the world must outlive every
// grid. Whether a build computes its collision data or loads it depends on the cache file, which a
// build leaves behind and DropCache deletes. The benchmarks steer between the two by the order of
// those calls.
class Level {
 public:
  // 64 patches of 16 units give the 1024-unit side that the coordinates below assume.
  Level() : terrain(C3DVector(0, 0, 0), 16.0f, 64, 64) {
    folder = (std::filesystem::temp_directory_path() / "vn_bench_path_grid").string();
    std::filesystem::create_directories(folder);
    level.m_pSourceMesh = &mesh;
    // The same trees on every run.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> coordinate(0.0f, 1024.0f);
    for (int i = 0; i < 20000; ++i) {
      C3DVector at;
      at.Set(coordinate(random), coordinate(random), 0);
      vntest::PlacePlant(terrain, &treeKind, at);
    }
    // Eight long walls with gaps, alternating from the bottom and the top.
    for (int w = 0; w < 8; ++w) {
      // Walls stand at x = 100, 210 and so on up to 870. Even ones leave y from 900 up open and
      // odd ones leave y below 124 open, so a route across the level has to swing from one end to
      // the other at each wall.
      const float x = 100.0f + float(w) * 110.0f;
      const bool fromBottom = w % 2 == 0;
      AddBox("Unwalkable_Wall", C3DVector(x, fromBottom ? 0.0f : 124.0f, 0),
             C3DVector(x + 2, fromBottom ? 900.0f : 1023.0f, 0));
    }
  }
  ~Level() { std::filesystem::remove_all(folder); }

  void AddBox(const char* name, const C3DVector& lo, const C3DVector& hi) {
    MeshJointRecord joint;
    joint.m_Type = 50003;
    joint.m_Name = name;
    // The corner values go in as six consecutive floats, lo before hi; the order is the record's
    // layout.
    for (float v : {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z}) bytefields::PutF32(joint.m_Data, v);
    mesh.m_JointRecords.push_back(joint);
  }

  std::unique_ptr<CGameGrid> Build() {
    auto grid = std::make_unique<CGameGrid>();
    grid->m_Terrain = &terrain;
    grid->m_LevelObjects = {&level};
    grid->m_LevelFolder = folder;
    // Comes last because it works from the terrain, objects and folder assigned above.
    grid->InitializeGame(16);
    return grid;
  }
  // Removing a file that does not exist only returns false, so this also works before the first
  // build.
  void DropCache() { std::filesystem::remove(folder + "/CollisionData.dat"); }

  std::string folder;
  // Before the terrain: its plants point at their kind to the end.
  CTerrainDecorationInfo treeKind = vntest::MakePlantKind(0.8f, 0.8f);
  CRenderablePatchGrid terrain;
  CShadedMesh mesh;
  CMeshInstance level;
};

// Built on the first call and kept until the program exits. Each benchmark calls it before its
// timed loop, so planting the trees is never measured.
Level& TheLevel() {
  static Level level;
  return level;
}

void BM_InitializeGameComputed(benchmark::State& state) {
  Level& level = TheLevel();
  for (auto _ : state) {
    // Needed in every iteration, since the previous build left a cache that the next one would
    // load. The deletion is part of the measured time.
    level.DropCache();
    auto grid = level.Build();
    benchmark::DoNotOptimize(grid.get());
  }
}
BENCHMARK(BM_InitializeGameComputed)->Unit(benchmark::kMillisecond);

void BM_InitializeGameFromCache(benchmark::State& state) {
  Level& level = TheLevel();
  level.Build();  // writes the cache
  for (auto _ : state) {
    auto grid = level.Build();
    // Guards against reporting the time of a computed build as that of a load.
    if (!grid->m_LoadedFromCache) state.SkipWithError("cache not used");
    benchmark::DoNotOptimize(grid.get());
  }
}
BENCHMARK(BM_InitializeGameFromCache)->Unit(benchmark::kMillisecond);

void BM_FindPathCornerToCornerWithWaypoints(benchmark::State& state) {
  auto grid = TheLevel().Build();
  size_t waypoints = 0;
  for (auto _ : state) {
    PathResult* result =
        grid->GetRootPath()->FindPath(C3DVector(4, 4, 0), C3DVector(1019, 1019, 0), PathRequest());
    if (result == nullptr) {
      state.SkipWithError("no route");
      break;
    }
    NavPoint point;
    // Reset for each route, so the counter shows the length of one route and not a running sum.
    waypoints = 0;
    while (result->GetNextWaypoint(point)) ++waypoints;
    // Each path found is handed back before the next search, so results do not pile up over the
    // iterations.
    grid->GetRootPath()->ReleasePath(result);
  }
  state.counters["waypoints"] = double(waypoints);
}
BENCHMARK(BM_FindPathCornerToCornerWithWaypoints)->Unit(benchmark::kMillisecond);

void BM_HundredRoutesSharingRegions(benchmark::State& state) {
  auto grid = TheLevel().Build();
  // The statistics also include earlier searches, so only the difference from here on is reported.
  // It covers all iterations together.
  const uint32_t hitsBefore = GetWorkingPathCacheStats().hits;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      // Only ten different routes exist, each requested ten times an iteration: i = 3 and i = 13
      // both run from (20, 43) to (90, 48). All end before the first wall at x = 100.
      const float y = 40.0f + float(i % 10);
      PathResult* result =
          grid->GetRootPath()->FindPath(C3DVector(20, y, 0), C3DVector(90, y + 5, 0), PathRequest());
      if (result == nullptr) continue;
      NavPoint point;
      // The waypoints are drawn out and discarded, so that unfolding them is part of the cost.
      while (result->GetNextWaypoint(point)) {
      }
      grid->GetRootPath()->ReleasePath(result);
    }
  }
  state.counters["cache hits"] = double(GetWorkingPathCacheStats().hits - hitsBefore);
}
BENCHMARK(BM_HundredRoutesSharingRegions)->Unit(benchmark::kMillisecond);

void BM_RefreshRegionAfterPlacingAStructure(benchmark::State& state) {
  auto grid = TheLevel().Build();
  CFootprint footprint;
  for (int x = 0; x < 12; ++x)
    for (int y = 0; y < 12; ++y) footprint.AddCell(x, y, kFootprintUnwalkable, false);
  // Set before the overlapping squares are looked up, as they depend on where the 12 x 12 cells
  // lie.
  footprint.m_Placement.position.Set(500, 500, 0);
  // Squares store only the id 1, and this callback turns it back into the footprint; any other id
  // gives null.
  grid->m_FindStructureFootprint = [&](uint32_t id) { return id == 1 ? &footprint : nullptr; };
  std::vector<CPathGridSquare*> squares;
  grid->GetOverlappingGridSquares(&footprint, squares);
  // The cast is unchecked and relies on this grid's squares being CGridSquare objects.
  for (CPathGridSquare* square : squares) static_cast<CGridSquare*>(square)->AddObject(1);
  // Nothing changes between iterations, so each one rebuilds the same region with the structure
  // already in place.
  for (auto _ : state) grid->RefreshRegion(footprint.GetBounds());
}
BENCHMARK(BM_RefreshRegionAfterPlacingAStructure)->Unit(benchmark::kMicrosecond);

}  // namespace
