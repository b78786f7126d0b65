// Triangle ordering for the vertex cache: over seeded random meshes every
// triangle comes back once with its winding, named by its input number, and
// a 16-entry cache misses less often than on a shuffled order.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "platform/tristrip/TriStrip.h"

namespace {

using plat::tristrip::CountFifoCacheMisses;
using plat::tristrip::GenerateLists;
using plat::tristrip::PrimitiveGroup;

std::tuple<int, int, int> Rotated(const uint16_t* t) {
  return std::min({std::make_tuple(t[0], t[1], t[2]), std::make_tuple(t[1], t[2], t[0]),
                   std::make_tuple(t[2], t[0], t[1])});
}

// A grid of nx x ny quads with its vertices renumbered at random, a few
// triangles repeated, the triangles shuffled and their corners rotated.
std::vector<uint16_t> RandomMesh(std::mt19937& random) {
  const uint32_t nx = 6 + random() % 25, ny = 6 + random() % 25;
  std::vector<uint16_t> label((nx + 1) * (ny + 1));
  std::iota(label.begin(), label.end(), uint16_t(0));
  std::shuffle(label.begin(), label.end(), random);
  std::vector<std::array<uint16_t, 3>> triangles;
  for (uint32_t y = 0; y < ny; ++y) {
    for (uint32_t x = 0; x < nx; ++x) {
      const uint32_t a = y * (nx + 1) + x, b = a + 1, c = a + nx + 1, d = c + 1;
      triangles.push_back({label[a], label[b], label[d]});
      triangles.push_back({label[a], label[d], label[c]});
    }
  }
  for (uint32_t k = random() % 4; k > 0; --k) triangles.push_back(triangles[random() % triangles.size()]);
  std::shuffle(triangles.begin(), triangles.end(), random);
  std::vector<uint16_t> indices;
  for (auto& t : triangles) {
    std::rotate(t.begin(), t.begin() + random() % 3, t.end());
    indices.insert(indices.end(), t.begin(), t.end());
  }
  return indices;
}

TEST(TriStrip, OrdersEveryTriangleOnceWithItsWindingAndFewerMisses) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    const std::vector<uint16_t> in = RandomMesh(random);
    const size_t triangles = in.size() / 3;
    PrimitiveGroup out;
    ASSERT_TRUE(GenerateLists(in.data(), in.size(), out)) << seed;
    ASSERT_EQ(out.m_Indices.size(), in.size()) << seed;
    ASSERT_EQ(out.m_Triangles.size(), triangles) << seed;
    std::vector<char> seen(triangles, 0);
    for (size_t t = 0; t < triangles; ++t) {
      const uint32_t source = out.m_Triangles[t];
      ASSERT_LT(source, triangles) << seed;
      EXPECT_EQ(seen[source]++, 0) << "seed " << seed << ": triangle " << source << " twice";
      EXPECT_EQ(Rotated(&out.m_Indices[3 * t]), Rotated(&in[3 * size_t(source)])) << seed;
    }
    const size_t before = CountFifoCacheMisses(in.data(), in.size(), plat::tristrip::kCacheSize);
    const size_t after =
        CountFifoCacheMisses(out.m_Indices.data(), out.m_Indices.size(), plat::tristrip::kCacheSize);
    EXPECT_LT(after, before) << seed;
    // The same input gives the same order.
    PrimitiveGroup again;
    GenerateLists(in.data(), in.size(), again);
    EXPECT_EQ(again.m_Indices, out.m_Indices) << seed;
  }
}

TEST(TriStrip, RefusesBrokenListsAndCountsMisses) {
  PrimitiveGroup out;
  const uint16_t two[] = {0, 1};
  EXPECT_FALSE(GenerateLists(two, 2, out));
  EXPECT_TRUE(GenerateLists(nullptr, 0, out));
  EXPECT_TRUE(out.m_Indices.empty());
  // Through a 2-entry cache: 0 1 2 miss, 1 2 hit, then 3 0 2 3 all miss.
  const uint16_t list[] = {0, 1, 2, 1, 2, 3, 0, 2, 3};
  EXPECT_EQ(CountFifoCacheMisses(list, 9, 2), 7u);
  EXPECT_EQ(CountFifoCacheMisses(list, 9, 16), 4u);
}

}  // namespace
