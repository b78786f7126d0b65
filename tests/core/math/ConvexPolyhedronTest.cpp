/*
 * Checks the half-edge polyhedron: building it from a camera, clipping it by planes and by other
 * polyhedra, and querying it with points, vertices and boxes. Test shapes come from MakeBox, which
 * turns an orthographic camera into an axis-aligned box, so most cases also rest on FromCamera.
 * Face normals point outwards, and a clip keeps the side where the plane value is zero or
 * negative. ContainsBox builds projected outlines inside the polyhedron as it runs, and copies
 * must carry them along. The two-dimensional hull and the polygon clippers return indices into
 * point lists.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <list>
#include <vector>

#include "TestSupport.h"
#include "core/math/Camera.h"
#include "core/math/ConvexPolyhedron.h"
#include "tests/core/math/MathExpect.h"

namespace {

// An axis-aligned box as the orthographic view volume of a camera.
CPolyhedron MakeBox(const C3DVector& lo, const C3DVector& hi) {
  CCamera c;
  c.EnableOrthographic();
  // The orthographic size is the width along y, and the aspect derives the height along z from it.
  c.SetOrthoSize(hi.y - lo.y);
  c.SetAspect((hi.y - lo.y) / (hi.z - lo.z));
  // With the eye at x = 0 looking along +x, the near and far distances are the x limits of the box
  // themselves.
  c.m_Orientation.position.Set(0, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
  c.m_Near = lo.x;
  c.m_Far = hi.x;
  CPolyhedron p;
  EXPECT_TRUE(p.FromCamera(c, true));
  return p;
}

// The cube [0,2] x [-1,1] x [-1,1].
CPolyhedron Cube() {
  return MakeBox({0, -1, -1}, {2, 1, 1});
}

// An edge counts as two half-edges, one for each face beside it: a box has 12 edges and so 24
// half-edges, a pyramid 8 and so 16.
struct Counts {
  size_t vertices, halfEdges, faces;
};

::testing::AssertionResult HasCounts(const CPolyhedron& p, Counts want) {
  Counts got{p.GetVertices().size(), p.GetHalfEdges().size(), p.GetFaces().size()};
  if (got.vertices == want.vertices && got.halfEdges == want.halfEdges && got.faces == want.faces)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << got.vertices << "/" << got.halfEdges << "/" << got.faces << " want " << want.vertices
         << "/" << want.halfEdges << "/" << want.faces;
}

C4DVector Plane(C3DVector n, float d) {
  // Scales d along with the normal so that plane values are distances: normal (1, 0, 1) with d =
  // -1 becomes (0.70711, 0, 0.70711) with -0.70711, still x + z = 1. The normal must not be zero.
  float len = n.Length();
  return {n.x / len, n.y / len, n.z / len, d / len};
}

}  // namespace

TEST(ConvexPolyhedron, FrustumFromCamera) {
  struct Case {
    const char* what;
    bool orthographic, mirrored;
    Counts counts;
  } cases[] = {
      {"perspective", false, false, {5, 16, 5}},
      {"perspective, mirrored frame", false, true, {5, 16, 5}},
      {"orthographic", true, false, {8, 24, 6}},
      {"orthographic, mirrored frame", true, true, {8, 24, 6}},
  };
  for (const Case& c : cases) {
    CCamera cam;
    cam.m_Far = 100;
    cam.m_Orientation.position.Set(10, 20, 5);
    cam.m_Orientation.LookAt({20, 30, 8}, true);
    // Reversing a single axis mirrors the frame, which would turn the faces inside out if the
    // build did not allow for it.
    if (c.mirrored) cam.m_Orientation.rows[1] = -cam.m_Orientation.rows[1];
    cam.SetOrthographic(c.orthographic);
    ASSERT_EQ(cam.m_Orientation.CheckHandedness(), c.mirrored);
    CPolyhedron p;
    ASSERT_TRUE(p.FromCamera(cam, c.orthographic)) << c.what;
    EXPECT_TRUE(HasCounts(p, c.counts)) << c.what;
    EXPECT_TRUE(p.Finalize()) << c.what;
    const COrientation& o = cam.m_Orientation;
    EXPECT_TRUE(p.ContainsPoint(o.TransformPoint({50, 0, 0}))) << c.what;
    // One step behind the eye, one past the far plane at 100 and one far above the view, in turn.
    EXPECT_FALSE(p.ContainsPoint(o.TransformPoint({-1, 0, 0}))) << c.what;
    EXPECT_FALSE(p.ContainsPoint(o.TransformPoint({101, 0, 0}))) << c.what;
    EXPECT_FALSE(p.ContainsPoint(o.TransformPoint({50, 0, 200}))) << c.what;
    // Every corner of the view volume lies on its surface.
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(p.ClassifyPoint(o.TransformPoint(cam.GetFrustumCorner(k)), 1e-3f), 0) << c.what << " " << k;
      // Corners at distance 50 are pulled in and then pushed out by 1%, so the side faces are
      // tested closely from both sides in either projection.
      C3DVector inside = cam.GetViewPlaneCorners(k, 50);
      inside.y *= 0.99f;
      inside.z *= 0.99f;
      EXPECT_LT(p.MaxPlaneDistance(o.TransformPoint(inside)), 0) << c.what << " " << k;
      C3DVector outside = cam.GetViewPlaneCorners(k, 50);
      outside.y *= 1.01f;
      outside.z *= 1.01f;
      EXPECT_EQ(p.ClassifyPoint(o.TransformPoint(outside), 0), -1) << c.what << " " << k;
    }
  }
  // The far face of the pyramid looks along the view.
  CCamera cam;
  CPolyhedron p;
  ASSERT_TRUE(p.FromCamera(cam, false));
  EXPECT_TRUE(VecNear(p.GetFaces()[0].normal, {1, 0, 0}, 0));
  // Vertex 0 is the eye, the tip of the pyramid, and the corners of the far plane follow it.
  EXPECT_TRUE(VecNear(p.GetVertices()[0].position, {0, 0, 0}, 0));
  EXPECT_TRUE(VecNear(p.GetVertices()[1].position, cam.GetFrustumCorner(0), 1e-2f));
}

TEST(ConvexPolyhedron, ClipByPlane) {
  // Two planes may touch the same face and give opposite results: x <= 2 keeps the whole cube,
  // whereas x >= 2 leaves only a flat face and so nothing. Cutting the corner (2, 1, 1) at x + y +
  // z = 3.5 removes one vertex and adds three, giving 10 vertices, 15 edges and 7 faces.
  struct Case {
    const char* what;
    C4DVector plane;
    bool kept;
    Counts counts;
  } cases[] = {
      {"through a face, cube inside", {1, 0, 0, -2}, true, {8, 24, 6}},
      {"through a face, cube outside", {-1, 0, 0, 2}, false, {0, 0, 0}},
      {"missing on the inner side", {1, 0, 0, -5}, true, {8, 24, 6}},
      {"missing on the outer side", {1, 0, 0, 5}, false, {0, 0, 0}},
      {"1e-7 inside a face counts as on it", {1, 0, 0, -1.9999999f}, true, {8, 24, 6}},
      {"through two opposite edges", Plane({1, 0, 1}, -1), true, {6, 18, 5}},
      {"cutting a corner", Plane({1, 1, 1}, -3.5f), true, {10, 30, 7}},
      {"halving", {0, 1, 0, 0}, true, {8, 24, 6}},
  };
  for (const Case& c : cases) {
    CPolyhedron p = Cube();
    // The tolerance of 1e-6 puts vertices this near to the plane on it, so the 1e-7 case grows no
    // sliver face.
    EXPECT_EQ(p.ClipByPlane(c.plane, 1e-6f), c.kept) << c.what;
    EXPECT_TRUE(HasCounts(p, c.counts)) << c.what;
    // A rejected clip leaves an empty polyhedron, with nothing further to check.
    if (!c.kept) continue;
    EXPECT_TRUE(p.Finalize()) << c.what;
    for (const PolyVertex& v : p.GetVertices())
      EXPECT_LE(PlaneEvaluate(v.position, c.plane), 1e-5f) << c.what;
  }

  // The prism's cap carries the plane's normal.
  CPolyhedron prism = Cube();
  ASSERT_TRUE(prism.ClipByPlane(Plane({1, 0, 1}, -1), 1e-6f));
  // The cap is the face added last, hence back().
  EXPECT_TRUE(VecNear(prism.GetFaces().back().normal, {0.70711f, 0, 0.70711f}));
  EXPECT_TRUE(prism.ContainsPoint({0.5f, 0, 0}));
  EXPECT_FALSE(prism.ContainsPoint({1.5f, 0, 0.5f}));
  // The cut runs through two opposite edges and keeps both, so the bounds stay those of the cube.
  EXPECT_TRUE(VecNear(prism.GetBounds().min, {0, -1, -1}));
  EXPECT_TRUE(VecNear(prism.GetBounds().max, {2, 1, 1}));

  CPolyhedron half = Cube();
  ASSERT_TRUE(half.ClipByPlane({0, 1, 0, 0}, 1e-6f));
  EXPECT_TRUE(VecNear(half.GetBounds().max, {2, 0, 1}));
  EXPECT_TRUE(VecNear(half.GetCentroid(), {1, -0.5f, 0}));
}

TEST(ConvexPolyhedron, RepeatedClipsStayValid) {
  // Cut all eight corners: 24 corners, 14 faces, 36 edges.
  CPolyhedron p = Cube();
  for (int m = 0; m < 8; ++m) {
    C3DVector n((m & 1) ? 1.0f : -1.0f, (m & 2) ? 1.0f : -1.0f, (m & 4) ? 1.0f : -1.0f);
    // Sets each plane 0.5 short of its corner: for m = 7 it is -(2 + 1 + 1) + 0.5 = -3.5. A cut
    // takes 0.5 off the end of an edge of length 2, so neighbouring cuts do not meet.
    float d =
        -(n.x * ((m & 1) ? 2.0f : 0.0f) + n.y * ((m & 2) ? 1.0f : -1.0f) + n.z * ((m & 4) ? 1.0f : -1.0f)) +
        0.5f;
    ASSERT_TRUE(p.ClipByPlane(Plane(n, d), 1e-6f)) << m;
  }
  EXPECT_TRUE(HasCounts(p, {24, 72, 14}));
  EXPECT_TRUE(p.Finalize());
  EXPECT_TRUE(p.ContainsPoint({1, 0, 0}));
  EXPECT_FALSE(p.ContainsPoint({1.95f, 0.95f, 0.95f}));
  // The outline build complains about that many corners but goes on.
  vntest::LogCapture log;
  // The box reaches y = 1.5, past the face at y = 1, so the answer is 0 for a partial overlap. The
  // null pointer shows that the face cache is optional.
  EXPECT_EQ(p.ContainsBox(CBox({0.5f, -0.5f, -0.5f}, {1.5f, 1.5f, 0.5f}), false, nullptr), 0);
  EXPECT_TRUE(log.Contains("CPolyhedron: Bad Number of Vertices - 24\n"));
  EXPECT_FALSE(p.GetOutline(0).empty());
}

TEST(ConvexPolyhedron, IntersectionOfPolyhedra) {
  CPolyhedron a = Cube(), b = MakeBox({1, -0.5f, -0.5f}, {3, 1.5f, 1.5f}), both;
  ASSERT_TRUE(both.SetIntersection(a, b));
  EXPECT_TRUE(both.Finalize());
  EXPECT_TRUE(HasCounts(both, {8, 24, 6}));
  EXPECT_TRUE(VecNear(both.GetBounds().min, {1, -0.5f, -0.5f}));
  EXPECT_TRUE(VecNear(both.GetBounds().max, {2, 1, 1}));

  CPolyhedron far = MakeBox({5, 5, 5}, {6, 6, 6}), none;
  // Without overlap the call returns false and the target ends up empty.
  EXPECT_FALSE(none.SetIntersection(a, far));
  EXPECT_TRUE(none.IsEmpty());
  CPolyhedron empty;
  // An empty operand makes the intersection empty, on either side. This differs from
  // ClipByPolyhedron below, which has no planes to cut with and keeps the shape whole.
  EXPECT_FALSE(none.SetIntersection(a, empty));
  EXPECT_FALSE(none.SetIntersection(empty, a));
  EXPECT_TRUE(none.IsEmpty());

  CPolyhedron self = Cube();
  EXPECT_TRUE(self.SetIntersection(self, b));  // the target may be an input
  EXPECT_TRUE(VecNear(self.GetBounds().min, {1, -0.5f, -0.5f}));
  EXPECT_TRUE(a.ClipByPolyhedron(empty));  // nothing to clip by
  EXPECT_TRUE(HasCounts(a, {8, 24, 6}));
}

TEST(ConvexPolyhedron, PointQueries) {
  CPolyhedron cube = Cube();
  // The result is 1 inside, 0 within epsilon of the surface and -1 outside.
  struct Case {
    C3DVector p;
    float epsilon;
    int want;
  } cases[] = {
      {{2, 0, 0}, 0.01f, 0},    // on a face: the surface band
      {{2, 0, 0}, 0, 1},        // epsilon 0 counts the surface as inside
      {{2, 0, 0}, -0.08f, -1},  // a negative epsilon narrows the inside
      {{1.95f, 0, 0}, -0.08f, -1}, {{1, 0, 0}, -0.08f, 1}, {{3, 0, 0}, 0.5f, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cube.ClassifyPoint(c.p, c.epsilon), c.want) << c.p.x << " " << c.epsilon;
  // The result is the largest signed distance to a face plane: the centre is 1 behind the nearest
  // face, and z = 3 is 2 in front of the face at z = 1.
  EXPECT_FLOAT_EQ(cube.MaxPlaneDistance({1, 0, 0}), -1);
  EXPECT_FLOAT_EQ(cube.MaxPlaneDistance({1, 0, 3}), 2);
  CPolyhedron empty;
  // With no faces the maximum keeps its lowest value, and so an empty polyhedron classifies a
  // point as inside.
  EXPECT_EQ(empty.MaxPlaneDistance({1, 2, 3}), -FLT_MAX);
  EXPECT_EQ(empty.ClassifyPoint({1, 2, 3}, 0), 1);

  CPolyhedron inner = MakeBox({0.5f, -0.5f, -0.5f}, {1.5f, 0.5f, 0.5f});
  EXPECT_TRUE(cube.ContainsVertices(inner, 0));
  EXPECT_FALSE(inner.ContainsVertices(cube, 0));
  EXPECT_TRUE(cube.ContainsVertices(cube, 0));
  // The cube's own corners lie on its surface. They count as contained with epsilon 0, but with
  // 0.01 they fall into the surface band and no longer do.
  EXPECT_FALSE(cube.ContainsVertices(cube, 0.01f));
  EXPECT_TRUE(cube.ContainsVertices(empty, 0));

  struct Near {
    C3DVector p, want;
  } nears[] = {
      {{3, 0, 0}, {2, 0, 0}},        // beyond a face
      {{3, 2, 0}, {2, 1, 0}},        // beyond an edge
      {{3, 2, 2}, {2, 1, 1}},        // beyond a corner
      {{1, 0.5f, 0}, {1, 0.5f, 0}},  // inside: the point itself
  };
  for (const Near& n : nears)
    EXPECT_TRUE(VecNear(cube.ClosestPoint(n.p), n.want, 1e-5f)) << n.p.x << " " << n.p.y;
  EXPECT_NEAR(cube.DistanceToPoint({3, 2, 2}), std::sqrt(3.0f), 1e-5f);
  EXPECT_EQ(cube.DistanceToPoint({1, 0, 0}), 0);
}

TEST(ConvexPolyhedron, BoxContainment) {
  CPolyhedron cube = Cube();
  struct Case {
    const char* what;
    CBox box;
    bool insideOnly;
    int want;
  } cases[] = {
      {"enclosing the bounds", {{-1, -2, -2}, {3, 2, 2}}, false, 0},
      {"disjoint from the bounds", {{5, 5, 5}, {6, 6, 6}}, false, -1},
      {"inside", {{0.5f, -0.5f, -0.5f}, {1.5f, 0.5f, 0.5f}}, false, 1},
      {"inside, inside-only mode", {{0.5f, -0.5f, -0.5f}, {1.5f, 0.5f, 0.5f}}, true, 1},
      {"straddling", {{1.5f, 0, 0}, {2.5f, 0.5f, 0.5f}}, false, 0},
      {"straddling, inside-only mode", {{1.5f, 0, 0}, {2.5f, 0.5f, 0.5f}}, true, 0},
  };
  for (const Case& c : cases) {
    // 255 stands for no remembered face; ContainsBox may replace it with the index of the face
    // that rejected the box.
    uint8_t cache = 255;
    EXPECT_EQ(cube.ContainsBox(c.box, c.insideOnly, &cache), c.want) << c.what;
  }

  // Outside a slanted face but not entirely beyond any one plane: the
  // projected outlines decide.
  CCamera cam;
  cam.SetFov(1.5707963f);
  cam.SetAspect(1);
  cam.m_Far = 10;
  // The roll of 45 degrees about the view axis stands the square cross-section on a corner, which
  // at x = 5 reaches up to z = 7.07.
  cam.m_Orientation.RotateX(0.78539816f);
  CPolyhedron diamond;
  ASSERT_TRUE(diamond.FromCamera(cam, false));
  // Sits just above that tip. Both upper side planes cut through the box, so neither has all eight
  // corners in front of it, yet the whole box lies outside.
  CBox beside({4.9f, -0.6f, 7.5f}, {5.1f, 0.6f, 8.5f});
  for (int m = 0; m < 8; ++m) EXPECT_EQ(diamond.ClassifyPoint(beside.GetCornerByMask(m), 0), -1);
  uint8_t cache = 255;
  EXPECT_EQ(diamond.ContainsBox(beside, false, &cache), -1);
  // No single face rejected the box, so there is none to remember.
  EXPECT_EQ(cache, 255);

  // The face that rejected a box is remembered and tried first next time.
  CPolyhedron prism = Cube();
  ASSERT_TRUE(prism.ClipByPlane(Plane({1, 0, 1}, -1), 1e-6f));
  // The smallest x + z in this box is 1.5 + 0.5 = 2, so all of it lies beyond the slanted face x +
  // z = 1.
  CBox corner({1.5f, -0.5f, 0.5f}, {2, 0.5f, 1});
  ASSERT_EQ(prism.ContainsBox(corner, false, &cache), -1);
  ASSERT_LT(cache, prism.GetFaces().size());
  EXPECT_GT(PlaneEvaluate({1.75f, 0, 0.75f}, prism.GetFaces()[cache].plane), 0);
  EXPECT_EQ(prism.ContainsBox(corner, false, &cache), -1);
  // Inside-only mode does not tell outside from partly inside: a box that is wholly outside gives
  // 0 as well.
  EXPECT_EQ(prism.ContainsBox(corner, true, &cache), 0);
  CBox above({0.5f, -0.5f, 1.5f}, {1.5f, 0.5f, 2.5f});
  // The cache still holds a face index from the prism. It is only a hint, so the answer for
  // another polyhedron must come out right all the same.
  EXPECT_EQ(cube.ContainsBox(above, false, &cache), -1);
  CPolyhedron none;
  EXPECT_EQ(none.ContainsBox(above, false, nullptr), 0);
}

TEST(ConvexPolyhedron, ConvexHull2D) {
  struct Case {
    const char* what;
    std::vector<float> points;
    bool ok;
    // Indices of the hull points as a closed loop, the first repeated at the end. In these cases
    // the loop starts at the point (0, 0) and goes clockwise with y up. Duplicates, inner points
    // and points on an edge are left out.
    std::list<int> hull;
  } cases[] = {
      {"square", {0, 0, 1, 0, 1, 1, 0, 1}, true, {0, 3, 2, 1, 0}},
      {"square listed from another corner", {1, 1, 0, 1, 0, 0, 1, 0}, true, {2, 1, 0, 3, 2}},
      {"square with an inside point and a duplicate",
       {0.5f, 0.5f, 1, 0, 0, 0, 1, 1, 0, 1, 0, 0},
       true,
       {2, 4, 3, 1, 2}},
      {"point on an edge", {0, 0, 2, 0, 1, 0, 0, 2}, true, {0, 3, 1, 0}},
      {"three collinear", {0, 0, 1, 1, 2, 2}, false, {}},
      {"one point three times", {3, 3, 3, 3, 3, 3}, false, {}},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that a failing call has to clear the list.
    std::list<int> out = {99};
    EXPECT_EQ(ComputeConvexHull2D(c.points.data(), uint32_t(c.points.size() / 2), out), c.ok) << c.what;
    EXPECT_EQ(out, c.hull) << c.what;
  }
}

TEST(ConvexPolyhedron, PolygonClipping) {
  CPolyhedron cube = Cube();
  // A square in the plane z = 0 reaching past the cube's x = 2 face.
  std::vector<C3DVector> pts = {{1, -0.5f, 0}, {3, -0.5f, 0}, {3, 0.5f, 0}, {1, 0.5f, 0}};
  // The result indexes pts, to which the clip appends its new points; the original points stay
  // where they are. Here points 0 and 3 survive and two new ones lie on x = 2.
  std::vector<int> kept = cube.ClipPolygon(pts);
  ASSERT_EQ(kept.size(), 4u);
  CBox box;
  box.min = box.max = pts[kept[0]];
  for (int i : kept) box.ExtendToPoint(pts[i]);
  EXPECT_TRUE(VecNear(box.min, {1, -0.5f, 0}));
  EXPECT_TRUE(VecNear(box.max, {2, 0.5f, 0}));
  EXPECT_EQ(pts.size(), 6u);  // two intersection points appended

  std::vector<C3DVector> outside = {{5, 0, 0}, {6, 0, 0}, {6, 1, 0}};
  EXPECT_TRUE(cube.ClipPolygon(outside).empty());

  std::vector<C4DVector> planes = {{1, 0, 0, -0.5f}, {0, 1, 0, -0.5f}};
  std::vector<C3DVector> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // The reference is to storage outside this test, so the indices are read before the function is
  // called again.
  std::vector<int>& cut = ClipPolygonByPlanes(tri, planes);
  EXPECT_EQ(cut.size(), 4u);  // the corner square; its far corner lies on the diagonal
  // Moves each point slightly inwards, because points created on a clip plane could otherwise
  // count as in front of it through rounding.
  for (int i : cut) EXPECT_FALSE(AnyPlaneInFront(tri[i] - C3DVector(1e-6f, 1e-6f, 0), planes)) << i;
  EXPECT_TRUE(AnyPlaneInFront({0.6f, 0, 0}, planes));
  // Two points make no polygon, so the result is empty although part of the line lies behind both
  // planes.
  std::vector<C3DVector> line = {{0, 0, 0}, {1, 0, 0}};
  EXPECT_TRUE(ClipPolygonByPlanes(line, planes).empty());
}

TEST(ConvexPolyhedron, CopiesCarryEverything) {
  CPolyhedron a = Cube();
  a.ContainsBox(CBox({1.5f, 0, 0}, {2.5f, 0.5f, 0.5f}), false, nullptr);  // builds the outlines
  // Without outlines in the source the size comparison below would compare two empty lists.
  ASSERT_FALSE(a.GetOutline(0).empty());
  CPolyhedron b(a), c;
  c = a;
  for (const CPolyhedron* p : {&b, &c}) {
    EXPECT_TRUE(HasCounts(*p, {8, 24, 6}));
    EXPECT_EQ(p->GetOutline(2).size(), a.GetOutline(2).size());
    EXPECT_TRUE(VecNear(p->GetCentroid(), {1, 0, 0}));
  }
  c.Clear();
  EXPECT_TRUE(c.IsEmpty());
  EXPECT_TRUE(c.GetOutline(0).empty());
  size_t edges = 0;
  // Run on the source after its copy was cleared, so it also shows that the copy shared nothing
  // with it. The 12 edges are drawn once for each half-edge, 24 lines in all.
  a.DebugDraw([&edges](const C3DVector&, const C3DVector&) { ++edges; });
  EXPECT_EQ(edges, 24u);
  EXPECT_FLOAT_EQ(CPolyhedron::SizeMeasure(CBox({0, 0, 0}, {4, -2, 1})), 4.75f);
}
