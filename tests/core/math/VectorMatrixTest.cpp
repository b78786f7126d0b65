/*
 * Pins the edge behaviour of the vector, scalar and 3x3 matrix helpers that other math code builds
 * on: short and NaN input, inclusive bounds, memory layout and multiplication order. Tables hold
 * the cases with several boundaries; the rest are single worked values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/math/3DVector.h"
#include "core/math/4DVector.h"
#include "core/math/TMatrix.h"
#include "tests/core/math/MathExpect.h"

TEST(Vector, NormalizeFallsBackToXBelowTheShortLength) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    C3DVector in;
    bool ok;
    C3DVector out;
  } cases[] = {
      {{0, 0, 0}, false, {1, 0, 0}},
      {{0, 9e-7f, 0}, false, {1, 0, 0}},
      {{0, 0, 1e-6f}, true, {0, 0, 1}},  // exactly the threshold is still a direction
      {{3, 0, -4}, true, {0.6f, 0, -0.8f}},
  };
  // A refused vector is overwritten with (1, 0, 0), so the caller holds a unit vector even when
  // the answer is false.
  for (const Case& c : cases) {
    C3DVector v = c.in;
    EXPECT_EQ(v.Normalize(), c.ok) << c.in.x << " " << c.in.y << " " << c.in.z;
    EXPECT_TRUE(VecNear(v, c.out, 1e-6f));
  }
  C3DVector n(nan, 1, 0);
  // A NaN length isn't below the threshold, so Normalize reports success and the NaN spreads to
  // the other components.
  EXPECT_TRUE(n.Normalize());
  EXPECT_TRUE(std::isnan(n.y));
}

TEST(Vector, FourFloatsAreSetInOrder) {
  CVector4 v;
  v.Set(1.5f, -2.0f, 3.25f, 4.0f);
  const float expected[4] = {1.5f, -2.0f, 3.25f, 4.0f};
  // Equal sizes rule out padding, so the byte comparison covers the whole object and proves the
  // order x, y, z, w in memory.
  static_assert(sizeof(CVector4) == sizeof(expected));
  EXPECT_EQ(std::memcmp(&v, expected, sizeof(expected)), 0);
}

TEST(Vector, ScalarHelpers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Between {
    float x, a, b;
    bool want;
  } between[] = {
      {5, 10, 0, true}, {5, 0, 10, true}, {10, 10, 0, true}, {11, 0, 10, false}, {nan, 0, 10, false}};
  // The bounds may come in either order and are inclusive; NaN is never between.
  for (const auto& c : between)
    EXPECT_EQ(IsBetween(c.x, c.a, c.b), c.want) << c.x << " " << c.a << " " << c.b;

  EXPECT_EQ(ClampFloat(-3, -1, 1), -1);
  EXPECT_EQ(ClampFloat(3, -1, 1), 1);
  EXPECT_EQ(ClampFloat(0.5f, -1, 1), 0.5f);
  // NaN passes through the clamp rather than landing on a bound.
  EXPECT_TRUE(std::isnan(ClampFloat(nan, -1, 1)));

  // The plane's w is added to the dot product: 3 * 1 - 5 = -2.
  EXPECT_FLOAT_EQ(PlaneEvaluate({1, 2, 3}, {0, 0, 1, -5}), -2);
  const float m[4] = {1, 2, 3, 4};
  EXPECT_FLOAT_EQ(Determinant2x2(m), -2);
  EXPECT_TRUE(VecNear(CrossProduct({1, 0, 0}, {0, 1, 0}), {0, 0, 1}, 0));
  EXPECT_TRUE(VecNear(C3DVector(2, 4, 6).DivideBy(2), {1, 2, 3}, 1e-6f));
  EXPECT_TRUE(VecNear(ScaleVector(2, {1, -1, 0.5f}), {2, -2, 1}, 0));
}

TEST(TMatrix, ProductAdjugateAndDeterminant) {
  TMatrix a;
  a.Matrix3Set(2, 0, 1, 1, 3, 0, 0, 1, 4);
  // Expanded along the first row: 2 * (3 * 4 - 0) + 1 * (1 * 1 - 0) = 25.
  EXPECT_FLOAT_EQ(a.Determinant(), 25);
  // The adjugate times the matrix is det * I.
  TMatrix p = a.Multiply(a.Adjugate());
  EXPECT_TRUE(RowsNear(p, {25, 0, 0}, {0, 25, 0}, {0, 0, 25}));
  // Row vector convention: row i of a*b is row i of a carried through b.
  TMatrix b;
  b.Matrix3Set(0, 1, 0, -1, 0, 0, 0, 0, 1);
  TMatrix ab = a.Multiply(b);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(VecNear(ab.GetRow(i), a.GetRow(i) * b));
  EXPECT_TRUE(RowsNear(a.Matrix3Add(b).Scale(2), {4, 2, 2}, {0, 6, 0}, {0, 2, 10}));
  TMatrix c;
  c.SetColumn(1, {7, 8, 9});
  EXPECT_TRUE(VecNear(c.GetColumn(1), {7, 8, 9}, 0));
  // The 1 and 0 around the 7 show that a new matrix is the identity and that SetColumn leaves the
  // other columns alone.
  EXPECT_TRUE(VecNear(c.GetRow(0), {1, 7, 0}, 0));
}
