// Point splats: the 3 x 3 blend of each point into a locked 15- or 16-bit
// surface, the border test, the depth test and stamp, and the surfaces left
// alone.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "render/device/ScreenGrid.h"

namespace {

constexpr int kWidth = 8, kHeight = 6;
// Rows a little longer than the pixels, so that a row step by width instead
// of pitch shows.
constexpr int kPitchPixels = 10;

struct Point {
  float x, y, z;
  uint32_t colour;
};

using Pixels = std::map<std::pair<int, int>, uint16_t>;

struct Case {
  const char* what;
  int format;
  uint16_t fill;
  bool depth;
  std::vector<Point> points;
  Pixels expected;  // every other pixel keeps the fill
};

// The nine pixels of a splat at (x, y): centre, edges and corners (a white
// splat at full alpha on black: the centre white, the edges 190/255 and the
// corners 127/255 of white).
Pixels WhiteSplat(int x, int y, uint16_t centre, uint16_t edge, uint16_t corner) {
  return {{{x - 1, y - 1}, corner}, {{x, y - 1}, edge}, {{x + 1, y - 1}, corner},
          {{x - 1, y}, edge},       {{x, y}, centre},   {{x + 1, y}, edge},
          {{x - 1, y + 1}, corner}, {{x, y + 1}, edge}, {{x + 1, y + 1}, corner}};
}

constexpr uint32_t kWhite = 0xFFFFFFFFu;
// 5-5-5: 23 and 15 in every channel; 5-6-5: 23, 47, 23 and 15, 31, 15.
const Pixels kWhite15 = WhiteSplat(3, 2, 0x7FFF, 0x5EF7, 0x3DEF);
const Pixels kWhite16 = WhiteSplat(3, 2, 0xFFFF, 0xBDF7, 0x7BEF);

// A red splat, then a white one over it: the edges and corners mix the red
// splat's own edges and corners with white.
const Pixels kRedThenWhite = WhiteSplat(3, 2, 0x7FFF, 0x76F7, 0x5DEF);

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"alpha 0 changes nothing", 15, 0x1234, false, {{3.5f, 2.5f, 0.5f, 0x00FFFFFFu}}, {}},
      {"white at alpha 255, format 15", 15, 0, false, {{3.5f, 2.5f, 0.5f, kWhite}}, kWhite15},
      {"white at alpha 255, format 16", 16, 0, false, {{3.5f, 2.5f, 0.5f, kWhite}}, kWhite16},
      // Red over blue: the edge keeps 65/255 of the blue (7 of 31) and takes
      // 190/255 of the red; the centre is all red.
      {"the edges mix with the old colour",
       15,
       0x001F,
       false,
       {{3.0f, 2.0f, 0.5f, 0xFFFF0000u}},
       {{{2, 1}, 0x3C0F},
        {{3, 1}, 0x5C07},
        {{4, 1}, 0x3C0F},
        {{2, 2}, 0x5C07},
        {{3, 2}, 0x7C00},
        {{4, 2}, 0x5C07},
        {{2, 3}, 0x3C0F},
        {{3, 3}, 0x5C07},
        {{4, 3}, 0x3C0F}}},
      // A point channel of 2 over an old 19 (5 bits): the edge weight of
      // 255/2 + 255/4 = 190 gives 5, where 3 x 255 / 4 = 191 would give 4.
      {"edges weigh each half and quarter of the alpha apart",
       15,
       0x4E73,
       false,
       {{3.0f, 2.0f, 0.5f, 0xFF020202u}},
       WhiteSplat(3, 2, 0x0000, 0x14A5, 0x2529)},
      // Alpha 1 weighs the edges and corners 0: they stay as they were.
      {"a weight of 0 keeps the pixel",
       16,
       0xFFFF,
       false,
       {{3.0f, 2.0f, 0.5f, 0x01000000u}},
       {{{3, 2}, 0xF7BE}}},
      {"x 0.9 truncates to 0 and is not drawn", 15, 0, false, {{0.9f, 2.0f, 0.5f, kWhite}}, {}},
      {"x width - 1 is not drawn", 15, 0, false, {{float(kWidth - 1), 2.0f, 0.5f, kWhite}}, {}},
      {"y height - 1 is not drawn", 15, 0, false, {{3.0f, float(kHeight - 1), 0.5f, kWhite}}, {}},
      {"x 1.0 is drawn",
       15,
       0,
       false,
       {{1.0f, 2.0f, 0.5f, kWhite}},
       WhiteSplat(1, 2, 0x7FFF, 0x5EF7, 0x3DEF)},
      {"not a number is not drawn", 15, 0, false, {{std::nanf(""), 2.0f, 0.5f, kWhite}}, {}},
      {"far off the surface is not drawn", 15, 0, false, {{3.0f, -1e30f, 0.5f, kWhite}}, {}},
      {"a farther point on the same pixel is skipped",
       15,
       0,
       true,
       {{3.0f, 2.0f, 0.25f, kWhite}, {3.2f, 2.7f, 0.75f, 0xFFFF0000u}},
       kWhite15},
      {"a nearer point on the same pixel is drawn",
       15,
       0,
       true,
       {{3.0f, 2.0f, 0.75f, 0xFFFF0000u}, {3.2f, 2.7f, 0.25f, kWhite}},
       kRedThenWhite},
      // Depth 0 stamps 0 (the bias does not wrap it to the far end), so the
      // point behind it is skipped.
      {"a point on the near plane hides what is behind it",
       15,
       0,
       true,
       {{3.0f, 2.0f, 0.0f, kWhite}, {3.0f, 2.0f, 0.5f, 0xFFFF0000u}},
       kWhite15},
      // Depth 1.0 stays the farthest value: a point there is still drawn
      // into an empty depth buffer and hides nothing nearer.
      {"a point on the far plane",
       15,
       0,
       true,
       {{3.0f, 2.0f, 1.0f, 0xFFFF0000u}, {3.0f, 2.0f, 0.5f, kWhite}},
       kRedThenWhite},
      {"format 24 is untouched", 24, 0, false, {{3.0f, 2.0f, 0.5f, kWhite}}, {}},
  };
  return cases;
}

TEST(ScreenGrid, SplatsBlendBorderAndDepth) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    std::vector<uint16_t> pixels(size_t(kPitchPixels) * kHeight, c.fill);
    CSurfaceLock lock;
    lock.m_Pixels = pixels.data();
    lock.m_Width = kWidth;
    lock.m_Height = kHeight;
    lock.m_Pitch = kPitchPixels * 2;
    lock.m_BitsPerPixel = c.format;
    lock.m_BytesPerTexel = 2;
    std::vector<uint16_t> depth(size_t(kWidth) * kHeight, 0xFFFF);
    std::vector<ParticleScreenRecord> records;
    for (const Point& p : c.points) records.push_back({p.x, p.y, p.z, 1.0f, p.colour});
    std::vector<ParticleScreenRecord*> list;
    for (ParticleScreenRecord& record : records) list.push_back(&record);
    CScreenGrid grid;
    grid.SetSurface(lock);
    grid.SplatPoints16(c.depth ? depth.data() : nullptr, list);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kPitchPixels; ++x) {
        const auto it = c.expected.find({x, y});
        const uint16_t want = it != c.expected.end() ? it->second : c.fill;
        EXPECT_EQ(pixels[size_t(y) * kPitchPixels + x], want) << "pixel " << x << ", " << y;
      }
    }
  }
}

// The depth a drawn point leaves in its nine cells: the smaller of the old
// value and its own depth less 64, nothing outside the block.
TEST(ScreenGrid, DepthStampCoversTheSplatOnly) {
  std::vector<uint16_t> pixels(size_t(kWidth) * kHeight, 0);
  CSurfaceLock lock;
  lock.m_Pixels = pixels.data();
  lock.m_Width = kWidth;
  lock.m_Height = kHeight;
  lock.m_Pitch = kWidth * 2;
  lock.m_BitsPerPixel = 16;
  std::vector<uint16_t> depth(size_t(kWidth) * kHeight, 0xFFFF);
  depth[1 * kWidth + 2] = 100;  // a corner cell already nearer
  ParticleScreenRecord point{3.0f, 2.0f, 0.5f, 1.0f, kWhite};
  SplatPoints16(lock, depth.data(), {&point});
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint16_t want = 0xFFFF;
      if (x >= 2 && x <= 4 && y >= 1 && y <= 3) want = 32768 - 64;
      if (x == 2 && y == 1) want = 100;
      EXPECT_EQ(depth[size_t(y) * kWidth + x], want) << "cell " << x << ", " << y;
    }
  }
}

}  // namespace
