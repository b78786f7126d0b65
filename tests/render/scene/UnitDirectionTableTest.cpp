// The unit-normal table that mesh files index: its construction, telling
// rows (within 1e-6: mesh files hold indices, so the stored directions must
// be the construction's to six decimals), and the encoding of vectors as
// indices.

#include <gtest/gtest.h>

#include <cmath>

#include "render/scene/UnitDirectionTable.h"

namespace {

TEST(UnitDirectionTable, EntriesAreUnitAndTellingRowsMatch) {
  const C3DVector* table = GetUnitDirectionTable();
  for (size_t k = 0; k < kUnitDirectionCount; ++k)
    ASSERT_NEAR(std::sqrt(table[k].Dot(table[k])), 1.0, 1e-6) << k;
  const struct {
    size_t index;
    float x, y, z;
  } rows[] = {
      {0, 0.034581f, -0.999086f, 0.025125f},
      {1, 0.103576f, -0.994305f, 0.025102f},
      {2, 0.056108f, -0.997592f, 0.040765f},
      {5119, 0.725202f, 0.477735f, -0.495834f},
  };
  for (const auto& r : rows) {
    EXPECT_NEAR(table[r.index].x, r.x, 1e-6) << r.index;
    EXPECT_NEAR(table[r.index].y, r.y, 1e-6) << r.index;
    EXPECT_NEAR(table[r.index].z, r.z, 1e-6) << r.index;
  }
}

TEST(UnitDirectionTable, EncodeNormalFindsTheClosestEntryLowestFirst) {
  // The five corner triangles at a pole are equally far from it; which one
  // a pole encodes to is left to the last bits of the entries.
  const auto atPole = [](uint16_t code, uint16_t first) {
    return code % 256 == 0 && code >= first && code < first + 5 * 256;
  };
  EXPECT_PRED2(atPole, EncodeNormal(C3DVector(0, -1, 0)), 0);
  EXPECT_PRED2(atPole, EncodeNormal(C3DVector(0, 1, 0)), 3840);
  const C3DVector* table = GetUnitDirectionTable();
  for (size_t k = 0; k < kUnitDirectionCount; k += 37) EXPECT_EQ(EncodeNormal(table[k]), k);
  EXPECT_EQ(EncodeNormal(table[kUnitDirectionCount - 1]), kUnitDirectionCount - 1);
}

}  // namespace
