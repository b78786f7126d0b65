// Palettized bitmaps: the order-1 bit code of compressed bodies, reading and
// checking images, the span writers of every row code into 15-, 16-, 24- and
// 32-bit buffers, conversion from 24-bit bitmaps with the palette layouts,
// and saving (compressed, strips).

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "BitmapFixtures.h"
#include "TestSupport.h"
#include "render/device/bitmap/QWByteCoder.h"
#include "render/device/bitmap/QWPalettizedDib.h"

using namespace bmtest;

namespace {

QWPalettizedDib* AsPal(const QWBitmapHandle& handle) {
  return static_cast<QWPalettizedDib*>(handle.Get());
}

// Reads a stream the way the decoder does, for looking at single codes.
struct StreamReader {
  const std::vector<uint8_t>& bytes;
  uint32_t pos = 0;
  int width[256] = {};
  uint8_t successor[256][15] = {};
  uint32_t Get(int bits) {
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i, ++pos) v |= ((bytes[pos >> 3] >> (pos & 7)) & 1u) << i;
    return v;
  }
  void ReadModel() {
    for (int c = 0; c < 256; ++c) {
      width[c] = static_cast<int>(Get(3));
      for (int r = 0; r < (1 << width[c]) - 1; ++r) successor[c][r] = static_cast<uint8_t>(Get(8));
    }
  }
  int Byte(int context) {
    const uint32_t code = Get(width[context]);
    return code == static_cast<uint32_t>((1 << width[context]) - 1) ? static_cast<int>(Get(8))
                                                                    : successor[context][code];
  }
  int Run() {
    uint32_t n = Get(2);
    if (n != 0) return static_cast<int>(n);
    n = Get(4);
    return n != 0 ? static_cast<int>(n + 3) : static_cast<int>(Get(8) + 18);
  }
};

TEST(QWByteCoderTest, LongRunsAreSplitAt273) {
  const uint8_t y = 9, x = 200;
  std::vector<uint8_t> body = {y};
  body.insert(body.end(), 301, x);  // x, then 300 more x
  uint32_t bits = 0;
  const std::vector<uint8_t> stream = qwcoder::CompressBytes(body.data(), body.size(), &bits);
  StreamReader in{stream};
  in.ReadModel();
  EXPECT_EQ(in.Get(8), y);
  EXPECT_EQ(in.Byte(y), x);
  EXPECT_EQ(in.Byte(x), x);
  EXPECT_EQ(in.Run(), 273);
  EXPECT_EQ(in.Byte(x), x);
  EXPECT_EQ(in.Run(), 27);
  EXPECT_EQ(in.pos, bits);
  std::vector<uint8_t> out(body.size() + 8, 0xAA);
  EXPECT_EQ(qwcoder::DecompressBytes(stream.data(), stream.size(), bits, out.data(), out.size()),
            body.size());
  EXPECT_TRUE(std::equal(body.begin(), body.end(), out.begin()));
}

TEST(QWByteCoderTest, ContextWidthsFollowHowOftenSuccessorsRepeat) {
  // Context 0 is seen once: its successor is rare, width 0, so it is sent as
  // an escape and an 8-bit literal. Contexts 5 and 6 follow each other a
  // hundred times (and each starts a hundred runs of itself).
  std::vector<uint8_t> body = {0, 1};
  for (int i = 0; i < 100; ++i) {
    body.push_back(5);
    body.push_back(6);
  }
  uint32_t bits = 0;
  const std::vector<uint8_t> stream = qwcoder::CompressBytes(body.data(), body.size(), &bits);
  StreamReader in{stream};
  in.ReadModel();
  EXPECT_EQ(in.width[0], 0);
  EXPECT_EQ(in.width[1], 0);
  EXPECT_EQ(in.width[5], 2);
  EXPECT_EQ(in.successor[5][0], 5);  // equal counts: the lower byte first
  EXPECT_EQ(in.successor[5][1], 6);
  EXPECT_EQ(in.width[200], 0);  // never seen
  EXPECT_EQ(in.Get(8), 0u);
  const uint32_t before = in.pos;
  EXPECT_EQ(in.Byte(0), 1);
  EXPECT_EQ(in.pos - before, 8u);  // no code bits, the literal alone
  EXPECT_EQ(in.Byte(1), 5);
  EXPECT_EQ(in.Byte(5), 6);
  EXPECT_EQ(in.pos - before, 8u + 8u + 2u);
  // Random bytes round trip too.
  std::mt19937 random(7);
  std::vector<uint8_t> noise(5000);
  for (auto& b : noise) b = static_cast<uint8_t>(random() % 7 == 0 ? random() : 3);
  const std::vector<uint8_t> packed = qwcoder::CompressBytes(noise.data(), noise.size(), &bits);
  std::vector<uint8_t> out(noise.size());
  EXPECT_EQ(qwcoder::DecompressBytes(packed.data(), packed.size(), bits, out.data(), out.size()),
            noise.size());
  EXPECT_EQ(out, noise);
  // The decoder never writes past the room it is given, runs included.
  std::vector<uint8_t> small(64 + 16, 0xAA);
  EXPECT_EQ(qwcoder::DecompressBytes(packed.data(), packed.size(), bits, small.data(), 64), 64u);
  for (size_t i = 64; i < small.size(); ++i) EXPECT_EQ(small[i], 0xAA) << i;
}

constexpr uint16_t kRed565 = 0xF800, kBlue565 = 0x001F;

// One run-length row with every code: 2 x index 1 repeated, index 2 as a
// literal, one skipped texel, index 1 blended at 16, index 2 opaque, a
// shadow texel of level 16 and two of level 8.
Bytes EveryCodeImage(int format) {
  return MakeQW(9, 1, {0, kRed565, kBlue565}, format,
                {{0x82, 1, 0xC1, 2, 1, 1, 0, 2, 1, 0, 1, 16, 3, 1, 0, 2, 4, 1, 0, 16, 5, 2, 0, 8}}, true);
}

TEST(QWPalettizedDibTest, EveryRowCodeDrawsIntoEveryTargetDepth) {
  Bytes image = EveryCodeImage(16);
  QWBitmapHandle handle = QWCreateDibFromFileData(image.data(), image.size());
  ASSERT_TRUE(handle);
  ASSERT_TRUE(AsPal(handle)->IsRunLength());
  const struct {
    int depth;
    bool clear;
    uint32_t fill;
    uint32_t expected[9];
  } cases[] = {
      {16,
       false,
       0x8210,
       {kRed565, kRed565, kBlue565, 0x8210, (23u << 11) | (4u << 6) | 8, kBlue565, (8u << 11) | (4u << 6) | 8,
        (4u << 11) | (2u << 6) | 4, (4u << 11) | (2u << 6) | 4}},
      {15,
       false,
       0x4210,
       {0x7C00, 0x7C00, 0x1F, 0x4210, (23u << 10) | (8u << 5) | 8, 0x1F, (8u << 10) | (8u << 5) | 8,
        (4u << 10) | (4u << 5) | 4, (4u << 10) | (4u << 5) | 4}},
      {24,
       false,
       0x808080,
       {0xF80000, 0xF80000, 0xF8, 0x808080, 0xB84040, 0xF8, 0x404040, 0x202020, 0x202020}},
      {32,
       false,
       0x12808080,
       {0x12F80000, 0x12F80000, 0x120000F8, 0x12808080, 0x12B84040, 0x120000F8, 0x12404040, 0x12202020,
        0x12202020}},
      {32,
       true,
       0x12808080,
       {0xFFF80000, 0xFFF80000, 0xFF0000F8, 0, 0x80F80000, 0xFF0000F8, 0x80000000, 0x40000000, 0x40000000}},
  };
  for (const auto& c : cases) {
    Buffer target(9, 1, c.depth, c.fill);
    EXPECT_EQ(target.Draw(handle.Get(), Rect(0, 0, 8, 0), Rect(0, 0, 8, 0), c.clear), 1);
    for (int x = 0; x < 9; ++x) EXPECT_EQ(target.At(x, 0), c.expected[x]) << c.depth << " x " << x;
  }
  // A span that starts inside a code draws from the code's remainder.
  Buffer part(3, 1, 16, 0x8210);
  EXPECT_EQ(part.Draw(handle.Get(), Rect(1, 0, 3, 0), Rect(0, 0, 2, 0)), 1);
  EXPECT_EQ(part.At(0, 0), kRed565);
  EXPECT_EQ(part.At(1, 0), kBlue565);
  EXPECT_EQ(part.At(2, 0), 0x8210u);
  // Doubled into 16 bits: each texel 2 x 2.
  Buffer doubled(18, 2, 16, 0x8210);
  EXPECT_EQ(doubled.Draw(handle.Get(), Rect(0, 0, 8, 0), Rect(0, 0, 17, 1)), 1);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(doubled.At(1, y), kRed565);
    EXPECT_EQ(doubled.At(5, y), kBlue565);
    EXPECT_EQ(doubled.At(6, y), 0x8210u);
    EXPECT_EQ(doubled.At(13, y), (8u << 11) | (4u << 6) | 8);
    EXPECT_EQ(doubled.At(17, y), (4u << 11) | (2u << 6) | 4);
  }
  // Hit tests: the colour, -1 where nothing shows.
  EXPECT_EQ(handle->GetPixel(0, 0), kRed565);
  EXPECT_EQ(handle->GetPixel(4, 0), kRed565);
  EXPECT_EQ(handle->GetPixel(3, 0), -1);
  EXPECT_EQ(handle->GetPixel(9, 0), -1);
}

TEST(QWPalettizedDibTest, PaletteFormatZeroIsFiveFiveFiveAndPlainImagesDrawTheirIndices) {
  Bytes image = MakeQW(2, 2, {0x7C00, 0x03E0}, 0, {{0, 1}, {1, 0}}, false);
  QWBitmapHandle handle = QWCreateDibFromFileData(image.data(), image.size());
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->GetBitDepth(), 15);
  EXPECT_EQ(handle->GetPaletteCount(), 2);
  Buffer rgb(2, 2, 24);
  EXPECT_EQ(rgb.Draw(handle.Get(), Rect(0, 0, 1, 1), Rect(0, 0, 1, 1)), 1);
  EXPECT_EQ(rgb.At(0, 0), 0xF80000u);  // red as 5:5:5
  EXPECT_EQ(rgb.At(1, 0), 0x00F800u);
  EXPECT_EQ(handle->GetPixel(1, 1), 768);
  // Into a 5:6:5 bitmap the palette is converted first.
  QWBitmapHandle target = QWCreateDibSection(2, 2, 16);
  EXPECT_EQ(handle->BltTo(target, 0, 0), 1);
  EXPECT_EQ(handle->GetBitDepth(), 16);
  EXPECT_EQ(AsPal(handle)->GetPaletteColour(0), kRed565);
  EXPECT_EQ(image[13], 16);  // the image in place says so
  EXPECT_EQ(target->GetPixel(0, 0), 0x0000F8);
}

TEST(QWPalettizedDibTest, DamagedImagesGiveAnEmptyHandle) {
  const Bytes good = MakeQW(3, 1, {1, 2}, 15, {{0xC2, 0, 1, 1, 1, 0}}, true);
  ASSERT_TRUE(QWCreateDibFromFileData(Bytes(good).data(), good.size()));
  const size_t row = 33 + 4 + 4;
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  } cases[] = {
      {"row offset outside", 37 + 1, 0x40},        {"row offset into the table", 37, 36},
      {"literal run beyond the width", row, 0xC3}, {"skip beyond the width", row + 3, 2},
      {"palette count above 256", 12, 2},          {"negative height", 9, 0x80},
      {"stated size beyond the bytes", 3, 1},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    bad[c.at] = c.value;
    EXPECT_FALSE(QWCreateDibFromFileData(bad.data(), bad.size())) << c.what;
  }
  for (size_t size = 0; size < good.size(); ++size) {
    Bytes cut(good.begin(), good.begin() + static_cast<long>(size));
    EXPECT_FALSE(QWCreateDibFromFileData(cut.data(), cut.size())) << size;
  }
  // A plain image's stated size must hold width x height indices.
  Bytes plain = MakeQW(4, 4, {1}, 15, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, false);
  EXPECT_FALSE(QWCreateDibFromFileData(plain.data(), plain.size()));
}

TEST(QWPalettizedDibTest, CompressedBodiesRoundTripAndDecodeOnlyToTheStatedSize) {
  std::vector<uint32_t> rgb(32 * 8);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = (i / 5) % 3 == 0 ? 0xFF0000 : 0x00FF00 * (i % 2);
  QWBitmapHandle source = Make24(32, 8, rgb);
  QWBitmapHandle handle = CreateBitmapObject();
  EXPECT_EQ(handle->BltFrom(source.Get(), Rect(0, 0, 31, 7), Rect(0, 0, 31, 7)), 1);
  handle->m_Flags |= QW_COMPRESS;
  const int size = handle->SaveToMemory(nullptr);
  Bytes packed(static_cast<size_t>(size));
  EXPECT_EQ(handle->SaveToMemory(packed.data()), size);
  EXPECT_EQ(packed[14], 1);
  QWBitmapHandle back = QWCreateDibFromFileData(packed.data(), packed.size());
  ASSERT_TRUE(back);
  const QWPalettizedDib* original = AsPal(handle);
  const QWPalettizedDib* read = AsPal(back);
  ASSERT_EQ(read->GetImageSize(), original->GetImageSize());
  EXPECT_EQ(read->GetImage()[14], 0);
  EXPECT_TRUE(std::equal(original->GetImage() + 15, original->GetImage() + original->GetImageSize(),
                         read->GetImage() + 15));
  // A stated size the stream cannot fill is refused; a larger stream than
  // the stated size is cut there.
  Bytes shortStream = packed;
  Set32(shortStream, 2, Get32(packed, 2) + 40);
  EXPECT_FALSE(QWCreateDibFromFileData(shortStream.data(), shortStream.size()));
}

TEST(QWPalettizedDibTest, ConversionBuildsThePaletteAndChoosesTheRowCoding) {
  // Three colours by count: blue 3, red 2, green 1; a transparent texel.
  QWBitmapHandle source = Make24(7, 1, {0x0000FF, 0xFF0000, 0x0000FF, 0x00FF00, 0xFF0000, 0x0000FF, 0x123456},
                                 {255, 255, 255, 255, 255, 255, 0});
  QWBitmapHandle handle = CreateBitmapObject();
  EXPECT_EQ(handle->BltFrom(source.Get(), Rect(0, 0, 6, 0), Rect(0, 0, 6, 0)), 1);
  QWPalettizedDib* pal = AsPal(handle);
  ASSERT_EQ(pal->GetPaletteCount(), 3);
  EXPECT_EQ(pal->GetPaletteColour(0), 0x001F);
  EXPECT_EQ(pal->GetPaletteColour(1), 0x7C00);
  EXPECT_EQ(pal->GetPaletteColour(2), 0x03E0);
  EXPECT_TRUE(pal->IsRunLength());
  EXPECT_EQ(handle->GetPixel(3, 0), 0x03E0);
  EXPECT_EQ(handle->GetPixel(6, 0), -1);
  // Saving as strips needs plain rows.
  vntest::ScopedTempDir dir;
  EXPECT_EQ(handle->SaveStrips("Xstrip.raw"), 0);
  EXPECT_FALSE(std::filesystem::exists("0strip.raw"));

  // Without alpha: plain rows unless a quarter of the positions start four
  // equal indices (and the width is at least 16).
  std::vector<uint32_t> stripes(16 * 2), noisy(16 * 2);
  for (size_t i = 0; i < stripes.size(); ++i) {
    stripes[i] = (i / 8) % 2 == 0 ? 0xFFFFFF : 0;
    noisy[i] = i % 2 == 0 ? 0xFFFFFF : 0;
  }
  QWBitmapHandle striped = CreateBitmapObject();
  striped->BltFrom(Make24(16, 2, stripes).Get(), Rect(0, 0, 15, 1), Rect(0, 0, 15, 1));
  EXPECT_TRUE(AsPal(striped)->IsRunLength());
  QWBitmapHandle plain = CreateBitmapObject();
  plain->BltFrom(Make24(16, 2, noisy).Get(), Rect(0, 0, 15, 1), Rect(0, 0, 15, 1));
  EXPECT_FALSE(AsPal(plain)->IsRunLength());
  EXPECT_EQ(plain->SaveStrips("Xstrip.raw"), 1);
  const Bytes strip = vntest::ReadBytes("0strip.raw");
  ASSERT_EQ(strip.size(), 2u * 512);
  EXPECT_EQ(strip[0], strip[2]);
  EXPECT_NE(strip[0], strip[1]);
  EXPECT_EQ(strip[16], 0);
}

TEST(QWPalettizedDibTest, SmallPaletteLayoutsShareTheSixteenColourTable) {
  std::vector<uint32_t> rgb;
  for (int i = 0; i < 20; ++i) rgb.push_back(static_cast<uint32_t>(i * 8) << 16);
  QWBitmapHandle source = Make24(20, 1, rgb);
  QWBitmapHandle small = CreateBitmapObject();
  small->m_Flags |= QW_PALETTE_15;
  ASSERT_EQ(small->BltFrom(source.Get(), Rect(0, 0, 19, 0), Rect(0, 0, 19, 0)), 1);
  ASSERT_EQ(small->GetPaletteCount(), 256);
  EXPECT_EQ(AsPal(small)->GetPaletteColour(0), 0);
  EXPECT_EQ(AsPal(small)->GetPaletteColour(16), 0x7FE0);
  EXPECT_EQ(AsPal(small)->GetPaletteColour(255), 0x7FE0);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(QWPalettizedDib::s_SmallPalette[i], AsPal(small)->GetPaletteColour(i));

  QWBitmapHandle large = CreateBitmapObject();
  large->m_Flags |= QW_PALETTE_240;
  ASSERT_EQ(large->BltFrom(source.Get(), Rect(0, 0, 19, 0), Rect(0, 0, 19, 0)), 1);
  ASSERT_EQ(large->GetPaletteCount(), 256);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(AsPal(large)->GetPaletteColour(i), AsPal(small)->GetPaletteColour(i));
  // Twenty colours fit into 240: they start at index 16.
  EXPECT_NE(AsPal(large)->GetPaletteColour(16), 0x7FE0);
  // Quantising 20 colours into 15 keeps 15 distinct ones.
  std::vector<uint16_t> kept;
  for (int i = 1; i < 16; ++i) kept.push_back(AsPal(small)->GetPaletteColour(i));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(std::unique(kept.begin(), kept.end()), kept.end());
}

}  // namespace
