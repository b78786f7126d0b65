// The swoop camera: its settings, targets and rates, keys, wheel and screen
// edges, smoothing, the focal plane and bounds, line of sight, fog and the
// imposter fade.

#include <cmath>
#include <memory>

#include "CameraFixture.h"
#include "core/math/RayInfo.h"
#include "framework/level/SwoopCam.h"
#include "framework/input/UIInputEvent.h"
#include "platform/input/VirtualKeys.h"
#include "render/device/FogState.h"
#include "render/effects/ImposterSet.h"
#include "render/effects/ShadowColour.h"
#include "render/effects/ShadowSet.h"
#include "render/scene/LightList.h"
#include "render/scene/MeshInstance.h"
#include "tests/support/MeshFixtures.h"

namespace {

using namespace vntest;
using namespace plat::input;

// A level view 100 units back from and 100 above the origin, looking at it
// along +x, 45 degrees down.
COrientation LevelView() {
  COrientation view;
  // The eye is sqrt(100 * 100 + 100 * 100) = 141.42 units from the origin with a pitch of -pi / 4.
  // The settings and hill tests expect these figures, so moving the eye means changing them too.
  view.position.Set(-100.0f, 0.0f, 100.0f);
  view.LookAt(C3DVector(0, 0, 0), true);
  return view;
}

// Made for calls straight to HandleInput, so the value is in whole notches; the raw
// MouseWheelEvent counts 120 to a notch instead.
UIInputEvent Wheel(float notches) {
  UIInputEvent event;
  event.control = kRawMouseWheel;
  event.wheel = notches;
  return event;
}

class SwoopCamTest : public LevelFixture {
 protected:
  void SetUp() override {
    LevelFixture::SetUp();
    MouseMotionEvent(400, 300);  // away from every screen edge
  }

  // A camera at zoom 0, tilt 0.65 over the level view, made current.
  CSwoopCam* MakeCamera(const char* text = nullptr) {
    SwoopCamSettings settings;
    CSwoopCam::BuildSettings(settings, LevelView(), 1.0f, text);
    auto* camera = new CSwoopCam();
    camera->SetBounds(settings, 0.0f, 0.65f);
    // The level takes ownership here. The raw pointer returned is only for reaching into the
    // camera and must not be deleted or used once the level has dropped it.
    m_Level->SetCameraIndex(m_Level->AddCamera(std::unique_ptr<CGenericCam>(camera)));
    return camera;
  }

  // Steps the camera by hand without ticking the world. At the default t, 30 ticks make one
  // second, which the panning test relies on for its distances.
  void Run(CSwoopCam& camera, int ticks, float t = 1.0f / 30.0f) {
    for (int i = 0; i < ticks; ++i) camera.Update(COrientation(), t, nullptr, nullptr, nullptr, nullptr);
  }
};

TEST_F(SwoopCamTest, SettingsComeFromTheLevelViewThenTheSwoopCamBlock) {
  SwoopCamSettings s;
  CSwoopCam::BuildSettings(s, LevelView(), 1.0f, nullptr);
  EXPECT_NEAR(s.m_InitialFocalPoint.x, 0.0f, 1e-3)
      << "no terrain: the view meets the focal plane, not the origin by chance";
  // With no block the zoomed-out distance is the level view's own distance to its focal point,
  // sqrt(2) * 100.
  EXPECT_NEAR(s.m_ZoomOutDist, 141.421f, 1e-2);
  EXPECT_FLOAT_EQ(s.m_ZoomInDist, 16.0f);
  EXPECT_NEAR(s.m_ZoomOutPitch, -kCamPi / 4, 1e-5);
  EXPECT_FLOAT_EQ(s.m_ZoomInPitch, 0.0f) << "a downward zoomed-out pitch zooms in level";
  EXPECT_FLOAT_EQ(s.m_HeadingMin, -1000.0f);
  EXPECT_TRUE(s.m_FocalPlaneOff);
  EXPECT_FLOAT_EQ(s.m_FarFog.m_ZeroVisibilityDistance, 10000.0f);

  const char* text =
      "Name = x\r\nSwoopCam = {\r\n ZoomOutDist = 300\r\n ZoomInDist = 20\r\n MaxRotate = 0.5\r\n"
      " UseFocalPlane = true\r\n FocalPlaneHeight = 12\r\n ZoomInPitchAngle = -0.2\r\n"
      " NearFog = { zeroVisibilityDistance = 500 }\r\n}\r\n";
  // The same struct is filled a second time, so the block's values have to replace what the first
  // call left. MaxRotate is one number that becomes a symmetric range: 0.5 gives -0.5 to 0.5.
  CSwoopCam::BuildSettings(s, LevelView(), 1.0f, text);
  EXPECT_FLOAT_EQ(s.m_ZoomOutDist, 300.0f);
  EXPECT_FLOAT_EQ(s.m_ZoomInDist, 20.0f);
  EXPECT_FLOAT_EQ(s.m_HeadingMin, -0.5f);
  EXPECT_FLOAT_EQ(s.m_HeadingMax, 0.5f);
  EXPECT_FALSE(s.m_FocalPlaneOff);
  EXPECT_FLOAT_EQ(s.m_FocalPlaneHeight, 12.0f);
  EXPECT_FLOAT_EQ(s.m_ZoomInPitch, -0.2f);
  EXPECT_FLOAT_EQ(s.m_NearFog.m_ZeroVisibilityDistance, 500.0f);
  EXPECT_FLOAT_EQ(s.m_ZoomPower, 0.5f) << "keys the block does not give keep their defaults";
}

TEST_F(SwoopCamTest, SettersClampAndSmoothSettersLeaveTheCurrentValue) {
  CSwoopCam* camera = MakeCamera();
  // The rows share one camera and depend on their order. The last row's current tilt of 1 is what
  // the first row set without smoothing; its own smooth set clamps the target from -3 to 0 and
  // leaves the current value alone.
  const struct {
    bool zoom;
    float value;
    bool smooth;
    float target;
    float current;
  } cases[] = {{false, 1.5f, false, 1.0f, 1.0f},
               {true, -0.2f, true, 0.0f, 0.0f},
               {true, 0.7f, true, 0.7f, 0.0f},
               {true, 0.4f, false, 0.4f, 0.4f},
               {false, -3.0f, true, 0.0f, 1.0f}};
  for (const auto& c : cases) {
    if (c.zoom) {
      camera->SetZoom(c.value, c.smooth);
      EXPECT_FLOAT_EQ(camera->m_TargetZoom, c.target);
      EXPECT_FLOAT_EQ(camera->m_Zoom, c.current);
    } else {
      camera->SetTilt(c.value, c.smooth);
      EXPECT_FLOAT_EQ(camera->m_TargetTilt, c.target);
      EXPECT_FLOAT_EQ(camera->m_Tilt, c.current);
    }
  }
  const float zero[2] = {0, 0};
  // The vector need not have unit length: (0, 2) points along +y, an angle of pi / 2. The zero
  // vector has no direction, and the heading is expected to be 0 after it.
  const float north[2] = {0, 2};
  camera->SetHeading(north, true);
  EXPECT_FLOAT_EQ(camera->m_TargetHeading, kCamPi / 2);
  camera->SetHeading(zero, false);
  EXPECT_FLOAT_EQ(camera->m_Heading, 0.0f);
}

TEST_F(SwoopCamTest, RatesMoveTargetsWithinTheirLimits) {
  CSwoopCam* camera = MakeCamera("SwoopCam = { MaxRotate = 1 }");
  camera->ZoomBy(1.0f, 1.0f);
  EXPECT_FLOAT_EQ(camera->m_TargetZoom, 0.5f);
  // Zoom runs at 0.5 a second, so two seconds from 0.5 would reach 1.5 and the target stops at 1.
  camera->ZoomBy(1.0f, 2.0f);
  EXPECT_FLOAT_EQ(camera->m_TargetZoom, 1.0f);
  camera->RotateBy(1.0f, 1.0f);
  // A positive direction lowers the heading, by 0.75 radians a second. A second such step would
  // give -1.5, past the limit of -1 that MaxRotate sets.
  EXPECT_FLOAT_EQ(camera->m_TargetHeading, -0.75f);
  camera->RotateBy(1.0f, 1.0f);
  EXPECT_FLOAT_EQ(camera->m_TargetHeading, -1.0f) << "held at the heading limit";
  camera->SetTilt(0.0f, true);
  // ZoomBy has moved only the target, so the current zoom is still 0 and the fast rate applies:
  // 7.5 * 0.1 = 0.75. After the unsmoothed SetZoom to 0.9 the slow rate takes off 0.75 * 0.1,
  // leaving 0.675.
  camera->TiltBy(1.0f, 0.1f);
  EXPECT_FLOAT_EQ(camera->m_TargetTilt, 0.75f) << "zoomed out (current zoom 0) tilts ten times faster";
  camera->SetZoom(0.9f, false);
  camera->TiltBy(-1.0f, 0.1f);
  EXPECT_FLOAT_EQ(camera->m_TargetTilt, 0.675f);
}

TEST_F(SwoopCamTest, WheelNotchesZoomByAnEighthEach) {
  CSwoopCam* camera = MakeCamera();
  for (int i = 0; i < 3; ++i) camera->HandleInput(Wheel(1.0f));
  EXPECT_FLOAT_EQ(camera->m_TargetZoom, 0.375f);
  camera->HandleInput(Wheel(0.0f));
  UIInputEvent other = Wheel(1.0f);
  other.control = kRawMouseMove;
  camera->HandleInput(other);
  EXPECT_FLOAT_EQ(camera->m_TargetZoom, 0.375f) << "no notch and other events change nothing";
  camera->HandleInput(Wheel(10.0f));
  EXPECT_FLOAT_EQ(camera->m_TargetZoom, 1.0f);
  // The surplus of the ten notches is dropped at the clamp, not stored: two notches back give 1 -
  // 2 / 8 = 0.75 at once.
  camera->HandleInput(Wheel(-2.0f));
  EXPECT_FLOAT_EQ(camera->m_TargetZoom, 0.75f);
  EXPECT_FLOAT_EQ(camera->m_Zoom, 0.0f) << "the wheel moves the target only";
}

TEST_F(SwoopCamTest, KeysZoomTurnTiltAndPanWhileHeld) {
  // Expected targets after 0.1 s from zoom 0, heading 0 and tilt 0.65. Some rows end on a limit:
  // Insert would reach 0.65 + 0.75 = 1.4 and stops at 1, Delete stops at 0, and Subtract cannot go
  // below the zoom of 0 it starts from.
  const struct {
    uint8_t key;
    float zoom, heading, tilt;
    C3DVector pan;  // target focal point after 0.1 s
  } cases[] = {
      {VK_ADD, 0.05f, 0, 0.65f, {0, 0, 0}},     {VK_SUBTRACT, 0, 0, 0.65f, {0, 0, 0}},
      {VK_DIVIDE, 0, 0.075f, 0.65f, {0, 0, 0}}, {VK_MULTIPLY, 0, -0.075f, 0.65f, {0, 0, 0}},
      {VK_INSERT, 0, 0, 1.0f, {0, 0, 0}},       {VK_DELETE, 0, 0, 0.0f, {0, 0, 0}},
      {VK_LEFT, 0, 0, 0.65f, {0, 16, 0}},       {VK_RIGHT, 0, 0, 0.65f, {0, -16, 0}},
      {VK_UP, 0, 0, 0.65f, {16, 0, 0}},         {VK_DOWN, 0, 0, 0.65f, {-16, 0, 0}},
  };
  for (const auto& c : cases) {
    CSwoopCam* camera = MakeCamera();
    Key(c.key, true);
    camera->Update(COrientation(), 0.1f, nullptr, nullptr, nullptr, nullptr);
    // Released before the checks, so the next row starts with one key held and not two.
    Key(c.key, false);
    EXPECT_NEAR(camera->m_TargetZoom, c.zoom, 1e-5) << int(c.key);
    EXPECT_NEAR(camera->m_TargetHeading, c.heading, 1e-5) << int(c.key);
    EXPECT_NEAR(camera->m_TargetTilt, c.tilt, 1e-5) << int(c.key);
    EXPECT_NEAR(camera->m_TargetFocalPoint.x, c.pan.x, 1e-3) << int(c.key);
    EXPECT_NEAR(camera->m_TargetFocalPoint.y, c.pan.y, 1e-3) << int(c.key);
  }
}

TEST_F(SwoopCamTest, PanningLeftForASecondMovesAbout160UnitsAndIsFollowedSmoothly) {
  CSwoopCam* camera = MakeCamera();
  camera->m_Tracking = true;
  Key(VK_LEFT, true);
  Run(*camera, 1);
  EXPECT_FALSE(camera->m_Tracking) << "a pan ends tracking";
  const float first = camera->m_FocalPoint.y;
  // The target moves first, by 160 / 30 = 5.33 units, and the current point then covers 6 / 30 =
  // 0.2 of the gap in the same tick, about 1.07 units.
  EXPECT_NEAR(first, 0.2f * (160.0f / 30.0f), 1e-3) << "the current point follows at a blend of 6 x t";
  Run(*camera, 29);
  Key(VK_LEFT, false);
  EXPECT_NEAR(camera->m_TargetFocalPoint.y, 160.0f, 0.01f);
  EXPECT_NEAR(camera->m_TargetFocalPoint.x, 0.0f, 1e-3);
  EXPECT_LT(camera->m_FocalPoint.y, camera->m_TargetFocalPoint.y);
  // The current point trails by about 21 units when the key is released. At a blend of 0.2, 60
  // ticks shrink that gap by 0.8 ^ 60, far below the tolerance.
  Run(*camera, 60);
  EXPECT_NEAR(camera->m_FocalPoint.y, 160.0f, 0.01f);
}

TEST_F(SwoopCamTest, TheMouseAtAScreenEdgePansThatWayFirstRuleOnly) {
  // The border is two pixels wide on an 800 by 600 screen: x = 1 and x = 798 still pan, 797 does
  // not. In the corners (0, 0) and (798, 0) the sideways rule wins and the upward pan is skipped.
  const struct {
    int x, y;
    float dx, dy;  // target focal point after 0.1 s (view along +x: left is +y)
  } cases[] = {{0, 0, 0, 16},   {1, 599, 0, 16},    {799, 300, 0, -16}, {798, 0, 0, -16},
               {400, 1, 16, 0}, {400, 598, -16, 0}, {400, 300, 0, 0},   {797, 597, 0, 0}};
  for (const auto& c : cases) {
    CSwoopCam* camera = MakeCamera();
    // EdgeScroll is called directly, without Update, so the elapsed time it scales the pan by is
    // set by hand: 160 * 0.1 = 16 units.
    camera->m_LastElapsed = 0.1f;
    MouseMotionEvent(c.x, c.y);
    camera->EdgeScroll();
    EXPECT_NEAR(camera->m_TargetFocalPoint.x, c.dx, 1e-3) << c.x << "," << c.y;
    EXPECT_NEAR(camera->m_TargetFocalPoint.y, c.dy, 1e-3) << c.x << "," << c.y;
  }
}

TEST_F(SwoopCamTest, HeadingComesBackByAFullTurnOncePastTwoPi) {
  CSwoopCam* camera = MakeCamera();
  camera->m_Heading = 6.3f;
  camera->m_TargetHeading = 6.5f;
  Run(*camera, 1);
  EXPECT_LT(camera->m_TargetHeading, 0.3f);
  EXPECT_LT(camera->m_Heading, 0.3f);
  // Here the current heading is still short of -2 pi (-6.283), so neither value is shifted and the
  // heading goes on from -6 towards -6.5. Shifting the target alone would send the camera almost a
  // full turn the other way.
  camera->m_Heading = -6.0f;
  camera->m_TargetHeading = -6.5f;
  Run(*camera, 1);
  EXPECT_LT(camera->m_Heading, -6.0f) << "only the target is past -2 pi";
}

TEST_F(SwoopCamTest, AHillBetweenEyeAndFocusRaisesThePitch) {
  AddTerrain();
  CSwoopCam* camera = MakeCamera();
  camera->m_FocalPoint.Set(0, 0, 3);
  camera->UpdateView();
  // Row 0 of the orientation is the unit view direction, so its z is the sine of the pitch.
  const float clearPitch = std::asin(camera->m_View.m_Orientation.rows[0].z);
  EXPECT_NEAR(clearPitch, -kCamPi / 4, 0.02f) << "nothing in the way: the pitch as computed";

  // The unblocked sight line passes over x = -60 to -40 at heights of about 63 down to 43, so a
  // hill of 70 cuts it.
  RaiseHill(CBox(C3DVector(-60, -30, 0), C3DVector(-40, 30, 0)), 70.0f);
  camera->UpdateView();
  const COrientation& o = camera->m_View.m_Orientation;
  EXPECT_LT(std::asin(o.rows[0].z), clearPitch - 0.1f) << "looking down more steeply";
  RayInfo sight(o.position, camera->m_FocalPoint);
  EXPECT_FALSE(PatchGridRayCast(m_Level->GetPatchGrid(), sight, 1, 2)) << "the line of sight is clear";
  EXPECT_EQ(m_Level->GetCurrentCamera(), &camera->m_View);
}

TEST_F(SwoopCamTest, TheFocalPlaneKeepsTheTargetInsideTheBounds) {
  CSwoopCam* camera = MakeCamera("SwoopCam = { UseFocalPlane = true FocalPlaneHeight = 5 }");
  // The z range is far wider than the points used, so the x and y limits are what the cases
  // exercise.
  camera->m_Settings.m_BoundsBox = CBox(C3DVector(-50, -50, -1000), C3DVector(50, 50, 1000));
  const struct {
    C3DVector point;
  } cases[] = {{{0, 0, 0}}, {{500, 0, 40}}, {{-500, 300, -20}}, {{20, -20, 5}}};
  for (const auto& c : cases) {
    camera->SetFocalPoint(c.point, false);
    const C3DVector& t = camera->m_TargetFocalPoint;
    EXPECT_TRUE(t.x >= -50 && t.x <= 50 && t.y >= -50 && t.y <= 50) << t.x << "," << t.y;
    EXPECT_FLOAT_EQ(t.z, 5.0f);
    EXPECT_EQ(camera->m_FocalPoint, t);
  }
  // A level view slides nowhere: the point drops straight onto the plane.
  camera->m_View.m_Orientation.SetIdentity();
  // The view direction is now (1, 0, 0), and a line along it from height 90 never meets the plane
  // at 5. The x and y must therefore survive unchanged.
  camera->SetFocalPoint(C3DVector(30, 40, 90), true);
  EXPECT_EQ(camera->m_TargetFocalPoint, C3DVector(30, 40, 5));
}

TEST_F(SwoopCamTest, ZoomBlendsTheFogFromFarToNear) {
  CSwoopCam* camera = MakeCamera("SwoopCam = { NearFog = { zeroVisibilityDistance = 400 } }");
  // Points into the live fog state, so later checks read the new values without fetching it again.
  const CFogSettings* applied = &m_Level->GetFogState()->m_Settings;
  EXPECT_FLOAT_EQ(applied->m_ZeroVisibilityDistance, 10000.0f);
  camera->SetZoom(1.0f, false);
  camera->UpdateView();
  EXPECT_FLOAT_EQ(applied->m_ZeroVisibilityDistance, 400.0f);
  // The default zoom power turns 0.25 into a weight of 0.5. Blending inverses gives about 769,
  // where a plain average of the distances would give 5200.
  camera->SetZoom(0.25f, false);
  camera->UpdateView();
  // Blended by zoom ^ 0.5 on the inverses: 1 / (0.5 / 10000 + 0.5 / 400).
  EXPECT_FLOAT_EQ(applied->m_ZeroVisibilityDistance, 1.0f / (0.5f / 10000.0f + 0.5f / 400.0f));
}

TEST_F(SwoopCamTest, ImpostersInFrontFadeAtMostTwiceASecond) {
  m_Level->m_ImposterSet = std::make_unique<CImposterSet>();
  CImposterSet& set = *m_Level->m_ImposterSet;
  set.Init(1, 4, 16, 70.0f, 0.1f, "");
  CSwoopCam* camera = MakeCamera();
  // This tick gives the camera a view to place the member by. Its 0.01 s counts too: four ticks of
  // 0.1 s make 0.41, and the fifth passes 0.5.
  Run(*camera, 1, 0.01f);
  // A tall member a little way along the view, inside the check's beam.
  CShadedMesh mesh;
  vntest::BuildBoxMesh(mesh, CBox(C3DVector(-1, -1, -5), C3DVector(1, 1, 5)));
  const COrientation& view = camera->GetView().m_Orientation;
  const COrientation place = vntest::PlacedAt(view.position + view.rows[0] * 10.0f);
  CMeshInstance member;
  member.Init(&mesh, &place, nullptr);
  set.AddObject(&member);
  Run(*camera, 4, 0.1f);
  EXPECT_TRUE(set.GetFaded().empty()) << "no check before 0.5 s";
  Run(*camera, 2, 0.1f);
  ASSERT_EQ(set.GetFaded().size(), 1u) << "checked once half a second has passed";
  EXPECT_EQ((*set.GetFaded().begin())->object, &member);
  // The set belongs to the level and outlives this function, while the member is a local, so it
  // has to be taken out before it is destroyed.
  set.RemoveObject(&member);
}

TEST_F(SwoopCamTest, TheWorldHandsTheTicksWheelNotchesToTheCurrentCamera) {
  CSwoopCam* camera = MakeCamera();
  // The notches add 2 / 8 to the target whatever the tick length, since the wheel is not scaled by
  // time.
  MouseWheelEvent(240, 400, 300);  // two notches forward
  m_World->Tick(0.033f);
  EXPECT_FLOAT_EQ(camera->m_TargetZoom, 0.25f);
}

}  // namespace
