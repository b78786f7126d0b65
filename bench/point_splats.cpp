// Point splats: 10,000 particles splatted into a locked 800 x 600 surface of
// 16-bit pixels, without and with a depth buffer (a fresh buffer each
// round, so that the depth test passes as often as it would in a frame).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "render/device/ScreenGrid.h"

namespace {

// Both benchmarks build a Scene before their timed loop, then pass the same records to
// SplatPoints16 again and again. Scene owns the pixels, depth values and records; the surface and
// the point list only point into them, so it must outlive the calls.
constexpr int kWidth = 800, kHeight = 600;
constexpr size_t kPoints = 10000;

struct Scene {
  Scene() : pixels(size_t(kWidth) * kHeight, 0x4210), depth(pixels.size(), 0xFFFF) {
    surface.m_Pixels = pixels.data();
    surface.m_Width = kWidth;
    surface.m_Height = kHeight;
    surface.m_Pitch = kWidth * 2;
    surface.m_BitsPerPixel = 16;
    surface.m_BytesPerTexel = 2;
    uint32_t seed = 12345;
    // The fixed seed repeats the same points on every run. The shift drops the low bits, which
    // have short periods in a generator modulo 2^32.
    const auto next = [&seed]() {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    records.resize(kPoints);
    for (ParticleScreenRecord& r : records) {
      // Steps of a sixteenth keep x between 0 and 799.9375, inside the surface.
      r.x = float(next() % (kWidth * 16)) / 16.0f;
      r.y = float(next() % (kHeight * 16)) / 16.0f;
      r.z = float(next() % 65536) / 65536.0f;
      r.rhw = 1.0f;
      r.colour = (next() & 0xFF) << 24 | (next() & 0xFFFFFF);
      // These pointers stay valid only because records got its full size before the loop.
      points.push_back(&r);
    }
  }
  std::vector<uint16_t> pixels;
  std::vector<uint16_t> depth;
  std::vector<ParticleScreenRecord> records;
  std::vector<ParticleScreenRecord*> points;
  CSurfaceLock surface;
};

void BM_SplatPoints(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    SplatPoints16(scene.surface, nullptr, scene.points);
    benchmark::DoNotOptimize(scene.pixels.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
}
BENCHMARK(BM_SplatPoints);

void BM_SplatPointsWithDepth(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    // Keeps the refill out of the measured time.
    state.PauseTiming();
    std::fill(scene.depth.begin(), scene.depth.end(), uint16_t(0xFFFF));
    state.ResumeTiming();
    SplatPoints16(scene.surface, scene.depth.data(), scene.points);
    benchmark::DoNotOptimize(scene.pixels.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
}
BENCHMARK(BM_SplatPointsWithDepth);

}  // namespace
