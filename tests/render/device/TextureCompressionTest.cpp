/*
 * Drives the texture codings from end to end: a bitmap is built in memory, written to a block of
 * bytes, read into a fresh bitmap and compared by texels, level offsets and key. Other cases
 * change the block between writing and reading, and expect a logged message with either no texels
 * or a zeroed level. The palette-run, quantiser and alpha plane functions are also called directly
 * on small inputs whose coded bytes are spelled out. The DXT3 case needs a graphics device, which
 * a fixture creates and releases around it. The last test reads stored files and expects the
 * shared bitmap database to end empty.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "TextureTestImages.h"
#include "core/files/ByteFields.h"
#include "platform/gfx/Device.h"
#include "render/device/ColourQuantiser.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/device/TextureBitmapDatabase.h"

namespace {

using texturetest::Gradient;
using texturetest::Pattern;

// Red, green, blue, alpha, in the order Init takes its masks. In memory a little-endian texel
// therefore holds blue first and alpha in its fourth byte, which is why the checks below look at
// index i + 3.
constexpr uint32_t kArgb[4] = {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u};

// The fixed 4 is the bytes per texel. A request of 0x10 asks for the mip chain (64 x 64 then has 7
// levels), while 0 leaves a single level.
std::unique_ptr<CTextureBitmap> MakeBitmap(const std::vector<uint32_t>& texels, uint32_t width,
                                           uint32_t height, uint32_t requests) {
  auto bitmap = std::make_unique<CTextureBitmap>();
  bitmap->Init(texels.data(), 4, width, height, kArgb[0], kArgb[1], kArgb[2], kArgb[3], requests, true);
  return bitmap;
}

std::vector<uint8_t> Block(const CTextureBitmap& bitmap, int32_t kind) {
  std::vector<uint8_t> out;
  bitmap.WriteBlock(out, kind);
  return out;
}

// A block opens with 12 bytes, whose last word is the length of what follows them. The next four
// bytes carry the code in their upper half, at 14, and the 52-byte description starts at 16.
uint16_t CodeOf(const std::vector<uint8_t>& block) {
  return bytefields::U16(block.data() + 14);
}

// ReadBlock returns the number of bytes it used, so a good block must be consumed to its last
// byte. The check is not fatal: the bitmap is returned either way, and callers test HasTexels
// before they index its texels.
std::unique_ptr<CTextureBitmap> ReadBack(const std::vector<uint8_t>& block, bool drop = false) {
  auto bitmap = std::make_unique<CTextureBitmap>();
  EXPECT_EQ(bitmap->ReadBlock(nullptr, block.data(), block.size(), 0, drop, true), block.size());
  return bitmap;
}

// The largest channel difference over texels that are not cut out (palette
// runs give those their neighbours' colours on purpose), alpha over all.
int MaxChannelError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t bytes) {
  // The second buffer is the reference: its alpha decides whether a texel counts as cut out. With
  // alpha 15 the three colour bytes are skipped, with 16 they are compared.
  int worst = 0;
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    const bool cut = b[i + 3] < 16;
    for (size_t k = 0; k < 4; ++k) {
      if (cut && k < 3) continue;
      worst = std::max(worst, std::abs(int(a[i + k]) - int(b[i + k])));
    }
  }
  return worst;
}

TEST(TextureCompression, EveryCodingRoundTrips) {
  // A smooth 64 x 64 image with mip levels and a few cut-out texels; and one
  // of few colours for the palette runs, whose palette holds 255 colours.
  std::vector<uint32_t> smooth = Gradient(64, 64);
  std::vector<uint32_t> few(64 * 64);
  // The largest step is 6 * 0x244020 = 0xD980C0, which still fits in 24 bits, so the alpha of 0xFF
  // is not disturbed and exactly seven opaque colours result.
  for (uint32_t i = 0; i < few.size(); ++i) few[i] = 0xFF000000u | (i % 7) * 0x244020u;
  for (uint32_t i = 0; i < 64; ++i) {
    // A stride of 65 in rows of 64 moves one right and one down, so the cut-out texels form the
    // diagonal, from index 0 to 63 * 65 = 4095.
    smooth[i * 65 % smooth.size()] &= 0x00FFFFFFu;
    few[i * 65 % few.size()] &= 0x00FFFFFFu;
  }
  auto mipped = MakeBitmap(smooth, 64, 64, 0x10);
  auto single = MakeBitmap(few, 64, 64, 0);
  ASSERT_TRUE(mipped->HasAlpha());
  struct Case {
    int32_t kind;
    const CTextureBitmap* bitmap;
    uint16_t code;
    int tolerance;       // largest channel difference
    bool levelZeroOnly;  // JPEG's tiny levels lose their colours to chroma subsampling
  } cases[] = {{0, mipped.get(), 0, 0, false},
               {3, mipped.get(), 12288, 0, false},
               {1, mipped.get(), 4097, 6, true},
               {2, single.get(), 8192, 1, false}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> block = Block(*c.bitmap, c.kind);
    EXPECT_EQ(CodeOf(block), c.code) << c.kind;
    auto back = ReadBack(block);
    ASSERT_TRUE(back->HasTexels()) << c.kind;
    EXPECT_EQ(back->GetLevelOffsets(), c.bitmap->GetLevelOffsets()) << c.kind;
    // This holds for the lossy kinds too, so the key read back must be that of the texels before
    // coding. A key worked out from the decoded texels would differ as soon as one of them had
    // changed.
    EXPECT_EQ(back->GetKey(), c.bitmap->ComputeKey()) << c.kind;
    const TextureBitmapDesc& d = c.bitmap->GetDesc();
    const size_t bytes = c.levelZeroOnly ? d.m_Level0Size : d.m_TotalSize;
    EXPECT_LE(MaxChannelError(back->GetTexels(), c.bitmap->GetTexels(), bytes), c.tolerance) << c.kind;
    // MaxChannelError passes over the colours of cut-out texels, so a tolerance of zero alone
    // would not prove the buffers equal. The exact codings are compared byte for byte as well.
    if (c.tolerance == 0) {
      EXPECT_EQ(back->GetTexels(), c.bitmap->GetTexels()) << c.kind;
    }
    // Alpha survives every coding: cut-out texels stay cut out.
    for (size_t i = 0; i < d.m_TotalSize; i += 4) {
      // This runs over the whole mip chain, also for JPEG, where the tolerance check above stops
      // at level 0.
      if (c.bitmap->GetTexels()[i + 3] == 0) {
        ASSERT_EQ(back->GetTexels()[i + 3], 0) << c.kind << " " << i;
      }
    }
  }
}

TEST(TextureCompression, KindsNeedThirtyTwoBitTexels) {
  // With three bytes per texel and no alpha mask, kinds 1 and 2 fall back to code 0 when written,
  // while kind 3 is still used and keeps its code. The caller's kind is thus a wish, and the code
  // in the block tells what was really stored.
  std::vector<uint8_t> rgb(8 * 8 * 3, 0x55);
  CTextureBitmap bitmap;
  bitmap.Init(rgb.data(), 3, 8, 8, kArgb[0], kArgb[1], kArgb[2], 0, 0, true);
  for (int32_t kind : {1, 2}) EXPECT_EQ(CodeOf(Block(bitmap, kind)), 0) << kind;
  EXPECT_EQ(CodeOf(Block(bitmap, 3)), 12288);
}

TEST(TextureCompression, DroppingTheLargestLevel) {
  // The request to drop level 0 is ignored in two situations shown here: for the palette runs of
  // kind 2, and for a 4 x 4 image even though it has smaller levels. The description must then
  // come back with its old width and level count.
  struct Case {
    int32_t kind;
    uint32_t size;  // 16 has 5 levels, 4 has 3
    bool dropped;
  } cases[] = {{0, 16, true}, {3, 16, true}, {1, 16, true}, {2, 16, false}, {0, 4, false}, {3, 4, false}};
  for (const Case& c : cases) {
    auto bitmap = MakeBitmap(Gradient(c.size, c.size, 0x80), c.size, c.size, 0x10);
    const TextureBitmapDesc before = bitmap->GetDesc();
    auto back = ReadBack(Block(*bitmap, c.kind), true);
    const TextureBitmapDesc& d = back->GetDesc();
    ASSERT_TRUE(back->HasTexels()) << c.kind << " " << c.size;
    if (!c.dropped) {
      EXPECT_EQ(d.m_Width, before.m_Width) << c.kind << " " << c.size;
      EXPECT_EQ(d.m_LevelCount, before.m_LevelCount) << c.kind << " " << c.size;
      continue;
    }
    // For 16 x 16 texels of four bytes the levels take 1024 + 256 + 64 + 16 + 4 = 1364 bytes.
    // Without the first, level 0 is 256 bytes, the total is 340, and 4 levels remain. These fields
    // must change together or the description stops being consistent.
    EXPECT_EQ(d.m_Width, c.size / 2) << c.kind;
    EXPECT_EQ(d.m_Log2Width, before.m_Log2Width - 1) << c.kind;
    EXPECT_EQ(d.m_LevelCount, before.m_LevelCount - 1) << c.kind;
    EXPECT_EQ(d.m_Level0Size, before.m_Level0Size / 4) << c.kind;
    EXPECT_EQ(d.m_TotalSize, before.m_TotalSize - before.m_Level0Size) << c.kind;
    EXPECT_TRUE(CTextureBitmap::IsDescriptionConsistent(d)) << c.kind;
    // The new level 0 is the old level 1.
    const int tolerance = c.kind == 1 ? 24 : 0;
    for (uint32_t i = 0; i < d.m_Level0Size; ++i) {
      EXPECT_LE(std::abs(int(back->GetLevelData(0)[i]) - int(bitmap->GetLevelData(1)[i])), tolerance)
          << c.kind << " byte " << i;
    }
  }
}

TEST(TextureCompression, PaletteRunsKeepCutOutColoursFromTheirNeighbours) {
  // A level that is all cut out: three runs of the longest length at most.
  std::vector<uint32_t> clear(256, 0x05FFFFFFu);
  const uint32_t palette[3] = {0xFF0000FEu, 0xFF00FE00u, 0xFFFE0000u};
  std::vector<uint8_t> codes;
  PaletteRunEncode(clear.data(), clear.size(), palette, 3, codes);
  // A cut-out run is a count followed by two palette indices, one for each half of the run. The
  // longest run is 123, so 256 splits into 123 + 123 + 10. With no opaque neighbour to borrow
  // from, both indices are 0. Alpha 5 already counts as cut out.
  EXPECT_EQ(codes, (std::vector<uint8_t>{123, 0, 0, 123, 0, 0, 10, 0, 0}));

  // cut, green, green, cut, cut, red: the first cut run takes green for both
  // halves, the second one green then red.
  const std::vector<uint32_t> mixed = {0x00000000u, 0xFF00FF00u, 0xFF00FF00u,
                                       0x00000000u, 0x00000000u, 0xFFFF0000u};
  codes.clear();
  PaletteRunEncode(mixed.data(), mixed.size(), palette, 3, codes);
  // Codes from 0x80 up stand for 256 minus the code literal texels, one index each. So this reads:
  // 1 cut (1, 1), 0xFE = 2 literals (1, 1), 2 cut (1, 2), 0xFF = 1 literal (2).
  EXPECT_EQ(codes, (std::vector<uint8_t>{1, 1, 1, 0xFE, 1, 1, 2, 1, 2, 0xFF, 2}));
  std::vector<uint32_t> decoded(mixed.size());
  ASSERT_TRUE(PaletteRunDecode(codes.data(), codes.size(), decoded.data(), decoded.size(), palette, 3));
  // Opaque texels return as the palette's colour, 0xFE where the source had 0xFF. Cut-out texels
  // take the palette colour with alpha cleared, and the run of two shows the split: green for its
  // first half, red for its second.
  EXPECT_EQ(decoded, (std::vector<uint32_t>{0x0000FE00u, 0xFF00FE00u, 0xFF00FE00u, 0x0000FE00u, 0x00FE0000u,
                                            0xFFFE0000u}));

  // Decoding stops at the level's end and refuses indices beyond the palette
  // and codes cut short.
  std::vector<uint32_t> two(2, 7);
  // 0xFD announces three literals but the level has room for two. The surplus is dropped and the
  // call succeeds, so filling the level counts as success even when codes are left over.
  const uint8_t longRun[] = {0xFD, 0, 1, 2};
  EXPECT_TRUE(PaletteRunDecode(longRun, sizeof(longRun), two.data(), two.size(), palette, 3));
  EXPECT_EQ(two, (std::vector<uint32_t>{palette[0], palette[1]}));
  // The palette has entries 0 to 2, so index 3 must be refused rather than read past its end. The
  // second stream below announces a cut-out run of 4 and then holds one of the two indices it
  // needs.
  const uint8_t beyond[] = {0xFF, 3};
  EXPECT_FALSE(PaletteRunDecode(beyond, sizeof(beyond), two.data(), two.size(), palette, 3));
  const uint8_t cut[] = {4, 0};
  EXPECT_FALSE(PaletteRunDecode(cut, sizeof(cut), two.data(), two.size(), palette, 3));
}

TEST(TextureCompression, QuantiserAndAlphaPlane) {
  // Cut-out texels are never counted.
  const std::vector<uint32_t> clear(64, 0x0F123456u);
  // Alpha 0x0F is 15, just under the limit of 16 for a cut-out texel, so no colour is left to
  // count and the palette is empty.
  EXPECT_TRUE(QuantiseColours(clear.data(), clear.size(), 255).empty());
  // 300 opaque colours come down to 255; colours differing only in their
  // lowest bits count as one.
  std::vector<uint32_t> many;
  // Red and green move in steps of two, so the 300 colours stay distinct once the lowest bit is
  // ignored. For i = 299 red is 299 / 128 * 2 = 4 and green is 43 * 2 = 86.
  for (uint32_t i = 0; i < 300; ++i) many.push_back(0xFF000000u | (i / 128 * 2) << 16 | (i % 128 * 2) << 8);
  vntest::LogCapture log;
  const std::vector<uint32_t> colours = QuantiseColours(many.data(), many.size(), 255);
  EXPECT_EQ(colours.size(), 255u);
  // Having to give up colours is reported in the log. Ten colours fit into the palette and come
  // back as ten.
  EXPECT_FALSE(log.Text().empty());
  EXPECT_EQ(QuantiseColours(many.data(), 10, 255).size(), 10u);
  const std::vector<uint32_t> twins = {0xFF000001u, 0xFF000000u, 0xFF000100u};
  EXPECT_EQ(QuantiseColours(twins.data(), twins.size(), 255).size(), 1u);

  struct Case {
    const char* name;
    uint32_t a, b;
    int32_t distance;
  } distances[] = {
      {"colour only", 0xFF000010u, 0xFF000013u, 9},
      {"opaque against half", 0xFF000000u, 0x80000000u, 650000},
      {"clear against clear", 0x00102030u, 0x00102030u, 0},
      {"two halves", 0x80000000u, 0x8B000000u, 4},
      {"truncating toward zero", 0x8B000000u, 0x80000000u, 4},
  };
  // A colour difference is squared: 0x13 - 0x10 = 3 gives 9. The last two rows hold the same
  // alphas, 128 and 139, in both orders, and must agree. Rounding down instead of toward zero
  // would treat the negative difference as a larger one.
  for (const auto& c : distances) EXPECT_EQ(QuantiseDistance(c.a, c.b), c.distance) << c.name;

  // The alpha plane: pairs when they are shorter, raw otherwise.
  std::vector<uint8_t> plain(100, 255);
  std::vector<uint8_t> out;
  WriteAlphaPlane(plain.data(), plain.size(), out);
  // The plane starts with a four-byte length, here 2, followed by pairs of value and count: 255,
  // one hundred times.
  EXPECT_EQ(out, (std::vector<uint8_t>{2, 0, 0, 0, 255, 100}));
  std::vector<uint8_t> noisy(8);
  for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = uint8_t(i);
  out.clear();
  WriteAlphaPlane(noisy.data(), noisy.size(), out);
  // Eight different values would need 16 bytes as pairs, so they are stored raw and the length
  // equals the texel count. ReadAlphaPlane returns the position after the plane, 4 + 8 = 12.
  EXPECT_EQ(bytefields::U32(out.data()), 8u);
  std::vector<uint8_t> alphas;
  EXPECT_EQ(ReadAlphaPlane(out.data(), 0, out.size(), alphas, 8), 12u);
  EXPECT_EQ(alphas, noisy);
  // Pairs never expand beyond the texel count.
  const std::vector<uint8_t> flood = {2, 0, 0, 0, 9, 255};
  EXPECT_EQ(ReadAlphaPlane(flood.data(), 0, flood.size(), alphas, 5), 6u);
  EXPECT_EQ(alphas, std::vector<uint8_t>(5, 9));
  EXPECT_EQ(ReadAlphaPlane(flood.data(), 0, 5, alphas, 5), 0u);
}

TEST(TextureCompression, DamagedStreams) {
  auto bitmap = MakeBitmap(Pattern(16, 16, 0x80), 16, 16, 0x10);
  // 12 bytes of head, 4 with the code and 52 of description make 68, the first byte after the
  // description. A 16 x 16 image has 5 levels, so a table of one word per level takes 20 bytes.
  const size_t dataAt = 12 + 4 + 52;
  struct Case {
    const char* name;
    int32_t kind;
    std::function<void(std::vector<uint8_t>&)> breakIt;
    bool texels;  // a damaged JPEG level is zero-filled, the block still stands
  } cases[] = {
      {"LZO stream garbled", 3, [](auto& b) { std::memset(b.data() + dataAt + 20 + 4, 0xEE, 40); }, false},
      {"LZO end beyond the data", 3, [](auto& b) { std::memset(b.data() + dataAt + 4, 0x7F, 4); }, false},
      {"palette index beyond the palette", 2,
       [](auto& b) {
         // The palette count sits after the 20-byte table, then come four bytes per entry and
         // another 20 bytes before the first code. A count is at most 255, so index 0xFF lies
         // beyond the palette whatever its size.
         const uint16_t count = bytefields::U16(b.data() + dataAt + 20);
         const size_t codes = dataAt + 20 + 2 + 4 * count + 20;
         b[codes] = 0x80;  // 128 literal texels
         std::memset(b.data() + codes + 1, 0xFF, 128);
       },
       false},
      {"palette count above 255", 2, [](auto& b) { b[dataAt + 21] = 1; }, false},
      {"JPEG stream garbled", 1, [](auto& b) { std::memset(b.data() + b.size() - 200, 0x00, 150); }, true},
      {"JPEG position outside", 1, [](auto& b) { std::memset(b.data() + b.size() - 4, 0x7F, 1); }, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block = Block(*bitmap, c.kind);
    c.breakIt(block);
    // The capture starts after the block has been written and damaged, so what it holds comes from
    // the read. Damage must be logged even where the block still stands.
    vntest::LogCapture log;
    CTextureBitmap back;
    back.ReadBlock(nullptr, block.data(), block.size(), 0, false, true);
    EXPECT_EQ(back.HasTexels(), c.texels) << c.name;
    EXPECT_FALSE(log.Text().empty()) << c.name;
  }
}

TEST(TextureCompression, JpegLevelsOfAnotherSizeStayEmpty) {
  // A level stream swapped for one of another size decodes to zeros.
  auto small = MakeBitmap(Gradient(8, 8), 8, 8, 0);
  auto large = MakeBitmap(Gradient(16, 16), 16, 16, 0);
  std::vector<uint8_t> smallBlock = Block(*small, 1);
  std::vector<uint8_t> largeBlock = Block(*large, 1);
  // Keep the small block's head and tables, take the large stream.
  const size_t tables = 12 + 4 + 52 + 4 + 4;
  std::vector<uint8_t> mixed(smallBlock.begin(), smallBlock.begin() + tables);
  mixed.insert(mixed.end(), largeBlock.begin() + tables, largeBlock.end());
  // The length word counts what follows the first 12 bytes. It has to be renewed, because the
  // borrowed stream changes the size of the block.
  const uint32_t length = uint32_t(mixed.size() - 12);
  std::memcpy(mixed.data() + 8, &length, 4);
  CTextureBitmap back;
  vntest::LogCapture log;
  back.ReadBlock(nullptr, mixed.data(), mixed.size(), 0, false, true);
  ASSERT_TRUE(back.HasTexels());
  uint32_t colour = 0;
  EXPECT_EQ(back.GetPixelColor(colour, 0.9f, 0.9f, 0, 0), 0xFF000000u);
  EXPECT_TRUE(log.Contains("JPEG Decompression failed"));
}

// Gives the test a graphics system and a device made from it. A fatal failure in SetUp skips the
// test body but not TearDown, so both pointers start as null and are checked before release. The
// device goes first, since the system created it.
class DxtConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    m_System = plat::gfx::CreateGfxSystem(true);
    ASSERT_NE(m_System, nullptr);
    plat::gfx::PresentParameters pp;
    pp.windowed = true;
    ASSERT_EQ(m_System->CreateDevice(0, plat::gfx::DeviceType::Hal, nullptr,
                                     plat::gfx::kCreateMixedVertexProcessing, &pp, &m_Device),
              plat::gfx::kOk);
  }
  void TearDown() override {
    if (m_Device != nullptr) m_Device->Release();
    if (m_System != nullptr) m_System->Release();
  }
  plat::gfx::GfxSystem* m_System = nullptr;
  plat::gfx::Device* m_Device = nullptr;
};

TEST_F(DxtConversion, LevelsDownToFourByFourBecomeBlocks) {
  std::vector<uint32_t> texels(64 * 64, 0xFFFF0000u);
  for (uint32_t i = 0; i < 64; ++i) texels[i] = 0x00FF0000u;  // the top row cut out
  auto bitmap = MakeBitmap(texels, 64, 64, 0x10);
  ASSERT_EQ(bitmap->GetDesc().m_LevelCount, 7u);
  ASSERT_TRUE(ConvertToDXT3(m_Device, bitmap.get()));
  const TextureBitmapDesc& d = bitmap->GetDesc();
  // The chain 64, 32, 16, 8, 4, 2, 1 ends at 4, the side of a block, which leaves five levels. A
  // DXT3 block takes 16 bytes for 16 texels, hence one byte per texel and 64 * 64 = 4096 bytes for
  // level 0.
  EXPECT_EQ(d.m_LevelCount, 5u);
  EXPECT_EQ(d.m_BytesPerTexel, 1u);
  EXPECT_EQ(d.m_RedMask | d.m_GreenMask | d.m_BlueMask | d.m_AlphaMask, 0u);
  EXPECT_NE(d.m_Flags & kBitmapDxt3, 0u);
  EXPECT_EQ(d.m_Flags & kBitmapStandardArgb, 0u);
  EXPECT_EQ(d.m_Level0Size, 64u * 64u);
  EXPECT_EQ(d.m_TotalSize, 4096u + 1024u + 256u + 64u + 16u);
  EXPECT_EQ(bitmap->GetLevelOffsets(), (std::vector<uint32_t>{0, 4096, 5120, 5376, 5440}));
  uint32_t colour = 0;
  // Alpha nibbles are shifted up: full alpha reads 0xF0.
  EXPECT_EQ(bitmap->GetPixelColor(colour, 0.5f, 0.5f, 0, 0), 0xF0F80000u);
  EXPECT_EQ(bitmap->GetPixelColor(colour, 0.5f, 0.0f, 0, 0) >> 24, 0u);
  // Blocks survive the file like any bitmap.
  auto back = ReadBack(Block(*bitmap, 3));
  EXPECT_EQ(back->GetTexels(), bitmap->GetTexels());
  EXPECT_EQ(back->GetPixelColor(colour, 0.5f, 0.5f, 4, 0), 0xF0F80000u);

  vntest::LogCapture log;
  auto other = MakeBitmap(texels, 64, 64, 0x10);
  EXPECT_FALSE(ConvertToDXT3(nullptr, other.get()));
  EXPECT_TRUE(log.Contains("ConvertToDXT3: Error - NULL Device!\n"));
  // A refused conversion must leave the bitmap as it was, with its full chain of seven levels.
  EXPECT_EQ(other->GetDesc().m_LevelCount, 7u);
}

}  // namespace

// Bitmaps of no texels (0 wide and high, one level) in the palette-run and
// JPEG codings, as the fuzz corpus keeps them: they read as pictures of no
// texels, and no empty buffer reaches a copy (the sanitizer build checks
// that copies are never handed a null pointer).
TEST(TextureCompression, ABitmapOfNoTexelsReadsInEveryCoding) {
  for (const char* name : {"zero_size_palette_runs.tex", "zero_size_jpeg.tex"}) {
    const std::vector<unsigned char> bytes =
        vntest::ReadBytes(std::string(VN_SOURCE_DIR) + "/tests/fuzz/seeds/texture_file/" + name);
    // Makes sure a real file was read: a missing or empty one would otherwise look like a failure
    // of the reader.
    ASSERT_GT(bytes.size(), 150u) << name;
    for (bool drop : {false, true}) {
      CTexture texture;
      texture.ReadHeader(nullptr, bytes.data(), bytes.size(), drop, true);
      ASSERT_NE(texture.GetBitmap(), nullptr) << name;
      EXPECT_EQ(texture.GetBitmap()->GetDesc().m_TotalSize, 0u) << name;
      std::vector<uint8_t> image;
      // The result of this second trip has no check of its own. It runs the writer and the reader
      // on zero texels, where a copy from an empty buffer would show up in a sanitizer build.
      texture.Write(image, 2);
      CTexture back;
      back.ReadHeader(nullptr, image.data(), image.size(), false, true);
    }
  }
  // The textures went out of scope inside the loops, so the bitmaps they shared must have left the
  // database with them.
  EXPECT_EQ(TextureBitmapDatabase::Size(), 0u);
}
