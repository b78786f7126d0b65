/*
 * Checks rays and thick beams against boxes, triangles, spheres and a small sphere tree. Each
 * RayInfo or BeamInfo carries its path, its flags and one hit record, which starts with t =
 * FLT_MAX and is filled by a successful test when the flags ask for details. The tests therefore
 * build a new object for nearly every query, check the boolean answer first and read the record
 * only after a hit. The tree test adds state outside the ray: world centres kept in the tree and
 * renewed according to a stamp.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "core/math/BeamInfo.h"
#include "core/math/Orientation.h"
#include "core/math/RayInfo.h"
#include "tests/core/math/MathExpect.h"

namespace {

// The triangle's corners run counterclockwise seen from kUp. Hit coordinates u and v measure along
// p0p1 and p0p2, both of length 2, so the point (0.5, 0.2, 0) has u = 0.25 and v = 0.1.
const CBox kUnit({0, 0, 0}, {1, 1, 1});
const C3DVector kP0(0, 0, 0), kP1(2, 0, 0), kP2(0, 2, 0), kUp(0, 0, 1);

}  // namespace

TEST(RayInfo, BoundsDirectionAndResetRecord) {
  RayInfo r({1, 2, 3}, {-1, 2, 5});
  EXPECT_EQ(r.kind, 1u);
  EXPECT_EQ(r.flags, 1u);
  EXPECT_EQ(r.hit.t, FLT_MAX);
  EXPECT_EQ(r.hit.objectId, -1);
  EXPECT_EQ(r.hit.colour.value, 0xFFFFFFFFu);
  CBox b = r.GetBounds();
  // The bounds are padded by 0.1 on every side, which gives even a ray parallel to an axis a box
  // with some thickness. Either end of the path may hold the smaller coordinate, as x does here.
  EXPECT_TRUE(VecNear(b.min, {-1.1f, 1.9f, 2.9f}, 1e-6f));
  EXPECT_TRUE(VecNear(b.max, {1.1f, 2.1f, 5.1f}, 1e-6f));
  // The direction is end minus start and is not normalised, so a parameter t runs from 0 to 1
  // along the path.
  EXPECT_TRUE(VecNear(r.GetDirection(), {-2, 0, 2}, 0));
  BeamInfo beam({0, 0, 0}, {1, 0, 0}, 0.5f);
  EXPECT_EQ(beam.kind, 2u);
  // A beam's bounds grow by its radius as well as the padding: 0.5 + 0.1 = 0.6.
  EXPECT_TRUE(VecNear(beam.GetBounds().min, {-0.6f, -0.6f, -0.6f}, 1e-6f));
  EXPECT_FALSE(beam.TestCustom(nullptr, nullptr));
}

// The expected normals point into the box, along the travel on entry: a ray moving in +x through
// the face x = 0 reports (1, 0, 0). A start inside reports the exit, for example 0.5 / 2.5 = 0.2,
// again with an inward normal. A path wholly inside reports its own start at t = 0. When x and y
// are entered at the same moment, as on the diagonal row, the y normal is expected.
TEST(RayInfo, BoxHits) {
  struct Case {
    C3DVector from, to;
    bool hit;
    float t;
    C3DVector point, normal;
  } cases[] = {
      {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true, 1.0f / 3, {0, 0.5f, 0.5f}, {1, 0, 0}},
      {{2, 0.5f, 0.5f}, {-1, 0.5f, 0.5f}, true, 1.0f / 3, {1, 0.5f, 0.5f}, {-1, 0, 0}},
      {{0.5f, 0.5f, 0.5f}, {3, 0.5f, 0.5f}, true, 0.2f, {1, 0.5f, 0.5f}, {-1, 0, 0}},    // starting inside
      {{0.2f, 0.2f, 0.2f}, {0.8f, 0.9f, 0.1f}, true, 0, {0.2f, 0.2f, 0.2f}, {1, 0, 0}},  // entirely inside
      {{0.5f, 0.5f, 3}, {0.5f, 0.5f, -3}, true, 1.0f / 3, {0.5f, 0.5f, 1}, {0, 0, -1}},
      {{-1, 2, 0.5f}, {2, 2, 0.5f}, false, 0, {}, {}},                       // passes above
      {{-1, -1, 0.5f}, {3, 3, 0.5f}, true, 0.25f, {0, 0, 0.5f}, {0, 1, 0}},  // in and out across edges: the
                                                                             // entry
      {{-2, 0.5f, 0.5f}, {-1, 0.5f, 0.5f}, false, 0, {}, {}},                // stops short
  };
  for (const Case& c : cases) {
    RayInfo r(c.from, c.to);
    ASSERT_EQ(r.TestBox(kUnit), c.hit) << c.from.x << " " << c.from.y << " " << c.from.z;
    // Rows that miss hold zeros for the remaining fields, which must not be compared.
    if (!c.hit) continue;
    EXPECT_NEAR(r.hit.t, c.t, 1e-6f);
    EXPECT_TRUE(VecNear(r.hit.point, c.point, 1e-5f));
    EXPECT_TRUE(VecNear(r.hit.normal, c.normal, 0));
  }
}

// The one-sided test accepts a path coming against the normal, while the two-sided one accepts
// both directions and turns the normal towards the start. The quad flag widens the area from u + v
// up to 1 to u and v each up to 1, so (1.5, 1.5) with u = v = 0.75 is hit only as a quad.
TEST(RayInfo, TriangleOneAndTwoSided) {
  struct Case {
    C3DVector from, to;
    bool quad;
    bool oneSided, twoSided;
    float t, u, v;
    C3DVector twoSidedNormal;
  } cases[] = {
      {{0.5f, 0.2f, 1}, {0.5f, 0.2f, -1}, false, true, true, 0.5f, 0.25f, 0.1f, {0, 0, 1}},
      {{0.5f, 0.2f, -1}, {0.5f, 0.2f, 1}, false, false, true, 0.5f, 0.25f, 0.1f, {0, 0, -1}},  // from below
      {{1.5f, 1.5f, 1}, {1.5f, 1.5f, -1}, false, false, false, 0.5f, 0.75f, 0.75f, {}},        // beyond the
                                                                                               // hypotenuse
      {{1.5f, 1.5f, 1}, {1.5f, 1.5f, -1}, true, true, true, 0.5f, 0.75f, 0.75f, {0, 0, 1}},    // inside the
                                                                                               // quad
      {{0.5f, 0.2f, 3}, {0.5f, 0.2f, 1}, false, false, false, 0, 0, 0, {}},                    // stops above
      {{-1, 0.2f, 1}, {3, 0.2f, 1}, false, false, false, 0, 0, 0, {}},                         // parallel
  };
  for (const Case& c : cases) {
    // Two objects are needed because a hit writes into the object's own record, and the second
    // test would otherwise start from the first one's result.
    RayInfo one(c.from, c.to), two(c.from, c.to);
    EXPECT_EQ(one.TestTriangle(kP0, kP1, kP2, kUp, c.quad, 0), c.oneSided) << c.from.x << " " << c.from.z;
    EXPECT_EQ(two.TestTriangleTwoSided(kP0, kP1, kP2, kUp, c.quad, 0), c.twoSided)
        << c.from.x << " " << c.from.z;
    if (c.oneSided) {
      EXPECT_NEAR(one.hit.t, c.t, 1e-6f);
      EXPECT_NEAR(one.hit.u, c.u, 1e-6f);
      EXPECT_NEAR(one.hit.v, c.v, 1e-6f);
      EXPECT_TRUE(VecNear(one.hit.normal, kUp, 0));
    }
    if (c.twoSided) {
      EXPECT_NEAR(two.hit.t, c.t, 1e-6f);
      EXPECT_NEAR(two.hit.u, c.u, 1e-6f);
      EXPECT_NEAR(two.hit.v, c.v, 1e-6f);
      EXPECT_TRUE(VecNear(two.hit.point, c.from + (c.to - c.from) * c.t, 1e-6f));
      EXPECT_TRUE(VecNear(two.hit.normal, c.twoSidedNormal, 0));
    }
  }
  // The one-sided test projects along the dominant normal axis, whichever it is.
  RayInfo side({1, 0.5f, 0.5f}, {-1, 0.5f, 0.5f});
  // This triangle lies in the plane x = 0, so u comes from y and v from z: 0.5 / 2 = 0.25 for
  // both.
  EXPECT_TRUE(side.TestTriangle({0, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 0, 0}, false, 0));
  EXPECT_NEAR(side.hit.u, 0.25f, 1e-6f);
  EXPECT_NEAR(side.hit.v, 0.25f, 1e-6f);
}

TEST(RayInfo, SphereHits) {
  struct Case {
    C3DVector from, to, centre;
    float radius;
    bool hit;
    float t;
    C3DVector point, normal;
  } cases[] = {
      {{0, 0, 0}, {10, 0, 0}, {5, 0, 0}, 1, true, 0.4f, {4, 0, 0}, {-1, 0, 0}},
      {{5, 0.5f, 0}, {10, 0.5f, 0}, {5, 0, 0}, 1, true, 0, {5, 0.5f, 0}, {-0.86603f, 0.5f, 0}},  // start
                                                                                                 // inside
      {{0, 3, 0}, {10, 3, 0}, {5, 0, 0}, 1, false, 0, {}, {}},
      {{0, 0, 0}, {3, 0, 0}, {5, 0, 0}, 1, false, 0, {}, {}},                          // ends short
      {{4.5f, 0, 0}, {4.51f, 0, 0}, {5, 0, 0}, 1, true, 0, {4.5f, 0, 0}, {-1, 0, 0}},  // point-like
  };
  for (const Case& c : cases) {
    RayInfo r(c.from, c.to);
    ASSERT_EQ(r.TestSphere(c.centre, c.radius), c.hit) << c.from.x << " " << c.from.y;
    if (!c.hit) continue;
    EXPECT_NEAR(r.hit.t, c.t, 1e-5f);
    EXPECT_TRUE(VecNear(r.hit.point, c.point, 1e-5f));
    EXPECT_TRUE(VecNear(r.hit.normal, c.normal, 1e-5f));
  }
  // Without flag 1 the test only answers.
  RayInfo quiet({0, 0, 0}, {10, 0, 0});
  quiet.flags = 0;
  EXPECT_TRUE(quiet.TestSphere({5, 0, 0}, 1));
  EXPECT_EQ(quiet.hit.t, FLT_MAX);
}

// Contact happens when the beam's centre is 0.5 from the triangle, and the recorded point is the
// touched point, not the centre. On the face row the centre goes from z = 2 to 0.5, so t = 1.5 / 4
// = 0.375. On the p0p1 row the height 0.3 leaves 0.4 across, so t = 0.6 / 0.8 = 0.75 and the
// normal is (0, -0.4, 0.3) / 0.5. For corner p0 each coordinate stops at -0.3536, giving 0.4464 /
// 0.7 = 0.6378. The short step expects u and v of 0, although the face row touches the same point
// with 0.25.
TEST(BeamInfo, TriangleContactsWithFaceEdgeAndCorner) {
  struct Case {
    const char* what;
    C3DVector from, to;
    float t;
    C3DVector point, normal;
    float u, v;
  } cases[] = {
      {"face", {0.5f, 0.5f, 2}, {0.5f, 0.5f, -2}, 0.375f, {0.5f, 0.5f, 0}, {0, 0, 1}, 0.25f, 0.25f},
      {"edge p0p1", {1, -1, 0.3f}, {1, -0.2f, 0.3f}, 0.75f, {1, 0, 0}, {0, -0.8f, 0.6f}, 0.5f, 0},
      {"edge p2p0", {-1, 1.5f, 0}, {0, 1.5f, 0}, 0.5f, {0, 1.5f, 0}, {-1, 0, 0}, 0, 0.75f},
      {"corner p0", {-0.8f, -0.8f, 0}, {-0.1f, -0.1f, 0}, 0.6378f, {0, 0, 0}, {-0.7071f, -0.7071f, 0}, 0, 0},
      {"corner p1", {3, -1, 0}, {2, 0, 0}, 0.6464f, {2, 0, 0}, {0.7071f, -0.7071f, 0}, 1, 0},
      {"short step onto the face",
       {0.5f, 0.5f, 0.8f},
       {0.5f, 0.5f, 0.4f},
       0.75f,
       {0.5f, 0.5f, 0},
       {0, 0, 1},
       0,
       0},
  };
  for (const Case& c : cases) {
    BeamInfo b(c.from, c.to, 0.5f);
    ASSERT_TRUE(b.TestTriangle(kP0, kP1, kP2, kUp, false, 0)) << c.what;
    EXPECT_NEAR(b.hit.t, c.t, 1e-4f) << c.what;
    EXPECT_TRUE(VecNear(b.hit.point, c.point, 1e-4f)) << c.what;
    EXPECT_TRUE(VecNear(b.hit.normal, c.normal, 1e-4f)) << c.what;
    EXPECT_NEAR(b.hit.u, c.u, 1e-4f) << c.what;
    EXPECT_NEAR(b.hit.v, c.v, 1e-4f) << c.what;
  }
  BeamInfo miss({5, 5, 1}, {6, 6, -1}, 0.5f);
  EXPECT_FALSE(miss.TestTriangle(kP0, kP1, kP2, kUp, false, 0));
  // A failed test leaves the record at its reset value, so t alone tells whether anything was hit.
  EXPECT_EQ(miss.hit.t, FLT_MAX);
}

TEST(BeamInfo, OverlapAtTheStartNeedsFlag8) {
  // A beam already within its radius of the face, moving away from it.
  const C3DVector from(0.5f, 0.5f, 0.3f), to(0.5f, 0.5f, 1.3f);
  BeamInfo plain(from, to, 0.5f);
  EXPECT_FALSE(plain.TestTriangle(kP0, kP1, kP2, kUp, false, 0));
  BeamInfo touching(from, to, 0.5f);
  touching.flags |= GenericIntersection::kTouchAtStart;
  ASSERT_TRUE(touching.TestTriangle(kP0, kP1, kP2, kUp, false, 0));
  EXPECT_EQ(touching.hit.t, 0);
  // For an overlap at the start the recorded point is the beam's starting centre, not the nearest
  // point on the face.
  EXPECT_TRUE(VecNear(touching.hit.point, from, 0));
  // With flag 64 the start must also lie over the triangle.
  BeamInfo outside({2, 2, 0.3f}, {2.1f, 2, 0.3f}, 0.5f);
  outside.flags |= GenericIntersection::kTouchAtStart | GenericIntersection::kStartInsideFace;
  EXPECT_FALSE(outside.TestTriangle(kP0, kP1, kP2, kUp, false, 0));
  // Near an edge at the start: contact at t = 0 with a normal away from the edge.
  BeamInfo nearEdge({1, -0.3f, 0}, {1, -1, 0}, 0.5f);
  nearEdge.flags |= GenericIntersection::kTouchAtStart | GenericIntersection::kStartInsideFace;
  ASSERT_TRUE(nearEdge.TestTriangle(kP0, kP1, kP2, kUp, false, 0));
  EXPECT_EQ(nearEdge.hit.t, 0);
  EXPECT_TRUE(VecNear(nearEdge.hit.normal, {0, -1, 0}, 1e-5f));
  EXPECT_NEAR(nearEdge.hit.u, 0.5f, 1e-6f);
}

TEST(BeamInfo, TwoSidedBoxAndSphere) {
  // The centre reaches z = -0.5 after 1.5 of 4 units, the same 0.375 as from above, and the normal
  // is turned down towards the start.
  BeamInfo below({0.6f, 0.6f, -2}, {0.6f, 0.6f, 2}, 0.5f);
  EXPECT_FALSE(below.TestTriangle(kP0, kP1, kP2, kUp, false, 0));
  ASSERT_TRUE(below.TestTriangleTwoSided(kP0, kP1, kP2, kUp, false, 0));
  EXPECT_NEAR(below.hit.t, 0.375f, 1e-5f);
  EXPECT_TRUE(VecNear(below.hit.normal, {0, 0, -1}, 0));

  BeamInfo box({-2, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, 0.5f);
  ASSERT_TRUE(box.TestBox(kUnit));
  EXPECT_NEAR(box.hit.t, 0.375f, 1e-6f);
  // Against a box the point is the beam's centre at contact, half a unit before the face x = 0.
  // Triangle and sphere contacts report the touched surface instead.
  EXPECT_TRUE(VecNear(box.hit.point, {-0.5f, 0.5f, 0.5f}, 1e-6f));

  // The radii add up to 1.5. At y = 1.2 the centre stops sqrt(2.25 - 1.44) = 0.9 before x = 5, at
  // 4.1, so t = 0.41, and the touched point is (5 - 0.6, 0.8) = (4.4, 0.8). At y = 1.6 the path
  // passes beyond the combined radius.
  struct Case {
    C3DVector from, to;
    bool hit;
    float t;
    C3DVector point;
  } spheres[] = {
      {{0, 0, 0}, {10, 0, 0}, true, 0.35f, {4, 0, 0}},
      {{0, 1.2f, 0}, {10, 1.2f, 0}, true, 0.41f, {4.4f, 0.8f, 0}},
      {{0, 1.6f, 0}, {10, 1.6f, 0}, false, 0, {}},
      {{3.4f, 0, 0}, {3.6f, 0, 0}, true, 0.5f, {4, 0, 0}},  // short step ending inside
      {{2.0f, 0, 0}, {2.2f, 0, 0}, false, 0, {}},           // short step ending outside
  };
  for (const auto& c : spheres) {
    BeamInfo b(c.from, c.to, 0.5f);
    ASSERT_EQ(b.TestSphere({5, 0, 0}, 1), c.hit) << c.from.x << " " << c.from.y;
    if (!c.hit) continue;
    EXPECT_NEAR(b.hit.t, c.t, 1e-3f);
    EXPECT_TRUE(VecNear(b.hit.point, c.point, 1e-2f));
    EXPECT_NEAR((b.hit.point - C3DVector(5, 0, 0)).Length(), 1, 1e-5f);  // on the tested sphere
  }
}

namespace {

// A two-level tree: a root around two leaves on the x axis.
struct Tree {
  SphereTreeNode modelLeaves[2], worldLeaves[2];
  SphereTreeNode modelRoot, worldRoot;
  Tree() {
    modelLeaves[0].centre.Set(2, 0, 0);
    modelLeaves[1].centre.Set(6, 0, 0);
    // Radii are set in both trees, but centres only in the model one, since the query fills in the
    // world centres.
    for (int i = 0; i < 2; ++i) modelLeaves[i].radius = worldLeaves[i].radius = 1;
    modelRoot.centre.Set(4, 0, 0);
    // The root must enclose its leaves or the descent could discard them: 4 - 3 = 1 and 4 + 3 = 7
    // are exactly the outer ends of the two leaf spheres.
    modelRoot.radius = worldRoot.radius = 3;
    modelRoot.childCount = worldRoot.childCount = 2;
    modelRoot.children = modelLeaves;
    worldRoot.children = worldLeaves;
  }
};

}  // namespace

TEST(GenericIntersection, CollectHitsFindsTheNearestLeaf) {
  Tree tree;
  COrientation place;
  place.position.Set(0, 10, 0);
  // The query refers to the placement by address, so moving place further down changes what this
  // same query sees.
  SphereTreeQuery q{&tree.modelRoot, &place, 7, &tree.worldRoot};

  // From the far end: both leaves are hit, the nearer (second) one wins.
  RayInfo r({20, 10, 0}, {-10, 10, 0});
  ASSERT_TRUE(r.CollectHits(q));
  // The second leaf is at x = 6 with radius 1, so the ray enters at x = 7 after 13 of its 30
  // units.
  EXPECT_NEAR(r.hit.t, 13.0f / 30, 1e-5f);
  EXPECT_TRUE(VecNear(r.hit.point, {7, 10, 0}, 1e-4f));
  // The search must leave the caller's flags as it found them.
  EXPECT_EQ(r.flags, 1u);
  EXPECT_EQ(tree.worldLeaves[1].stamp, 7u);
  EXPECT_TRUE(VecNear(tree.worldLeaves[0].centre, {2, 10, 0}, 0));

  // With flag 16 the first leaf in descent order answers.
  RayInfo first({20, 10, 0}, {-10, 10, 0});
  first.flags = GenericIntersection::kFillDetails | GenericIntersection::kFirstLeaf;
  ASSERT_TRUE(first.CollectHits(q));
  // Entry at x = 3 belongs to the first leaf, although the second would be met earlier at x = 7.
  EXPECT_TRUE(VecNear(first.hit.point, {3, 10, 0}, 1e-4f));
  EXPECT_EQ(first.flags, GenericIntersection::kFillDetails | GenericIntersection::kFirstLeaf);

  // Centres are refreshed only for a new stamp.
  place.position.Set(0, -10, 0);
  RayInfo stale({20, -10, 0}, {-10, -10, 0});
  // The stamp is still 7, so the world centres remain at y = 10 and the ray at y = -10 finds
  // nothing. Whoever moves an object must also change the stamp.
  EXPECT_FALSE(stale.CollectHits(q));
  q.stamp = 8;
  EXPECT_TRUE(stale.CollectHits(q));

  RayInfo miss({0, 50, 0}, {1, 50, 0});
  EXPECT_FALSE(miss.CollectHits(q));
  EXPECT_EQ(miss.hit.t, FLT_MAX);
}
