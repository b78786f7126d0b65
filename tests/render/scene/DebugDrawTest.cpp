// Debug shapes as render-context lines: their counts, where their points
// land, and which nodes of a spatial tree are drawn.

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/Camera.h"
#include "core/spatial/BoundedObject.h"
#include "core/spatial/Octree.h"
#include "core/spatial/OctreeNode.h"
#include "RecordingRasterizer.h"
#include "render/scene/DebugDraw.h"
#include "render/scene/RenderContext.h"

namespace {

// Draws shapes into a recording scene and compares the lines that come back in world space with
// positions worked out by hand. A test makes a Recorder, draws into its context and then asks
// Lines for the result. The checks depend on the order in which a shape sends its lines as well as
// on their number. Lines from several draws would add up in one scene, so each shape or mask gets
// a new Recorder.
void ExpectNear(const C3DVector& a, const C3DVector& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// The lines that reached the renderer, carried back into the world. The eye
// stands far enough back that every shape lies in front of it.
struct Recorder {
  CRecordingScene scene;
  CRenderContext& context = scene.context;
  std::vector<CRecordingScene::WorldLine> lines;
  // Reads the recording afresh at each call into the same vector. A reference to a line from an
  // earlier call should not be kept across the next one.
  const std::vector<CRecordingScene::WorldLine>& Lines() {
    lines = scene.WorldLines();
    return lines;
  }
};

TEST(DebugDraw, ShapesDrawTheirLineCounts) {
  COrientation frame;
  CCamera camera;
  const struct {
    const char* name;
    // Plain function pointers with one signature for all shapes. The lambdas convert to it because
    // they capture nothing, so whatever a shape needs has to come in as an argument.
    void (*draw)(CRenderContext&, const COrientation&, const CCamera&);
    size_t lines;
  } cases[] = {
      {"box", [](CRenderContext& c, const COrientation&, const CCamera&) { DrawWireBox(c, CBox(), 1); }, 12},
      {"oriented box",
       [](CRenderContext& c, const COrientation& f, const CCamera&) { DrawWireOrientedBox(c, CBox(), f, 1); },
       12},
      {"sphere",
       [](CRenderContext& c, const COrientation& f, const CCamera&) { DrawWireSphere(c, f, 2.0f, 1); }, 24},
      {"cross", [](CRenderContext& c, const COrientation&, const CCamera&) { DrawCross(c, {}, 1.0f, 1); }, 3},
      {"axes", [](CRenderContext& c, const COrientation& f, const CCamera&) { DrawAxes(c, f, 1.0f); }, 9},
      {"frustum",
       [](CRenderContext& c, const COrientation&, const CCamera& cam) { DrawCameraFrustum(c, cam, 1); }, 12},
      {"circle, empty span",
       [](CRenderContext& c, const COrientation&, const CCamera&) {
         DrawWireCircle(c, {}, {1, 0, 0}, {0, 1, 0}, 1.0f, 0.5f, 0.5f, 1);
       },
       0},
      {"circle, 0.3 radians",
       [](CRenderContext& c, const COrientation&, const CCamera&) {
         DrawWireCircle(c, {}, {1, 0, 0}, {0, 1, 0}, 1.0f, 0.0f, 0.3f, 1);
       },
       2},
      {"circle, half turn",
       [](CRenderContext& c, const COrientation&, const CCamera&) {
         DrawWireCircle(c, {}, {1, 0, 0}, {0, 1, 0}, 1.0f, 0.0f, 3.14159265f, 1);
       },
       15},
  };
  // The sphere's 24 lines are three circles of eight, and the nine of the axes are three arrows of
  // three. For an arc the number follows the angle covered, down to none for an empty span.
  for (const auto& c : cases) {
    Recorder r;
    c.draw(r.context, frame, camera);
    EXPECT_EQ(r.Lines().size(), c.lines) << c.name;
  }
}

TEST(DebugDraw, SpherePointsAreCarriedByTheFrame) {
  COrientation frame;
  frame.RotateZ(0.7f);
  frame.position.Set(5, -2, 1);
  Recorder r;
  DrawWireSphere(r.context, frame, 3.0f, 0xFF123456u);
  ASSERT_EQ(r.Lines().size(), 24u);
  for (const auto& line : r.Lines()) {
    // Each line starts on the sphere, so its distance from the moved centre is the radius,
    // whatever the rotation.
    EXPECT_NEAR((line.from - frame.position).Length(), 3.0f, 1e-4f);
    EXPECT_EQ(line.colour, 0xFF123456u);
  }
  // Circle 0 starts on the frame's x axis, circle 1 on y, circle 2 on z.
  ExpectNear(r.Lines()[0].from, frame.position + frame.rows[0] * 3.0f, "x");
  ExpectNear(r.Lines()[8].from, frame.position + frame.rows[1] * 3.0f, "y");
  ExpectNear(r.Lines()[16].from, frame.position + frame.rows[2] * 3.0f, "z");
  // Eight segments make a turn, so one covers 45 degrees and the third begins at 90, on the y
  // axis. This also fixes the direction in which circle 0 runs.
  ExpectNear(r.Lines()[2].from, frame.position + frame.rows[1] * 3.0f, "a quarter turn after two segments");
}

TEST(DebugDraw, ArrowHeadsSitASixthBackAndATwelfthOut) {
  // The head needs a direction at right angles to the shaft, so an upright shaft is tried as well
  // as a level one.
  for (const C3DVector& direction : {C3DVector(1, 0, 0), C3DVector(0, 0, 1)}) {
    Recorder r;
    DrawArrow(r.context, C3DVector(1, 1, 1), direction, 12.0f, 7);
    ASSERT_EQ(r.Lines().size(), 3u);
    const C3DVector tip = C3DVector(1, 1, 1) + direction * 12.0f;
    ExpectNear(r.Lines()[0].to, tip, "shaft");
    for (int i = 1; i < 3; ++i) {
      ExpectNear(r.Lines()[i].from, tip, "head from the tip");
      const C3DVector d = r.Lines()[i].to - tip;
      // With a length of 12 the head's ends lie 12 / 6 = 2 behind the tip. Taking that part away
      // leaves the sideways part, 12 / 12 = 1.
      EXPECT_NEAR(d.Dot(direction), -2.0f, 1e-4f);
      EXPECT_NEAR((d - direction * d.Dot(direction)).Length(), 1.0f, 1e-4f);
    }
  }
}

TEST(DebugDraw, FrustumCornersLieOnTheNearAndFarPlanes) {
  CCamera camera;
  camera.m_Near = 1.0f;
  camera.m_Far = 50.0f;
  camera.m_Orientation.position.Set(10, 0, 0);
  Recorder r;
  DrawCameraFrustum(r.context, camera, 3);
  // The twelve lines come in four groups of three, one for each corner: the first starts on the
  // near plane and the second on the far one. In the camera's space the four corners of a plane
  // are equally far from the eye, so corner 0 serves for all.
  for (size_t i = 0; i < r.Lines().size(); i += 3) {
    const C3DVector nearPoint = camera.m_Orientation.InverseTransformPoint(r.Lines()[i].from);
    const C3DVector farPoint = camera.m_Orientation.InverseTransformPoint(r.Lines()[i + 1].from);
    EXPECT_NEAR(nearPoint.Length(), camera.GetNearCorner(0).Length(), 1e-4f);
    EXPECT_NEAR(farPoint.Length(), camera.GetFrustumCorner(0).Length(), 1e-3f);
  }
}

TEST(DebugDraw, SpatialTreeDrawsMatchingNodesBreadthFirst) {
  COctree tree;
  tree.Init(CBox(C3DVector(0, 0, 0), C3DVector(16, 16, 16)));
  CBoundedObject objects[2];
  objects[0].m_Bounds = CBox(C3DVector(1, 1, 1), C3DVector(2, 2, 2));
  objects[1].m_Bounds = CBox(C3DVector(13, 13, 13), C3DVector(14, 14, 14));
  for (CBoundedObject& o : objects) tree.Add(&o, false);
  // Counts the nodes by a walk of its own, independent of the drawing code, so the expected number
  // follows however the tree divides. Its order does not matter here.
  size_t nodes = 0;
  std::vector<COctreeNode*> pending{tree.GetRoot()};
  while (!pending.empty()) {
    COctreeNode* node = pending.back();
    pending.pop_back();
    ++nodes;
    for (COctreeNode* child : node->m_Children)
      if (child) pending.push_back(child);
  }
  // Two small boxes in opposite corners should make the root divide. With a single node the test
  // would say nothing about the walk.
  ASSERT_GT(nodes, 1u);
  Recorder all;
  DrawSpatialTreeDebug(all.context, tree, 0, 9);
  EXPECT_EQ(all.Lines().size(), 12 * nodes) << "mask 0 draws every node";
  ExpectNear(all.Lines()[0].from, C3DVector(0, 0, 0), "the root first");

  tree.GetRoot()->m_Flags &= ~0x40000000u;
  Recorder none;
  // The children's flags are left alone, so an empty result shows that the walk ended at the root
  // and did not merely skip drawing it.
  DrawSpatialTreeDebug(none.context, tree, 0x40000000u, 9);
  EXPECT_TRUE(none.Lines().empty()) << "a root without the bits stops the walk";
  // The objects are declared after the tree and so are destroyed before it. Removing them first
  // keeps the tree from holding pointers to objects that are gone.
  for (CBoundedObject& o : objects) tree.Remove(&o);
}

}  // namespace
