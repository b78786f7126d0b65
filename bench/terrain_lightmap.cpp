// Baking the terrain's lightmaps: texels per second for one 32 x 32 tile over
// a 64 x 64-patch hill terrain of 512 m, lit by an ambient light and a sun
// (16 vertical rays a texel at the fine tessellation).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "render/scene/LightList.h"
#include "render/scene/SceneHost.h"
#include "render/scene/SceneLight.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

constexpr uint32_t kPatches = 64;
constexpr float kSize = 8.0f;

CLightList& Lights() {
  static CLightList lights(nullptr);
  if (lights.GetNumLights() == 0) CreateLevelLights(lights);
  return lights;
}

CLightList* WorldLights() {
  return &Lights();
}

std::unique_ptr<CRenderablePatchGrid> MakeTerrain() {
  auto grid = std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), kSize, kPatches, kPatches);
  std::vector<float> heights;
  for (uint32_t r = 0; r <= kPatches; ++r)
    for (uint32_t c = 0; c <= kPatches; ++c)
      heights.push_back(20.0f * std::sin(float(c) * 0.2f) * std::cos(float(r) * 0.15f) + 0.1f * float(c));
  grid->SetCornerHeights(heights);
  return grid;
}

void BakeTile(benchmark::State& state) {
  const SceneHost kept = GetSceneHost();
  SceneHost host = kept;
  host.lightList = WorldLights;
  InstallSceneHost(host);
  auto grid = MakeTerrain();
  const int32_t size = int32_t(state.range(0));
  // One tile of a 4 x 4 layout: 128 m on a side.
  CLightmap record;
  record.box = GetLightmapBox(grid->GetBounds(), 1, 2, 4, 4);
  std::vector<uint32_t> pixels(size_t(size) * size_t(size));
  for (auto _ : state) {
    grid->BakeLightmapTile(record, pixels.data(), size);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(size) * size);
  state.SetLabel("items = texels");
  InstallSceneHost(kept);
}
BENCHMARK(BakeTile)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
