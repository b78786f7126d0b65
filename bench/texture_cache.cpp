// The device texture cache under load: 2,000 textures of mixed sizes bound
// every frame on the null device within the slot budget of a new renderer
// (120 to 400 slots). Reports the time per bind and the uploads and
// promotions per cache tick (a tick is 512 ms; frames advance 50 ms). The
// textures are registered before the timing starts.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Backends.h"
#include "platform/gfx/Device.h"
#include "render/device/FixedTextureCache.h"
#include "render/device/TextureBitmap.h"

namespace {

constexpr float kWeights[kTextureSizeClasses] = {16, 16, 16, 20, 32, 20, 16, 16, 4, 1};

void BindMixedTextures(benchmark::State& state) {
  using namespace plat::gfx;
  GfxSystem* system = null::CreateNullGfxSystem();
  PresentParameters pp;
  pp.windowed = true;
  Device* device = nullptr;
  if (Failed(system->CreateDevice(0, DeviceType::Hal, nullptr, kCreateMixedVertexProcessing, &pp, &device))) {
    state.SkipWithError("no null device");
    return;
  }
  auto cache = std::make_unique<CFixedTextureCache>();
  cache->Init(system, device, 120, 400, kWeights);

  constexpr int kTextures = 2000;
  std::vector<std::unique_ptr<CTextureBitmap>> bitmaps;
  std::vector<float> requests;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int i = 0; i < kTextures; ++i) {
    const uint32_t side = 16u << (next() % 5);  // 16 to 256
    auto bitmap = std::make_unique<CTextureBitmap>();
    bitmap->Init(nullptr, 4, side, side, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0x10, true);
    bitmaps.push_back(std::move(bitmap));
    requests.push_back(static_cast<float>(4 + next() % 300));
  }

  // Registration (the system copies) happens once, before the timing.
  for (auto& bitmap : bitmaps) cache->GetD3DTextureOf(bitmap.get());
  uint32_t milliseconds = 0;
  const uint32_t uploadsBefore = cache->GetUploadsTotal() + cache->GetUploadsThisTick();
  uint64_t binds = 0;
  uint32_t ticks = 0;
  uint64_t promotions = 0;
  for (auto _ : state) {
    const uint32_t before = cache->GetTick();
    milliseconds += 50;
    cache->BeginFrame(milliseconds);
    if (cache->GetTick() != before) ++ticks;
    for (int i = 0; i < kTextures; ++i) {
      benchmark::DoNotOptimize(cache->GetD3DTextureOf(bitmaps[i].get()));
      if (CDDTexture* object = bitmaps[i]->GetDeviceTexture()) object->RequestSize(requests[i]);
      ++binds;
    }
    promotions += cache->GetPromotionsThisTick();
  }
  const double tickCount = ticks > 0 ? ticks : 1;
  state.counters["uploads_per_tick"] =
      static_cast<double>(cache->GetUploadsTotal() + cache->GetUploadsThisTick() - uploadsBefore) / tickCount;
  state.counters["promotions_per_tick"] = static_cast<double>(promotions) / tickCount;
  state.counters["ns_per_bind"] = benchmark::Counter(
      static_cast<double>(binds), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  bitmaps.clear();
  cache.reset();
  device->Release();
  system->Release();
}
BENCHMARK(BindMixedTextures)->Unit(benchmark::kMillisecond);

}  // namespace
