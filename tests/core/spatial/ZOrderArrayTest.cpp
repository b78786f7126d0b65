// The Z-ordered cell array: Morton keys, growth with the default value, and
// the largest coordinates addressed.

#include <gtest/gtest.h>

#include "core/spatial/ZOrderArray.h"

namespace {

TEST(ZOrderArray, BitsSpreadToOddPlaces) {
  EXPECT_EQ(SpreadBitsOdd(0), 0u);
  EXPECT_EQ(SpreadBitsOdd(1), 2u);
  EXPECT_EQ(SpreadBitsOdd(0b101), 0b100010u);
  EXPECT_EQ(SpreadBitsOdd(0x80000000u), 1ull << 63);
}

TEST(ZOrderArray, CellsGrowWithTheDefaultAndKeepTheirValues) {
  CZOrderArray grid(0xABCDu);
  EXPECT_EQ(grid.GetMaxX(), -1);
  EXPECT_EQ(grid.GetMaxY(), -1);
  grid.At(1, 0) = 7;  // key 2
  EXPECT_EQ(grid.GetStorageSize(), 3u);
  grid.At(0, 1) = 9;   // key 4
  grid.At(3, 2) = 11;  // key 10 + 16 = 26
  EXPECT_EQ(grid.GetStorageSize(), 27u);
  EXPECT_EQ(grid.At(1, 0), 7u);
  EXPECT_EQ(grid.At(0, 1), 9u);
  EXPECT_EQ(grid.At(3, 2), 11u);
  EXPECT_EQ(grid.At(2, 2), 0xABCDu);
  EXPECT_EQ(grid.GetMaxX(), 3);
  EXPECT_EQ(grid.GetMaxY(), 2);
}

}  // namespace
