// The imposter set's per-frame choice and the chart packer:
// - BM_ImposterSelect: CImposterSet::Select once a frame over a forest of
//   2,048 box trees on a 1.6 km square (the demo level's 40 sections of 64
//   quads), the eye circling above it; counters: sections rendered and
//   vertex ranges refilled per frame, heap allocations per frame after the
//   first frames ("allocs_per_frame", must be 0);
// - BM_PackCharts: 1,000 charts of mixed sizes packed into lightmaps of
//   256 x 256 (lightmap flags 0).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "CountingAllocator.h"
#include "core/math/Camera.h"
#include "render/effects/ImposterSet.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"
#include "render/terrain/LightmapPacker.h"

namespace {

struct Forest {
  CShadedMesh mesh;
  std::vector<std::unique_ptr<CMeshInstance>> trees;
  CImposterSet set;

  Forest() {
    set.Init(40, 64, 256, 70.0f, 0.1f, "");
    uint32_t seed = 12345;
    for (int i = 0; i < 2048; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const float x = float(seed % 1600u) - 800.0f;
      seed = seed * 1664525u + 1013904223u;
      const float y = float(seed % 1600u) - 800.0f;
      COrientation place;
      place.position.Set(x, y, 0.0f);
      auto tree = std::make_unique<CMeshInstance>();
      tree->Init(&mesh, &place, nullptr);
      set.AddObject(tree.get());
      trees.push_back(std::move(tree));
    }
  }
  ~Forest() {
    for (auto& tree : trees) set.RemoveObject(tree.get());
  }
};

CCamera EyeAt(int frame) {
  CCamera camera;
  const float angle = 0.002f * float(frame);
  camera.m_Orientation.position.Set(600.0f * std::cos(angle), 600.0f * std::sin(angle), 80.0f);
  camera.m_Orientation.LookAt(C3DVector(0, 0, 0), true);
  return camera;
}

void BM_ImposterSelect(benchmark::State& state) {
  Forest forest;
  int frame = 0;
  for (; frame < 10; ++frame) forest.set.Select(nullptr, EyeAt(frame), nullptr, 0.0f);
  uint64_t rendered = 0, refilled = 0, frames = 0;
  const uint64_t before = g_Allocations.load();
  for (auto _ : state) {
    forest.set.Select(nullptr, EyeAt(frame++), nullptr, 0.0f);
    rendered += forest.set.GetRenderedCount();
    refilled += forest.set.GetRefilledCount();
    ++frames;
  }
  const double n = double(frames != 0 ? frames : 1);
  state.counters["allocs_per_frame"] = double(g_Allocations.load() - before) / n;
  state.counters["sections_rendered_per_frame"] = double(rendered) / n;
  state.counters["ranges_refilled_per_frame"] = double(refilled) / n;
}
BENCHMARK(BM_ImposterSelect);

void BM_PackCharts(benchmark::State& state) {
  std::vector<LightmapChart> charts(1000);
  std::vector<LightmapChart*> list;
  uint32_t seed = 99;
  for (LightmapChart& chart : charts) {
    seed = seed * 1664525u + 1013904223u;
    chart.boxMax[0] = 1.0f + float(seed % 40u);
    seed = seed * 1664525u + 1013904223u;
    chart.boxMax[1] = 1.0f + float(seed % 40u);
    list.push_back(&chart);
  }
  CLightmapPacker packer;
  size_t lightmaps = 0;
  for (auto _ : state) {
    std::vector<LightmapRecord> out;
    packer.PackLightmaps(list, 0, 1.0f, 256, out);
    lightmaps = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["lightmaps"] = double(lightmaps);
}
BENCHMARK(BM_PackCharts)->Unit(benchmark::kMillisecond);

}  // namespace
