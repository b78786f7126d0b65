/*
 * Checks 4x4 matrix algebra, then quaternion conversion and blending, against numbers worked by
 * hand. Points are row vectors, so a Post operation acts after what the matrix already does. The
 * slerp cases turn about z, where a turn by theta is (0, 0, sin(theta/2), cos(theta/2)) and the
 * expected angle can be read off directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/Matrix4x4.h"
#include "core/math/Orientation.h"
#include "core/math/Quaternion.h"
#include "tests/core/math/MathExpect.h"

namespace {

// The rotation by theta about z: rows are the rotated unit vectors.
TMatrix RotZ(float theta) {
  TMatrix m;
  m.Matrix3Set(std::cos(theta), std::sin(theta), 0, -std::sin(theta), std::cos(theta), 0, 0, 0, 1);
  return m;
}

::testing::AssertionResult QuatNear(const CQuaternion& q, float x, float y, float z, float w,
                                    float tol = 1e-4f) {
  // Compares by component, so q and -q count as different although they are the same rotation; the
  // expected signs matter.
  return Vec4Near({q.x, q.y, q.z, q.w}, {x, y, z, w}, tol);
}

}  // namespace

TEST(Matrix4x4, AdjugateDeterminantAndProduct) {
  CMatrix4x4 id;
  CMatrix4x4 adj = id.Adjugate();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(adj.m[i][j], i == j ? 1.0f : 0.0f);

  CMatrix4x4 d;
  d.SetDiagonal(2);
  d.m[3][3] = 1;
  adj = d.Adjugate();  // no division: diag(4, 4, 4, 8)
  const float want[4] = {4, 4, 4, 8};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(adj.m[i][i], want[i]);
  EXPECT_FLOAT_EQ(d.Determinant(), 8);

  // M * adj(M) = det(M) * I for a general affine matrix.
  COrientation o;
  o.RotateAxisAngle(Normalized({1, -2, 0.5f}), 0.8f);
  // The factors multiply to 2 * 1 * 0.5 = 1, so the determinant stays 1 although the matrix is no
  // longer a pure rotation.
  o.ScaleAxes(2, 1, 0.5f, false);
  o.position.Set(3, 4, -5);
  CMatrix4x4 m = o.ToMatrix4x4();
  CMatrix4x4 p = m.Multiply(m.Adjugate());
  float det = m.Determinant();
  EXPECT_NEAR(det, 1.0f, 1e-5f);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(p.m[i][j], i == j ? det : 0.0f, 1e-5f);
}

TEST(Matrix4x4, PostOperationsAndTransformPoint) {
  CMatrix4x4 m;
  CMatrix4x4::PostTranslate(m, {1, 2, 3});
  // The scale also acts on the translation: (1, 1, 1) goes to (2, 3, 4), then (4, 9, 16). The
  // other order would give (3, 5, 7).
  CMatrix4x4::PostScale(m, {2, 3, 4});
  C4DVector out;
  TransformPoint4(out, m, {1, 1, 1});
  EXPECT_TRUE(Vec4Near(out, {4, 9, 16, 1}, 0));

  CMatrix4x4 r;
  CMatrix4x4::PostMultiply3x3(r, RotZ(1.5707963f));
  TransformPoint4(out, r, {1, 0, 0});
  EXPECT_TRUE(Vec4Near(out, {0, 1, 0, 1}));

  // A w of 2 is kept: the unit-square mapping works before the division.
  CMatrix4x4 h;
  h.m[3][3] = 2;
  // The offset is weighted by w: x = (-2 + 2) * 400 = 0 and y = (2 + 2) * 300 = 1200. Dividing by
  // w = 2 later gives (0, 600).
  CMatrix4x4::MapToUnitSquare(h, 800, 600);
  TransformPoint4(out, h, {-2, 2, 0});
  EXPECT_TRUE(Vec4Near(out, {0, 1200, 0, 2}));
}

TEST(Quaternion, FromMatrixAndBack) {
  struct Case {
    TMatrix m;
    float x, y, z, w;
  } cases[] = {
      {TMatrix().Matrix3Set(1, 0, 0, 0, -1, 0, 0, 0, -1), 1, 0, 0, 0},  // pi about x
      {RotZ(0.5f), 0, 0, 0.2474f, 0.9689f},
      {TMatrix().Matrix3Set(-1, 0, 0, 0, 1, 0, 0, 0, -1), 0, 1, 0, 0},  // pi about y
      {TMatrix().Matrix3Set(-1, 0, 0, 0, -1, 0, 0, 0, 1), 0, 0, 1, 0},  // pi about z
  };
  // A different component is the largest in each of the four cases, and the half turns have w = 0,
  // so a conversion that always divides by w can't pass.
  for (const Case& c : cases) {
    CQuaternion q;
    q.FromMatrix(c.m);
    EXPECT_TRUE(QuatNear(q, c.x, c.y, c.z, c.w));
    TMatrix back;
    q.ToMatrix(back);
    EXPECT_TRUE(RowsNear(back, c.m.GetRow(0), c.m.GetRow(1), c.m.GetRow(2)));
  }
}

TEST(Quaternion, SlerpTakesTheShortArc) {
  // The half angles are 0.25 and 1, so a quarter of the way is 0.25 + 0.25 * 0.75 = 0.4375, with
  // sine 0.4237 and cosine 0.9058. Negating b must not change that, and a zero b yields a.
  const CQuaternion a(0, 0, std::sin(0.25f), std::cos(0.25f));
  struct Case {
    CQuaternion b;
    float t;
    float x, y, z, w;
  } cases[] = {
      {{0, 0, -std::sin(1.0f), -std::cos(1.0f)}, 0.25f, 0, 0, 0.4237f, 0.9058f},  // sign flipped
      {{0, 0, std::sin(1.0f), std::cos(1.0f)}, 0.25f, 0, 0, 0.4237f, 0.9058f},
      {{0, 0, std::sin(1.0f), std::cos(1.0f)}, 0.0f, 0, 0, std::sin(0.25f), std::cos(0.25f)},
      {{0, 0, std::sin(1.0f), std::cos(1.0f)}, 1.0f, 0, 0, std::sin(1.0f), std::cos(1.0f)},
      {{0, 0, std::sin(0.2502f), std::cos(0.2502f)},
       0.5f,
       0,
       0,
       std::sin(0.2501f),
       std::cos(0.2501f)},  // nearly equal
      {{0, 0, 0, 0}, 0.5f, 0, 0, std::sin(0.25f), std::cos(0.25f)},
  };
  for (const Case& c : cases) {
    CQuaternion q;
    q.Slerp(a, c.b, c.t);
    EXPECT_TRUE(QuatNear(q, c.x, c.y, c.z, c.w)) << "t " << c.t;
  }
  CQuaternion zero(0, 0, 0, 0), q;
  q.Slerp(zero, zero, 0.3f);
  EXPECT_TRUE(QuatNear(q, 1, 0, 0, 0, 0));
}

TEST(Quaternion, InterpolateRotationWithAndWithoutResidue) {
  TMatrix a = RotZ(0.2f).Scale(2), b = RotZ(1.2f).Scale(3), out;
  InterpolateRotation(out, a, b, 0.5f, true);
  EXPECT_TRUE(RowsNear(out, {2.414f, 0.7991f, 0}, {-0.7991f, 2.414f, 0}, {0, 0, 2.5f}, 1e-3f));
  // Without the residue the result is a pure rotation about the same axis.
  InterpolateRotation(out, a, b, 0.5f, false);
  // With scaled inputs row 0 above lies at about 0.32 radians, not at the midpoint 0.7, so no
  // angle is asked for here.
  EXPECT_NEAR(out.Determinant(), 1, 1e-5f);
  EXPECT_TRUE(VecNear(out.GetRow(2), {0, 0, 1}, 1e-5f));
  EXPECT_NEAR(out.GetRow(0).Length(), 1, 1e-5f);
  // Unscaled inputs blend to the rotation halfway between.
  InterpolateRotation(out, RotZ(0.2f), RotZ(1.2f), 0.5f, false);
  TMatrix r = RotZ(0.7f);
  EXPECT_TRUE(RowsNear(out, r.GetRow(0), r.GetRow(1), r.GetRow(2)));
}
