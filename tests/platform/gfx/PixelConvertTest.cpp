// Texel packing per format, conversions between formats and the DXT codec.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gfx/Formats.h"
#include "platform/gfx/image/Dxt.h"
#include "platform/gfx/image/Image.h"

namespace plat::gfx::image {
namespace {

TEST(FormatInfoTest, MasksAndSizesPerFormat) {
  struct Case {
    Format format;
    uint32_t bytes, alpha, red, green, blue;
  };
  const Case cases[] = {
      {Format::R8G8B8, 3, 0, 0xFF0000, 0xFF00, 0xFF},
      {Format::A8R8G8B8, 4, 0xFF000000u, 0xFF0000, 0xFF00, 0xFF},
      {Format::X8R8G8B8, 4, 0, 0xFF0000, 0xFF00, 0xFF},
      {Format::R5G6B5, 2, 0, 0xF800, 0x7E0, 0x1F},
      {Format::X1R5G5B5, 2, 0, 0x7C00, 0x3E0, 0x1F},
      {Format::A1R5G5B5, 2, 0x8000, 0x7C00, 0x3E0, 0x1F},
      {Format::A4R4G4B4, 2, 0xF000, 0xF00, 0xF0, 0xF},
      {Format::A8R3G3B2, 2, 0xFF00, 0xE0, 0x1C, 0x3},
      {Format::X4R4G4B4, 2, 0, 0xF00, 0xF0, 0xF},
      {Format::P8, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const FormatInfo i = GetFormatInfo(c.format);
    EXPECT_EQ(BytesPerPixel(c.format), c.bytes) << ToU32(c.format);
    EXPECT_EQ(i.alphaMask, c.alpha) << ToU32(c.format);
    EXPECT_EQ(i.redMask, c.red);
    EXPECT_EQ(i.greenMask, c.green);
    EXPECT_EQ(i.blueMask, c.blue);
  }
  EXPECT_EQ(ToU32(Format::DXT1), 0x31545844u);
  EXPECT_EQ(ToU32(Format::DXT3), 0x33545844u);
  // Compressed images are whole blocks, a 1x1 level takes one.
  EXPECT_EQ(ImageBytes(Format::DXT1, 1, 1), 8u);
  EXPECT_EQ(ImageBytes(Format::DXT3, 10, 6), 3u * 2 * 16);
  EXPECT_EQ(RowPitch(Format::R8G8B8, 5), 15u);
  EXPECT_EQ(ImageBytes(Format::Unknown, 4, 4), 0u);
  EXPECT_EQ(FullMipLevels(256, 64), 9u);
}

TEST(PixelConvertTest, TexelsPackAndUnpackPerFormat) {
  // Writing an A8R8G8B8 value and reading it back gives the value at the
  // format's precision.
  struct Case {
    Format format;
    uint32_t in;
    uint32_t packed;  // stored value
    uint32_t out;
  };
  const Case cases[] = {
      {Format::R5G6B5, 0xFFFF8040u, 0xFC08, 0xFFFF8242u},
      {Format::X1R5G5B5, 0x80FF0000u, 0x7C00, 0xFFFF0000u},
      {Format::A1R5G5B5, 0x80FF0000u, 0xFC00, 0xFFFF0000u},
      {Format::A1R5G5B5, 0x7F00FF00u, 0x03E0, 0x0000FF00u},
      {Format::A4R4G4B4, 0x88112233u, 0x8123, 0x88112233u},
      {Format::A8R3G3B2, 0x40FFFFFFu, 0x40FF, 0x40FFFFFFu},
      {Format::X4R4G4B4, 0x00F0F0F0u, 0x0EEE, 0xFFEEEEEEu},
      {Format::R8G8B8, 0x12345678u, 0x345678, 0xFF345678u},
      {Format::X8R8G8B8, 0x12345678u, 0x12345678u & 0xFFFFFFFFu, 0xFF345678u},
      {Format::A8R8G8B8, 0x12345678u, 0x12345678u, 0x12345678u},
  };
  for (const Case& c : cases) {
    uint8_t texel[4] = {};
    WriteTexel(c.format, texel, c.in);
    uint32_t stored = 0;
    std::memcpy(&stored, texel, BytesPerPixel(c.format));
    if (c.format != Format::X8R8G8B8) {
      EXPECT_EQ(stored, c.packed) << "format " << ToU32(c.format);
    }
    EXPECT_EQ(ReadTexel(c.format, texel, nullptr), c.out) << "format " << ToU32(c.format);
  }
}

TEST(PixelConvertTest, ConvertsBetweenFormatsIncludingPalettes) {
  std::vector<PaletteEntry> palette(256);
  palette[0] = {0, 0, 0, 255};
  palette[1] = {255, 0, 0, 255};
  palette[2] = {0, 0, 255, 128};
  const uint8_t indices[4] = {1, 2, 0, 1};
  uint32_t argb[4];
  ASSERT_TRUE(ConvertPixels(Format::A8R8G8B8, reinterpret_cast<uint8_t*>(argb), 8, nullptr, Format::P8,
                            indices, 2, palette.data(), 2, 2));
  EXPECT_EQ(argb[0], 0xFFFF0000u);
  EXPECT_EQ(argb[1], 0x800000FFu);  // the palette's flags are its alpha
  EXPECT_EQ(argb[2], 0xFF000000u);

  // Back to P8 through the nearest entry.
  uint8_t back[4] = {9, 9, 9, 9};
  const uint32_t near[4] = {0xFFF00808u, 0x800000F0u, 0xFF101010u, 0xFFFF0000u};
  ASSERT_TRUE(ConvertPixels(Format::P8, back, 2, palette.data(), Format::A8R8G8B8,
                            reinterpret_cast<const uint8_t*>(near), 8, nullptr, 2, 2));
  EXPECT_EQ(0, std::memcmp(back, indices, 4));
  EXPECT_FALSE(ConvertPixels(Format::A8R8G8B8, reinterpret_cast<uint8_t*>(argb), 8, nullptr, Format::P8,
                             indices, 2, nullptr, 2, 2));  // no palette

  // A 16-bit chain: 565 -> 1555 -> 8888 keeps 5 bits per channel.
  const uint16_t src[2] = {0xF81F, 0x07E0};
  uint16_t mid[2];
  uint32_t out[2];
  ASSERT_TRUE(ConvertPixels(Format::A1R5G5B5, reinterpret_cast<uint8_t*>(mid), 4, nullptr, Format::R5G6B5,
                            reinterpret_cast<const uint8_t*>(src), 4, nullptr, 2, 1));
  EXPECT_EQ(mid[0], 0xFC1F);
  EXPECT_EQ(mid[1], 0x83E0);
  ASSERT_TRUE(ConvertPixels(Format::A8R8G8B8, reinterpret_cast<uint8_t*>(out), 8, nullptr, Format::A1R5G5B5,
                            reinterpret_cast<const uint8_t*>(mid), 4, nullptr, 2, 1));
  EXPECT_EQ(out[0], 0xFFFF00FFu);
  EXPECT_EQ(out[1], 0xFF00FF00u);
  EXPECT_FALSE(ConvertPixels(Format::D16, reinterpret_cast<uint8_t*>(mid), 4, nullptr, Format::R5G6B5,
                             reinterpret_cast<const uint8_t*>(src), 4, nullptr, 2, 1));
}

TEST(DxtTest, DecodesKnownBlocks) {
  // DXT1, four-colour mode: c0 red, c1 blue; indices 0,1,2,3 in the first row.
  const uint8_t four[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};
  uint32_t t[16];
  DecodeDxt1Block(four, t);
  EXPECT_EQ(t[0], 0xFFFF0000u);
  EXPECT_EQ(t[1], 0xFF0000FFu);
  EXPECT_EQ(t[2], 0xFFAA0055u);  // 2/3 red + 1/3 blue
  EXPECT_EQ(t[3], 0xFF5500AAu);
  EXPECT_EQ(t[4], 0xFFFF0000u);
  // Three-colour mode (c0 <= c1): index 3 is transparent black.
  const uint8_t three[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE0, 0x00, 0x00, 0x00};
  DecodeDxt1Block(three, t);
  EXPECT_EQ(t[3], 0x00000000u);
  EXPECT_EQ(t[2], 0xFF000000u | 0x7F0000u | 0x7Fu);
  // DXT3: explicit alpha nibbles, colour always four-colour.
  uint8_t dxt3[16] = {0x0F, 0xF0, 0, 0, 0, 0, 0, 0x80, 0x1F, 0x00, 0x00, 0xF8, 0x03, 0, 0, 0};
  DecodeDxt3Block(dxt3, t);
  EXPECT_EQ(t[0] >> 24, 0xFFu);
  EXPECT_EQ(t[1] >> 24, 0x00u);
  EXPECT_EQ(t[3] >> 24, 0xFFu);
  EXPECT_EQ(t[15] >> 24, 0x88u);
  EXPECT_EQ(t[0] & 0xFFFFFF, 0xAA0055u);  // index 3 of a four-colour block, not transparent
}

// Largest error between two images of A8R8G8B8 texels over the colour
// channels or over alpha alone.
int MaxError(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, bool alpha) {
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift = alpha ? 24 : 0; shift < (alpha ? 32 : 24); shift += 8)
      worst = std::max(worst, std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                                       static_cast<int>((b[i] >> shift) & 0xFF)));
  return worst;
}

TEST(DxtTest, RoundTripsStayWithinTolerance) {
  // A 16x14 image (not a multiple of 4 high) whose blocks each hold colours
  // on one line, with an alpha ramp: only quantisation error may remain.
  const uint32_t w = 16, h = 14;
  std::vector<uint32_t> src(w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t r = x * 15, g = (y / 4) * 60 + x * 3, b = 200 - x * 8, a = (x * 16) & 0xFF;
      src[y * w + x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  struct Case {
    Format format;
    bool opaque;  // DXT1 keeps one bit of alpha only: feed it opaque texels
    int colourTolerance;
    int alphaTolerance;
  };
  for (const Case& c : {Case{Format::DXT1, true, 8, 0}, Case{Format::DXT3, false, 8, 8}}) {
    std::vector<uint32_t> in = src;
    if (c.opaque)
      for (uint32_t& t : in) t |= 0xFF000000u;
    std::vector<uint8_t> blocks(ImageBytes(c.format, w, h));
    ASSERT_TRUE(ConvertPixels(c.format, blocks.data(), RowPitch(c.format, w), nullptr, Format::A8R8G8B8,
                              reinterpret_cast<const uint8_t*>(in.data()), w * 4, nullptr, w, h));
    std::vector<uint32_t> back(w * h);
    ASSERT_TRUE(ConvertPixels(Format::A8R8G8B8, reinterpret_cast<uint8_t*>(back.data()), w * 4, nullptr,
                              c.format, blocks.data(), RowPitch(c.format, w), nullptr, w, h));
    EXPECT_LE(MaxError(in, back, false), c.colourTolerance) << ToU32(c.format);
    EXPECT_LE(MaxError(in, back, true), c.alphaTolerance) << ToU32(c.format);
  }

  // Two colours per block are kept exactly (end points of 5:6:5 values).
  std::vector<uint32_t> flat(16);
  for (int i = 0; i < 16; ++i) flat[i] = (i % 3) ? 0xFF0000FFu : 0xFFFF0000u;
  uint8_t block[8];
  EncodeDxt1Block(flat.data(), block);
  std::vector<uint32_t> decoded(16);
  DecodeDxt1Block(block, decoded.data());
  EXPECT_EQ(decoded, flat);

  // DXT1 keeps one-bit transparency: texels below half alpha come back clear.
  std::vector<uint32_t> cut(16, 0xFF20C040u);
  cut[5] = cut[10] = 0x10FFFFFFu;
  EncodeDxt1Block(cut.data(), block);
  DecodeDxt1Block(block, decoded.data());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(decoded[i] >> 24, (i == 5 || i == 10) ? 0u : 0xFFu) << i;
  EXPECT_LE(MaxError({cut[0]}, {decoded[0]}, false), 8);

  // A uniform colour needs no second end point and survives exactly.
  std::vector<uint32_t> uniform(16, 0xFF08FF10u);
  EncodeDxt1Block(uniform.data(), block);
  DecodeDxt1Block(block, decoded.data());
  EXPECT_EQ(decoded, uniform);
}

TEST(ImageTest, ConvertImageKeepsPaletteAndRefusesUnknownFormats) {
  Image img;
  ASSERT_TRUE(img.Allocate(3, 2, Format::P8));
  img.palette[4] = {1, 2, 3, 255};
  img.paletteCount = 5;
  img.Row(1)[2] = 4;
  Image out;
  ASSERT_TRUE(ConvertImage(img, Format::X1R5G5B5, &out));
  EXPECT_EQ(out.pitch, 6u);
  ASSERT_TRUE(ConvertImage(img, Format::A8R8G8B8, &out));
  uint32_t v;
  std::memcpy(&v, out.Row(1) + 8, 4);
  EXPECT_EQ(v, 0xFF010203u);
  EXPECT_FALSE(ConvertImage(img, Format::D24S8, &out));
  EXPECT_FALSE(img.Allocate(0, 4, Format::A8R8G8B8));
  EXPECT_FALSE(img.Allocate(70000, 70000, Format::A8R8G8B8));  // beyond what an image may hold
}

}  // namespace
}  // namespace plat::gfx::image
