// Memory bitmaps and drawing targets: row pitch, pixels in every layout as
// 0x00BBGGRR, clipped converting blits, nearest-pixel stretching, and a
// window without a desktop surface.

#include <gtest/gtest.h>

#include "platform/bitmap/MemoryBitmap.h"
#include "platform/bitmap/WindowTarget.h"

using namespace plat::bitmap;

namespace {

TEST(MemoryBitmapTest, RowsArePaddedToFourBytesAndBadSizesFail) {
  // Pitch is the row's bytes rounded up to a multiple of four: five 24-bit pixels take 15 bytes
  // and give 16. A 15-bit pixel takes two bytes, so three give 6, rounded to 8.
  const struct {
    int width, bits, pitch;
  } cases[] = {{1, 8, 4}, {3, 15, 8}, {3, 16, 8}, {3, 24, 12}, {5, 24, 16}, {3, 32, 12}};
  for (const auto& c : cases) {
    MemoryBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(c.width, 2, c.bits));
    EXPECT_EQ(bitmap.Pitch(), c.pitch) << c.width << "x" << c.bits;
    EXPECT_EQ(bitmap.ByteSize(), static_cast<size_t>(c.pitch) * 2);
  }
  MemoryBitmap bad;
  EXPECT_FALSE(bad.Create(0, 1, 24));
  EXPECT_FALSE(bad.Create(1, MemoryBitmap::kMaxSide + 1, 24));
  EXPECT_FALSE(bad.Create(4, 4, 12));
  EXPECT_FALSE(bad.HasPixels());
}

TEST(MemoryBitmapTest, PixelsKeepTheColourOrderInEveryLayout) {
  // Narrow layouts drop the low bits and read back zeros there: blue 0xFF keeps five bits, stored
  // as 0x1F and read as 0xF8, while green in 16 bits keeps six and reads as 0xFC.
  const struct {
    int bits;
    uint32_t written, read;
    uint32_t stored;  // the pixel's bytes, little-endian
  } cases[] = {
      {15, 0x00FF0000, 0x00F80000, 0x001F},  // blue
      {16, 0x0000FF00, 0x0000FC00, 0x07E0},  // green
      {24, 0x00112233, 0x00112233, 0x332211},  // stored B, G, R {32, 0x00112233, 0x00112233, 0x332211},
      {8, 0x00646464, 0x00646464, 0x64},
  };
  for (const auto& c : cases) {
    MemoryBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(2, 2, c.bits));
    const DrawTarget target = bitmap.Target();
    EXPECT_TRUE(WriteColour(target, 1, 1, c.written));
    EXPECT_FALSE(WriteColour(target, 2, 1, c.written));
    EXPECT_EQ(ReadColour(target, 1, 1), c.read) << c.bits;
    EXPECT_EQ(ReadColour(target, -1, 0), 0u);
    uint32_t stored = 0;
    // Pixel 1 of the row starts one pixel width in; its bytes are joined lowest first, stopping at
    // three.
    for (int b = 0; b < BytesPerPixel(c.bits) && b < 3; ++b)
      stored |= static_cast<uint32_t>(bitmap.Row(1)[BytesPerPixel(c.bits) + b]) << (8 * b);
    EXPECT_EQ(stored, c.stored) << c.bits;
  }
}

TEST(MemoryBitmapTest, BlitsClipToBothAndStretchesTakeTheNearestPixel) {
  MemoryBitmap source, target;
  ASSERT_TRUE(source.Create(2, 2, 24));
  ASSERT_TRUE(target.Create(3, 3, 16));
  // Red and blue are multiples of 8 and green of 4, so the colours pass through the 16-bit target
  // unchanged.
  const uint32_t colours[4] = {0x0000F8, 0x00FC00, 0xF80000, 0xF8FCF8};
  for (int i = 0; i < 4; ++i) WriteColour(source.Target(), i % 2, i / 2, colours[i]);
  // Starting one pixel left of and above the target: only the last pixel
  // lands, at the corner.
  EXPECT_TRUE(Blt(target.Target(), -1, -1, 2, 2, source.Target(), 0, 0));
  EXPECT_EQ(ReadColour(target.Target(), 0, 0), 0xF8FCF8u);
  EXPECT_EQ(ReadColour(target.Target(), 1, 0), 0u);
  // Column 3 is just past a width of 3, so clipping leaves nothing and the call reports false.
  EXPECT_FALSE(Blt(target.Target(), 3, 0, 2, 2, source.Target(), 0, 0));

  MemoryBitmap big;
  ASSERT_TRUE(big.Create(4, 4, 24));
  EXPECT_TRUE(Stretch(big.Target(), {0, 0, 4, 4}, source.Target(), {0, 0, 2, 2}));
  for (int y = 0; y < 4; ++y) {
    // Each source pixel covers a 2x2 block: (3, 1) takes column 1 of row 0, which is colours[1].
    for (int x = 0; x < 4; ++x) EXPECT_EQ(ReadColour(big.Target(), x, y), colours[(y / 2) * 2 + x / 2]);
  }
  EXPECT_FALSE(Stretch(big.Target(), {0, 0, 0, 4}, source.Target(), {0, 0, 2, 2}));
}

TEST(MemoryBitmapTest, AWindowWithoutADesktopSurfaceGivesNoTarget) {
  DrawTarget target;
  // A leftover width shows that a failed lock resets the target.
  target.width = 5;
  EXPECT_FALSE(LockWindowTarget(nullptr, &target));
  EXPECT_EQ(target.pixels, nullptr);
  EXPECT_EQ(target.width, 0);
  UnlockWindowTarget(nullptr);
}

}  // namespace
