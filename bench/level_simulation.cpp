// The unfought level run and the walking-graph generator.
// - SimulationStep: one 0.099 s step of the weather and the fire without
//   particles on a 1,024 x 1,024 level with a fire lit (steps per second in
//   "items_per_second").
// - TenGameNumbers: ten runs of 100 steps back to back on one level, reset
//   between runs (reuse) or built anew for every run (reload).
// - PathGraphGenerator: a graph over a grid of n flat triangles with
//   probeLevels 0 or 3.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/spatial/Octree.h"
#include "fire/FireMatrix.h"
#include "physics/TerrainPolygon.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/LevelSimulation.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "units/3DPath.h"

namespace {

// MakeLevel gives each benchmark a level that owns its fire and weather, Light sets the fire
// burning, and a stepper made from the two then advances them. The stepper is handed pointers into
// the level, so it has to be made after the level and dropped before the level is replaced. The
// path benchmark stands apart and needs only an octree filled with triangles.
std::unique_ptr<CVarnholtLevel> MakeLevel() {
  auto level = std::make_unique<CVarnholtLevel>();
  level->SetPatchGrid(std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 16.0f, 64u, 64u));
  level->CreateFire();
  return level;
}

// Ten spots of radius 6, 40 apart, from x = 300 to 660, so they start out separate. The level's
// fire must exist already.
void Light(CVarnholtLevel& level) {
  for (int i = 0; i < 10; ++i)
    level.GetFire()->IgniteRadius(C3DVector(300.0f + 40.0f * i, 500, 0), 6.0f, -1.0f, false);
}

void SimulationStep(benchmark::State& state) {
  // Declared before the level, so it is destroyed after it.
  CVarnholtWorld world(nullptr, nullptr, nullptr);
  std::unique_ptr<CVarnholtLevel> level = MakeLevel();
  Light(*level);
  CLevelSimStepper stepper(level->GetFire(), level->GetWeather());
  // The fire is lit once and each step goes on from the last, so iterations work on a changing
  // fire.
  for (auto _ : state) {
    stepper.Step(kSimStep);
    benchmark::DoNotOptimize(stepper.TotalIntensity());
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(SimulationStep)->Unit(benchmark::kMicrosecond);

void TenGameNumbers(benchmark::State& state) {
  const bool reload = state.range(0) != 0;
  CVarnholtWorld world(nullptr, nullptr, nullptr);
  std::unique_ptr<CVarnholtLevel> level = MakeLevel();
  for (auto _ : state) {
    for (uint32_t g = 0; g < 10; ++g) {
      world.SetGameNumber(g, "bench.ini");
      if (reload) {
        // Frees the old level before the new one is built; assignment alone would keep both alive
        // for a while.
        level.reset();
        level = MakeLevel();
      } else {
        level->ResetFire(-1);
      }
      // Both ways need the fire lit again for the next run.
      Light(*level);
      // Made anew for each run, as a reload has replaced the fire and weather an earlier stepper
      // pointed to.
      CLevelSimStepper stepper(level->GetFire(), level->GetWeather());
      SimStatsRecord record;
      benchmark::DoNotOptimize(RunLevelSimulation(stepper, 100 * kSimStep, record));
    }
  }
  state.SetLabel(reload ? "reload" : "reuse");
}
BENCHMARK(TenGameNumbers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void PathGraphGenerator(benchmark::State& state) {
  const int triangles = int(state.range(0));
  const uint32_t levels = uint32_t(state.range(1));
  COctree tree;
  tree.Init(CBox(C3DVector(-512, -512, -64), C3DVector(512, 512, 64)));
  std::vector<std::unique_ptr<CTerrainPolygon>> polygons;
  // Keeps the grid about square: 100 triangles are 50 quads, the root is 7.07, so rows are 8 quads
  // wide.
  const int side = 1 + int(std::sqrt(float(triangles / 2)));
  // Each pass adds two triangles, so an odd count would end one over.
  for (int i = 0; int(polygons.size()) < triangles; ++i) {
    const float x = float(i % side) * 4.0f - 256.0f, y = float(i / side) * 4.0f - 256.0f;
    // Heights repeat 0, 0.6, 1.2, 0.3, 0.9, so neighbours in a row are separated by steps of 0.6
    // or 0.9.
    const float z = 0.3f * float((i * 7) % 5);
    polygons.push_back(std::make_unique<CTerrainPolygon>(C3DVector(x, y, z), C3DVector(x + 4, y, z),
                                                         C3DVector(x + 4, y + 4, z)));
    polygons.push_back(std::make_unique<CTerrainPolygon>(C3DVector(x, y, z), C3DVector(x + 4, y + 4, z),
                                                         C3DVector(x, y + 4, z)));
  }
  for (auto& p : polygons) tree.Add(p.get(), false);
  for (auto _ : state) {
    // A fresh path per iteration, so the whole graph is built each time.
    C3DPath path;
    path.BuildFromPolygons(&tree, 0.5f, 0.5f, levels, 0.2f, 1.0f, true, false, 0.0f, 0.0f, 2.0f, 2.0f);
    benchmark::DoNotOptimize(path.GetNumEdges());
  }
  // The tree was given raw pointers, and the polygons are destroyed before it, so they are taken
  // out first.
  for (auto& p : polygons) tree.Remove(p.get());
}
BENCHMARK(PathGraphGenerator)
    ->Args({100, 0})
    ->Args({100, 3})
    ->Args({1000, 0})
    ->Args({1000, 3})
    ->Args({1250, 0})
    ->Args({1250, 3})
    ->Args({5000, 0})
    ->Args({5000, 3})
    ->Unit(benchmark::kMillisecond);

}  // namespace
