// Compressed 16-bit sprites: conversion from 24-bit bitmaps (row layout,
// alpha classes, plain images), the checks made on files, hit tests, colour
// layouts and drawing into 15-, 16-, 24- and 32-bit buffers, plain and
// doubled, clipped.

#include <gtest/gtest.h>

#include "BitmapFixtures.h"
#include "TestSupport.h"
#include "render/device/bitmap/QWCompressedDib.h"

using namespace bmtest;

namespace {

QWCompressedDib* AsSprite(const QWBitmapHandle& handle) {
  return static_cast<QWCompressedDib*>(handle.Get());
}

// Converts a 24-bit image and answers the sprite.
QWBitmapHandle Convert(const QWBitmapHandle& source) {
  QWBitmapHandle sprite = CreateSpriteObject();
  const QWRect whole = Rect(0, 0, source->GetWidth() - 1, source->GetHeight() - 1);
  EXPECT_EQ(sprite->BltFrom(source.Get(), whole, whole), 1);
  return sprite;
}

Bytes RowBytes(const QWCompressedDib* sprite, int row) {
  const uint8_t* image = sprite->GetImage();
  const uint32_t start = image[55 + 4 * row] | (image[56 + 4 * row] << 8) | (image[57 + 4 * row] << 16);
  const uint32_t end = row + 1 < sprite->GetHeight()
                           ? image[59 + 4 * row] | (image[60 + 4 * row] << 8) | (image[61 + 4 * row] << 16)
                           : sprite->GetImageSize();
  return Bytes(image + start, image + end);
}

TEST(QWCompressedDibTest, ConversionCodesRowsAsRunsOfTheAlphaClasses) {
  // Row 0 fully transparent; row 1 ends in transparent texels; row 2 has the
  // class borders: alpha 7 transparent, 8 an alpha texel of 1, 255 opaque.
  const uint32_t red = 0xFF0000, white = 0xFFFFFF;
  QWBitmapHandle source = Make24(4, 3, {red, red, red, red, red, white, red, red, white, red, red, white},
                                 {0, 0, 0, 0, 255, 255, 0, 0, 7, 8, 254, 255});
  QWBitmapHandle handle = Convert(source);
  const QWCompressedDib* sprite = AsSprite(handle);
  ASSERT_TRUE(sprite->IsRunLength());
  EXPECT_EQ(sprite->GetBitDepth(), 16);
  EXPECT_EQ(RowBytes(sprite, 0), (Bytes{0}));
  EXPECT_EQ(RowBytes(sprite, 1), (Bytes{3, 2, 0, 0x00, 0xF8, 0xFF, 0xFF, 0}));
  EXPECT_EQ(RowBytes(sprite, 2),
            (Bytes{1, 1, 0, 2, 2, 0, 0x00, 0xF8, 1, 0x00, 0xF8, 31, 3, 1, 0, 0xFF, 0xFF, 0}));
  // The bounds of the texels that show, and the hit test classes.
  QWRect bounds;
  handle->GetBounds(&bounds);
  EXPECT_EQ(bounds.left, 0);
  EXPECT_EQ(bounds.top, 1);
  EXPECT_EQ(bounds.right, 3);
  EXPECT_EQ(bounds.bottom, 2);
  const struct {
    int x, y;
    int32_t hit;
  } hits[] = {{0, 0, -1},  {0, 1, 1792}, {2, 1, -1},  {0, 2, -1}, {1, 2, 768},
              {2, 2, 768}, {3, 2, 1792}, {-1, 1, -1}, {4, 1, -1}, {0, 3, -1}};
  for (const auto& h : hits) EXPECT_EQ(handle->GetPixel(h.x, h.y), h.hit) << h.x << "," << h.y;
}

TEST(QWCompressedDibTest, ImagesWithoutAlphaOrKeyGetPlainRows) {
  QWBitmapHandle source = Make24(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0xFFFFFF, 0x808080});
  QWBitmapHandle handle = Convert(source);
  const QWCompressedDib* sprite = AsSprite(handle);
  EXPECT_FALSE(sprite->IsRunLength());
  EXPECT_EQ(sprite->GetImageSize(), 55u + 3 * 2 * 2);
  const uint8_t* texels = sprite->GetImage() + 55;
  const uint16_t expected[] = {0xF800, 0x07E0, 0x001F, 0x0000, 0xFFFF, 0x8410};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(texels[2 * i] | (texels[2 * i + 1] << 8), expected[i]) << i;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(handle->GetPixel(x, y), 768);
  }
  // A colour key makes run-length rows whose key texels are skipped.
  static_cast<QWGenericDibImpl*>(source.Get())->SetColourKey(0x0000FF);  // red, as 0x00BBGGRR
  QWBitmapHandle keyed = Convert(source);
  ASSERT_TRUE(AsSprite(keyed)->IsRunLength());
  EXPECT_EQ(keyed->GetPixel(0, 0), -1);
  EXPECT_EQ(keyed->GetPixel(1, 0), 1792);
}

TEST(QWCompressedDibTest, DrawsEachRunKindIntoEveryTargetDepth) {
  // One row: a skipped texel, an alpha texel (pure red, alpha 16 of 31) and
  // an opaque texel (pure blue), 5:6:5.
  Bytes image = MakeC2(3, 1, 16, {{1, 1, 0, 2, 1, 0, 0x00, 0xF8, 16, 3, 1, 0, 0x1F, 0x00}});
  QWBitmapHandle handle = QWCreateDibFromFileData(image.data(), image.size());
  ASSERT_TRUE(handle);
  const struct {
    int depth;
    bool clear;
    uint32_t fill;
    uint32_t skipped, blended, opaque;
  } cases[] = {
      // 5-bit grey 16 under the texels: red 16 + 31 x 16/32 - 16 x 16/32 = 23.
      {16, false, 0x8210, 0x8210, (23u << 11) | (4u << 6) | 8, 0x001F},
      {15, false, 0x4210, 0x4210, (23u << 10) | (8u << 5) | 8, 0x001F},
      {24, false, 0x808080, 0x808080, 0xB84040, 0x0000F8},
      {32, false, 0x12808080, 0x12808080, 0x12B84040, 0x120000F8},
      // A cleared 32-bit buffer takes each texel's colour and coverage.
      {32, true, 0x12808080, 0, 0x80F80000, 0xFF0000F8},
  };
  for (const auto& c : cases) {
    Buffer target(3, 1, c.depth, c.fill);
    const QWRect whole = Rect(0, 0, 2, 0);
    EXPECT_EQ(target.Draw(handle.Get(), whole, whole, c.clear), 1);
    EXPECT_EQ(target.At(0, 0), c.skipped) << c.depth;
    EXPECT_EQ(target.At(1, 0), c.blended) << c.depth;
    EXPECT_EQ(target.At(2, 0), c.opaque) << c.depth;
  }
}

TEST(QWCompressedDibTest, DrawingClipsToTheSpriteAndTheTargetAndDoubles) {
  // 3 x 2 opaque texels numbered by position.
  Bytes image = MakeC2(3, 2, 16, {{3, 3, 0, 1, 0, 2, 0, 3, 0}, {3, 3, 0, 4, 0, 5, 0, 6, 0}});
  QWBitmapHandle handle = QWCreateDibFromFileData(image.data(), image.size());
  ASSERT_TRUE(handle);
  Buffer target(4, 3, 16, 0xEEEE);
  // Partly left of and below the buffer: texels (1, 0), (2, 0) land at (0, 2), (1, 2).
  EXPECT_EQ(target.Draw(handle.Get(), Rect(0, 0, 2, 1), Rect(-1, 2, 1, 3)), 1);
  EXPECT_EQ(target.At(0, 2), 2u);
  EXPECT_EQ(target.At(1, 2), 3u);
  EXPECT_EQ(target.At(2, 2), 0xEEEEu);
  EXPECT_EQ(target.At(0, 1), 0xEEEEu);
  // Wholly outside: nothing drawn.
  EXPECT_EQ(target.Draw(handle.Get(), Rect(0, 0, 2, 1), Rect(4, 0, 6, 1)), 0);
  // Doubled: each texel 2 x 2, cut at the buffer's edge by whole texels.
  Buffer big(5, 4, 16, 0xEEEE);
  EXPECT_EQ(big.Draw(handle.Get(), Rect(0, 0, 2, 1), Rect(0, 0, 5, 3)), 1);
  const uint32_t expected[4][5] = {
      {1, 1, 2, 2, 0xEEEE}, {1, 1, 2, 2, 0xEEEE}, {4, 4, 5, 5, 0xEEEE}, {4, 4, 5, 5, 0xEEEE}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(big.At(x, y), expected[y][x]) << x << "," << y;
  }
}

TEST(QWCompressedDibTest, ColourLayoutChangesConvertTheImageOnce) {
  Bytes image = MakeC2(2, 1, 16, {{3, 2, 0, 0xFF, 0xFF, 0xE0, 0x07}});
  QWBitmapHandle handle = QWCreateDibFromFileData(image.data(), image.size());
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->SetColourDepth(12), 0);
  EXPECT_EQ(handle->SetColourDepth(15), 1);
  EXPECT_EQ(handle->SetColourDepth(15), 1);  // already 5:5:5: left alone
  EXPECT_EQ(handle->GetBitDepth(), 15);
  EXPECT_EQ(Get32(image, 18), 15u);  // the image in place says so too
  uint16_t row[2] = {0, 0};
  AsSprite(handle)->ReadRow(0, 0, 2, row);
  EXPECT_EQ(row[0], 0x7FFF);
  EXPECT_EQ(row[1], 0x03E0);
  EXPECT_EQ(handle->SetColourDepth(16), 1);
  AsSprite(handle)->ReadRow(0, 0, 2, row);
  EXPECT_EQ(row[0], 0xFFDF);  // the low green bit does not come back
  EXPECT_EQ(row[1], 0x07C0);
}

TEST(QWCompressedDibTest, DamagedImagesGiveAnEmptyHandle) {
  const Bytes good = MakeC2(2, 1, 16, {{3, 2, 0, 1, 0, 2, 0}});
  ASSERT_TRUE(QWCreateDibFromFileData(Bytes(good).data(), good.size()));
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  } cases[] = {
      {"run beyond the width", 55 + 4 + 1, 3},
      {"row offset outside the image", 55 + 1, 0x40},
      {"row offset into the row table", 55, 56},
      {"unknown run code", 55 + 4, 7},
      {"stated size beyond the bytes", 7, 0x10},
      {"zero width", 10, 0},
      {"colour depth 24", 18, 24},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    bad[c.at] = c.value;
    EXPECT_FALSE(QWCreateDibFromFileData(bad.data(), bad.size())) << c.what;
  }
  // A row without its end byte, and every truncation.
  Bytes open = good;
  open.pop_back();
  Set32(open, 6, static_cast<uint32_t>(open.size()));
  EXPECT_FALSE(QWCreateDibFromFileData(open.data(), open.size()));
  for (size_t size = 0; size < good.size(); ++size) {
    Bytes cut(good.begin(), good.begin() + static_cast<long>(size));
    EXPECT_FALSE(QWCreateDibFromFileData(cut.data(), cut.size())) << size;
  }
}

TEST(QWCompressedDibTest, SavedSpritesReadBackAndClonesOwnTheirImage) {
  vntest::ScopedTempDir dir;
  QWBitmapHandle source = Make24(3, 2, {1, 2, 3, 4, 5, 6}, {255, 100, 0, 0, 255, 255});
  QWBitmapHandle handle = Convert(source);
  EXPECT_EQ(handle->SaveToFile("sprite.c2"), 1);
  Bytes file = vntest::ReadBytes("sprite.c2");
  const QWCompressedDib* sprite = AsSprite(handle);
  EXPECT_EQ(file, Bytes(sprite->GetImage(), sprite->GetImage() + sprite->GetImageSize()));
  QWBitmapHandle copy = handle->Clone();
  ASSERT_TRUE(copy);
  EXPECT_NE(AsSprite(copy)->GetImage(), sprite->GetImage());
  handle.Reset();
  source.Reset();
  EXPECT_EQ(copy->GetPixel(1, 0), 768);
  EXPECT_EQ(copy->GetPixel(2, 0), -1);
  vntest::LogCapture log;
  EXPECT_EQ(copy->SaveToFile("no-such-folder/x.c2"), 0);
}

}  // namespace
