/*
 * Checks the free geometry functions against answers that can be worked out by hand. Tables of
 * inputs and expected results run through one loop, and single expectations cover answers that
 * need an output argument or a special input. Much of the weight lies on limits: zero-length lines
 * and vectors, points exactly on an edge, parallel lines and NaN. The tests share no state, but
 * inside a test the output variables are reused, so the expectations after a call belong to that
 * call.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "TestSupport.h"
#include "core/math/Box.h"
#include "core/math/Geometry.h"
#include "tests/core/math/MathExpect.h"

TEST(Geometry, ClosestPointsAndLineParameters) {
  // The segment functions clamp to the end points while the line function does not, so (15, 1)
  // gives x = 10 on the segment and x = 15 on the line. In the 3D row the parameter is 150 / 227 =
  // 0.6608, which times (15, 1, 1) gives the expected point.
  struct Case {
    const char* what;
    C3DVector got, want;
  } cases[] = {
      {"segment 2D inside", ClosestPointOnSegment2D({0, 0}, {10, 0}, {5, 1}), {5, 0, 0}},
      {"segment 2D past the end", ClosestPointOnSegment2D({0, 0}, {10, 0}, {15, 1}), {10, 0, 0}},
      {"segment 2D before the start", ClosestPointOnSegment2D({0, 0}, {10, 0}, {-3, 4}), {0, 0, 0}},
      {"line 2D beyond", ClosestPointOnLine2D({0, 0}, {10, 0}, {15, 1}), {15, 0, 0}},
      {"segment 3D", ClosestPointOnSegment3D({0, 0, 0}, {15, 1, 1}, {10, 0, 0}), {9.9119f, 0.6608f, 0.6608f}},
      {"line 3D of a point-like line", ClosestPointOnLine3D({1, 1, 1}, {1, 1, 1}, {5, 5, 5}), {1, 1, 1}},
  };
  for (const Case& c : cases) EXPECT_TRUE(VecNear(c.got, c.want)) << c.what;
  // The offset across the line drops out: (3, 7) against (4, 0) gives 12 / 16 = 0.75.
  EXPECT_FLOAT_EQ(LineParameter2D({0, 0}, {4, 0}, {3, 7}), 0.75f);
  // A line whose two points coincide has no direction to divide by, and the agreed answer is 0.
  EXPECT_EQ(LineParameter3D({1, 1, 1}, {1, 1, 1}, {2, 2, 2}), 0);
  // Both arguments are vectors from a common origin and the result is not clamped: 6 / 4 = 1.5.
  EXPECT_FLOAT_EQ(ProjectionParameter({2, 0, 0}, {3, 1, 0}), 1.5f);
  EXPECT_EQ(ProjectionParameter({0, 0, 0}, {3, 1, 0}), 0);
  EXPECT_EQ(OutsideDistance(-2, 0, 1), 2);
  EXPECT_EQ(OutsideDistance(3, 0, 1), 2);
  EXPECT_EQ(OutsideDistance(0.5f, 0, 1), 0);
}

// Both ends of the range are valid results. A value that comes down from above by whole widths
// stops at the upper end (35 in 5 to 10 gives 10), while one that comes up from below stops at the
// lower end (-30 in 0 to 10 gives 0). A range of zero width must return its single value instead
// of dividing by the width.
TEST(Geometry, WrapToRange) {
  struct Case {
    float x, lo, hi, want;
  } cases[] = {{12, 0, 10, 2},  {-1, 0, 10, 9},  {10, 0, 10, 10}, {0, 0, 10, 0},
               {-30, 0, 10, 0}, {35, 5, 10, 10}, {3, 2, 2, 2},    {-1, 2, 2, 2}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(WrapToRange(c.x, c.lo, c.hi), c.want) << c.x << " " << c.lo << " " << c.hi;
  EXPECT_TRUE(std::isnan(WrapToRange(std::nanf(""), 0, 10)));
}

// The sphere sits at x = 5 with radius 1, so a path from 0 to 10 enters at x = 4, which is 0.4.
// FLT_MAX means no entry, but a result of 1 does not prove contact: the path from 0 to 2 would
// need parameter 2 and is limited to 1.
TEST(Geometry, SphereEntryAndPlaneAndBox) {
  struct Case {
    C3DVector s, e;
    float want;
  } cases[] = {
      {{0, 0, 0}, {10, 0, 0}, 0.4f},    {{4.5f, 0, 0}, {10, 0, 0}, 0},  // starting inside
      {{0, 3, 0}, {10, 3, 0}, FLT_MAX},                                 // passing beside
      {{0, 0, 0}, {2, 0, 0}, 1},                                        // would enter beyond its end
      {{4.5f, 0, 0}, {4.5f, 0, 0}, 0},                                  // no motion, inside
      {{0, 0, 0}, {0, 0, 0}, FLT_MAX},                                  // no motion, outside
  };
  for (const Case& c : cases)
    EXPECT_NEAR(SphereEntryParameter(c.s, c.e, {5, 0, 0}, 1), c.want, 1e-6f) << c.s.x;

  C3DVector out;
  // The plane comes first, as point and normal, then the ray as origin and direction. From z = 5
  // the plane at z = 2 lies at parameter -3, and the hit is still reported.
  EXPECT_TRUE(
      IntersectRayPlane({0, 0, 2}, {0, 0, 1}, {1, 1, 5}, {0, 0, 1}, out));  // behind the origin counts too
  EXPECT_TRUE(VecNear(out, {1, 1, 2}, 0));
  // This direction runs parallel to the plane, so there is no single point to return.
  EXPECT_FALSE(IntersectRayPlane({0, 0, 2}, {0, 0, 1}, {1, 1, 5}, {1, 0, 0}, out));

  CBox b({0, 0, 0}, {1, 1, 1});
  // Touching counts as intersecting: the centre is exactly 1 beyond the box in x, equal to the
  // radius.
  EXPECT_TRUE(SphereIntersectsBox({2, 0.5f, 9}, 1, b, 2));  // z ignored in two dimensions
  EXPECT_FALSE(SphereIntersectsBox({2, 0.5f, 9}, 1, b, 3));
  // The distances outside the box combine as squares: 0.36 + 0.64 just reaches 1, while 0.64 +
  // 0.64 = 1.28 in the next check does not.
  EXPECT_TRUE(SphereIntersectsBox({1.6f, 1.8f, 0.5f}, 1, b, 3));
  EXPECT_FALSE(SphereIntersectsBox({1.8f, 1.8f, 0.5f}, 1, b, 7));  // more than three axes reads no further
}

TEST(Geometry, TwoDimensionalTests) {
  EXPECT_TRUE(SideOfLine2D({0, 0}, {1, 0}, {0.5f, -1}));  // to the right
  EXPECT_FALSE(SideOfLine2D({0, 0}, {1, 0}, {0.5f, 1}));
  EXPECT_FALSE(SideOfLine2D({0, 0}, {1, 0}, {3, 0}));  // on the line counts as left
  EXPECT_TRUE(PointInTriangle2D({0, 0}, {4, 0}, {0, 4}, {1, 1}));
  EXPECT_TRUE(PointInTriangle2D({0, 0}, {0, 4}, {4, 0}, {1, 1}));  // either winding
  EXPECT_FALSE(PointInTriangle2D({0, 0}, {4, 0}, {0, 4}, {3, 3}));
  // The tolerance behaves as a squared distance. The point is on the wrong side by 0.1, whose
  // square 0.01 is within 0.02; at 0.2 the square is 0.04 and the point is refused.
  EXPECT_TRUE(PointOnSideOrNearLine2D({0, 0}, {1, 0}, {0.5f, 0.1f}, true, 0.02f));  // near enough
  EXPECT_FALSE(PointOnSideOrNearLine2D({0, 0}, {1, 0}, {0.5f, 0.2f}, true, 0.02f));

  // A false answer does not mean that the triangles are apart: the shifted and nested pairs
  // overlap and still give false.
  struct Cross {
    const char* what;
    C3DVector a[3], b[3];
    bool want;
  } crosses[] = {
      {"star", {{0, 0}, {6, 0}, {3, 6}}, {{0, 4}, {6, 4}, {3, -2}}, true},
      // Every edge of one must have a corner of the other beyond it: a shifted
      // copy keeps all its corners inside the first one's bottom edge.
      {"shifted copy", {{0, 0}, {4, 0}, {0, 4}}, {{1, 1}, {5, 1}, {1, 5}}, false},
      {"sharing an edge", {{0, 0}, {4, 0}, {0, 4}}, {{4, 0}, {0, 4}, {4, 4}}, false},
      {"nested", {{0, 0}, {8, 0}, {0, 8}}, {{1, 1}, {2, 1}, {1, 2}}, false},
      {"apart", {{0, 0}, {1, 0}, {0, 1}}, {{5, 5}, {6, 5}, {5, 6}}, false},
  };
  for (const Cross& c : crosses) EXPECT_EQ(TrianglesCross2D(c.a, c.b, 0.05f), c.want) << c.what;

  C3DVector p;
  float t = 0, s = 0;
  EXPECT_TRUE(SegmentIntersection2D({0, 0}, {10, 0}, {5, -5}, {5, 5}, p, t, s));
  EXPECT_FLOAT_EQ(t, 0.5f);
  EXPECT_FLOAT_EQ(s, 0.5f);
  EXPECT_TRUE(VecNear(p, {5, 0, 0}, 0));
  // Parallel segments have no parameters, so both outputs are overwritten with FLT_MAX and the 0.5
  // values from the call before do not survive.
  EXPECT_FALSE(SegmentIntersection2D({0, 0}, {10, 0}, {0, 1}, {10, 1}, p, t, s));
  EXPECT_EQ(t, FLT_MAX);
  EXPECT_EQ(s, FLT_MAX);
  EXPECT_FALSE(
      SegmentIntersection2D({0, 0}, {10, 0}, {15, -5}, {15, 5}, p, t, s));  // lines cross beyond the end
  // The parameter along the first segment is written even when the answer is false: x = 15 on a
  // length of 10 gives 1.5.
  EXPECT_FLOAT_EQ(t, 1.5f);
  // The rectangle is stored as largest x, largest y, smallest x, smallest y, whichever order the
  // corners come in.
  EXPECT_TRUE(VecNear(SetRectFromPoints({3, -1}, {1, 4}).XYZ(), {3, 4, 1}, 0));
  EXPECT_EQ(SetRectFromPoints({3, -1}, {1, 4}).w, -1);
}

TEST(Geometry, TrianglesInSpace) {
  const C3DVector a(0, 0, 0), b(2, 0, 0), c(0, 2, 0), n(0, 0, 1);
  // Height along the normal is ignored, so a point 7 above the plane is inside if its projection
  // is.
  EXPECT_TRUE(PointInTriangle3D({0.5f, 0.5f, 7}, a, b, c, n));
  EXPECT_TRUE(PointInTriangle3D({1, 0, -3}, a, b, c, n));       // on the boundary
  EXPECT_TRUE(PointInTriangle3D({0.5f, 0.5f, 7}, a, c, b, n));  // either winding
  EXPECT_FALSE(PointInTriangle3D({2, 2, 0}, a, b, c, n));
  EXPECT_TRUE(VecNear(ClosestPointOnTriangle({0.5f, 0.5f, 3}, a, b, c, n), {0.5f, 0.5f, 0}));
  // Outside the face the result moves to the border: here to corner b, and in the next check to
  // (1, 1, 0), the middle of the slanted edge.
  EXPECT_TRUE(VecNear(ClosestPointOnTriangle({3, -1, 2}, a, b, c, n), {2, 0, 0}));
  EXPECT_TRUE(VecNear(ClosestPointOnTriangle({2, 2, 1}, a, b, c, n), {1, 1, 0}));

  // d * M = (s, t, h) with d = s e1 + t e2 + h (e2 x e1).
  const C3DVector p0(1, 1, 1), p1(3, 1, 1), p2(1, 1, 4);
  TMatrix inv = TriangleInverseBasis(p0, p1, p2);
  C3DVector e1 = p1 - p0, e2 = p2 - p0, h = CrossProduct(e2, e1);
  // With e1 = (2, 0, 0), e2 = (0, 0, 3) and h = (0, 6, 0), d is (0.5, -12, 1.5), and the matrix
  // must give back the three factors.
  C3DVector d = e1 * 0.25f + e2 * 0.5f + h * -2.0f;
  EXPECT_TRUE(VecNear(d * inv, {0.25f, 0.5f, -2}, 1e-5f));

  TMatrix uv = TriangleUVToPointMatrix({0, 0}, {1, 0}, {0, 1}, {1, 2, 3}, {4, 2, 3}, {1, 5, 4});
  // The third component 1 brings in the offset of the first corner: (1, 2, 3) + 0.5 * (3, 0, 0) +
  // 0.5 * (0, 3, 1) = (2.5, 3.5, 3.5).
  EXPECT_TRUE(VecNear(C3DVector(0.5f, 0.5f, 1) * uv, {2.5f, 3.5f, 3.5f}));
  EXPECT_TRUE(VecNear(C3DVector(1, 0, 1) * uv, {4, 2, 3}));

  EXPECT_NEAR(AngleBetweenVectors({2, 0, 0}, {-3, 0, 0}), 3.14159265f, 1e-6f);
  EXPECT_NEAR(AngleBetweenVectors({2, 0, 0}, {0, 0, 5}), 1.5707963f, 1e-6f);
  EXPECT_EQ(AngleBetweenVectors({0, 0, 0}, {1, 0, 0}), 0);
  // AngleBetween expects unit vectors and does not treat zero length specially: the dot product 0
  // gives a right angle, where AngleBetweenVectors returns 0.
  EXPECT_NEAR(AngleBetween({0, 0, 0}, {1, 0, 0}), 1.5707963f, 1e-6f);
  EXPECT_NEAR(AngleBetween({1, 0, 0}, {1.0001f, 0, 0}), 0, 1e-6f);  // clamped, never NaN
  const float t[2] = {0.25f, 0.5f};
  EXPECT_TRUE(VecNear(LerpPoint(t, {0, 0, 0}, {4, 0, 0}, {0, 4, 2}), {1, 2, 1}));
}

// The third corner is the origin of the coordinates: u grows from it towards the fourth corner and
// v towards the second. On the unit square this makes u = 1 - x and v = 1 - y, so (0.25, 0.5)
// gives (0.75, 0.5).
TEST(Geometry, QuadUVInversion) {
  TMatrix A, B;
  const C3DVector c0(0, 0, 1), c1(1, 0, 1), c2(1, 1, 1), c3(0, 1, 1);
  CalcQuadUVCoefficients(c0, c1, c2, c3, A, B);
  struct Case {
    C3DVector p;
    float u, v;
  } cases[] = {
      {{0.25f, 0.5f, 1}, 0.75f, 0.5f}, {{1, 1, 1}, 0, 0}, {{0, 0, 1}, 1, 1}, {{0.9f, 0.2f, 1}, 0.1f, 0.8f}};
  for (const Case& c : cases) {
    float u = -1, v = -1;
    ASSERT_TRUE(CalcUVFromPointInQuad(c.p, A, B, u, v));
    EXPECT_NEAR(u, c.u, 1e-5f) << c.p.x << " " << c.p.y;
    EXPECT_NEAR(v, c.v, 1e-5f) << c.p.x << " " << c.p.y;
  }
  // A skewed quad, checked against the forward bilinear map.
  const C3DVector q0(3, 4, 1), q1(0, 3, 1), q2(0, 0, 1), q3(4, 0, 1);
  CalcQuadUVCoefficients(q0, q1, q2, q3, A, B);
  const float u = 0.3f, v = 0.6f;
  // The four weights 0.28, 0.12, 0.18 and 0.42 sum to 1, which keeps z at 1 and gives p = (1.02,
  // 1.98, 1). Pairing a weight with another corner would describe a different mapping from the one
  // being inverted.
  C3DVector p = q2 * ((1 - u) * (1 - v)) + q3 * (u * (1 - v)) + q0 * (u * v) + q1 * ((1 - u) * v);
  float gu, gv;
  vntest::LogCapture log;
  ASSERT_TRUE(CalcUVFromPointInQuad(p, A, B, gu, gv));
  EXPECT_NEAR(gu, u, 1e-4f);
  EXPECT_NEAR(gv, v, 1e-4f);
}
