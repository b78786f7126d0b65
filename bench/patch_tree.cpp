// Costs of the terrain's patch tree on a 64 x 64-patch hill terrain: ground
// points and vertical ray casts at tessellation levels 0, 2 and -1 (the
// exact surface), building the tree from a lattice, and writing and reading
// it in the ground cache's form; those two on 32 x 32, 64 x 64 and 128 x 128
// patches (the argument), so that their growth shows in one run; the
// build's growth from 64 x 64 to 128 x 128 patches once more with the two
// sizes in turn (see BuildFromLatticeGrowth).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "InTurn.h"
#include "core/math/RayInfo.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

constexpr uint32_t kPatches = 64;
constexpr float kSize = 8.0f;

std::vector<float> HillLattice(uint32_t patches = kPatches) {
  std::vector<float> heights;
  for (uint32_t r = 0; r <= patches; ++r)
    for (uint32_t c = 0; c <= patches; ++c)
      heights.push_back(20.0f * std::sin(float(c) * 0.2f) * std::cos(float(r) * 0.15f) + 0.1f * float(c));
  return heights;
}

std::unique_ptr<CRenderablePatchGrid> MakeTerrain(uint32_t patches = kPatches) {
  auto grid = std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), kSize, patches, patches);
  grid->SetCornerHeights(HillLattice(patches));
  return grid;
}

CRenderablePatchGrid& Terrain() {
  static std::unique_ptr<CRenderablePatchGrid> grid = MakeTerrain();
  return *grid;
}

// Points spread over the terrain by a fixed sequence.
void NextPoint(uint32_t& state, float xy[2]) {
  state = state * 1664525u + 1013904223u;
  xy[0] = float(state >> 8) / float(1u << 24) * kPatches * kSize;
  state = state * 1664525u + 1013904223u;
  xy[1] = float(state >> 8) / float(1u << 24) * kPatches * kSize;
}

void GroundPoints(benchmark::State& state) {
  const CPatchNode* root = Terrain().GetRoot();
  const int32_t level = int32_t(state.range(0));
  uint32_t seed = 7;
  for (auto _ : state) {
    float xy[2];
    NextPoint(seed, xy);
    C3DVector point, normal;
    benchmark::DoNotOptimize(root->GetGroundPointAndNormal(xy, point, normal, level));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GroundPoints)->Arg(0)->Arg(2)->Arg(-1);

void RayCasts(benchmark::State& state) {
  const CPatchNode* root = Terrain().GetRoot();
  const int32_t level = int32_t(state.range(0));
  uint32_t seed = 11;
  for (auto _ : state) {
    float a[2], b[2];
    NextPoint(seed, a);
    NextPoint(seed, b);
    RayInfo ray(C3DVector(a[0], a[1], 60.0f), C3DVector(b[0], b[1], -30.0f));
    CPatchSquare* patch = nullptr;
    benchmark::DoNotOptimize(root->RayCast(ray, &patch, true, level));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RayCasts)->Arg(0)->Arg(2)->Arg(-1);

void BuildFromLattice(benchmark::State& state) {
  const uint32_t patches = uint32_t(state.range(0));
  const std::vector<float> heights = HillLattice(patches);
  for (auto _ : state) {
    CRenderablePatchGrid grid(C3DVector(0, 0, 0), kSize, patches, patches);
    benchmark::DoNotOptimize(grid.SetCornerHeights(heights));
  }
}
BENCHMARK(BuildFromLattice)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

// The same growth from 64 x 64 to 128 x 128 patches, the two sizes in turn
// (see InTurn.h), each built twice an iteration.
void BuildFromLatticeGrowth(benchmark::State& state) {
  const std::vector<float> small = HillLattice(64), large = HillLattice(128);
  const auto build = [](uint32_t patches, const std::vector<float>& heights) {
    CRenderablePatchGrid grid(C3DVector(0, 0, 0), kSize, patches, patches);
    benchmark::DoNotOptimize(grid.SetCornerHeights(heights));
  };
  vnbench::TimeInTurn(
      state, [&] { build(64, small); }, 2, [&] { build(128, large); }, 2, "build_64_ms", "build_128_ms",
      "growth");
}
BENCHMARK(BuildFromLatticeGrowth)->Unit(benchmark::kMillisecond);

void CacheWriteAndRead(benchmark::State& state) {
  const std::unique_ptr<CRenderablePatchGrid> terrain = MakeTerrain(uint32_t(state.range(0)));
  CRenderablePatchGrid& grid = *terrain;
  for (auto _ : state) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
      state.SkipWithError("no temporary file");
      break;
    }
    grid.SerializeTerrain(file, true);
    state.counters["bytes"] = double(std::ftell(file));
    std::rewind(file);
    CRenderablePatchGrid back(C3DVector(0, 0, 0), 1.0f, 0, 0);
    benchmark::DoNotOptimize(back.SerializeTerrain(file, false));
    std::fclose(file);
  }
}
BENCHMARK(CacheWriteAndRead)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace
