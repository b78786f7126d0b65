/*
 * Exercises COrientation, a frame of three axis rows and a position: turning, aiming, composing,
 * inverting, repairing and blending. Row 0 is the direction the look-at calls aim, and points go
 * from the frame's space to its parent's. The tests build a frame, change it in place and compare
 * the rows, mostly through FrameRows, with worked numbers. Where several results would be
 * acceptable they check properties instead: unit rows, right angles and handedness.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "TestSupport.h"
#include "core/math/Orientation.h"
#include "tests/core/math/MathExpect.h"

namespace {

const float kHalfPi = 1.5707963f;

::testing::AssertionResult FrameRows(const COrientation& o, const C3DVector& r0, const C3DVector& r1,
                                     const C3DVector& r2, float tol = 1e-4f) {
  // Looks at the rotation rows alone; a test that cares about the position has to compare it
  // separately.
  return RowsNear(o.GetRotation(), r0, r1, r2, tol);
}

}  // namespace

// The table pins the sign of each turn. RotateX, RotateY and RotateZ run against the right-hand
// rule, RotateAxisAngle with it: a quarter turn about z sends row 0 to (0, -1, 0) in the first
// form and to (0, 1, 0) in the second.
TEST(Orientation, QuarterTurnsAboutOwnAndParentAxes) {
  struct Case {
    const char* name;
    std::function<void(COrientation&)> turn;
    C3DVector r0, r1, r2;
  } cases[] = {
      {"RotateZ", [](COrientation& o) { o.RotateZ(kHalfPi); }, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {"RotateY", [](COrientation& o) { o.RotateY(kHalfPi); }, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
      {"RotateX", [](COrientation& o) { o.RotateX(kHalfPi); }, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {"AxisAngle z",
       [](COrientation& o) {
         o.RotateAxisAngle({0, 0, 1}, kHalfPi);
       },
       {0, 1, 0},
       {-1, 0, 0},
       {0, 0, 1}},
      {"AxisAngle x",
       [](COrientation& o) {
         o.RotateAxisAngle({1, 0, 0}, kHalfPi);
       },
       {1, 0, 0},
       {0, 0, 1},
       {0, -1, 0}},
  };
  for (const Case& c : cases) {
    COrientation o;
    o.position.Set(4, 5, 6);
    c.turn(o);
    EXPECT_TRUE(FrameRows(o, c.r0, c.r1, c.r2)) << c.name;
    // Turning is about the frame's own origin, so the position must come through exactly.
    EXPECT_TRUE(VecNear(o.position, {4, 5, 6}, 0)) << c.name;
  }
}

TEST(Orientation, AxisAngleMatchesTheRightHandRuleForAnyUnitAxis) {
  // Rodrigues' formula for the rotated unit vectors, independently.
  C3DVector axis = Normalized({1, 2, 2});
  const float theta = 0.7f;
  TMatrix m = AxisAngleMatrix(axis, theta);
  for (int i = 0; i < 3; ++i) {
    C3DVector e;
    // Relies on a default vector being zero, which makes e the i-th unit vector.
    e[i] = 1;
    C3DVector want = e * std::cos(theta) + CrossProduct(axis, e) * std::sin(theta) +
                     axis * (axis.Dot(e) * (1 - std::cos(theta)));
    EXPECT_TRUE(VecNear(m.GetRow(i), want, 1e-5f)) << "row " << i;
  }
}

TEST(Orientation, LookAtForms) {
  // Rebuild form: a level frame aimed at the target.
  COrientation o;
  o.position.Set(10, 20, 5);
  // The offset is (10, 10, 3) with length 14.457, hence row 0. Row 1 is level, at right angles to
  // it in the xy plane, and row 2 is row 0 cross row 1.
  o.LookAt({20, 30, 8}, true);
  EXPECT_TRUE(
      FrameRows(o, {0.6917f, 0.6917f, 0.2075f}, {-0.7071f, 0.7071f, 0}, {-0.1467f, -0.1467f, 0.9782f}));

  // Straight above: y falls back to (1, 0, 0), z = x cross y.
  COrientation up;
  up.LookAt({0, 0, 5}, true);
  EXPECT_TRUE(FrameRows(up, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}));

  // A target at the position changes nothing in either constructed form.
  COrientation same = o;
  same.LookAt(same.position, true);
  same.LookAtWithUp(same.position, {0, 0, 1});
  EXPECT_TRUE(FrameRows(same, o.rows[0], o.rows[1], o.rows[2], 0));

  // Turn form keeps the roll: a rolled frame turned towards +y stays rolled.
  COrientation roll;
  roll.RotateX(0.3f);
  roll.LookAt({0, 10, 0}, false);
  EXPECT_TRUE(VecNear(roll.rows[0], {0, 1, 0}));
  // Turning from +x to +y is a turn about z, which leaves the z part of row 2 at the cos(0.3) that
  // the roll gave it.
  EXPECT_NEAR(roll.rows[2].Dot({0, 0, 1}), std::cos(0.3f), 1e-4f);
  // CheckHandedness answers true for a mirrored frame, so false is the good result here and below.
  EXPECT_FALSE(roll.CheckHandedness());
}

TEST(Orientation, TurnFormLookAtStraightBehindStaysAProperRotation) {
  COrientation o;
  o.position.Set(1, 1, 1);
  // The target lies exactly opposite row 0, where the cross product of old and new direction is
  // zero and names no turning axis. The expected result is a half turn about z, which keeps row 2.
  o.LookAt({-9, 1, 1}, false);
  EXPECT_TRUE(VecNear(o.rows[0], {-1, 0, 0}));
  EXPECT_TRUE(VecNear(o.rows[2], {0, 0, 1}));
  EXPECT_FALSE(o.CheckHandedness());
}

TEST(Orientation, LookAtWithUpHandlesUpAlongTheView) {
  struct Case {
    C3DVector target, up;
  } cases[] = {
      {{0, 5, 0}, {0, 0, 1}},   // the ordinary case
      {{0, 0, 5}, {0, 0, 1}},   // up parallel: nudged on y
      {{5, 0, 0}, {1, 0, 0}},   // up parallel with x set: the nudge stays on the line
      {{0, 0, -5}, {0, 0, 0}},  // no up at all
  };
  for (const Case& c : cases) {
    COrientation o;
    o.LookAtWithUp(c.target, c.up);
    EXPECT_TRUE(VecNear(o.rows[0], Normalized(c.target)));
    // Kind 0 means unit rows. With the right angle and the handedness this accepts a proper frame
    // without fixing which roll is picked when up gives no answer.
    EXPECT_EQ(o.GetScaleKind(1e-4f), 0) << c.target.x << " " << c.target.y << " " << c.target.z;
    EXPECT_NEAR(o.rows[0].Dot(o.rows[1]), 0, 1e-5f);
    EXPECT_FALSE(o.CheckHandedness());
  }
  COrientation o;
  o.LookAtWithUp({0, 5, 0}, {0, 0, 1});
  EXPECT_TRUE(FrameRows(o, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}));
}

TEST(Orientation, ComposeInvertAndInverseCompose) {
  COrientation a, b;
  a.RotateZ(0.4f);
  a.RotateX(-1.1f);
  a.position.Set(3, -2, 7);
  b.RotateY(0.9f);
  b.position.Set(-1, 4, 0.5f);
  const C3DVector p(0.3f, -5, 2);

  // The argument acts first: a.Compose(b) carries a point through b, then through a.
  // InverseCompose undoes the outer frame and gives b back.
  COrientation ab = a.Compose(b);
  EXPECT_TRUE(VecNear(ab.TransformPoint(p), a.TransformPoint(b.TransformPoint(p))));
  COrientation viaMultiply;
  COrientation::Multiply(a, b, viaMultiply);
  EXPECT_TRUE(VecNear(viaMultiply.position, ab.position, 0));
  EXPECT_TRUE(VecNear(a.InverseCompose(ab).position, b.position));
  EXPECT_TRUE(VecNear(a.InverseTransformPoint(a.TransformPoint(p)), p));

  // A rigid frame inverts to the transposed rotation; a scaled one exactly.
  COrientation inv = a;
  ASSERT_TRUE(inv.Invert());
  EXPECT_TRUE(VecNear(inv.rows[0], a.GetRotation().GetColumn(0)));
  EXPECT_TRUE(VecNear(inv.TransformPoint(a.TransformPoint(p)), p));
  COrientation scaled = a;
  // Uneven scale makes the transpose differ from the inverse, so a shortcut meant for rigid frames
  // would fail the round trip.
  scaled.ScaleAxes(2, 0.5f, 3, false);
  COrientation sInv = scaled;
  ASSERT_TRUE(sInv.Invert());
  EXPECT_TRUE(VecNear(sInv.TransformPoint(scaled.TransformPoint(p)), p));

  // A zero row is singular: false, and the frame is left as it was.
  COrientation flat = a;
  flat.rows[1].Set(0, 0, 0);
  COrientation before = flat;
  EXPECT_FALSE(flat.Invert());
  EXPECT_TRUE(FrameRows(flat, before.rows[0], before.rows[1], before.rows[2], 0));
}

TEST(Orientation, OrthonormalizeRepairsOrResetsWithAMessage) {
  COrientation bent;
  bent.rows[0].Set(2, 0.01f, 0);
  bent.rows[2].Set(0.02f, 0, 3);
  bent.position.Set(1, 2, 3);
  // One capture serves both repairs, so the check that nothing was logged has to come before the
  // broken frame is handled.
  vntest::LogCapture log;
  bent.Orthonormalize();
  EXPECT_EQ(bent.GetScaleKind(1e-4f), 0);
  EXPECT_FALSE(log.Contains("Orthonormalization"));

  COrientation broken;
  // Rows 0 and 2 coincide, so their cross product is zero and row 1 can't be rebuilt from them.
  // The reset covers the rotation; the position stays.
  broken.rows[0].Set(1, 0, 0);
  broken.rows[2].Set(1, 0, 0);
  broken.position.Set(1, 2, 3);
  broken.Orthonormalize();
  EXPECT_TRUE(log.Contains("COrientation: Error in Orthonormalization! - resetting to identity!\n"));
  EXPECT_TRUE(FrameRows(broken, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0));
  EXPECT_TRUE(VecNear(broken.position, {1, 2, 3}, 0));
}

TEST(Orientation, ChecksAndScaleKinds) {
  struct Scale {
    float sx, sy, sz;
    int kind;
  } scales[] = {{1, 1, 1, 0}, {2, 2, 2, 1}, {1, 2, 3, 2}, {1.005f, 1, 0.996f, 0}};
  // Kind 0 is unit length within the tolerance, 1 an even scale, 2 an uneven one. The last case is
  // off by 0.005 and 0.004, inside 0.01.
  for (const Scale& s : scales) {
    COrientation o;
    o.RotateZ(0.3f);
    o.ScaleAxes(s.sx, s.sy, s.sz, false);
    EXPECT_EQ(o.GetScaleKind(0.01f), s.kind) << s.sx << " " << s.sy << " " << s.sz;
  }
  COrientation o;
  o.position.Set(2, 3, 4);
  // The last argument decides whether the position is scaled too: (2, 3, 4) becomes (4, 9, 16).
  o.ScaleAxes(2, 3, 4, true);
  EXPECT_TRUE(VecNear(o.position, {4, 9, 16}, 0));

  COrientation id;
  EXPECT_TRUE(id.IsIdentity(0));
  id.position.x = 0.01f;
  EXPECT_TRUE(id.IsIdentity(0.01f));  // equal to epsilon passes
  EXPECT_FALSE(id.IsIdentity(0.005f));
  id.rows[1].y = std::nanf("");
  // A NaN fails the comparison however wide the tolerance is.
  EXPECT_FALSE(id.IsIdentity(1));
  EXPECT_FALSE(id.IsValid());
  COrientation inf;
  inf.position.x = INFINITY;
  // IsValid turns down NaN but accepts infinity, so true doesn't mean that the values are finite.
  EXPECT_TRUE(inf.IsValid());
  COrientation mirror;
  mirror.rows[0].Set(-1, 0, 0);
  EXPECT_TRUE(mirror.CheckHandedness());
}

TEST(Orientation, InterpolateBlendsPositionAndRotation) {
  COrientation a, b, out;
  a.position.Set(0, 0, 0);
  b.position.Set(10, -4, 2);
  b.RotateAxisAngle({0, 0, 1}, 1.0f);
  // A quarter of the one radian turn is 0.25, and the position moves by the same fraction.
  out.Interpolate(a, b, 0.25f, false);
  EXPECT_TRUE(VecNear(out.position, {2.5f, -1, 0.5f}));
  EXPECT_TRUE(VecNear(out.rows[0], {std::cos(0.25f), std::sin(0.25f), 0}));
  out.Interpolate(a, b, 1.0f, false);
  EXPECT_TRUE(FrameRows(out, b.rows[0], b.rows[1], b.rows[2]));
}
