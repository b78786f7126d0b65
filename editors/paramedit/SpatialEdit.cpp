/*
 * Lets a designer edit points, orientations and boxes in the world with buttons, mouse drags and
 * typed numbers. On each tick a type's UpdateEdit loads the value, lets the first selected button
 * change it or else takes the typed text, stores it, and rewrites the fields once they lag behind.
 * The buttons' selected states are the mode, and m_ActiveAxis carries a drag from tick to tick.
 * Picking asks a CEditFocusScene for the avatar's place or, failing that, for what the view ray
 * meets. HandleEditInput ends a pick between ticks, and DrawInWorld shows the result within the
 * editor's frame.
 */
#include "editors/paramedit/SpatialEdit.h"

#include <cmath>
#include <cstdio>

#include "core/math/Camera.h"
#include "core/math/RayInfo.h"
#include "core/params/ParamManager.h"
#include "core/params/ParamPanels.h"
#include "editors/paramedit/SpatialParamTypes.h"
#include "core/text/KeyValueParser.h"
#include "editors/paramedit/ParamEditor.h"
#include "framework/body/Body.h"
#include "framework/camera/ObserverCam.h"
#include "framework/input/InputMan.h"
#include "framework/level/GameLevel.h"
#include "framework/input/UIInputEvent.h"
#include "framework/input/Win32MouseSampler.h"
#include "framework/world/GameWorld.h"
#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"
#include "physics/PhysicsWorld.h"
#include "render/scene/DebugDraw.h"
#include "render/scene/RenderContext.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
// The controls that end a pick: a press of either (releases carry the
// negated id, so they never match).
constexpr int32_t kPickEndControls[2] = {19, 48};
// Fields that lag the value by more than this are rewritten once a drag or
// pick has ended.
constexpr float kFieldRefreshDistance = 0.05f;
// A typed box centre or size that differs by more than this replaces the box.
constexpr float kTypedBoxDistance = 0.001f;

// Answers the focus queries from the running game. It keeps no state and looks up the world on
// each call, so one shared instance can outlive levels; a missing link in the chain counts as "not
// there".
class CWorldEditFocusScene : public CEditFocusScene {
 public:
  bool HasLevel() override {
    CGameWorld* world = GetGameWorld();
    return world != nullptr && world->GetLevel() != nullptr;
  }
  // The local player's avatar, when it is a body with a scene node and the
  // level is not looking through a free observer camera.
  bool GetAvatarTransform(COrientation& out) override {
    // `out` is written only on success, so a caller's default orientation survives a false result.
    CGameWorld* world = GetGameWorld();
    CGameLevel* level = world != nullptr ? world->GetLevel() : nullptr;
    CSessionManager* session = world != nullptr ? world->GetSessionManager() : nullptr;
    CPlayer* player = session != nullptr ? session->GetLocalPlayer() : nullptr;
    if (level == nullptr || player == nullptr) return false;
    if (dynamic_cast<CObserverCam*>(level->GetCurrentCameraObject()) != nullptr) return false;
    auto* body = dynamic_cast<CBody*>(player->GetAvatar());
    if (body == nullptr || body->GetSceneNode() == nullptr) return false;
    out = body->GetWorldTransform();
    return true;
  }
  CCamera* GetCamera() override {
    CGameWorld* world = GetGameWorld();
    return world != nullptr ? world->GetCurrentCamera() : nullptr;
  }
  // Without a physics world the ray simply misses, and the caller goes on to the terrain or the
  // ray's end.
  bool RayTestPhysics(RayInfo& ray, CIntersectionHit& hit) override {
    CPhysicsWorld* physics = GetPhysicsWorld();
    return physics != nullptr && physics->RayTest(&ray, &hit, 0x100000, true);
  }
  // The level's patch grid cannot cast rays yet: the view ray always misses
  // the terrain and stops at the physics world's short reach.
  bool HasTerrain() override { return false; }
  bool RayCastTerrain(RayInfo&, CIntersectionHit&) override { return false; }
};

// The camera's position and forward axis; the origin looking along +x when
// there is no camera.
void GetViewLine(CEditFocusScene& scene, C3DVector& position, C3DVector& forward) {
  CCamera* camera = scene.GetCamera();
  if (camera != nullptr) {
    position = camera->m_Orientation.position;
    forward = camera->m_Orientation.rows[0];
  } else {
    position = C3DVector();
    forward = C3DVector(1.0f, 0.0f, 0.0f);
  }
}

// The view ray's queries in order: the physics world over 20 units, then the
// terrain over 200. On a hit answers true with the hit; otherwise `end` is
// the end of the last ray tried.
bool CastViewRay(CEditFocusScene& scene, const C3DVector& p, const C3DVector& f, CIntersectionHit& hit,
                 C3DVector& end) {
  RayInfo shortRay(p, p + f * 20.0f);
  end = shortRay.end;
  hit.Reset();
  if (scene.RayTestPhysics(shortRay, hit)) return true;
  // Here `end` still lies 20 units ahead, which is what a miss without terrain reports.
  if (!scene.HasTerrain()) return false;
  RayInfo longRay(p, p + f * 200.0f);
  end = longRay.end;
  // Clears whatever the failed physics query may have left before the terrain query fills the hit.
  hit.Reset();
  return scene.RayCastTerrain(longRay, hit);
}

bool IsDown(const C3DUIElement* button) {
  return button != nullptr && button->IsSelected();
}

void SetNormal(C3DUIElement* button) {
  if (button != nullptr) button->SetState(C3DUIElement::kStateNormal);
}

// The array's length is deduced, so the same helper serves the three fields of a point and the six
// of a box.
template <size_t N>
void SetEditable(C3DUITextField* const (&fields)[N], bool editable) {
  for (C3DUITextField* field : fields)
    if (field != nullptr) field->SetEditable(editable);
}

template <size_t N>
bool AnySelected(C3DUITextField* const (&fields)[N]) {
  for (C3DUITextField* field : fields)
    if (field != nullptr && field->IsSelected()) return true;
  return false;
}

// A missing field reads as 0, like a field that holds 0.
float ReadField(const C3DUITextField* field) {
  return field != nullptr ? TextToFloat(field->GetLine(0)) : 0.0f;
}

C3DVector ReadTriple(C3DUITextField* x, C3DUITextField* y, C3DUITextField* z) {
  return C3DVector(ReadField(x), ReadField(y), ReadField(z));
}

// Two decimals are off by about 0.005 at most, or 0.009 over three components. That is well below
// kFieldRefreshDistance, so freshly written fields do not count as lagging on the next tick.
void WriteField(C3DUITextField* field, float component) {
  if (field == nullptr) return;
  char text[64];
  std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(component));
  field->SetNumLines(field->GetMaxLines());
  field->AddText(text, true);
}

void WriteTriple(C3DUITextField* x, C3DUITextField* y, C3DUITextField* z, const C3DVector& v) {
  WriteField(x, v.x);
  WriteField(y, v.y);
  WriteField(z, v.z);
}

// Compares the length of the whole difference, not each component: errors of 0.04 in both x and y
// give about 0.057 and trigger a rewrite.
bool FieldsLag(C3DUITextField* x, C3DUITextField* y, C3DUITextField* z, const C3DVector& v) {
  return (ReadTriple(x, y, z) - v).Length() > kFieldRefreshDistance;
}

// The axis step shared by move, rotate and scale: with no active axis the
// first held button picks one (nothing moves this tick); a released button
// ends the drag. True when the motion applies to the active axis.
bool StepAxis(int32_t& axis, const SpatialEditInput& input) {
  // `axis` is the caller's drag state and persists between ticks. The lowest held button wins, and
  // others pressed during the drag are ignored until it is released. Changing axis therefore takes
  // one tick to end the drag and another to choose anew.
  if (axis < 0 || axis > 2) {
    axis = -1;
    for (int i = 0; i < 3; ++i) {
      if (input.held[i]) {
        axis = i;
        break;
      }
    }
    return false;
  }
  if (!input.held[axis]) {
    axis = -1;
    return false;
  }
  return true;
}

bool IsPickEnd(const UIInputEvent& event) {
  return event.control == kPickEndControls[0] || event.control == kPickEndControls[1];
}

// Falls back to a default COrientation when there is no manager or its editor is not a
// CParamEditor.
COrientation GetEditFrame() {
  CParamManager* manager = GetParamManager();
  auto* editor = manager != nullptr ? dynamic_cast<CParamEditor*>(manager->GetEditor()) : nullptr;
  return editor != nullptr ? editor->GetEditFrame() : COrientation();
}

// The marker of the active axis: a box 2.2 long along the axis and 0.2
// across it, centred on `centre` in the frame's axes.
void DrawAxisMarker(CRenderContext& context, const COrientation& frame, const C3DVector& centre, int axis) {
  if (axis < 0 || axis > 2) return;
  // These are half sizes, added on both sides of the centre: 1.1 gives the length of 2.2 and 0.1
  // the width of 0.2.
  C3DVector extent(0.1f, 0.1f, 0.1f);
  extent[axis] = 1.1f;
  CBox box;
  box.SetFromPoints(centre - extent, centre + extent);
  DrawWireOrientedBox(context, box, frame, GetAxisMarkerColour(axis));
}

}  // namespace

// The scene is built on the first call, and each later call returns the same object.
CEditFocusScene& GetWorldEditFocusScene() {
  static CWorldEditFocusScene scene;
  return scene;
}

// Tries the avatar's position first, then the view ray; without a level it gives a default point.
C3DVector GetEditFocusPoint(CEditFocusScene& scene) {
  if (!scene.HasLevel()) return C3DVector();
  COrientation avatar;
  if (scene.GetAvatarTransform(avatar)) return avatar.position;
  C3DVector p, f;
  GetViewLine(scene, p, f);
  CIntersectionHit hit;
  C3DVector end;
  // Backs off half a unit towards the camera so the point lies in front of the surface. Looking
  // along +x from the origin, a hit at x = 10 gives 9.5, while a miss without terrain gives 20.
  if (CastViewRay(scene, p, f, hit, end)) return hit.point - f * 0.5f;
  return end;
}

COrientation GetEditFocusOrientation(CEditFocusScene& scene) {
  COrientation result;
  if (!scene.HasLevel()) return result;
  if (scene.GetAvatarTransform(result)) {
    // Keeps the avatar's axes but moves one unit along its third axis.
    result.position = result.position + result.rows[2];
    return result;
  }
  C3DVector p, f;
  GetViewLine(scene, p, f);
  CIntersectionHit hit;
  C3DVector end;
  // With nothing hit there is no surface to align to, so only the position is set and the default
  // axes remain.
  if (!CastViewRay(scene, p, f, hit, end)) {
    result.position = end;
    return result;
  }
  const C3DVector n = hit.normal;
  C3DVector r(1.0f, 0.0f, 0.0f);
  if ((n - r).Length() < 0.1f) r = C3DVector(0.0f, 1.0f, 0.0f);
  // Builds a frame whose third axis is the surface normal. On a floor with n = (0, 0, 1) and r =
  // (1, 0, 0), a becomes (0, 1, 0) and a x n gives (1, 0, 0). Only `a` needs normalizing, since r
  // need not be perpendicular to n; the second product joins two perpendicular vectors.
  C3DVector a = CrossProduct(n, r);
  a.Normalize();
  result.rows[0] = CrossProduct(a, n);
  result.rows[1] = a;
  result.rows[2] = n;
  result.position = hit.point - f * 0.1f;
  return result;
}

C3DVector GetEditFocusPoint() {
  return GetEditFocusPoint(GetWorldEditFocusScene());
}

COrientation GetEditFocusOrientation() {
  return GetEditFocusOrientation(GetWorldEditFocusScene());
}

COrientation GetSpatialEditFocus() {
  return GetEditFocusOrientation();
}

// Keeps the direction from camera to target and stops 5 units short of it: from x = 0 with a
// target at x = 20 the camera goes to x = 15. One that starts closer than 5 units is moved back.
void FocusCameraOn(CCamera* camera, const C3DVector& target) {
  if (camera == nullptr) return;
  C3DVector direction = target - camera->m_Orientation.position;
  // Too short a direction cannot be normalized without dividing by almost zero, so the +x axis is
  // used.
  if (direction.Length() < 1e-6f) {
    direction = C3DVector(1.0f, 0.0f, 0.0f);
  } else {
    direction = direction * (1.0f / direction.Length());
  }
  camera->m_Orientation.position = target - direction * 5.0f;
  // The aim depends on the camera's position, so it follows the move.
  camera->m_Orientation.LookAt(target, true);
}

void FocusCameraOn(const C3DVector& target) {
  FocusCameraOn(GetWorldEditFocusScene().GetCamera(), target);
}

// Left, middle and right buttons stand for axes 0, 1 and 2. Only horizontal motion is passed on,
// and without an input manager the default input is returned.
SpatialEditInput ReadSpatialEditInput() {
  SpatialEditInput input;
  CInputMan* inputMan = GetInputMan();
  if (inputMan == nullptr) return input;
  static constexpr uint32_t kAxisButtons[3] = {kMouseCodeLeft, kMouseCodeMiddle, kMouseCodeRight};
  for (int i = 0; i < 3; ++i) input.held[i] = inputMan->IsControlActive(kAxisButtons[i]);
  float y = 0.0f;
  inputMan->GetMoveAxes(input.moveX, y);
  return input;
}

uint32_t GetAxisMarkerColour(int axis) {
  static constexpr uint32_t kColours[3] = {0xFFC80000u, 0xFF00C800u, 0xFF0000C8u};
  return axis >= 0 && axis < 3 ? kColours[axis] : kWhite;
}

// ---------------------------------------------------------------------------
// "3DVector"

bool C3DVectorParamDef::UpdateEditPanel(void* value, float) {
  return UpdateEdit(value, ReadSpatialEditInput());
}

// Pick comes before Focus, Focus before Move, and typing applies only when none is selected. The
// result is true only when the fields were rewritten, not whenever the value changed.
bool C3DVectorParamDef::UpdateEdit(void* value, const SpatialEditInput& input) {
  if (value == nullptr) return false;
  C3DUITextField* const fields[3] = {m_EditX, m_EditY, m_EditZ};
  C3DVector v = Get(value);
  if (IsDown(m_Pick)) {
    SetEditable(fields, false);
    // The value follows the focus point on each tick until HandleEditInput releases the button,
    // and then keeps the last point.
    v = GetEditFocusPoint();
    SetNormal(m_Focus);
    SetNormal(m_Move);
    m_ActiveAxis = -1;
  } else if (IsDown(m_Focus)) {
    FocusCameraOn(v);
    SetNormal(m_Pick);
    // Focus acts once: it releases its own button, so the next tick falls through to typing and
    // unlocks the fields.
    SetNormal(m_Focus);
    SetNormal(m_Move);
    m_ActiveAxis = -1;
    SetEditable(fields, false);
  } else if (IsDown(m_Move)) {
    SetEditable(fields, false);
    SetNormal(m_Pick);
    SetNormal(m_Focus);
    // The motion is added to one component, so the point slides along an axis of the edit frame.
    if (StepAxis(m_ActiveAxis, input)) v[m_ActiveAxis] += input.moveX;
  } else {
    SetEditable(fields, true);
    m_ActiveAxis = -1;
    // While a field is selected its text decides the value, which also means the lag test below
    // finds nothing to overwrite during typing.
    if (AnySelected(fields)) v = ReadTriple(m_EditX, m_EditY, m_EditZ);
  }
  Set(value, v);
  // Rewriting waits for the end of a drag or pick. Move without a held button counts as ended,
  // because the axis is -1.
  if (m_ActiveAxis == -1 && !IsDown(m_Pick) && FieldsLag(m_EditX, m_EditY, m_EditZ, v)) {
    WriteTriple(m_EditX, m_EditY, m_EditZ, v);
    return true;
  }
  return false;
}

void C3DVectorParamDef::HandleEditInput(void*, const UIInputEvent& event) {
  if (IsPickEnd(event) && IsDown(m_Pick)) SetNormal(m_Pick);
}

// A move drag uses the same mouse motion and buttons, so the camera must not respond to them
// meanwhile.
bool C3DVectorParamDef::AllowsCameraControl() {
  return !IsDown(m_Move);
}

bool C3DVectorParamDef::ShowsCursor() {
  return !IsDown(m_Pick);
}

void C3DVectorParamDef::DrawInWorld(CRenderContext* context, void* value) {
  if (context == nullptr || value == nullptr) return;
  const COrientation edit = GetEditFrame();
  COrientation w = edit;
  // The stored point is relative to the edit frame. The marker keeps that frame's axes, the ones a
  // move drag follows.
  w.position = edit.TransformPoint(Get(value));
  DrawWireSphere(*context, w, 0.2f, kWhite);
  DrawAxes(*context, w, 1.0f);
  DrawAxisMarker(*context, w, C3DVector(), m_ActiveAxis);
}

// ---------------------------------------------------------------------------
// "Orientation"

bool COrientationParamDef::UpdateEditPanel(void* value, float) {
  return UpdateEdit(value, ReadSpatialEditInput());
}

// Works like the point's editor with a rotate mode added. The fields show only the position, so a
// turn alone neither rewrites them nor returns true.
bool COrientationParamDef::UpdateEdit(void* value, const SpatialEditInput& input) {
  if (value == nullptr) return false;
  C3DUITextField* const fields[3] = {m_EditX, m_EditY, m_EditZ};
  COrientation v = Get(value);
  if (IsDown(m_Pick)) {
    SetEditable(fields, false);
    // A pick replaces the axes as well as the position.
    v = GetEditFocusOrientation();
    SetNormal(m_Focus);
    SetNormal(m_Move);
    SetNormal(m_Rotate);
    m_ActiveAxis = -1;
  } else if (IsDown(m_Focus)) {
    FocusCameraOn(v.position);
    SetNormal(m_Pick);
    SetNormal(m_Focus);
    SetNormal(m_Move);
    SetNormal(m_Rotate);
    m_ActiveAxis = -1;
    SetEditable(fields, false);
  } else if (IsDown(m_Move)) {
    SetEditable(fields, false);
    SetNormal(m_Pick);
    SetNormal(m_Focus);
    SetNormal(m_Rotate);
    if (StepAxis(m_ActiveAxis, input)) {
      C3DVector step;
      step[m_ActiveAxis] = input.moveX;
      // The step goes through the orientation, so it follows the value's own axes. If its x axis
      // points along the frame's y, a drag of 2 on axis 0 changes y by 2.
      v.position = v.TransformPoint(step);
    }
  } else if (IsDown(m_Rotate)) {
    SetEditable(fields, false);
    SetNormal(m_Pick);
    SetNormal(m_Focus);
    SetNormal(m_Move);
    if (StepAxis(m_ActiveAxis, input)) {
      if (m_ActiveAxis == 0) v.RotateX(input.moveX);
      if (m_ActiveAxis == 1) v.RotateY(input.moveX);
      if (m_ActiveAxis == 2) v.RotateZ(input.moveX);
    }
  } else {
    SetEditable(fields, true);
    m_ActiveAxis = -1;
    // Typing replaces the position alone; the axes stay as loaded.
    if (AnySelected(fields)) v.position = ReadTriple(m_EditX, m_EditY, m_EditZ);
  }
  Set(value, v);
  if (m_ActiveAxis == -1 && !IsDown(m_Pick) && FieldsLag(m_EditX, m_EditY, m_EditZ, v.position)) {
    WriteTriple(m_EditX, m_EditY, m_EditZ, v.position);
    return true;
  }
  return false;
}

void COrientationParamDef::HandleEditInput(void*, const UIInputEvent& event) {
  if (IsPickEnd(event) && IsDown(m_Pick)) SetNormal(m_Pick);
}

bool COrientationParamDef::AllowsCameraControl() {
  // Both drag modes take the mouse, so either one holds the camera.
  return !IsDown(m_Move) && !IsDown(m_Rotate);
}

bool COrientationParamDef::ShowsCursor() {
  return !IsDown(m_Pick);
}

void COrientationParamDef::DrawInWorld(CRenderContext* context, void* value) {
  if (context == nullptr || value == nullptr) return;
  // Composing also turns the axes, so the drawn marker matches the directions that the move and
  // rotate drags use.
  const COrientation w = GetEditFrame().Compose(Get(value));
  DrawAxes(*context, w, 1.0f);
  DrawWireSphere(*context, w, 0.2f, kWhite);
  DrawWireSphere(*context, w, 1.0f, kWhite);
  DrawAxisMarker(*context, w, C3DVector(), m_ActiveAxis);
}

// ---------------------------------------------------------------------------
// "Box"

bool CBoxParamDef::UpdateEditPanel(void* value, float) {
  return UpdateEdit(value, ReadSpatialEditInput());
}

// Edits the box as a centre and a size, though it is stored as two corners. Moving changes only
// the centre and scaling only the size.
bool CBoxParamDef::UpdateEdit(void* value, const SpatialEditInput& input) {
  if (value == nullptr) return false;
  C3DUITextField* const fields[6] = {m_EditX, m_EditY, m_EditZ, m_EditDX, m_EditDY, m_EditDZ};
  const CBox box = Get(value);
  C3DVector c = (box.min + box.max) * 0.5f;
  C3DVector d = box.max - box.min;
  // Captures by reference, so it stores the centre and size as they stand when called, not as
  // first loaded.
  auto store = [&]() {
    CBox stored;
    stored.SetFromPoints(c - d * 0.5f, c + d * 0.5f);
    Set(value, stored);
  };
  if (IsDown(m_Pick)) {
    SetEditable(fields, false);
    c = GetEditFocusPoint();
    SetNormal(m_Focus);
    SetNormal(m_Move);
    SetNormal(m_Scale);
    m_ActiveAxis = -1;
  } else if (IsDown(m_Focus)) {
    FocusCameraOn(c);
    SetNormal(m_Pick);
    SetNormal(m_Focus);
    SetNormal(m_Move);
    SetNormal(m_Scale);
    m_ActiveAxis = -1;
    SetEditable(fields, false);
  } else if (IsDown(m_Move)) {
    SetEditable(fields, false);
    SetNormal(m_Pick);
    SetNormal(m_Focus);
    SetNormal(m_Scale);
    if (StepAxis(m_ActiveAxis, input)) c[m_ActiveAxis] += input.moveX;
  } else if (IsDown(m_Scale)) {
    SetEditable(fields, false);
    SetNormal(m_Pick);
    SetNormal(m_Focus);
    SetNormal(m_Move);
    // The size grows about a fixed centre: a side from 0 to 4 scaled by 1 has size 5 and runs from
    // -0.5 to 4.5.
    if (StepAxis(m_ActiveAxis, input)) d[m_ActiveAxis] += input.moveX;
  } else {
    SetEditable(fields, true);
    m_ActiveAxis = -1;
    if (AnySelected(fields)) {
      const C3DVector typedCentre = ReadTriple(m_EditX, m_EditY, m_EditZ);
      const C3DVector typedSize = ReadTriple(m_EditDX, m_EditDY, m_EditDZ);
      // Compared before `c` and `d` are overwritten, since afterwards no difference would be left
      // to find.
      const bool changed =
          (typedCentre - c).Length() > kTypedBoxDistance || (typedSize - d).Length() > kTypedBoxDistance;
      c = typedCentre;
      d = typedSize;
      if (changed) {
        store();
        // Unlike the other two editors, this one reports a typed change with true, although no
        // field is rewritten.
        return true;
      }
    }
  }
  store();
  // A lag in either the centre or the size rewrites all six fields.
  if (m_ActiveAxis == -1 && !IsDown(m_Pick) &&
      (FieldsLag(m_EditX, m_EditY, m_EditZ, c) || FieldsLag(m_EditDX, m_EditDY, m_EditDZ, d))) {
    WriteTriple(m_EditX, m_EditY, m_EditZ, c);
    WriteTriple(m_EditDX, m_EditDY, m_EditDZ, d);
    return true;
  }
  return false;
}

void CBoxParamDef::HandleEditInput(void*, const UIInputEvent& event) {
  if (IsPickEnd(event) && IsDown(m_Pick)) SetNormal(m_Pick);
}

bool CBoxParamDef::AllowsCameraControl() {
  return !IsDown(m_Move) && !IsDown(m_Scale);
}

bool CBoxParamDef::ShowsCursor() {
  return !IsDown(m_Pick);
}

void CBoxParamDef::DrawInWorld(CRenderContext* context, void* value) {
  if (context == nullptr || value == nullptr) return;
  const COrientation edit = GetEditFrame();
  const CBox box = Get(value);
  DrawWireOrientedBox(*context, box, edit, kWhite);
  DrawAxes(*context, edit, 1.0f);
  // The box lies along the edit frame's axes, so the marker uses that frame and is only shifted to
  // the box's centre.
  DrawAxisMarker(*context, edit, (box.min + box.max) * 0.5f, m_ActiveAxis);
}
