/*
 * Checks axis-aligned boxes and packed 32-bit colours against values worked out by hand. The box
 * tests build boxes from points, a centre or a triangle, resize and transform them, then ask for
 * overlap, distance, volume and wrapping, mostly against one constant unit box. The colour tests
 * cover channel arithmetic, byte order and the order in which random channels are drawn.
 * Comparisons with tolerance 0 demand exact floats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/math/Box.h"
#include "core/math/Color.h"
#include "core/math/Orientation.h"
#include "platform/rand/Rand.h"
#include "tests/core/math/MathExpect.h"

namespace {

const CBox kUnit({0, 0, 0}, {1, 1, 1});

::testing::AssertionResult BoxNear(const CBox& b, const C3DVector& mn, const C3DVector& mx,
                                   float tol = 1e-5f) {
  auto r = VecNear(b.min, mn, tol);
  if (!r) return r << " (minimum)";
  r = VecNear(b.max, mx, tol);
  if (!r) return r << " (maximum)";
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(Box, Construction) {
  CBox b;
  EXPECT_TRUE(BoxNear(b.SetFromPoints({5, 0, 1}, {2, 3, 1}), {2, 0, 1}, {5, 3, 1}));
  EXPECT_TRUE(BoxNear(b.SetFromCenterRadius({1, 2, 3}, 2), {-1, 0, 1}, {3, 4, 5}));
  EXPECT_TRUE(BoxNear(b.SetFromTriangle({0, 5, 1}, {2, -1, 1}, {1, 1, -3}), {0, -1, -3}, {2, 5, 1}));

  // With no points the call must neither read the null pointer nor reset the box.
  CBox untouched = kUnit;
  untouched.SetFromPointArray(nullptr, 0);
  EXPECT_TRUE(BoxNear(untouched, {0, 0, 0}, {1, 1, 1}, 0));
  const C3DVector pts[] = {{1, 1, 1}, {-1, 4, 0}, {std::nanf(""), 9, 9}};
  CBox fromArray;
  fromArray.SetFromPointArray(pts, 3);
  EXPECT_TRUE(BoxNear(fromArray, {-1, 1, 0}, {1, 9, 9}, 0));  // NaN never moves an edge

  CBox g = kUnit;
  // Grow moves both faces of an axis by the amount, and a negative amount shrinks it: on y, 0 +
  // 0.25 and 1 - 0.25.
  g.Grow(C3DVector(1, -0.25f, 0));
  EXPECT_TRUE(BoxNear(g, {-1, 0.25f, 0}, {2, 0.75f, 1}));
  g = kUnit;
  // Factors act on the half size: x has 0.5 * 3 = 1.5 around the centre 0.5, giving -1 to 2, while
  // factor 0 flattens z onto 0.5.
  g.ScaleAboutCenter({3, 1, 0});
  EXPECT_TRUE(BoxNear(g, {-1, 0, 0.5f}, {2, 1, 0.5f}));
  g = kUnit;
  g.SetSizeAboutCenter(4, 2, 1);
  EXPECT_TRUE(BoxNear(g, {-1.5f, -0.5f, 0}, {2.5f, 1.5f, 1}));
  g.Translate({1, 1, 1});
  EXPECT_TRUE(BoxNear(g, {-0.5f, 0.5f, 1}, {3.5f, 2.5f, 2}));
}

TEST(Box, TransformedBoxesCoverTheCorners) {
  COrientation o;
  // An eighth of a turn about z takes corner (1, 1) to (0, 1.41421), and (1, 0) and (0, 1) to x =
  // 0.70711 and -0.70711.
  o.RotateAxisAngle({0, 0, 1}, 0.78539816f);
  o.position.Set(10, 0, 0);
  CBox out;
  kUnit.SetFromTransformedBox(out, o);
  EXPECT_TRUE(BoxNear(out, {10 - 0.70711f, 0, 0}, {10 + 0.70711f, 1.41421f, 1}));
  CBox back;
  out.SetFromInverseTransformedBox(back, o);
  EXPECT_TRUE(BoxNear(back, {-0.5f, -0.5f, 0}, {1.5f, 1.5f, 1}));  // the box of the box
}

TEST(Box, QueriesAndOverlap) {
  // The output box is written even without overlap: it takes the larger minimum and the smaller
  // maximum, so the disjoint case comes back inverted, from 2 down to 1.
  struct Overlap {
    CBox other;
    bool want;
    C3DVector mn, mx;
  } overlaps[] = {
      {{{1, 0, 0}, {2, 1, 1}}, false, {1, 0, 0}, {1, 1, 1}},  // touching faces
      {{{0.5f, 0.5f, -1}, {3, 3, 0.25f}}, true, {0.5f, 0.5f, 0}, {1, 1, 0.25f}},
      {{{2, 2, 2}, {3, 3, 3}}, false, {2, 2, 2}, {1, 1, 1}},
  };
  for (const Overlap& c : overlaps) {
    CBox out;
    EXPECT_EQ(kUnit.GetIntersection(c.other, out), c.want);
    EXPECT_TRUE(BoxNear(out, c.mn, c.mx, 0));
  }

  EXPECT_TRUE(VecNear(kUnit.GetOutsideDistances({-2, 0.5f, 3}), {2, 0, 2}, 0));
  C3DVector v(10, 10, 10);
  float dist = -1;
  // The vector is both input and output: the outside distances (2, 0, 2) are subtracted from (10,
  // 10, 10), whichever side the point lies on.
  kUnit.DistanceToPoint({-2, 0.5f, 3}, v, &dist);
  EXPECT_FLOAT_EQ(dist, std::sqrt(8.0f));
  EXPECT_TRUE(VecNear(v, {8, 10, 8}, 0));
  kUnit.DistanceToPoint({0.5f, 0.5f, 0.5f}, v, &dist);
  EXPECT_EQ(dist, 0);

  CBox big({-1, -1, -1}, {2, 2, 2});
  EXPECT_EQ(big.UnionVolumeIncrease(kUnit), 0);
  EXPECT_FLOAT_EQ(kUnit.UnionVolumeIncrease(CBox({0, 0, 0}, {2, 1, 1})), 1);
  EXPECT_FLOAT_EQ(big.Volume(), 27);
  // Bits 0, 1 and 2 of the mask pick the maximum on x, y and z, so 5 means maximum x, minimum y,
  // maximum z.
  EXPECT_TRUE(VecNear(big.GetCornerByMask(5), {2, -1, 2}, 0));
  EXPECT_TRUE(VecNear(big.GetCorner(false, true, false), {-1, 2, -1}, 0));
  EXPECT_TRUE(VecNear(big.PointAtFractions({0.5f, 0.5f, 0.5f}), {0.5f, 0.5f, 0.5f}));
}

TEST(Box, WrapPointKeepsACopyInsideTheBox) {
  CBox b({0, 0, 0}, {10, 10, 1});
  // Whole box lengths are added or taken away: 12 - 10 = 2 and -1 + 10 = 9.
  EXPECT_TRUE(VecNear(b.WrapPoint({12, -1, 0.5f}), {2, 9, 0.5f}));
  EXPECT_TRUE(VecNear(b.WrapPoint({10, 25, -3.25f}), {10, 5, 0.75f}));  // on the maximum stays there
  // A flat axis has nowhere to wrap: the coordinate lands on it, never NaN.
  CBox flat({0, 0, 2}, {10, 10, 2});
  EXPECT_TRUE(VecNear(flat.WrapPoint({5, 5, 7}), {5, 5, 2}, 0));
}

TEST(Color, Arithmetic) {
  struct Case {
    // Alpha is the top byte and stays that of the first colour in both operations. In the first
    // case red 0xC0 + 0x80 stops at 0xFF, and halving turns 0xC0 into 0x60.
    uint32_t a, b, sum, halfA;
  } cases[] = {
      {0x80C08040u, 0x40804080u, 0x80FFC0C0u, 0x80604020u},
      {0xFF8040FFu, 0x00000000u, 0xFF8040FFu, 0xFF40207Fu},
      {0x00FFFFFFu, 0xFF010101u, 0x00FFFFFFu, 0x007F7F7Fu},
  };
  for (const Case& c : cases) {
    CColor x(c.a);
    x.AddSaturate(CColor(c.b));
    EXPECT_EQ(x.value, c.sum) << std::hex << c.a;
    EXPECT_EQ(HalfColor(CColor(c.a)).value, c.halfA) << std::hex << c.a;
    EXPECT_EQ(IdentityColor(CColor(c.a)).value, c.a);
  }
  CColor s;
  s.Set(0x11, 0x22, 0x33, 0x44);
  EXPECT_EQ(s.value, 0x44112233u);
  // Built from red, green, blue and alpha: in memory blue, green, red, alpha.
  constexpr CColor built(0x11, 0x22, 0x33, 0x44);
  EXPECT_EQ(built.value, 0x44112233u);
  uint8_t bytes[4];
  std::memcpy(bytes, &built.value, 4);
  EXPECT_EQ(bytes[0], 0x33);
  EXPECT_EQ(bytes[3], 0x44);
}

TEST(Color, RandomDrawsBlueGreenRedFromTheGamesGenerator) {
  plat::rand::Srand(1234);
  int draws[3];
  for (int& d : draws) d = plat::rand::Rand();
  // A draw of 32767 scales to 256, which the mask turns into 0.
  auto channel = [](int r) { return uint32_t(((r * 256) / 32767) & 0xFF); };
  // The same seed again makes Random see the three draws just recorded.
  plat::rand::Srand(1234);
  CColor c = CColor::Random();
  EXPECT_EQ(c.value, 0xFF000000u | (channel(draws[2]) << 16) | (channel(draws[1]) << 8) | channel(draws[0]));
}
