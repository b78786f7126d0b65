// The surface descriptions: the bitmap library's view of a locked surface and
// the clipped rectangle copy between two surfaces.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/device/SurfaceCopy.h"

namespace {

// A 32 x 4 surface of 16-bit pixels, each holding its column number + base.
struct Surface16 {
  explicit Surface16(uint16_t base) : pixels(32 * 4) {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(base + i % 32);
    lock.m_Pixels = pixels.data();
    lock.m_Width = 32;
    lock.m_Height = 4;
    lock.m_Pitch = 64;
    lock.m_BitsPerPixel = 16;
    lock.m_BytesPerTexel = 2;
  }
  std::vector<uint16_t> pixels;
  CSurfaceLock lock;
};

TEST(SurfaceCopy, BlitClipsBothSidesInStepAndRefusesMixedFormats) {
  Surface16 source(100), destination(0);
  // Source x -5, destination x 10: from source column 0 to destination
  // column 15, five columns narrower.
  ASSERT_TRUE(BlitSurfaceRect(&destination.lock, 10, 0, 8, 1, &source.lock, -5, 0));
  EXPECT_EQ(destination.pixels[14], 14);
  EXPECT_EQ(destination.pixels[15], 100);
  EXPECT_EQ(destination.pixels[17], 102);
  EXPECT_EQ(destination.pixels[18], 18);
  EXPECT_EQ(destination.pixels[32 + 15], 15) << "one row only";
  // Past the right and bottom edges the rectangle is cut by the larger
  // overshoot; nothing left still succeeds.
  ASSERT_TRUE(BlitSurfaceRect(&destination.lock, 30, 3, 8, 8, &source.lock, 0, 0));
  EXPECT_EQ(destination.pixels[3 * 32 + 31], 101);
  EXPECT_TRUE(BlitSurfaceRect(&destination.lock, 40, 0, 8, 1, &source.lock, 0, 0));

  const std::vector<uint16_t> before = destination.pixels;
  source.lock.m_BitsPerPixel = 15;
  EXPECT_FALSE(BlitSurfaceRect(&destination.lock, 0, 0, 4, 4, &source.lock, 0, 0));
  source.lock.m_BitsPerPixel = 16;
  source.lock.m_Pixels = nullptr;
  EXPECT_FALSE(BlitSurfaceRect(&destination.lock, 0, 0, 4, 4, &source.lock, 0, 0));
  EXPECT_FALSE(BlitSurfaceRect(nullptr, 0, 0, 4, 4, &destination.lock, 0, 0));
  EXPECT_EQ(destination.pixels, before);
}

TEST(SurfaceCopy, DescriptionsForTheBitmapLibrary) {
  const struct {
    uint32_t bytes;
    int32_t format;
    int32_t bits;
  } cases[] = {{2, 15, 15}, {2, 16, 16}, {4, 32, 32}, {3, 24, 24}};
  for (const auto& c : cases) {
    CSurfaceLock surface;
    int pixel = 0;
    surface.m_Pixels = &pixel;
    surface.m_Width = 640;
    surface.m_Height = 480;
    surface.m_Pitch = 2560;
    surface.m_BytesPerTexel = c.bytes;
    surface.m_BitsPerPixel = c.format;
    CBitmapDesc bitmap;
    bitmap.m_Word = 7;
    CopySurfaceDesc(surface, &bitmap);
    EXPECT_EQ(bitmap.m_BitsPerPixel, c.bits) << c.bytes << " bytes, format " << c.format;
    EXPECT_EQ(bitmap.m_Bits, &pixel);
    EXPECT_EQ(bitmap.m_Pitch, 2560);
    EXPECT_EQ(bitmap.m_Word, 0);
    ClearSurfaceDesc(&surface);
    EXPECT_EQ(surface.m_Pixels, nullptr);
    EXPECT_EQ(surface.m_Width, 0);
  }
}

}  // namespace
