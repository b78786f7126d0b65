#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "render/device/ColourPalette.h"
#include "render/device/TextureBitmap.h"

namespace {

TEST(ColourPalette, ReservedColourZeroSitsAtTheReservedIndexOrLast) {
  ColourCountMap one{{0xFF336699u, 5}};
  std::unique_ptr<CColourPalette> single = BuildPalette(one, 256, 255);
  EXPECT_EQ(single->GetColours(), (std::vector<uint32_t>{0xFF336699u, 0u}));
  EXPECT_EQ(single->GetReservedIndex(), 1);

  ColourCountMap many;
  for (uint32_t i = 0; i < 300; ++i) many[0xFF000000u | i * 0x010305u] = 1 + i % 3;
  std::unique_ptr<CColourPalette> reduced = BuildPalette(many, 256, 255);
  ASSERT_EQ(reduced->GetCount(), 256);
  EXPECT_EQ(reduced->GetReservedIndex(), 255);
  EXPECT_EQ(reduced->GetColours()[255], 0u);
  for (int i = 0; i < 255; ++i) {
    EXPECT_NE(reduced->GetColours()[i], 0u) << i;
    EXPECT_EQ(many.count(reduced->GetColours()[i]), 1u) << i;  // kept colours are counted ones
  }

  // A reserved index inside the list: the colour there moves to the end.
  ColourCountMap three{{0xFF000010u, 1}, {0xFF001000u, 1}, {0xFF100000u, 1}};
  std::unique_ptr<CColourPalette> inside = BuildPalette(three, 256, 1);
  ASSERT_EQ(inside->GetCount(), 4);
  EXPECT_EQ(inside->GetReservedIndex(), 1);
  EXPECT_EQ(inside->GetColours()[1], 0u);
  std::vector<uint32_t> sorted = inside->GetColours();
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<uint32_t>{0u, 0xFF000010u, 0xFF001000u, 0xFF100000u}));
}

TEST(ColourPalette, MergesGoToTheNearestColour) {
  // Two close colours and a far one, reduced to two colours: the rarer of the
  // close pair goes, the far colour stays.
  ColourCountMap map{{0xFF101010u, 10}, {0xFF141414u, 1}, {0xFFF0F0F0u, 10}};
  std::unique_ptr<CColourPalette> palette = BuildPalette(map, 3, 255);
  ASSERT_EQ(palette->GetCount(), 3);
  std::vector<uint32_t> kept(palette->GetColours().begin(), palette->GetColours().end() - 1);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<uint32_t>{0xFF101010u, 0xFFF0F0F0u}));

  // Ties of distance keep the earlier record.
  std::vector<PaletteRecord> records = {{0xFF000000u, 1}, {0xFF000002u, 1}, {0xFF000004u, 1}};
  EXPECT_EQ(FindNearestRecord(1, records), 0);
  EXPECT_EQ(FindNearestRecord(0, {records[0]}), -1);
  EXPECT_EQ(ColourDistanceSq(0x01020304u, 0x02040608u), 1u + 4u + 9u + 16u);
  // Channels quartered (alpha eighthed) with their signs, times 1/13312.
  EXPECT_FLOAT_EQ(WeightedColourDistance(0xFF000010u, 0xFF000000u), 16.0f * 7.5120195e-05f);
  EXPECT_FLOAT_EQ(WeightedColourDistance(0xFF000000u, 0xFF000010u), 16.0f * 7.5120195e-05f);
}

TEST(ColourPalette, NearestEntriesAndPalettizedBitmaps) {
  ColourCountMap map{{0xFF0000FFu, 1}, {0xFF00FF00u, 1}};
  std::unique_ptr<CColourPalette> palette = BuildPalette(map, 256, 255);
  const int32_t reserved = palette->GetReservedIndex();
  // Alpha below 16 takes the reserved index even beside an equal colour.
  EXPECT_EQ(palette->FindNearest(0x0F0000FFu), reserved);
  EXPECT_EQ(palette->GetColours()[size_t(palette->FindNearest(0xFF0000F0u))], 0xFF0000FFu);
  EXPECT_EQ(palette->GetColours()[size_t(palette->FindNearest(0x8000E000u))], 0xFF00FF00u);
  // Opaque black is nearer to colour 0 than to anything else, but the
  // reserved entry is only for cut-out texels.
  EXPECT_NE(palette->FindNearest(0xFF000000u), reserved);
  EXPECT_EQ(CColourPalette().FindNearest(0xFF000000u), -1);

  // Counting and palettizing a bitmap with mip levels.
  std::vector<uint32_t> texels(16, 0xFF0000FFu);
  texels[5] = 0x00000000u;
  ColourCountMap counted;
  CountColours(counted, texels.data(), 4, 4, 16);
  EXPECT_EQ(counted.size(), 2u);
  EXPECT_EQ(counted[0xFF0000FFu], 15u);
  CTextureBitmap bitmap;
  bitmap.Init(texels.data(), 4, 4, 4, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0x10, true);
  bitmap.Palettize(*palette);
  const TextureBitmapDesc& d = bitmap.GetDesc();
  EXPECT_EQ(d.m_BytesPerTexel, 1u);
  EXPECT_EQ(d.m_Level0Size, 16u);
  EXPECT_EQ(d.m_TotalSize, 16u + 4u + 1u);
  EXPECT_EQ(bitmap.GetLevelOffsets(), (std::vector<uint32_t>{0, 16, 20}));
  EXPECT_EQ(bitmap.GetPalette(), palette->GetColours());
  EXPECT_EQ(bitmap.GetLevelData(0)[5], uint8_t(reserved));
  EXPECT_EQ(bitmap.GetLevelData(0)[0], uint8_t(palette->FindNearest(0xFF0000FFu)));
  // A palettized lightmap survives LZO like any bitmap.
  std::vector<uint8_t> block;
  bitmap.WriteBlock(block, 3);
  CTextureBitmap back;
  back.ReadBlock(nullptr, block.data(), block.size(), 0, false, true);
  EXPECT_EQ(back.GetTexels(), bitmap.GetTexels());
  EXPECT_EQ(back.GetPalette(), bitmap.GetPalette());
  uint32_t colour = 0;
  EXPECT_EQ(back.GetPixelColor(colour, 0.0f, 0.0f, 0, 0), 0xFF0000FFu);
}

}  // namespace
