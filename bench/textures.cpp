// Texture loading costs: decoding a 512 x 512 mip-mapped texture in each data
// coding, a bitmap found in the bitmap database against one decoded, and the
// two palette reductions on 256 x 256 levels (the texture file's palette
// runs and the lightmaps' shared palette).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/debug/Debug.h"
#include "render/device/ColourPalette.h"
#include "render/device/ColourQuantiser.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"

namespace {

// A terrain-like picture: smooth light over a few ground colours, some cut
// out.
std::vector<uint32_t> Picture(uint32_t size) {
  std::vector<uint32_t> texels(size_t(size) * size);
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      const float light = 0.6f + 0.4f * std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.03f);
      const uint32_t ground = ((x / 37 + y / 23) % 3);
      const uint32_t r = uint32_t(light * float(90 + 40 * ground)),
                     g = uint32_t(light * float(120 + 30 * ground));
      const uint32_t b = uint32_t(light * float(60 + 20 * ground));
      const uint32_t a = (x * 7 + y * 13) % 97 == 0 ? 0u : 255u;
      texels[size_t(y) * size + x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  return texels;
}

// A lightmap: grey-green light that changes slowly.
std::vector<uint32_t> Lightmap(uint32_t size) {
  std::vector<uint32_t> texels(size_t(size) * size);
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      const float v = 0.5f + 0.5f * std::sin(float(x) * 0.04f + float(y) * 0.02f);
      const uint32_t l = uint32_t(40.0f + 200.0f * v);
      texels[size_t(y) * size + x] = 0xFF000000u | l << 16 | (l + (x / 64)) << 8 | (l * 3 / 4);
    }
  }
  return texels;
}

std::vector<uint8_t> TextureImage(int32_t kind) {
  const std::vector<uint32_t> texels = Picture(512);
  CTexture texture;
  texture.Create(texels.data(), 4, 512, 512, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0x10, "bench", true);
  std::vector<uint8_t> image;
  texture.Write(image, kind);
  return image;
}

void Quiet() {
  plat::debug::SetEchoToStderr(false);
}

void BM_DecodeTexture(benchmark::State& state) {
  Quiet();
  const std::vector<uint8_t> image = TextureImage(int32_t(state.range(0)));
  for (auto _ : state) {
    CTexture texture;
    texture.ReadHeader(nullptr, image.data(), image.size(), false, true);
    benchmark::DoNotOptimize(texture.GetBitmap());
  }
  state.SetLabel(state.range(0) == 0   ? "raw"
                 : state.range(0) == 1 ? "jpeg"
                 : state.range(0) == 2 ? "palette runs"
                                       : "lzo");
  state.counters["file bytes"] = double(image.size());
}
BENCHMARK(BM_DecodeTexture)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// Another texture already holds the bitmap: reading costs a lookup.
void BM_BitmapDatabaseHit(benchmark::State& state) {
  Quiet();
  const std::vector<uint8_t> image = TextureImage(0);
  CTexture holder;
  holder.ReadHeader(nullptr, image.data(), image.size(), false, true);
  for (auto _ : state) {
    CTexture texture;
    texture.ReadHeader(nullptr, image.data(), image.size(), false, true);
    benchmark::DoNotOptimize(texture.GetBitmap());
  }
}
BENCHMARK(BM_BitmapDatabaseHit)->Unit(benchmark::kMicrosecond);

// Nobody holds it: every read decodes (raw texels) and enters it again.
void BM_BitmapDatabaseMiss(benchmark::State& state) {
  Quiet();
  const std::vector<uint8_t> image = TextureImage(0);
  for (auto _ : state) {
    CTexture texture;
    texture.ReadHeader(nullptr, image.data(), image.size(), false, true);
    benchmark::DoNotOptimize(texture.GetBitmap());
  }
}
BENCHMARK(BM_BitmapDatabaseMiss)->Unit(benchmark::kMicrosecond);

void BM_QuantiseColours(benchmark::State& state) {
  Quiet();
  const std::vector<uint32_t> texels = Picture(256);
  for (auto _ : state) {
    std::vector<uint32_t> palette = QuantiseColours(texels.data(), texels.size(), 255);
    benchmark::DoNotOptimize(palette.data());
  }
}
BENCHMARK(BM_QuantiseColours)->Unit(benchmark::kMillisecond);

void BM_BuildPalette(benchmark::State& state) {
  const std::vector<uint32_t> texels = Lightmap(256);
  ColourCountMap counts;
  CountColours(counts, texels.data(), 256, 256, 256 * 4);
  for (auto _ : state) {
    auto palette = BuildPalette(counts, 256, 255);
    benchmark::DoNotOptimize(palette.get());
  }
  state.counters["colours"] = double(counts.size());
}
BENCHMARK(BM_BuildPalette)->Unit(benchmark::kMillisecond);

}  // namespace
