// The Z-ordered cell arrays: Morton keys, growth with the default value, the
// largest coordinates addressed, and the signed four-quadrant form.

#include <gtest/gtest.h>

#include "core/spatial/ZOrderArray.h"

namespace {

TEST(ZOrderArray, BitsSpreadToOddPlaces) {
  const struct {
    uint32_t in, out;
  } cases[] = {{0, 0}, {1, 2}, {2, 8}, {3, 10}, {5, 34}, {0xFFFF, 0xAAAAAAAAu}};
  for (const auto& c : cases) EXPECT_EQ(SpreadBitsOdd(c.in), c.out) << c.in;
}

TEST(ZOrderArray, KeysInterleaveXBeforeY) {
  const struct {
    int32_t x, y;
    uint32_t key;
  } cases[] = {{0, 0, 0}, {1, 0, 2}, {0, 1, 4}, {1, 1, 6}, {2, 0, 8}, {3, 3, 30}};
  for (const auto& c : cases) EXPECT_EQ(CZOrderArray::Key(c.x, c.y), c.key) << c.x << "," << c.y;
}

TEST(ZOrderArray, FirstLookupGrowsToTheKeyWithDefaults) {
  CZOrderArray grid(0xABCDu);
  EXPECT_EQ(grid.GetMaxX(), -1);
  EXPECT_EQ(grid.GetMaxY(), -1);
  *grid.At(3, 3) = 7;
  EXPECT_EQ(grid.GetStorageSize(), 31u);
  EXPECT_EQ(grid.GetMaxX(), 3);
  EXPECT_EQ(grid.GetMaxY(), 3);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x)
      if (x != 3 || y != 3) {
        EXPECT_EQ(*grid.At(x, y), 0xABCDu) << x << "," << y;
      }
  EXPECT_EQ(*grid.At(3, 3), 7u);
  // A smaller key neither shrinks the storage nor lowers the largest x and y.
  *grid.At(1, 0) = 9;
  EXPECT_EQ(grid.GetStorageSize(), 31u);
  EXPECT_EQ(grid.GetMaxX(), 3);
  EXPECT_EQ(grid.GetMaxY(), 3);
  EXPECT_EQ(*grid.At(1, 0), 9u);
  EXPECT_EQ(*grid.At(3, 3), 7u);
}

TEST(ZOrderArray, QuadrantsTakeNegativeCoordinatesMirrored) {
  CQuadZOrderArray grid(0);
  *grid.At(-1, -1) = 1;
  *grid.At(-1, 0) = 2;
  *grid.At(0, -1) = 3;
  *grid.At(0, 0) = 4;
  *grid.At(-3, 2) = 5;
  EXPECT_EQ(*grid.At(-1, -1), 1u);
  EXPECT_EQ(*grid.At(-1, 0), 2u);
  EXPECT_EQ(*grid.At(0, -1), 3u);
  EXPECT_EQ(*grid.At(0, 0), 4u);
  EXPECT_EQ(*grid.At(-3, 2), 5u);
  EXPECT_EQ(*grid.At(2, -3), 0u);
  // Each of the first four sits at cell (0, 0) of its own quadrant.
  for (int q = 0; q < 4; ++q) EXPECT_GE(grid.GetQuadrant(q).GetStorageSize(), 1u) << q;
  EXPECT_EQ(grid.GetQuadrant(3).GetStorageSize(), 1u);
  EXPECT_EQ(grid.GetQuadrant(1).GetMaxX(), 2);  // -3 stored as 2
  EXPECT_EQ(grid.NegativeExtentX(), 3);
  EXPECT_EQ(grid.PositiveExtentX(), 3);
  EXPECT_EQ(grid.NegativeExtentY(), 3);
  EXPECT_EQ(grid.PositiveExtentY(), 3);
}

}  // namespace
