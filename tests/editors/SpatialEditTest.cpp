/*
 * Checks how an edit position is found in the 3D view and how vectors, orientations and boxes are
 * changed with the mouse or by typing. The focus tests feed a fake scene with a camera, an avatar
 * and ray answers into the focus functions. The others attach a panel of named fields and buttons
 * to a parameter type, press a button by setting its state and then call UpdateEdit tick by tick.
 * In a drag the first tick with a mouse button held selects the axis, later ones apply the
 * movement, and a tick with none held ends it and brings the fields up to date.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "RecordingRasterizer.h"
#include "core/math/Camera.h"
#include "core/math/Intersection.h"
#include "core/math/RayInfo.h"
#include "editors/paramedit/SpatialEdit.h"
#include "editors/paramedit/SpatialParamTypes.h"
#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUITextField.h"
#include "framework/input/UIInputEvent.h"
#include "render/scene/RenderContext.h"

namespace {

// Compares each component on its own, so the tolerance is per axis, not a distance. A failure is
// reported at a line in here; a table test needs SCOPED_TRACE to tell which case it came from.
void ExpectNear(const C3DVector& actual, const C3DVector& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A scene whose answers a test sets: the camera, an avatar, and what the
// physics and terrain rays hit (recording the rays they were given).
class FakeScene : public CEditFocusScene {
 public:
  bool HasLevel() override { return level; }
  bool GetAvatarTransform(COrientation& out) override {
    // The output is left untouched when there is no avatar.
    if (!hasAvatar) return false;
    out = avatar;
    return true;
  }
  CCamera* GetCamera() override { return &camera; }
  bool RayTestPhysics(RayInfo& ray, CIntersectionHit& hit) override {
    // Recorded before the hit is decided, so a ray that misses can be checked too. The terrain ray
    // is handled in the same way.
    physicsRay = ray.end;
    if (!physicsHit) return false;
    hit.point = hitPoint;
    hit.normal = hitNormal;
    return true;
  }
  // Kept apart from terrainHit because the two matter separately: having terrain brings in the
  // long ray even when that ray then misses.
  bool HasTerrain() override { return terrain; }
  bool RayCastTerrain(RayInfo& ray, CIntersectionHit& hit) override {
    terrainRay = ray.end;
    if (!terrainHit) return false;
    hit.point = hitPoint;
    hit.normal = hitNormal;
    return true;
  }

  // The defaults describe a level with no avatar, no terrain and nothing to hit, so a test sets
  // just what it is about.
  bool level = true;
  bool hasAvatar = false;
  COrientation avatar;
  CCamera camera;
  bool physicsHit = false;
  bool terrain = false;
  bool terrainHit = false;
  C3DVector hitPoint;
  C3DVector hitNormal{0.0f, 0.0f, 1.0f};
  C3DVector physicsRay;
  C3DVector terrainRay;
};

// An edit widget with the fields and buttons the spatial panels look for.
struct Panel {
  // One set of controls serves the vector, orientation and box types. The widget is attached after
  // its children are added.
  explicit Panel(CParamDef* type) : type(type) {
    for (const char* name : {"EditX", "EditY", "EditZ", "EditDX", "EditDY", "EditDZ"})
      widget.AddChild(std::make_unique<C3DUITextField>(name));
    for (const char* name : {"Pick", "Move", "Rotate", "Scale", "Focus"})
      widget.AddChild(std::make_unique<C3DUIElement>(name));
    type->SetEditWidget(&widget);
  }
  // Runs while the widget still exists, so the type is never left with a dead pointer. The type
  // must outlive the panel, which is why the tests declare it first.
  ~Panel() { type->SetEditWidget(nullptr); }
  C3DUIElement* Button(const char* name) { return widget.FindChild(name); }
  // The cast is unchecked and holds for the six Edit names; the buttons are plain elements.
  C3DUITextField* Field(const char* name) { return static_cast<C3DUITextField*>(widget.FindChild(name)); }
  // Sets the state directly, without a click. The button then stays down until UpdateEdit or the
  // test lets it up.
  void Press(const char* name) { Button(name)->SetState(C3DUIElement::kStateDownSelected); }

  CParamDef* type;
  C3DUIContainer widget{"Widget"};
};

// An axis of -1 means no mouse button is held. The movement is passed on even then, so a test can
// show that it is ignored.
SpatialEditInput Held(int axis, float moveX) {
  SpatialEditInput input;
  if (axis >= 0) input.held[axis] = true;
  input.moveX = moveX;
  return input;
}

}  // namespace

TEST(SpatialEditFocus, PointFollowsAvatarOrTheViewRay) {
  struct Case {
    const char* name;
    bool level, avatar, physicsHit, terrain, terrainHit;
    C3DVector expected;
  } cases[] = {
      // Camera at (1, 2, 3) looking along +y; hits at (1, 10, 3).
      {"no level", false, true, true, true, true, {0, 0, 0}},
      {"avatar", true, true, true, true, true, {7, 8, 9}},
      {"nothing hit, no terrain", true, false, false, false, false, {1, 22, 3}},
      {"terrain missed", true, false, false, true, false, {1, 202, 3}},
      {"terrain hit", true, false, false, true, true, {1, 9.5f, 3}},
      {"physics hit", true, false, true, true, true, {1, 9.5f, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeScene scene;
    scene.level = c.level;
    scene.hasAvatar = c.avatar;
    scene.avatar.position = C3DVector(7, 8, 9);
    // Row 0 is the view direction. Row 1 is turned with it, so the rows stay perpendicular while
    // row 2 keeps pointing along +z.
    scene.camera.m_Orientation.rows[0] = C3DVector(0, 1, 0);
    scene.camera.m_Orientation.rows[1] = C3DVector(-1, 0, 0);
    scene.camera.m_Orientation.position = C3DVector(1, 2, 3);
    scene.physicsHit = c.physicsHit;
    scene.terrain = c.terrain;
    scene.terrainHit = c.terrainHit;
    // Both rays share this hit point, so the expected value is the same whichever of them answers.
    scene.hitPoint = C3DVector(1, 10, 3);
    ExpectNear(GetEditFocusPoint(scene), c.expected);
  }
}

TEST(SpatialEditFocus, PhysicsRayIsShortAndTerrainRayLong) {
  FakeScene scene;
  scene.terrain = true;
  // Called for the rays it casts, not for its result. Physics misses, so the terrain ray is cast
  // as well and both ends are recorded, from a default camera at the origin looking along +x.
  GetEditFocusPoint(scene);
  ExpectNear(scene.physicsRay, C3DVector(20, 0, 0));
  ExpectNear(scene.terrainRay, C3DVector(200, 0, 0));
}

TEST(SpatialEditFocus, OrientationStandsOnTheHitSurface) {
  FakeScene scene;
  scene.terrain = true;
  scene.terrainHit = true;
  scene.hitPoint = C3DVector(10, 0, 0);
  scene.hitNormal = C3DVector(0, 0, 1);
  COrientation o = GetEditFocusOrientation(scene);
  // The orientation is pulled back 0.1 from the hit at x 10, less than the half unit used for the
  // plain point.
  ExpectNear(o.position, C3DVector(9.9f, 0, 0));
  // a = n x (1,0,0) = (0,1,0); r0 = a x n = (1,0,0).
  ExpectNear(o.rows[0], C3DVector(1, 0, 0));
  ExpectNear(o.rows[1], C3DVector(0, 1, 0));
  ExpectNear(o.rows[2], C3DVector(0, 0, 1));

  // A normal along +x takes +y as its reference axis.
  scene.hitNormal = C3DVector(1, 0, 0);
  // The usual reference (1,0,0) is parallel to this normal and their cross product would be zero.
  // With (0,1,0), a = n x (0,1,0) = (0,0,1) and r0 = a x n = (0,1,0).
  o = GetEditFocusOrientation(scene);
  ExpectNear(o.rows[2], C3DVector(1, 0, 0));
  ExpectNear(o.rows[1], C3DVector(0, 0, 1));
  ExpectNear(o.rows[0], C3DVector(0, 1, 0));

  // The avatar's placement is lifted one unit along its own up axis.
  scene.hasAvatar = true;
  scene.avatar.rows[2] = C3DVector(0, 1, 0);
  scene.avatar.position = C3DVector(1, 1, 1);
  // The terrain hit is still set but the avatar comes first. Its up axis, row 2, is +y here, so
  // (1, 1, 1) becomes (1, 2, 1).
  ExpectNear(GetEditFocusOrientation(scene).position, C3DVector(1, 2, 1));

  // Nothing hit: identity at the ray's end; no level: identity at the origin.
  FakeScene empty;
  o = GetEditFocusOrientation(empty);
  // The end of the short ray is used as it is; the 0.1 pull-back applies to a hit.
  ExpectNear(o.position, C3DVector(20, 0, 0));
  ExpectNear(o.rows[0], C3DVector(1, 0, 0));
  empty.level = false;
  EXPECT_TRUE(GetEditFocusOrientation(empty).IsIdentity(1e-6f));
}

TEST(SpatialEditFocus, FocusBringsTheCameraFiveUnitsFromTheTarget) {
  CCamera camera;
  camera.m_Orientation.position = C3DVector(0, 0, 0);
  // The camera starts 2 units away, nearer than the focus distance, so it backs off along its line
  // to the target: y 2 - 5 = -3.
  FocusCameraOn(&camera, C3DVector(0, 2, 0));
  ExpectNear(camera.m_Orientation.position, C3DVector(0, -3, 0));
  ExpectNear(camera.m_Orientation.rows[0], C3DVector(0, 1, 0));
  ExpectNear(camera.m_Orientation.rows[2], C3DVector(0, 0, 1));

  // On the camera's own position: back along -x, facing +x.
  camera.m_Orientation = COrientation();
  camera.m_Orientation.position = C3DVector(4, 4, 4);
  // The direction to the target has zero length and cannot be normalised, so +x stands in for it:
  // x 4 - 5 = -1.
  FocusCameraOn(&camera, C3DVector(4, 4, 4));
  ExpectNear(camera.m_Orientation.position, C3DVector(-1, 4, 4));
  ExpectNear(camera.m_Orientation.rows[0], C3DVector(1, 0, 0));

  FocusCameraOn(nullptr, C3DVector());  // no camera: nothing to move
}

TEST(SpatialEdit, PickWithoutLevelGoesToTheOriginAndFollowsUntilReleased) {
  C3DVectorParamDef vectorType;
  Panel panel(&vectorType);
  C3DVector value(5, 6, 7);
  vectorType.BuildEditPanel(&value);
  panel.Press("Pick");
  panel.Press("Move");
  // Pick wins over Move when both are down, and Move is let up in the same tick. The value
  // changes, but the result is false because the fields are not rewritten while picking.
  EXPECT_FALSE(vectorType.UpdateEdit(&value, Held(-1, 0)));
  ExpectNear(value, C3DVector(0, 0, 0));
  EXPECT_EQ(panel.Button("Move")->GetState(), C3DUIElement::kStateNormal);
  // The fields are locked and the cursor hidden for as long as Pick is down.
  EXPECT_FALSE(panel.Field("EditX")->IsEditable());
  EXPECT_FALSE(vectorType.ShowsCursor());

  // A release of the left-click control keeps picking; the press ends it.
  UIInputEvent event{};
  event.control = -48;
  vectorType.HandleEditInput(&value, event);
  EXPECT_TRUE(panel.Button("Pick")->IsSelected());
  event.control = 48;
  vectorType.HandleEditInput(&value, event);
  EXPECT_FALSE(panel.Button("Pick")->IsSelected());
  EXPECT_TRUE(vectorType.ShowsCursor());

  // The tick after the pick finds the fields behind and rewrites them.
  EXPECT_TRUE(vectorType.UpdateEdit(&value, Held(-1, 0)));
  EXPECT_STREQ(panel.Field("EditX")->GetLine(0), "0.00");
  EXPECT_TRUE(panel.Field("EditX")->IsEditable());

  COrientationParamDef orientationType;
  Panel orientationPanel(&orientationType);
  COrientation placed;
  placed.RotateZ(1.0f);
  placed.position = C3DVector(1, 2, 3);
  orientationType.BuildEditPanel(&placed);
  orientationPanel.Press("Pick");
  orientationPanel.Press("Rotate");
  // Picking replaces the whole placement, so both the rotation and the position set above are
  // gone.
  orientationType.UpdateEdit(&placed, Held(-1, 0));
  EXPECT_TRUE(placed.IsIdentity(1e-6f));
  EXPECT_EQ(orientationPanel.Button("Rotate")->GetState(), C3DUIElement::kStateNormal);
}

TEST(SpatialEdit, MoveSelectsAnAxisThenDragsAndRefreshesOnRelease) {
  C3DVectorParamDef type;
  Panel panel(&type);
  C3DVector value(1, 1, 1);
  type.BuildEditPanel(&value);
  panel.Press("Move");
  // While Move is down the mouse drives the value, so it must not turn the camera as well.
  EXPECT_FALSE(type.AllowsCameraControl());

  // The movement of the selecting tick is dropped. The two after it add up: 1 + 2 - 0.5 = 2.5.
  EXPECT_FALSE(type.UpdateEdit(&value, Held(0, 3.0f)));  // selects x only
  EXPECT_EQ(type.GetActiveAxis(), 0);
  ExpectNear(value, C3DVector(1, 1, 1));
  EXPECT_FALSE(type.UpdateEdit(&value, Held(0, 2.0f)));
  EXPECT_FALSE(type.UpdateEdit(&value, Held(0, -0.5f)));
  ExpectNear(value, C3DVector(2.5f, 1, 1));
  EXPECT_STREQ(panel.Field("EditX")->GetLine(0), "1.00");  // not during the drag

  EXPECT_TRUE(type.UpdateEdit(&value, Held(-1, 5.0f)));  // released: nothing moves
  EXPECT_EQ(type.GetActiveAxis(), -1);
  ExpectNear(value, C3DVector(2.5f, 1, 1));
  EXPECT_STREQ(panel.Field("EditX")->GetLine(0), "2.50");

  // Middle selects y, right z; a small drag below the refresh distance is not
  // rewritten.
  EXPECT_FALSE(type.UpdateEdit(&value, Held(2, 0)));
  EXPECT_EQ(type.GetActiveAxis(), 2);
  // The value does move by 0.04; it is the text that is left behind on release, and so the result
  // is false.
  type.UpdateEdit(&value, Held(2, 0.04f));
  EXPECT_FALSE(type.UpdateEdit(&value, Held(-1, 0)));
  ExpectNear(value, C3DVector(2.5f, 1, 1.04f));
}

TEST(SpatialEdit, OrientationMovesAlongItsOwnAxesAndRotatesAboutThem) {
  COrientationParamDef type;
  Panel panel(&type);
  COrientation value;
  value.rows[0] = C3DVector(0, 1, 0);
  value.rows[1] = C3DVector(-1, 0, 0);
  type.BuildEditPanel(&value);

  panel.Press("Move");
  type.UpdateEdit(&value, Held(0, 0));
  // Axis 0 is the value's own row 0, which points along +y, so 2 units of movement change y and
  // not x.
  type.UpdateEdit(&value, Held(0, 2.0f));
  ExpectNear(value.position, C3DVector(0, 2, 0));
  EXPECT_TRUE(type.UpdateEdit(&value, Held(-1, 0)));

  // Move comes before Rotate: Rotate clicked while Move is down is set back
  // at once.
  panel.Press("Rotate");
  type.UpdateEdit(&value, Held(-1, 0));
  EXPECT_EQ(panel.Button("Rotate")->GetState(), C3DUIElement::kStateNormal);

  // UpdateEdit does not let Move up by itself. It has to be raised here, or Rotate would be set
  // back again.
  panel.Button("Move")->SetState(C3DUIElement::kStateNormal);
  panel.Press("Rotate");
  EXPECT_FALSE(type.AllowsCameraControl());
  // Copied after the move, so it includes the new position, which the rotation must leave alone.
  const COrientation before = value;
  type.UpdateEdit(&value, Held(2, 0));
  // For a rotation the movement is used directly as the angle, the same 0.5 that is given to
  // RotateZ below.
  type.UpdateEdit(&value, Held(2, 0.5f));
  COrientation expected = before;
  expected.RotateZ(0.5f);
  for (int i = 0; i < 3; ++i) ExpectNear(value.rows[i], expected.rows[i]);
  ExpectNear(value.position, before.position);
}

TEST(SpatialEdit, BoxMovesScalesAndTakesTypedValues) {
  CBoxParamDef type;
  Panel panel(&type);
  CBox value(C3DVector(-0.5f, -0.5f, -0.5f), C3DVector(0.5f, 0.5f, 0.5f));
  type.BuildEditPanel(&value);

  panel.Press("Scale");
  EXPECT_FALSE(type.AllowsCameraControl());
  type.UpdateEdit(&value, Held(0, 0));
  type.UpdateEdit(&value, Held(0, -2.0f));  // size x from 1 to -1
  // A negative size swaps the two corners and min and max are put in order again, which gives the
  // same box as before.
  ExpectNear(value.min, C3DVector(-0.5f, -0.5f, -0.5f));
  ExpectNear(value.max, C3DVector(0.5f, 0.5f, 0.5f));
  // The stored size is 1 again, so the fields agree once the drag ends.
  EXPECT_FALSE(type.UpdateEdit(&value, Held(-1, 0)));
  EXPECT_STREQ(panel.Field("EditDX")->GetLine(0), "1.00");
  type.UpdateEdit(&value, Held(0, 0));
  type.UpdateEdit(&value, Held(0, 1.5f));
  EXPECT_TRUE(type.UpdateEdit(&value, Held(-1, 0)));
  EXPECT_STREQ(panel.Field("EditDX")->GetLine(0), "2.50");
  // Scaling keeps the centre: the size becomes 1 + 1.5 = 2.5, which is 1.25 to each side of 0.
  ExpectNear(value.max, C3DVector(1.25f, 0.5f, 0.5f));

  panel.Button("Scale")->SetState(C3DUIElement::kStateNormal);
  panel.Press("Move");
  type.UpdateEdit(&value, Held(1, 0));
  type.UpdateEdit(&value, Held(1, 3.0f));
  // Moving shifts both corners by 3 in y and leaves the size alone.
  ExpectNear(value.min, C3DVector(-1.25f, 2.5f, -0.5f));
  ExpectNear(value.max, C3DVector(1.25f, 3.5f, 0.5f));
  panel.Button("Move")->SetState(C3DUIElement::kStateNormal);
  // A tick with nothing held ends the drag and brings the fields up to date, so the typed number
  // below is the one difference from the box.
  type.UpdateEdit(&value, Held(-1, 0));

  // Typing a centre or size that differs by more than 0.001 replaces the box
  // and asks for a refresh at once.
  C3DUITextField* dz = panel.Field("EditDZ");
  // Stands in for typing: the text is put into the field and the field is marked as selected. A
  // depth of 4 around the centre z 0 gives -2 to 2.
  dz->SetNumLines(1);
  dz->AddText("4", true);
  dz->SetState(C3DUIElement::kStateSelected);
  EXPECT_TRUE(type.UpdateEdit(&value, Held(-1, 0)));
  ExpectNear(value.min, C3DVector(-1.25f, 2.5f, -2.0f));
  ExpectNear(value.max, C3DVector(1.25f, 3.5f, 2.0f));
  // The box now matches the fields, so the same text does not replace it a second time.
  EXPECT_FALSE(type.UpdateEdit(&value, Held(-1, 0)));
}

TEST(SpatialEdit, FocusActsOnceAndTypedVectorNeedsNoRefresh) {
  C3DVectorParamDef type;
  Panel panel(&type);
  C3DVector value(1, 2, 3);
  type.BuildEditPanel(&value);
  panel.Press("Focus");
  EXPECT_FALSE(type.UpdateEdit(&value, Held(-1, 0)));  // no world camera: nothing moves
  // The button comes up in the tick that handles it, so one press focuses once. The fields are
  // still locked in that tick.
  EXPECT_EQ(panel.Button("Focus")->GetState(), C3DUIElement::kStateNormal);
  EXPECT_FALSE(panel.Field("EditY")->IsEditable());

  C3DUITextField* y = panel.Field("EditY");
  y->SetNumLines(1);
  y->AddText("-4.25", true);
  y->SetState(C3DUIElement::kStateSelected);
  // The typed number goes into y while x and z keep their values. The box asks for a refresh after
  // typing; the vector does not.
  EXPECT_FALSE(type.UpdateEdit(&value, Held(-1, 0)));
  ExpectNear(value, C3DVector(1, -4.25f, 3));
}

TEST(SpatialEdit, DrawsMarkersOnlyForTheActiveAxis) {
  C3DVectorParamDef type;
  Panel panel(&type);
  C3DVector value(1, 2, 3);
  type.BuildEditPanel(&value);
  CRecordingScene idle;
  type.DrawInWorld(&idle.context, &value);
  panel.Press("Move");
  // One held tick is enough to make y the active axis, and it does not move the value, so both
  // drawings show the same point.
  type.UpdateEdit(&value, Held(1, 0));
  CRecordingScene dragging;
  type.DrawInWorld(&dragging.context, &value);
  EXPECT_GT(idle.rasterizer.m_Lines.size(), 0u);
  // The idle drawing is the baseline. An active axis adds one marker box, and a box has 12 edges.
  EXPECT_EQ(dragging.rasterizer.m_Lines.size(), idle.rasterizer.m_Lines.size() + 12u);  // the marker box's edges
  EXPECT_EQ(GetAxisMarkerColour(1), 0xFF00C800u);
}
