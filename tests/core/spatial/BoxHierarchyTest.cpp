#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "core/spatial/BoxHierarchy.h"

namespace {

CBox At(float x, float y, float z, float r = 0.5f) {
  return CBox(C3DVector(x - r, y - r, z - r), C3DVector(x + r, y + r, z + r));
}

TEST(BoxHierarchy, SplitsAtPowerOfTwoBoundaries) {
  const std::pair<uint32_t, uint32_t> cases[] = {{2, 1}, {3, 1},  {5, 2},  {6, 4}, {7, 4},
                                                 {8, 4}, {10, 8}, {12, 8}, {16, 8}};
  for (auto [n, left] : cases) EXPECT_EQ(BoxHierarchyLeftCount(n), left) << n;
}

TEST(BoxHierarchy, SortsByDecreasingCentreAlongTheLongestAxis) {
  uint32_t one = 99;
  const CBox single = At(0, 0, 0);
  BuildBoxHierarchy(&single, 1, &one);
  EXPECT_EQ(one, 0u);

  const std::vector<CBox> alongY = {At(0, 3, 0), At(0, 9, 0), At(0, 1, 0), At(0, 7, 0)};
  std::vector<uint32_t> order(alongY.size());
  BuildBoxHierarchy(alongY.data(), uint32_t(alongY.size()), order.data());
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 3, 0, 2}));

  // Three boxes: the first split takes one (the largest x), and the other two
  // are sorted again along their own longest axis (y).
  const std::vector<CBox> three = {At(0, 50, 0), At(1, 0, 0), At(100, 0, 0)};
  std::vector<uint32_t> order3(3);
  BuildBoxHierarchy(three.data(), 3, order3.data());
  EXPECT_EQ(order3, (std::vector<uint32_t>{2, 0, 1}));

  // A tie between the x and y extents goes to z, even a shorter z.
  const std::vector<CBox> cube = {At(4, 4, 0), At(0, 0, 1)};
  std::vector<uint32_t> order2(2);
  BuildBoxHierarchy(cube.data(), 2, order2.data());
  EXPECT_EQ(order2, (std::vector<uint32_t>{1, 0}));
}

TEST(BoxHierarchy, NaNCentresStillGiveAPermutation) {
  std::vector<CBox> boxes;
  for (int i = 0; i < 40; ++i) boxes.push_back(At(float(i % 7), float(i), 0));
  boxes[5].min.y = NAN;
  boxes[17].max.x = NAN;
  std::vector<uint32_t> order(boxes.size());
  BuildBoxHierarchy(boxes.data(), uint32_t(boxes.size()), order.data());
  std::vector<uint32_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  std::vector<uint32_t> all(boxes.size());
  std::iota(all.begin(), all.end(), 0u);
  EXPECT_EQ(sorted, all);
}

}  // namespace
