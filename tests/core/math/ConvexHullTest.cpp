/*
 * Checks hulls built from point lists, hulls widened by one point, hulls read from a mesh-shape
 * block and the volumes hidden behind an occluder. BoxCorners supplies most inputs, because a box
 * has known planes, corners and bounds. Vertex and face order depend on how a hull was grown, so
 * results are compared by sorted positions, by planes and by point containment, not by index. A
 * failed BuildConvexHull empties the polyhedron, while a malformed shape block leaves it as it
 * was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "TestSupport.h"
#include "core/math/Camera.h"
#include "core/math/ConvexPolyhedron.h"
#include "tests/core/math/MathExpect.h"

namespace {

// Bits 0, 1 and 2 of the index choose hi on x, y and z, so corner 5 is (hi.x, lo.y, hi.z) and the
// first four corners all have lo.z.
std::vector<C3DVector> BoxCorners(const C3DVector& lo, const C3DVector& hi) {
  std::vector<C3DVector> out;
  for (int mask = 0; mask < 8; ++mask)
    out.push_back({(mask & 1) ? hi.x : lo.x, (mask & 2) ? hi.y : lo.y, (mask & 4) ? hi.z : lo.z});
  return out;
}

// Every live face lies in one of the box's six planes, and each of the six
// is used.
::testing::AssertionResult FacesInBoxPlanes(const CPolyhedron& p, const C3DVector& lo, const C3DVector& hi) {
  bool used[6] = {};
  for (const PolyFace& f : p.GetFaces()) {
    int axis = -1;
    for (int k = 0; k < 3; ++k)
      if (std::fabs(std::fabs(f.normal[k]) - 1.0f) < 1e-5f) axis = k;
    if (axis < 0)
      return ::testing::AssertionFailure() << "face normal (" << f.normal.x << ", " << f.normal.y << ", "
                                           << f.normal.z << ") is not along an axis";
    const bool positive = f.normal[axis] > 0.0f;
    // Normals point outwards and a plane holds where normal · p + w = 0. The face at hi.x = 3
    // therefore has w = -3, and the one at lo.x = -1, whose normal is -x, has w = -1.
    const float want = positive ? -hi[axis] : lo[axis];
    if (std::fabs(f.plane.w - want) > 1e-4f)
      return ::testing::AssertionFailure()
             << "face on axis " << axis << " has d " << f.plane.w << " want " << want;
    // Two slots per axis, the odd one for the positive side. Several faces may share a plane, but
    // none of the six may stay unused.
    used[axis * 2 + (positive ? 1 : 0)] = true;
  }
  for (bool u : used)
    if (!u) return ::testing::AssertionFailure() << "a box plane has no face";
  return ::testing::AssertionSuccess();
}

std::vector<C3DVector> SortedVertices(const CPolyhedron& p) {
  std::vector<C3DVector> out;
  for (const PolyVertex& v : p.GetVertices()) out.push_back(v.position);
  // Orders by x, then y, then z with exact comparisons, so two hulls of the same corners list them
  // alike whatever order they were added in.
  std::sort(out.begin(), out.end(), [](const C3DVector& a, const C3DVector& b) {
    return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
  });
  return out;
}

// A mesh-shape block: {u32 1000, u16 count, u16 vertex offset, 8 bytes}, the
// text, then the vertices.
std::vector<uint8_t> ShapeBlock(const std::vector<C3DVector>& points, uint32_t version = 1000) {
  // The head takes 16 bytes and the text 8, so the vertex array starts at byte 24.
  std::vector<uint8_t> out(16 + 8, 0);
  std::memcpy(out.data(), &version, 4);
  const uint16_t count = uint16_t(points.size()), offset = uint16_t(out.size());
  std::memcpy(out.data() + 4, &count, 2);
  std::memcpy(out.data() + 6, &offset, 2);
  std::memcpy(out.data() + 16, "region\0", 7);
  for (const C3DVector& p : points) {
    const float xyz[3] = {p.x, p.y, p.z};
    const auto* b = reinterpret_cast<const uint8_t*>(xyz);
    // Appends three packed floats, 12 bytes a vertex.
    out.insert(out.end(), b, b + 12);
  }
  return out;
}

}  // namespace

TEST(ConvexHull, BoxCornersInAnyOrderGiveTheBox) {
  const C3DVector lo(-1, 2, 0), hi(3, 5, 10);
  std::vector<C3DVector> corners = BoxCorners(lo, hi);
  // Orders that seed the hull from different corners, and one with the
  // box's centre and face centres (inside or in a face plane) mixed in.
  std::vector<std::vector<C3DVector>> orders = {corners, {corners.rbegin(), corners.rend()}};
  std::vector<C3DVector> shuffled = {corners[5], corners[2], corners[7], corners[0],
                                     corners[3], corners[6], corners[1], corners[4]};
  orders.push_back(shuffled);
  std::vector<C3DVector> extra = corners;
  // The centre comes before any corner with hi.z in the list, so it must also vanish when it is
  // listed ahead of the corners that enclose it.
  extra.insert(extra.begin() + 4, (lo + hi) * 0.5f);
  extra.push_back({1, 3.5f, 10});  // centre of the top face
  extra.push_back({1, 2, 5});      // centre of a side face
  orders.push_back(extra);
  for (size_t i = 0; i < orders.size(); ++i) {
    SCOPED_TRACE(i);
    CPolyhedron hull;
    ASSERT_TRUE(hull.BuildConvexHull(orders[i].data(), uint32_t(orders[i].size())));
    EXPECT_EQ(hull.GetVertices().size(), 8u);
    EXPECT_TRUE(FacesInBoxPlanes(hull, lo, hi));
    EXPECT_TRUE(hull.Finalize());
    EXPECT_TRUE(hull.ContainsPoint((lo + hi) * 0.5f));
    // Just 0.01 past a corner along x, which a hull with a loose face would still contain.
    EXPECT_FALSE(hull.ContainsPoint(hi + C3DVector(0.01f, 0, 0)));
  }
}

TEST(ConvexHull, TooFewOrDegeneratePointsGiveNoHull) {
  struct Case {
    const char* what;
    std::vector<C3DVector> points;
  } cases[] = {
      {"three points", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
      {"all at the first", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1.0000001f}, {1, 1, 1}, {1, 1, 1}}},
      {"four in one plane", {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}}},
      {"five in one plane", {{0, 0, 5}, {2, 0, 5}, {2, 3, 5}, {0, 3, 5}, {1, 1, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPolyhedron hull;
    const std::vector<C3DVector> seed = BoxCorners({0, 0, 0}, {1, 1, 1});
    // Starts from a valid hull, so the checks below show that a failed build clears the old shape
    // and does not leave it behind.
    ASSERT_TRUE(hull.BuildConvexHull(seed.data(), 8));
    EXPECT_FALSE(hull.BuildConvexHull(c.points.data(), uint32_t(c.points.size())));
    EXPECT_TRUE(hull.IsEmpty());
    EXPECT_TRUE(hull.GetVertices().empty());
  }
}

TEST(ConvexHull, ADuplicateOrInteriorPointChangesNothing) {
  // The point (3, 3, 3) lies beyond the plane x + y + z = 4 through three of the others, so it is
  // a corner of the hull. The added (1, 1, 1) sums to 3 and lies inside.
  const std::vector<C3DVector> base = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {3, 3, 3}};
  CPolyhedron reference;
  ASSERT_TRUE(reference.BuildConvexHull(base.data(), uint32_t(base.size())));
  const std::vector<C3DVector> want = SortedVertices(reference);
  // A copy of a corner, one within the tolerance of it, and inner points.
  for (const C3DVector& added :
       {C3DVector(4, 0, 0), C3DVector(4.0000005f, 0, 0), C3DVector(3, 3, 3), C3DVector(1, 1, 1)}) {
    std::vector<C3DVector> points = base;
    points.push_back(added);
    CPolyhedron hull;
    ASSERT_TRUE(hull.BuildConvexHull(points.data(), uint32_t(points.size())));
    const std::vector<C3DVector> got = SortedVertices(hull);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(VecNear(got[i], want[i]));
    EXPECT_EQ(hull.GetFaces().size(), reference.GetFaces().size());
  }
}

TEST(ConvexHull, APointInAFacePlaneWidensThatFace) {
  std::vector<C3DVector> points = BoxCorners({0, 0, 0}, {1, 1, 1});
  CPolyhedron hull;
  ASSERT_TRUE(hull.BuildConvexHull(points.data(), 8));
  // In the plane z = 1, beyond the face x = 1: the top grows to a pentagon.
  ASSERT_TRUE(hull.Expand({2, 0.5f, 1}));
  EXPECT_EQ(hull.GetVertices().size(), 9u);
  size_t tops = 0, topCorners = 0;
  for (const PolyFace& f : hull.GetFaces()) {
    if (f.normal.z < 0.99999f) continue;
    ++tops;
    EXPECT_NEAR(f.plane.w, -1.0f, 1e-5f);
    uint16_t e = f.edge;
    // Follows the half-edges round the face until the first one returns, counting one corner a
    // step. The limit of 100 ends the walk if the loop does not close.
    do {
      ++topCorners;
      e = hull.GetHalfEdges()[e].next;
    } while (e != f.edge && topCorners < 100);
  }
  EXPECT_EQ(tops, 1u) << "no sliver beside the top face";
  EXPECT_EQ(topCorners, 5u);
  // Lies beyond the old face x = 1, so it is inside only if the new corner was joined to the lower
  // edge of that face too.
  EXPECT_TRUE(hull.ContainsPoint({1.5f, 0.5f, 0.9f}));
}

TEST(ConvexHull, ExpandRefusesInteriorPointsAndFlatShapes) {
  std::vector<C3DVector> points = BoxCorners({0, 0, 0}, {2, 2, 2});
  CPolyhedron hull;
  ASSERT_TRUE(hull.BuildConvexHull(points.data(), 8));
  const std::vector<C3DVector> before = SortedVertices(hull);
  const size_t faces = hull.GetFaces().size();
  {
    // The block ends this capture before the next one begins. Refusing an interior or surface
    // point is an ordinary answer and logs nothing, whereas the empty hull below logs a message.
    vntest::LogCapture log;
    EXPECT_FALSE(hull.Expand({1, 1, 1}));
    EXPECT_FALSE(hull.Expand({2, 1, 1})) << "on the surface";
    EXPECT_TRUE(log.Text().empty()) << log.Text();
  }
  EXPECT_EQ(SortedVertices(hull).size(), before.size());
  EXPECT_EQ(hull.GetFaces().size(), faces);

  CPolyhedron empty;
  vntest::LogCapture log;
  EXPECT_FALSE(empty.Expand({1, 1, 1}));
  EXPECT_TRUE(log.Contains("CPolyhedron: Need at least a tetrahedroid in order to expand!\n"));
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(ConvexHull, FromAMeshShapeBlock) {
  const std::vector<C3DVector> corners = BoxCorners({0, 0, 0}, {1, 2, 3});
  COrientation moved;
  moved.position.Set(10, 0, 0);
  CPolyhedron hull;
  const std::vector<uint8_t> good = ShapeBlock(corners);
  ASSERT_TRUE(hull.BuildFromJoint(good.data(), uint32_t(good.size()), moved));
  EXPECT_TRUE(VecNear(hull.GetBounds().min, {10, 0, 0}));
  EXPECT_TRUE(VecNear(hull.GetBounds().max, {11, 2, 3}));

  // Refused, the hull left as it was.
  const std::vector<uint8_t> otherVersion = ShapeBlock(corners, 999);
  std::vector<uint8_t> cut = good;
  // One byte less and the last vertex no longer fits.
  cut.resize(cut.size() - 1);
  std::vector<uint8_t> farOffset = good;
  // Changes the low byte of the vertex offset on a little-endian machine, from 24 to 240, while
  // the block is 24 + 8 * 12 = 120 bytes long.
  farOffset[6] = 0xF0;
  std::vector<uint8_t> nan = good;
  const float bad = std::nanf("");
  // Byte 24 is the x of the first vertex.
  std::memcpy(nan.data() + 24, &bad, 4);
  struct Case {
    const char* what;
    const uint8_t* data;
    uint32_t size;
  } cases[] = {
      {"no payload", nullptr, 0},
      {"other version", otherVersion.data(), uint32_t(otherVersion.size())},
      {"array cut short", cut.data(), uint32_t(cut.size())},
      {"array offset past the end", farOffset.data(), uint32_t(farOffset.size())},
      {"head cut short", good.data(), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(hull.BuildFromJoint(c.data, c.size, moved));
    EXPECT_TRUE(VecNear(hull.GetBounds().max, {11, 2, 3}));
  }
  // Stands apart from the table because only the refusal is checked here, not that the old bounds
  // survive.
  EXPECT_FALSE(hull.BuildFromJoint(nan.data(), uint32_t(nan.size()), moved))
      << "a point that is not a number";
}

// ---------------------------------------------------------------------------
// Occlusion volumes

namespace {

// The orientation keeps its default, so the camera looks along +x.
CCamera CameraAt(const C3DVector& position, float far) {
  CCamera camera;
  camera.m_Orientation.position = position;
  camera.m_Far = far;
  return camera;
}

CPolyhedron BoxShape(const C3DVector& lo, const C3DVector& hi) {
  const std::vector<C3DVector> corners = BoxCorners(lo, hi);
  CPolyhedron p;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(p.BuildConvexHull(corners.data(), 8));
  return p;
}

}  // namespace

TEST(OcclusionVolume, ABoxSeenStraightOn) {
  const CPolyhedron box = BoxShape({10, -1, -1}, {12, 1, 1});
  // L = 6 (extents) + 2 * far + 10 (distance), at most 5000.
  struct Case {
    // With far = 100 the length is 6 + 200 + 10 = 216; with far = 10000 the sum is 20016, so the
    // limit of 5000 applies.
    float far, length;
  } cases[] = {{100.0f, 216.0f}, {10000.0f, 5000.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.far);
    CPolyhedron volume;
    ASSERT_TRUE(volume.BuildOcclusionVolume(CameraAt({0, 0, 0}, c.far), box));
    EXPECT_EQ(volume.GetFaces().size(), 6u);
    size_t far = 0;
    for (const PolyVertex& v : volume.GetVertices()) {
      // Vertices without an edge belong to no face and would upset the count.
      if (v.edge == kPolyVertexNoEdge) continue;
      // The occluder ends at x = 12, so whatever lies past 12.5 is a corner of the far cap.
      if (v.position.x > 12.5f) {
        ++far;
        EXPECT_NEAR(v.position.x, c.length, 1e-2f);
      }
    }
    EXPECT_EQ(far, 4u);
    EXPECT_TRUE(volume.ContainsPoint({11, 0, 0})) << "the occluder";
    EXPECT_TRUE(volume.ContainsPoint({c.length - 1, 0, 0})) << "its shadow";
    // The front face is 1 to each side at distance 10, so at 100 the shadow reaches 10 to each
    // side: 5 is inside and 15 outside.
    EXPECT_TRUE(volume.ContainsPoint({100, 5, 5})) << "the shadow widens";
    EXPECT_FALSE(volume.ContainsPoint({100, 15, 0}));
    EXPECT_FALSE(volume.ContainsPoint({9, 0, 0})) << "in front of it";
    EXPECT_FALSE(volume.ContainsPoint({c.length + 1, 0, 0}));
  }
}

TEST(OcclusionVolume, ACameraTooCloseOrInsideGivesNone) {
  const CPolyhedron box = BoxShape({10, -1, -1}, {12, 1, 1});
  CPolyhedron volume;
  {
    vntest::LogCapture log;
    // The box begins at x = 10, so the camera is 0.05 away, and the refusal is logged.
    EXPECT_FALSE(volume.BuildOcclusionVolume(CameraAt({9.95f, 0, 0}, 100), box));
    EXPECT_TRUE(log.Contains("CPolyhyedron: Disabling Occluder - Camera is Too Close!\n"));
    EXPECT_TRUE(volume.IsEmpty());
  }
  vntest::LogCapture log;
  EXPECT_TRUE(volume.BuildOcclusionVolume(CameraAt({9.8f, 0, 0}, 100), box)) << "0.2 away is far enough";
  // A camera inside the occluder gets no volume either, but without a message, as the empty log
  // below shows.
  EXPECT_FALSE(volume.BuildOcclusionVolume(CameraAt({11, 0, 0}, 100), box));
  EXPECT_TRUE(volume.IsEmpty());
  EXPECT_TRUE(log.Text().empty()) << log.Text();
  EXPECT_FALSE(volume.BuildOcclusionVolume(CameraAt({0, 0, 0}, 100), CPolyhedron()));
}

TEST(OcclusionVolume, ASlantedViewKeepsEveryFrontFace) {
  const CPolyhedron box = BoxShape({10, 10, 10}, {12, 12, 12});
  CPolyhedron volume;
  // Three faces face the camera: three front faces, six side faces, a cap.
  ASSERT_TRUE(volume.BuildOcclusionVolume(CameraAt({0, 0, 0}, 100), box));
  // Seen towards a corner, the outline of the box is a hexagon, hence six side faces besides the
  // three front faces and the cap.
  EXPECT_EQ(volume.GetFaces().size(), 10u);
  EXPECT_TRUE(volume.ContainsPoint({40, 40, 40}));
  EXPECT_FALSE(volume.ContainsPoint({40, 0, 0}));
  EXPECT_TRUE(volume.Finalize());
}
