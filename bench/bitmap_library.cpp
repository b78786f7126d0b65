// The bitmap library's drawing and compression: a 256 x 256 compressed
// sprite and a run-length palettized bitmap drawn into 16- and 32-bit
// buffers, plain and doubled; compressing and expanding the body of a
// 512 x 512 palettized image.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/device/bitmap/QWByteCoder.h"
#include "render/device/bitmap/QWGenericDibImpl.h"
#include "render/device/bitmap/QWPalettizedDib.h"

namespace {

// A disc with a soft rim and a shadow, in a few dozen colours.
QWBitmapHandle Art(int size) {
  QWBitmapHandle handle = QWCreateDibSection(size, size, 24);
  // The cast is unchecked: it relies on the 24-bit section being a QWGenericDibImpl, whose alpha
  // plane is filled here, one byte per pixel.
  auto* dib = static_cast<QWGenericDibImpl*>(handle.Get());
  std::vector<uint8_t>& alpha = dib->AlphaPlane();
  alpha.assign(static_cast<size_t>(size) * size, 0);
  const double centre = size / 2.0, radius = size * 0.45;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double d = std::hypot(x - centre, y - centre);
      uint8_t* p = dib->Row(y) + 3 * x;
      // Squares of 16 pixels form diagonal stripes in six colours. At x = 40, y = 20 the band is 2
      // + 1 = 3, giving the bytes 120, 135 and 51; the largest band, 5, still fits a byte.
      const int band = (x / 16 + y / 16) % 6;
      p[0] = static_cast<uint8_t>(40 * band);
      p[1] = static_cast<uint8_t>(255 - 40 * band);
      p[2] = static_cast<uint8_t>(band * 17);
      // Alpha climbs by 64 per pixel inward from the rim: 0 on it or outside, 64 one pixel in, and
      // 255 from about four pixels in.
      const double a = std::clamp((radius - d) * 64.0, 0.0, 255.0);
      alpha[static_cast<size_t>(y) * size + x] = static_cast<uint8_t>(a);
    }
  }
  dib->m_Flags |= QW_HAS_ALPHA;
  return handle;
}

// Fills the given object with the art through its own BltFrom, so each format does its own
// encoding, and hands the same object back.
QWBitmapHandle Converted(QWBitmapHandle object, int size) {
  QWBitmapHandle source = Art(size);
  QWRect whole;
  // The corners are inclusive: a 256-pixel side runs from 0 to 255.
  whole.Set(0, 0, size - 1, size - 1);
  object->BltFrom(source.Get(), whole, whole);
  return object;
}

// The source is 256 x 256 in every case; doubled stretches it over a 512 x 512 target, four target
// pixels to each source pixel. The target is filled once, so later iterations draw over earlier
// results.
void Draw(benchmark::State& state, QWDib* dib, int depth, bool doubled) {
  const int size = 256 * (doubled ? 2 : 1);
  const int bytes = depth == 32 ? 4 : 2;
  std::vector<uint8_t> target(static_cast<size_t>(size) * size * bytes, 0x40);
  QWRect src, dst;
  src.Set(0, 0, 255, 255);
  dst.Set(0, 0, size - 1, size - 1);
  for (auto _ : state) {
    dib->DrawInto(target.data(), src, dst, size, size, size * bytes, depth, false);
    benchmark::ClobberMemory();
  }
  // Counts source pixels, so a doubled run reports the same items per iteration as a plain one
  // although it covers four times the area.
  state.SetItemsProcessed(state.iterations() * 256 * 256);
}

void BM_SpriteDraw(benchmark::State& state) {
  // Static, so the conversion happens once and is shared by all four argument sets.
  static QWBitmapHandle sprite = Converted(CreateSpriteObject(), 256);
  Draw(state, sprite.Get(), static_cast<int>(state.range(0)), state.range(1) != 0);
}
BENCHMARK(BM_SpriteDraw)
    ->ArgNames({"bits", "doubled"})
    ->Args({16, 0})
    ->Args({32, 0})
    ->Args({16, 1})
    ->Args({32, 1});

void BM_PalettizedDraw(benchmark::State& state) {
  static QWBitmapHandle bitmap = Converted(CreateBitmapObject(), 256);
  Draw(state, bitmap.Get(), static_cast<int>(state.range(0)), state.range(1) != 0);
}
BENCHMARK(BM_PalettizedDraw)
    ->ArgNames({"bits", "doubled"})
    ->Args({16, 0})
    ->Args({32, 0})
    ->Args({16, 1})
    ->Args({32, 1});

const QWPalettizedDib* LargeImage() {
  static QWBitmapHandle bitmap = Converted(CreateBitmapObject(), 512);
  // The cast relies on CreateBitmapObject making a palettized bitmap. The static handle keeps the
  // image alive for both benchmarks below.
  return static_cast<const QWPalettizedDib*>(bitmap.Get());
}

void BM_PalettizedCompress(benchmark::State& state) {
  const QWPalettizedDib* image = LargeImage();
  uint32_t bits = 0;
  for (auto _ : state) {
    // The result vector is made anew each time, so its allocation is part of the measure.
    std::vector<uint8_t> stream = qwcoder::CompressBytes(image->GetImage(), image->GetImageSize(), &bits);
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(state.iterations() * image->GetImageSize());
  state.counters["bits"] = bits;
}
BENCHMARK(BM_PalettizedCompress);

void BM_PalettizedDecompress(benchmark::State& state) {
  const QWPalettizedDib* image = LargeImage();
  uint32_t bits = 0;
  // Compressed once before timing; the bit count it yields must go to the decompressor along with
  // the stream.
  const std::vector<uint8_t> stream = qwcoder::CompressBytes(image->GetImage(), image->GetImageSize(), &bits);
  std::vector<uint8_t> out(image->GetImageSize());
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        qwcoder::DecompressBytes(stream.data(), stream.size(), bits, out.data(), out.size()));
  }
  // The rate is in expanded bytes, as for compression, so the two can be compared directly.
  state.SetBytesProcessed(state.iterations() * image->GetImageSize());
}
BENCHMARK(BM_PalettizedDecompress);

}  // namespace
