// The observer camera: activation, damping, control-driven flight, modes and
// framing.

#include <memory>

#include "CameraFixture.h"
#include "framework/camera/ObserverCam.h"
#include "framework/input/UIInputEvent.h"
#include "render/scene/LevelJoints.h"
#include "render/scene/MeshInstance.h"

namespace {

using namespace vntest;
using namespace ObserverControls;

// Row 0 is the view direction, row 1 the side axis and row 2 up, so a camera placed with this
// looks along +x with +y to its left.
const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// SetView clears the velocity, so a test that wants the camera moving has to set m_Velocity after
// this call.
void Place(CObserverCam& camera, int mode, float damping, C3DVector position = C3DVector(10, 20, 30)) {
  const float p[3] = {position.x, position.y, position.z};
  camera.SetView(kIdentity, p, mode, damping, 0);
}

UIInputEvent Event(int32_t control) {
  UIInputEvent event;
  event.control = control;
  return event;
}

TEST(ObserverCam, IsInactiveUntilSetViewPlacesIt) {
  CObserverCam camera;
  // Serves two checks: the inactive camera must not move in spite of this velocity, and SetView
  // must later reset it to zero.
  camera.m_Velocity.Set(5, 0, 0);
  camera.Update(COrientation(), 0.1f, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(camera.m_View.m_Orientation.position, C3DVector(0, 0, 0)) << "an inactive camera never moves";

  // The first three numbers become row 0, so this view looks along +y.
  const float rotation[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  const float position[3] = {1, 2, 3};
  camera.SetView(rotation, position, 2, 0.5f, 7);
  EXPECT_TRUE(camera.m_Active);
  EXPECT_EQ(camera.m_View.m_Orientation.rows[0], C3DVector(0, 1, 0));
  EXPECT_EQ(camera.m_View.m_Orientation.position, C3DVector(1, 2, 3));
  EXPECT_EQ(camera.m_Velocity, C3DVector());
  EXPECT_EQ(camera.m_Mode, 2);
  EXPECT_FLOAT_EQ(camera.m_Damping, 0.5f);
  EXPECT_FLOAT_EQ(camera.m_MaxFov, kCamPi / 2);
  EXPECT_FLOAT_EQ(camera.m_MinFov, kCamPi / 8);
  // The span runs from an eighth to a half of kCamPi, so the stored value is one over three
  // eighths of it.
  EXPECT_FLOAT_EQ(camera.m_InvFovSpan, 1.0f / (kCamPi / 2 - kCamPi / 8));
}

// The fraction kept is damping x (1 - t): 0.95 x (1 - 0.1) = 0.855. The position then moves by the
// velocity that is left, not by the old one: 10 + 85.5 x 0.1 = 18.55. Zero damping stops the
// camera at once, and zero time changes nothing.
TEST(ObserverCam, VelocityDecaysByDampingAndElapsedTime) {
  const struct {
    float damping;
    float t;
    float kept;  // fraction of the velocity left after one update
  } cases[] = {{0.0f, 0.033f, 0.0f}, {1.0f, 0.033f, 0.967f}, {0.95f, 0.1f, 0.855f}, {1.0f, 0.0f, 1.0f}};
  for (const auto& c : cases) {
    CObserverCam camera;
    Place(camera, 0, c.damping);
    camera.m_Velocity.Set(100, 0, 0);
    camera.Update(COrientation(), c.t, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NEAR(camera.m_Velocity.x, 100 * c.kept, 1e-3) << "damping " << c.damping << " t " << c.t;
    EXPECT_NEAR(camera.m_View.m_Orientation.position.x, 10 + 100 * c.kept * c.t, 1e-3);
    EXPECT_EQ(camera.m_View.m_Orientation.rows[0], C3DVector(1, 0, 0))
        << "no controls: the view keeps its heading";
  }
}

// The push is speed x time x control value, added before the damping, so it already decays in the
// update that adds it: forward gives 30 x 0.1 = 3, of which 2.7 remains. Half a press to the right
// gives -1.5, then -1.35. Opposite controls cancel out.
TEST(ObserverCam, MovementControlsPushAlongTheViewAxesAtTheChosenSpeed) {
  const struct {
    std::map<int32_t, float> controls;
    C3DVector velocity;  // before damping (damping 1, t 0.1 keeps 0.9 of it)
  } cases[] = {
      {{{kForward, 1}}, {3, 0, 0}},  // 30 units/s x 0.1 s
      {{{kBack, 1}}, {-3, 0, 0}},
      {{{kLeft, 1}}, {0, 3, 0}},
      {{{kRight, 0.5f}}, {0, -1.5f, 0}},
      {{{kUp, 1}, {kDown, 1}}, {0, 0, 0}},
      {{{kUp, 1}, {kFast, 1}}, {0, 0, 10}},                   // 100 units/s
      {{{kForward, 1}, {kSlow, 1}}, {0.3f, 0, 0}},            // 3 units/s
      {{{kForward, 1}, {kSlow, 1}, {kFast, 1}}, {10, 0, 0}},  // fast wins
  };
  for (const auto& c : cases) {
    // A new camera for each case, or the velocity of the last one would be carried over.
    CObserverCam camera;
    Place(camera, 0, 1.0f);
    FakeControls controls;
    controls.values = c.controls;
    camera.Update(COrientation(), 0.1f, &controls, nullptr, nullptr, nullptr);
    const C3DVector expected = c.velocity * 0.9f;
    EXPECT_NEAR(camera.m_Velocity.x, expected.x, 1e-4);
    EXPECT_NEAR(camera.m_Velocity.y, expected.y, 1e-4);
    EXPECT_NEAR(camera.m_Velocity.z, expected.z, 1e-4);
  }
}

TEST(ObserverCam, FreeLookTurnsAndPitchesButStaysLevel) {
  CObserverCam camera;
  Place(camera, 0, 0.0f);
  FakeControls controls;
  controls.values[kTurnRight] = 1.0f;
  camera.Update(COrientation(), 0.1f, &controls, nullptr, nullptr, nullptr);
  const C3DVector ahead = camera.m_View.m_Orientation.rows[0];
  // Turning right lowers the heading angle, hence the minus sign.
  EXPECT_NEAR(std::atan2(ahead.y, ahead.x), -0.8f, 1e-4) << "turn 1 x 0.1 s x 8 rad/s";

  // The turn control has to be released first, or the second update would turn as well as pitch.
  controls.values.clear();
  controls.values[kPitchUp] = 1.0f;
  camera.Update(COrientation(), 0.05f, &controls, nullptr, nullptr, nullptr);
  const COrientation& o = camera.m_View.m_Orientation;
  EXPECT_NEAR(o.rows[1].z, 0.0f, 1e-5) << "the look-at rebuild keeps the side axis level";
  // 0.05 s x 8 rad/s is 0.4 rad, and its sine is about 0.39. The absolute value leaves the sign of
  // the pitch open.
  EXPECT_GT(std::fabs(o.rows[0].z), 0.3f) << "pitched by 0.4 rad";
}

TEST(ObserverCam, ControlEventsCycleModesAndSteerTheFraming) {
  CObserverCam camera;
  Place(camera, 0, 1.0f);
  // Starts away from 1 so that the first mode change can be seen to reset the factor.
  camera.m_FovFactor = 0.5f;
  for (int press = 1; press <= 4; ++press) {
    camera.HandleInput(Event(kNextMode));
    // Four presses give modes 1, 2, 3 and then 0 again.
    EXPECT_EQ(camera.m_Mode, press % 4);
    EXPECT_FLOAT_EQ(camera.m_FovFactor, 1.0f);
  }
  // The order of the rows matters, because one camera takes all the events. A negated control sets
  // the rate back to 1, while the last two rows send unrelated controls and expect the 1.02 set
  // before them to stay.
  const struct {
    int32_t control;
    float rate;
  } rates[] = {{kFovNarrow, 1.0f / 1.02f}, {-kFovNarrow, 1.0f}, {kFovWiden, 1.02f}, {-kFovWiden, 1.0f},
               {kFovWiden, 1.02f},         {kForward, 1.02f},   {0, 1.02f}};
  for (const auto& r : rates) {
    camera.HandleInput(Event(r.control));
    EXPECT_FLOAT_EQ(camera.m_FovRate, r.rate) << "control " << r.control;
  }
}

class ObserverFollow : public LevelFixture {
 protected:
  // All nodes share one mesh, so a later call also changes the radius held by the mesh of the
  // earlier nodes. Finish checking a node's size before making the next. The returned pointer
  // stays good when the vector grows, as the vector holds pointers and not the instances
  // themselves.
  CMeshInstance* MakeNode(const C3DVector& position, float radius) {
    m_Mesh.m_FileName = "node.mesh";
    m_Mesh.m_Radius = radius;
    COrientation place;
    place.position = position;
    m_Nodes.push_back(std::make_unique<CMeshInstance>());
    m_Nodes.back()->Init(&m_Mesh, &place, nullptr);
    return m_Nodes.back().get();
  }
  CShadedMesh m_Mesh;
  std::vector<std::unique_ptr<CMeshInstance>> m_Nodes;
};

TEST_F(ObserverFollow, FollowModeKeepsTheOffsetOtherModesRecordIt) {
  CObserverCam camera;
  Place(camera, 1, 0.0f, C3DVector(0, 0, 10));
  CMeshInstance* node = MakeNode(C3DVector(5, 0, 0), 1.0f);
  camera.Update(COrientation(), 0.033f, nullptr, nullptr, node, nullptr);
  // The offset is the camera's position less the node's: (0, 0, 10) - (5, 0, 0).
  EXPECT_EQ(camera.m_FollowOffset, C3DVector(-5, 0, 10));
  EXPECT_EQ(camera.m_View.m_Orientation.rows[0], C3DVector(1, 0, 0))
      << "an identity target leaves the view's direction alone, also with a node";
  COrientation target;
  // Level with the camera at height 10, so the direction to it is exactly +y, whereas the node
  // lies towards +x and below.
  target.position.Set(0, 10, 10);
  camera.Update(target, 0.033f, nullptr, nullptr, node, nullptr);
  EXPECT_NEAR(camera.m_View.m_Orientation.rows[0].y, 1.0f, 1e-5)
      << "the view looks at the target, not the node";

  // From here the recorded offset is used instead of being renewed: (50, 60, 0) + (-5, 0, 10) =
  // (45, 60, 10).
  camera.m_Mode = CObserverCam::kFollow;
  COrientation moved;
  moved.position.Set(50, 60, 0);
  node->SetLocalTransform(moved);
  camera.Update(COrientation(), 0.033f, nullptr, nullptr, node, nullptr);
  EXPECT_EQ(camera.m_View.m_Orientation.position, C3DVector(45, 60, 10));
}

TEST_F(ObserverFollow, FrameModeNarrowsTheFieldOfViewWithinItsBounds) {
  CObserverCam camera;
  Place(camera, 3, 0.0f, C3DVector(0, 0, 0));
  camera.Update(COrientation(), 0.033f, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(camera.m_View.m_Fov, kCamPi / 2) << "mode 3 without a node uses the widest view";

  CMeshInstance* node = MakeNode(C3DVector(100, 0, 0), 50.0f);
  camera.Update(COrientation(), 0.033f, nullptr, nullptr, node, nullptr);
  // The angle that just takes in the node's radius at its distance: 2 x atan(0.5), about 0.927
  // rad.
  EXPECT_NEAR(camera.m_View.m_Fov, 2 * std::atan(50.0f / 100.0f), 1e-5);

  // The event only sets the rate. The next update multiplies the factor by it, which brings the
  // angle down to about 0.912 rad.
  camera.HandleInput(Event(kFovNarrow));
  camera.Update(COrientation(), 0.033f, nullptr, nullptr, node, nullptr);
  EXPECT_NEAR(camera.m_View.m_Fov, 2 * std::atan(50.0f / 1.02f / 100.0f), 1e-5)
      << "the factor shrinks per update";

  // Radius 10 at distance 1 asks for nearly 2.9 rad even with the shrunken factor, well past the
  // widest view.
  CMeshInstance* near = MakeNode(C3DVector(1, 0, 0), 10.0f);
  camera.Update(COrientation(), 0.033f, nullptr, nullptr, near, nullptr);
  EXPECT_FLOAT_EQ(camera.m_View.m_Fov, kCamPi / 2) << "clamped to the widest";

  // Radius 1 at distance 10000 asks for about 0.0002 rad, far below the narrowest view.
  CMeshInstance* far = MakeNode(C3DVector(10000, 0, 0), 1.0f);
  camera.Update(COrientation(), 0.033f, nullptr, nullptr, far, nullptr);
  EXPECT_FLOAT_EQ(camera.m_View.m_Fov, kCamPi / 8) << "clamped to the narrowest";

  // The view was left at its narrowest, so this shows that mode 0 goes back to the widest although
  // a node is given.
  camera.m_Mode = 0;
  camera.Update(COrientation(), 0.033f, nullptr, nullptr, node, nullptr);
  EXPECT_FLOAT_EQ(camera.m_View.m_Fov, kCamPi / 2);
}

TEST(ObserverCam, LookingModesWithoutANodeNeverTurnToTheWorldOrigin) {
  for (int mode = 1; mode <= 3; ++mode) {
    CObserverCam camera;
    // Placed away from the origin, so that wrongly looking at the default target there would
    // visibly change the heading.
    Place(camera, mode, 0.0f, C3DVector(500, 500, 50));
    camera.Update(COrientation(), 0.033f, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(camera.m_View.m_Orientation.rows[0], C3DVector(1, 0, 0)) << "mode " << mode;
  }
  // The opposite case: the camera itself stands at the origin, and a target that is not the
  // identity must still turn it.
  CObserverCam camera;
  Place(camera, 1, 0.0f, C3DVector(0, 0, 0));
  COrientation target;
  target.position.Set(0, 10, 0);
  camera.Update(target, 0.033f, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(camera.m_View.m_Orientation.rows[0].y, 1.0f, 1e-6) << "a real target is looked at";
}

}  // namespace
