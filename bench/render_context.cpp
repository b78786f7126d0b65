// Immediate drawing through the render context onto the renderer of the null
// device: world-space quads, screen sprites and 3D lines per second, blended
// billboards deferred and flushed back to front, and the allocations of a
// frame once the context's staging vectors have grown (expected: none).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "CountingAllocator.h"
#include "core/math/3DVector.h"
#include "core/settings/SettingsData.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Texture.h"
#include "render/scene/RenderContext.h"

namespace {

// Four benchmarks share Draw, which makes a Stage, runs one unmeasured frame and then times
// DrawFrame for its kind of primitive. A frame is a whole scene, from BeginScene through 2,000
// primitives to Flush and EndScene. Allocations are counted around DrawFrame alone, and the totals
// become the two counters at the end.
constexpr int kPerFrame = 2000;

// The context is given the renderer's address, so it is declared after it and destroyed before it.
struct Stage {
  Stage() {
    setenv("VN_HEADLESS", "1", 1);
    CSettingsData mode;
    mode.m_Width = 800;
    mode.m_Height = 600;
    mode.m_BitsPerPixel = 32;
    ready = renderer.Init(nullptr, mode, false);
    context.Init(&renderer, nullptr);
    blended.SetFlags(0x300, 0, 0, false);
  }
  CD3DRasterizer renderer;
  CRenderContext context;
  CTexture blended;
  bool ready = false;
};

enum Kind { kQuads, kSprites, kLines, kBillboards };

void DrawFrame(Stage& stage, Kind kind) {
  CRenderContext& context = stage.context;
  context.BeginScene(nullptr, nullptr, true);
  for (int i = 0; i < kPerFrame; ++i) {
    // f runs from 0 to 99 and the z below from 0 to 6, so positions repeat after 700 primitives:
    // number 700 lands where number 0 did.
    const float f = static_cast<float>(i % 100);
    const C3DVector at(20.0f + f, f - 50.0f, static_cast<float>(i % 7));
    switch (kind) {
      case kQuads:
        context.DrawTexturedQuad(at, at + C3DVector(0, -1, 0), at + C3DVector(0, -1, -1),
                                 at + C3DVector(0, 0, -1), 0xFF808080u, false, nullptr, nullptr);
        break;
      case kSprites:
        // The last sprite of each hundred spans 792 to 808 by 594 to 610, a little over the 800 x
        // 600 edge.
        context.DrawSprite(f * 8.0f, f * 6.0f, f * 8.0f + 16.0f, f * 6.0f + 16.0f, nullptr, 0xFFFFFFFFu);
        break;
      case kLines:
        context.DrawLine3D(at, at + C3DVector(1, 1, 1), 0xFFFF0000u);
        break;
      case kBillboards:
        context.DrawBillboard(at, C3DVector(0, 1, 0), C3DVector(0, 0, 1), &stage.blended, 0xFFFFFFFFu);
        break;
    }
  }
  // Deferred billboards are drawn here, so their sorting falls inside the measured frame and
  // before the scene ends.
  context.Flush();
  context.EndScene();
}

void Draw(benchmark::State& state, Kind kind) {
  auto stage = std::make_unique<Stage>();
  if (!stage->ready) {
    state.SkipWithError("no renderer");
    return;
  }
  DrawFrame(*stage, kind);  // the staging vectors grow once
  uint64_t allocations = 0, frames = 0;
  for (auto _ : state) {
    const uint64_t before = g_Allocations.load();
    DrawFrame(*stage, kind);
    allocations += g_Allocations.load() - before;
    ++frames;
  }
  // kIsRate divides by elapsed time: 500 frames in one second give 1,000,000 primitives per
  // second.
  state.counters["primitives_per_s"] =
      benchmark::Counter(static_cast<double>(frames) * kPerFrame, benchmark::Counter::kIsRate);
  // The fallback to 1 avoids dividing by zero when no frame ran.
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(frames ? frames : 1);
}

void Quads(benchmark::State& state) {
  Draw(state, kQuads);
}
void Sprites(benchmark::State& state) {
  Draw(state, kSprites);
}
void Lines(benchmark::State& state) {
  Draw(state, kLines);
}
void DeferredBillboards(benchmark::State& state) {
  Draw(state, kBillboards);
}
BENCHMARK(Quads)->Unit(benchmark::kMillisecond);
BENCHMARK(Sprites)->Unit(benchmark::kMillisecond);
BENCHMARK(Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(DeferredBillboards)->Unit(benchmark::kMillisecond);

}  // namespace
