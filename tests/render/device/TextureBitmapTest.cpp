/*
 * These tests check raw pixel conversion first, then a texture bitmap built on it: Init turns
 * source texels into a described chain of levels, and later calls read, save, palettize or free
 * that chain. Small hand-made images go in, and the expected colours, sizes and flags are worked
 * out by hand. The flags tie the steps together, since they record the layout of the texels, what
 * their alpha holds and whether any texels are held. Lookups are then checked against those
 * layouts, from plain ARGB through DXT3 and palettes to a bitmap with no texels. Each test builds
 * its own bitmaps, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TestSupport.h"
#include "TextureTestImages.h"
#include "render/device/ColourPalette.h"
#include "render/device/DDTexture.h"
#include "render/device/TexelFormat.h"
#include "render/device/TextureBitmap.h"

namespace {

using texturetest::Pattern;

TEST(TexelFormat, ScaleColorChannelPutsTheTopBitOfTheMaskOnBit7) {
  struct Case {
    uint32_t value, mask;
    uint8_t expected;
  } cases[] = {
      {0x12345678u, 0xFF000000u, 0x12},
      {0x12345678u, 0xFF00u, 0x56},
      {0x12345678u, 0xFFu, 0x78},
      {0x7C00u, 0x7C00u, 0xF8},
      {0x1Fu, 0x1Fu, 0xF8},
      {0xFFFFu, 0x7E0u, 0xFC},
      {0xFFFFFFFFu, 0u, 0},
      {0x8000u, 0x8000u, 0x80},
      {0xF000u, 0xF000u, 0xF0},
  };
  // The masked bits are moved, not stretched: 0x1F moves up three places to 0xF8 and 0x7E0 moves
  // down three to 0xFC. A full 5-bit channel therefore reads 248, not 255, and later expected
  // colours depend on that. An empty mask has no top bit and must give 0.
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleColorChannel(c.value, c.mask), c.expected) << std::hex << c.value << " " << c.mask;
  }
}

TEST(TexelFormat, ConversionsBetweenFormats) {
  // 24-bit BGR bytes to standard ARGB: opaque, channels moved.
  const uint8_t bgr[6] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  uint32_t argb[2] = {};
  // The arguments run source, destination, width, height, the two row pitches in bytes, then bytes
  // per texel and masks for each side, and last the palette, its size and the transparent index.
  // The bytes 10 20 30 read as the little-endian value 0x302010, so the red mask picks 0x30.
  ConvertPixels(bgr, reinterpret_cast<uint8_t*>(argb), 2, 1, 6, 8, 3, {0xFF0000u, 0xFF00u, 0xFFu, 0u}, 4,
                kStandardArgbMasks, nullptr, 0, 255);
  EXPECT_EQ(argb[0], 0xFF302010u);
  EXPECT_EQ(argb[1], 0xFF605040u);

  // 32-bit without an alpha channel stays opaque when swizzled to ARGB
  // (red in the low byte).
  const uint32_t rgbx[1] = {0x00332211u};
  uint32_t swizzled = 0;
  // The source alpha mask is 0, so the zero top byte counts as missing alpha and not as
  // transparent; the result gets alpha 255.
  ConvertPixels(reinterpret_cast<const uint8_t*>(rgbx), reinterpret_cast<uint8_t*>(&swizzled), 1, 1, 4, 4, 4,
                {0xFFu, 0xFF00u, 0xFF0000u, 0u}, 4, kStandardArgbMasks, nullptr, 0, 255);
  EXPECT_EQ(swizzled, 0xFF112233u);

  // 565 and 555 to ARGB, and back to 565.
  const uint16_t words[2] = {0xF800u, 0x03E0u};
  uint32_t out[2] = {};
  ConvertPixels(reinterpret_cast<const uint8_t*>(words), reinterpret_cast<uint8_t*>(out), 1, 1, 2, 4, 2,
                {0xF800u, 0x7E0u, 0x1Fu, 0u}, 4, kStandardArgbMasks, nullptr, 0, 255);
  EXPECT_EQ(out[0], 0xFFF80000u);
  // Both words are two bytes wide, so only the masks tell 555 from 565. Under the 555 green mask
  // 0x03E0 is a full channel and gives 0xF8; under the 565 mask the same word would give only
  // 0x7C.
  ConvertPixels(reinterpret_cast<const uint8_t*>(words + 1), reinterpret_cast<uint8_t*>(out + 1), 1, 1, 2, 4,
                2, {0x7C00u, 0x3E0u, 0x1Fu, 0u}, 4, kStandardArgbMasks, nullptr, 0, 255);
  EXPECT_EQ(out[1], 0xFF00F800u);
  uint16_t back = 0;
  const uint32_t green = 0xFF00FC00u;
  // Going down to 565 drops the low bits: green 0xFC keeps its top six bits, 0x3F, which land at
  // 0x07E0. The destination has no alpha mask, so the alpha is lost.
  ConvertPixels(reinterpret_cast<const uint8_t*>(&green), reinterpret_cast<uint8_t*>(&back), 1, 1, 4, 2, 4,
                kStandardArgbMasks, 2, {0xF800u, 0x7E0u, 0x1Fu, 0u}, nullptr, 0, 255);
  EXPECT_EQ(back, 0x07E0u);

  // Palette indices: the transparent index and indices beyond the palette
  // give 0.
  const uint32_t palette[2] = {0xFF0000FFu, 0x80FF0000u};
  const uint8_t indices[4] = {0, 1, 255, 7};
  // Starting from 1 lets a written 0 be told from a texel that was never touched.
  uint32_t colours[4] = {1, 1, 1, 1};
  // The source masks are empty because a palette entry is already a whole ARGB colour; entry 1
  // keeps its alpha of 0x80.
  ConvertPixels(indices, reinterpret_cast<uint8_t*>(colours), 4, 1, 4, 16, 1, {}, 4, kStandardArgbMasks,
                palette, 2, 255);
  EXPECT_EQ(colours[0], 0xFF0000FFu);
  EXPECT_EQ(colours[1], 0x80FF0000u);
  EXPECT_EQ(colours[2], 0u);
  EXPECT_EQ(colours[3], 0u);
}

TEST(TexelFormat, DownsampleAveragesEachChannelRoundingDown) {
  const uint32_t level[4] = {0xFF000000u, 0xFF030303u, 0x00FFFFFFu, 0xFF000001u};
  uint32_t out = 0;
  // Colour is not weighted by alpha: the third texel is fully transparent, yet its white counts in
  // full. That is why green is (3 + 255) / 4 = 64 and not close to 0.
  DownsampleLevel(reinterpret_cast<const uint8_t*>(level), reinterpret_cast<uint8_t*>(&out), 2, 2, 4,
                  kStandardArgbMasks);
  // alpha (255 * 3) / 4 = 191; red (3 + 255) / 4 = 64; blue (3 + 255 + 1) / 4 = 64.
  EXPECT_EQ(out, 0xBF404040u);
}

TEST(TextureBitmap, InitDescribesSizesLevelsAndFlags) {
  // 3 x 5 texels of 24-bit colour, asked for power-of-two sides and mips.
  std::vector<uint8_t> rgb(3 * 5 * 3, 0x40);
  CTextureBitmap bitmap;
  vntest::LogCapture log;
  // The sides go up to the next power of two, 3 to 4 and 5 to 8. Halving stops once the shorter
  // side is 1, so the chain is 4 x 8, 2 x 4 and 1 x 2, with no 1 x 1 level.
  bitmap.Init(rgb.data(), 3, 3, 5, 0xFF0000u, 0xFF00u, 0xFFu, 0u, 0x2 | 0x10, false);
  const TextureBitmapDesc& d = bitmap.GetDesc();
  EXPECT_EQ(d.m_Width, 4u);
  EXPECT_EQ(d.m_Height, 8u);
  EXPECT_EQ(d.m_LevelCount, 3u);
  EXPECT_EQ(bitmap.GetLevelWidth(2), 1u);
  EXPECT_EQ(bitmap.GetLevelHeight(2), 2u);
  // Made standard ARGB afterwards, since the alpha mask was not.
  EXPECT_EQ(d.m_Flags, 0x2u | 0x10u | 0x20u | 0x100u);
  EXPECT_TRUE(log.Contains("CTexture: Converting input into standard 32bit ARGB format.\n"));
  EXPECT_EQ(d.m_BytesPerTexel, 4u);
  EXPECT_EQ(d.m_Level0Size, 4u * 8u * 4u);
  EXPECT_EQ(d.m_TotalSize, 128u + 32u + 8u);
  // Levels lie back to back at four bytes a texel: 128 bytes, then 32, then 8, so they start at 0,
  // 128 and 160.
  EXPECT_EQ(bitmap.GetLevelOffsets(), (std::vector<uint32_t>{0, 128, 160}));
  EXPECT_TRUE(CTextureBitmap::IsDescriptionConsistent(d));
  uint32_t c = 0;
  // Every source byte is 0x40, so neither resampling nor averaging can change the colour, and any
  // other value means a wrong offset or channel.
  EXPECT_EQ(bitmap.GetPixelColor(c, 0.5f, 0.5f, 2, 0), 0xFF404040u);

  // The same image in 32-bit standard ARGB: no conversion, flags before it.
  const std::vector<uint32_t> argb = Pattern(3, 5);
  CTextureBitmap plain;
  log.Clear();
  plain.Init(argb.data(), 4, 3, 5, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0x2 | 0x10, false);
  EXPECT_EQ(plain.GetDesc().m_Flags, 0x2u | 0x10u | 0x20u | 0x100u);
  EXPECT_FALSE(log.Contains("Converting"));
  // Nearest resampling: texel (3, 7) of 4 x 8 comes from (2, 4) of 3 x 5.
  EXPECT_EQ(plain.GetPixelColor(c, 3.5f / 4, 7.5f / 8, 0, 0), argb[4 * 3 + 2]);

  // No requests: one level, sides kept.
  CTextureBitmap single;
  single.Init(argb.data(), 4, 3, 5, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, false);
  EXPECT_EQ(single.GetDesc().m_Width, 3u);
  EXPECT_EQ(single.GetDesc().m_LevelCount, 1u);
  EXPECT_EQ(single.GetDesc().m_Flags, 0x20u | 0x100u);
  EXPECT_EQ(std::memcmp(single.GetLevelData(0), argb.data(), argb.size() * 4), 0);

  // Describe only.
  CTextureBitmap described;
  // There is no source image here, so the total size stays 0 even though a level chain is
  // requested.
  described.Init(nullptr, 4, 16, 16, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0x80 | 0x10, false);
  EXPECT_FALSE(described.HasTexels());
  EXPECT_EQ(described.GetDesc().m_TotalSize, 0u);
  EXPECT_NE(described.GetFlags() & kBitmapNoTexels, 0u);
}

TEST(TextureBitmap, AlphaAnalysis) {
  struct Case {
    const char* name;
    std::vector<uint32_t> alphas;
    uint32_t mask;
    uint32_t expected;  // of 0x4 | 0x8 | 0x400
  } cases[] = {
      {"all zero", {0, 0, 0, 0}, 0xFF000000u, 0x4 | 0x400},
      {"zero and full", {0, 255, 255, 0}, 0xFF000000u, 0x4},
      {"one half", {255, 128, 255, 255}, 0xFF000000u, 0x8},
      {"opaque", {255, 255, 255, 255}, 0xFF000000u, 0},
      {"no alpha mask", {0, 0, 0, 0}, 0u, 0},
  };
  // The first and last cases hold the same zero alphas and differ only in the mask, so it is the
  // mask that decides whether alpha is looked at. A single value between 0 and 255 is enough for
  // 0x8, and 0x400 needs every alpha to be 0.
  for (const Case& c : cases) {
    std::vector<uint32_t> texels;
    for (uint32_t a : c.alphas) texels.push_back(a << 24 | 0x102030u);
    CTextureBitmap bitmap;
    bitmap.Init(texels.data(), 4, 2, 2, 0xFF0000u, 0xFF00u, 0xFFu, c.mask, 0, false);
    // Other flags, such as the layout flags that Init sets, are masked out so that only the alpha
    // result is compared.
    EXPECT_EQ(bitmap.GetFlags() & (0x4u | 0x8u | 0x400u), c.expected) << c.name;
  }
}

// Outside the bounds every bilinear sample of level 0 is transparent: half
// a texel past the shown texels, and over the whole axis where the shown
// texels touch an edge that wraps round to the other.
TEST(TextureBitmap, OpaqueBoundsCoverWhatBilinearFilteringCanShow) {
  struct Case {
    const char* name;
    uint32_t left, right, top, bottom;  // texels with alpha 1 (an 8 x 8 image); left > right: none
    uint32_t alphaMask;
    TextureOpaqueBounds expected;
  } cases[] = {
      {"a block inside", 2, 5, 3, 4, 0xFF000000u, {1.5f / 8, 2.5f / 8, 6.5f / 8, 5.5f / 8}},
      {"one texel", 4, 4, 4, 4, 0xFF000000u, {3.5f / 8, 3.5f / 8, 5.5f / 8, 5.5f / 8}},
      {"the first column wraps to the right edge", 0, 3, 2, 5, 0xFF000000u, {0, 1.5f / 8, 1, 6.5f / 8}},
      {"the last row wraps to the top edge", 2, 5, 4, 7, 0xFF000000u, {1.5f / 8, 0, 6.5f / 8, 1}},
      {"everything shows", 0, 7, 0, 7, 0xFF000000u, {0, 0, 1, 1}},
      {"nothing shows", 1, 0, 1, 0, 0xFF000000u, {0, 0, 1, 1}},
      {"no alpha", 2, 5, 3, 4, 0u, {0, 0, 1, 1}},
  };
  // Columns 2 to 5 cover 2/8 to 6/8, and half a texel on each side makes 1.5/8 to 6.5/8. Column 0
  // would reach below 0 and wrap, so that axis becomes 0 to 1 while the other stays tight. An
  // image that shows nothing gives the whole range, not an empty box.
  for (const Case& c : cases) {
    std::vector<uint32_t> texels(64, 0x00FFFFFFu);
    // Alpha 1 is the smallest value that is not transparent, so this also fixes the threshold: any
    // alpha above 0 counts as shown.
    for (uint32_t y = c.top; y <= c.bottom && c.left <= c.right; ++y)
      for (uint32_t x = c.left; x <= c.right; ++x) texels[y * 8 + x] = 0x01FFFFFFu;
    CTextureBitmap bitmap;
    bitmap.Init(texels.data(), 4, 8, 8, 0xFF0000u, 0xFF00u, 0xFFu, c.alphaMask, 0x10, false);
    // Read back from the file form, and after the texels are freed.
    std::vector<uint8_t> block;
    bitmap.WriteBlock(block, 3);
    CTextureBitmap read;
    // The returned count must equal the block's size, which means the reader consumed exactly what
    // WriteBlock produced.
    ASSERT_EQ(read.ReadBlock(nullptr, block.data(), block.size(), 0, false, true), block.size()) << c.name;
    // With the texels gone, the bounds can only come from what the bitmap stored earlier.
    read.FreePixels();
    ASSERT_FALSE(read.HasTexels());
    for (const CTextureBitmap* b : {&bitmap, &read}) {
      const TextureOpaqueBounds& got = b->GetOpaqueBounds();
      EXPECT_FLOAT_EQ(got.u0, c.expected.u0) << c.name;
      EXPECT_FLOAT_EQ(got.v0, c.expected.v0) << c.name;
      EXPECT_FLOAT_EQ(got.u1, c.expected.u1) << c.name;
      EXPECT_FLOAT_EQ(got.v1, c.expected.v1) << c.name;
    }
  }
  // Texels read without decoding are not known: the whole image.
  std::vector<uint32_t> texels(64, 0x00FFFFFFu);
  texels[27] = 0xFFFFFFFFu;
  CTextureBitmap bitmap;
  bitmap.Init(texels.data(), 4, 8, 8, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, false);
  // Texel 27 is column 3 of row 3, away from every edge, so the decoded bitmap has tight bounds.
  // This shows that the whole range found below comes from skipping the decoding and not from the
  // image.
  EXPECT_FALSE(bitmap.GetOpaqueBounds().IsWhole());
  std::vector<uint8_t> block;
  bitmap.WriteBlock(block, 0);
  CTextureBitmap undecoded;
  undecoded.ReadBlock(nullptr, block.data(), block.size(), 0, false, false);
  EXPECT_TRUE(undecoded.GetOpaqueBounds().IsWhole());
}

TEST(TextureBitmap, LookupAddressing) {
  // A 4 x 4 bitmap whose texel colour names its column and row.
  std::vector<uint32_t> texels(16);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) texels[y * 4 + x] = 0xFF000000u | x << 8 | y;
  CTextureBitmap bitmap;
  bitmap.Init(texels.data(), 4, 4, 4, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, false);
  struct Case {
    const char* name;
    float u, v;
    uint32_t addressing;
    uint32_t column, row;
  } cases[] = {
      {"inside", 0.3f, 0.6f, 0, 1, 2},
      {"u beyond the accepted range is 0", 5000.0f, 0.0f, 0, 0, 0},
      {"wrap of a negative u", -0.3f, 0.0f, 0, 3, 0},
      {"wrap above 1", 1.3f, 0.0f, 0, 1, 0},
      {"mirror", 1.5f, 0.0f, kAddressMirrorU, 1, 0},
      {"mirror negative", -0.3f, 0.0f, kAddressMirrorU, 1, 0},
      {"mirror at the edge", 1.0f, 0.0f, kAddressMirrorU, 3, 0},
      {"clamp high", 1.5f, 2.0f, kAddressClampU | kAddressClampV, 3, 3},
      {"clamp low", -0.5f, -1.0f, kAddressClampU | kAddressClampV, 0, 0},
      {"mirror v", 0.0f, 1.9f, kAddressMirrorV, 0, 0},
  };
  // The expected columns follow from whole texel numbers: 1.3 * 4 cuts to 5 and wraps to 1, while
  // 1.5 * 4 = 6 mirrors to 7 - 6 = 1. For the wrapped -0.3, -1.2 cuts toward zero to -1, which
  // wraps to 3; rounding down to -2 would give 2.
  for (const Case& c : cases) {
    uint32_t colour = 0;
    bitmap.GetPixelColor(colour, c.u, c.v, 0, c.addressing);
    EXPECT_EQ(colour, 0xFF000000u | c.column << 8 | c.row) << c.name;
  }
  // Direct texel access does not apply any addressing: a column or row outside the level gives
  // null, so callers must check before reading.
  EXPECT_EQ(bitmap.GetPixelPtr(4, 0), nullptr);
  EXPECT_EQ(bitmap.GetPixelPtr(0, -1), nullptr);
  ASSERT_NE(bitmap.GetPixelPtr(3, 3), nullptr);
  uint32_t last = 0;
  std::memcpy(&last, bitmap.GetPixelPtr(3, 3), 4);
  EXPECT_EQ(last, 0xFF000303u);
}

TEST(TextureBitmap, LookupOfLevelsPalettesAndBlocks) {
  // Levels beyond the chain read the last level.
  const std::vector<uint32_t> texels = Pattern(8, 8);
  CTextureBitmap mipped;
  mipped.Init(texels.data(), 4, 8, 8, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0x10, false);
  ASSERT_EQ(mipped.GetDesc().m_LevelCount, 4u);
  uint32_t last = 0, beyond = 0;
  mipped.GetPixelColor(last, 0.9f, 0.9f, 3, 0);
  // Level 3 is a single texel, so the position does not matter. Comparing with the stored texel as
  // well rules out both lookups being wrong in the same way.
  mipped.GetPixelColor(beyond, 0.9f, 0.9f, 9, 0);
  EXPECT_EQ(last, beyond);
  uint32_t stored = 0;
  std::memcpy(&stored, mipped.GetLevelData(3), 4);
  EXPECT_EQ(last, stored);

  // A DXT3 block: index 2 of colours 0xF800 and 0x001F mixes two thirds of
  // the first with one third of the second; the alpha nibble is shifted up.
  std::vector<uint8_t> block(16, 0);
  block[0] = 0x0A;  // texel (0, 0) alpha 10
  block[8] = 0x00;
  block[9] = 0xF8;
  block[10] = 0x1F;
  block[11] = 0x00;
  block[12] = 0x02;  // texel (0, 0) index 2
  CTextureBitmap dxt;
  dxt.Init(nullptr, 1, 4, 4, 0, 0, 0, 0, 0, false);
  // The flags are replaced, not added to, so nothing Init recorded about the layout remains. They
  // are set before the lookup because they tell it to decode a block instead of reading single
  // texels.
  dxt.GetDesc().m_Flags = kBitmapDxt3;
  dxt.SetTexels(block, {0});
  uint32_t colour = 0;
  dxt.GetPixelColor(colour, 0.0f, 0.0f, 0, 0);
  // Five full bits give 248, so red is 2 * 248 / 3 = 165 and blue is 248 / 3 = 82, both rounded
  // down. Alpha 10 becomes 0xA0.
  EXPECT_EQ(colour, 0xA0u << 24 | 165u << 16 | 82u);

  // Palettized texels look their colour up, through a palette of two
  // colours and the reserved colour 0.
  ColourCountMap counts{{0xFF112233u, 1}, {0xFF445566u, 1}};
  std::unique_ptr<CColourPalette> palette = BuildPalette(counts, 256, 255);
  CTextureBitmap source;
  // The second colour is not in the palette and is nearly transparent; it ends up on the reserved
  // entry, so its alpha of 5 is lost.
  const uint32_t two[2] = {0xFF445566u, 0x05000000u};
  source.Init(two, 4, 2, 1, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, false);
  source.Palettize(*palette);
  EXPECT_EQ(source.GetDesc().m_BytesPerTexel, 1u);
  EXPECT_NE(source.GetFlags() & kBitmapPalette, 0u);
  EXPECT_EQ(source.GetFlags() & kBitmapStandardArgb, 0u);
  source.GetPixelColor(colour, 0.0f, 0.0f, 0, 0);
  EXPECT_EQ(colour, 0xFF445566u);
  source.GetPixelColor(colour, 0.75f, 0.0f, 0, 0);
  EXPECT_EQ(colour, 0u);  // the reserved entry

  // Without texels: white, or the device object's colour made opaque.
  CTextureBitmap empty;
  EXPECT_EQ(empty.GetPixelColor(colour, 0.5f, 0.5f, 0, 0), 0xFFFFFFFFu);
  class DeviceCopy : public CDDTexture {
   public:
    // The alpha here is 0 on purpose, so the 0xFF in the result can only have been added by the
    // bitmap.
    uint32_t& SampleColour(uint32_t& c, float, float, int32_t) override { return c = 0x00123456u; }
    void SetWeight(float) override {}
    void RequestSize(float) override {}
    // Only counts, because the object lives on the stack and must not delete itself.
    void Release() override { ++released; }
    plat::gfx::BaseTexture* GetD3DTexture(CFixedTextureCache*) override { return nullptr; }
    int released = 0;
  } device;
  {
    // The inner scope ends the bitmap's life before the count is read; by then it must have
    // released the device texture exactly once.
    CTextureBitmap uploaded;
    uploaded.SetDeviceTexture(&device);
    EXPECT_EQ(uploaded.GetPixelColor(colour, 0.5f, 0.5f, 0, 0), 0xFF123456u);
  }
  EXPECT_EQ(device.released, 1);
}

TEST(TextureBitmap, FreePixelsKeepsTexelsOnlyWhenAsked) {
  const std::vector<uint32_t> texels = Pattern(4, 4);
  CTextureBitmap bitmap;
  bitmap.Init(texels.data(), 4, 4, 4, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, false);
  bitmap.GetDesc().m_Flags |= kBitmapKeepTexels;
  bitmap.FreePixels();
  EXPECT_TRUE(bitmap.HasTexels());
  // The cast makes the complement a 32-bit unsigned value, so only this one flag is cleared.
  bitmap.GetDesc().m_Flags &= ~uint32_t(kBitmapKeepTexels);
  bitmap.FreePixels();
  EXPECT_FALSE(bitmap.HasTexels());
  EXPECT_NE(bitmap.GetFlags() & kBitmapNoTexels, 0u);
}

TEST(TextureBitmap, ConvertingAPalettizedBitmapLeavesAColourBitmap) {
  ColourCountMap counts{{0xFF00FF00u, 4}};
  std::unique_ptr<CColourPalette> palette = BuildPalette(counts, 256, 255);
  const std::vector<uint32_t> green(16, 0xFF00FF00u);
  CTextureBitmap bitmap;
  bitmap.Init(green.data(), 4, 4, 4, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, false);
  bitmap.Palettize(*palette);
  // The indices are expanded to four-byte colours, and the palette flag has to go with them; a
  // lookup that still saw it would take colour bytes for indices.
  bitmap.ConvertToStandardArgb();
  EXPECT_EQ(bitmap.GetFlags() & kBitmapPalette, 0u);
  EXPECT_EQ(bitmap.GetDesc().m_BytesPerTexel, 4u);
  uint32_t colour = 0;
  EXPECT_EQ(bitmap.GetPixelColor(colour, 0.5f, 0.5f, 0, 0), 0xFF00FF00u);
}

}  // namespace
