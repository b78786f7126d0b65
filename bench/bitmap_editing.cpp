// Painting the terrain's bitmap layers:
// - BM_RadialStroke: a 200-dab stroke of radius 16 across a 1,024 x 1,024
//   layer (each segment visits only its box grown by the radius);
// - BM_ZOrderLookups: 10^6 CZOrderArray::At look-ups over a 1,024 x 512 area;
// - BM_HeightLayerApplyRegion: one height-layer ApplyRegion of a 64 x 64-pixel
//   stroke box on the demo terrain (its height picture, 64 x 64 patches).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/files/ChunkFile.h"
#include "core/spatial/ZOrderArray.h"
#include "editors/bitmap/RadialBrush.h"
#include "render/device/Texture.h"
#include "render/terrain/BitmapLayerDescriptor.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainBitmapLayerDescriptor.h"
#include "ui/UIInputEvent.h"

namespace {

void BM_RadialStroke(benchmark::State& state) {
  constexpr int32_t kSide = 1024;
  std::vector<uint32_t> pixels(size_t(kSide) * kSide, 0u);
  CBitmapLayerDescriptor layer;
  auto texture = std::make_unique<CTexture>();
  texture->Create(pixels.data(), 4, kSide, kSide, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "layer", true);
  layer.SetTexture(texture.release(), true);
  COrientation toWorld;
  toWorld.SetIdentity();
  toWorld.rows[0].Set(float(kSide - 1), 0, 0);
  toWorld.rows[1].Set(0, float(kSide - 1), 0);
  layer.SetLayerToWorld(toWorld, true);
  CRadialBrush brush;
  brush.SetProperties(brush.CreateProperties());
  brush.GetProperties()->radius = 16.0f;
  brush.GetProperties()->packedColour = 0x00FF0000u;
  UIInputEvent e;
  e.flags = kInputLayerPoint;
  for (auto _ : state) {
    e.control = kRawMouseLeftDown;
    e.x = 0.1f;
    e.y = 0.2f;
    brush.HandleInput(&layer, e);
    e.control = kRawMouseDrag;
    for (int dab = 1; dab < 199; ++dab) {
      e.x = 0.1f + 0.8f * float(dab) / 199.0f;
      e.y = 0.2f + 0.6f * float(dab) / 199.0f;
      brush.HandleInput(&layer, e);
    }
    e.control = kRawMouseLeftUp;
    e.x = 0.9f;
    e.y = 0.8f;
    brush.HandleInput(&layer, e);
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_RadialStroke)->Unit(benchmark::kMillisecond);

void BM_ZOrderLookups(benchmark::State& state) {
  CZOrderArray grid(0);
  *grid.At(1023, 511) = 1;  // grown once, outside the timing
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < 1000000; ++i) sum += *grid.At(i & 1023, (i >> 10) & 511);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_ZOrderLookups)->Unit(benchmark::kMillisecond);

void BM_HeightLayerApplyRegion(benchmark::State& state) {
  const std::string picture = std::string(VN_BUILD_DIR) + "/data/levels/demo/demoterrain.tga";
  CTexture heights;
  CChunkFileRef ref;
  ref.Set(picture.c_str(), -1);
  if (!std::filesystem::exists(picture) || !heights.LoadTarga(&ref, 0)) {
    state.SkipWithError("no demo terrain picture");
    return;
  }
  CRenderablePatchGrid grid(C3DVector(0, 0, 0), 1.0f, 0, 0);
  const float dimensions[3] = {1024.0f, 1024.0f, 150.0f};
  grid.BuildPatchTreeFromLayers(&heights, dimensions, 64, 64);
  CTerrainBitmapLayerDescriptor layer(&grid, "PatchDimensions = 1024, 1024, 150\nPatchSize = 64, 64\n");
  layer.SetTexture(&heights, false);
  const int32_t side = layer.GetWidth();
  const BitmapPixelRect box{side / 2 - 32, side / 2 - 32, side / 2 + 32, side / 2 + 32};
  for (auto _ : state) {
    layer.BeginEdit();
    layer.ApplyRegion(box);
    state.PauseTiming();
    layer.BeginEdit();  // the relighting of EndEdit is not part of the measure
    state.ResumeTiming();
  }
  state.counters["patches"] = double(64 * 64);
}
BENCHMARK(BM_HeightLayerApplyRegion)->Unit(benchmark::kMillisecond);

}  // namespace
