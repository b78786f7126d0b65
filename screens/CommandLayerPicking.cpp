// The command layer's picking: the ground and the unit under the cursor,
// the objects inside a dragged box, the recorded order under a point, the
// selection a click or a drag makes, control-group keys and the transform of
// a unit's selection marker.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/diag/DebugSwitches.h"
#include "core/math/Geometry.h"
#include "core/math/RayInfo.h"
#include "framework/world/GameWorld.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/PatchChild.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "units/NavInterface.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace {

// Gives null if the level, its patch grid or the root is absent. PickGround then gives up, while
// SelectInBox goes on without its terrain test.
CPatchChild* TerrainRoot(CVarnholtLevel* level) {
  CRenderablePatchGrid* terrain = level != nullptr ? level->GetPatchGrid() : nullptr;
  return terrain != nullptr ? terrain->GetRoot() : nullptr;
}

}  // namespace

// Moves the point into camera space before projecting it. x and y are written even when the result
// is false, so callers must check the result before using them.
bool ProjectToScreen(const CRenderContext& context, const C3DVector& point, float& x, float& y) {
  const C3DVector view = context.GetCamera().m_Orientation.InverseTransformPoint(point);
  ViewVertex vertex;
  context.ProjectViewVertex(vertex, view.x, view.y, view.z, 0);
  x = vertex.sx;
  y = vertex.sy;
  return !vertex.IsBehindNear();
}

// Small units get a doubled radius so they are easier to hit: 2 becomes 4, while 3 stays 3. The
// selection marker is sized from the same value.
float CCommandLayer::GetPickRadius(const CVNUnit* unit) {
  const float r = unit->GetRadius();
  return r < 3.0f ? 2.0f * r : r;
}

void CCommandLayer::PickGround(float x, float y) {
  CVarnholtLevel* level = Level();
  CPatchChild* root = TerrainRoot(level);
  if (root == nullptr) return;
  const CCamera* camera = level->GetCurrentCamera();
  // The ray runs from the camera through the unprojected cursor. Both coordinates are flipped
  // first, so (0.25, 0.5) is passed on as (0.75, 0.5).
  RayInfo ray(camera->m_Orientation.position, camera->UnprojectToWorld(C3DVector(1.0f, 1.0f - x, 1.0f - y)));
  CPatchSquare* patch = nullptr;
  // On a miss the cursor point and normal keep their previous values.
  if (!root->RayCast(ray, &patch, true, 4)) return;
  m_CursorPoint = ray.hit.point;
  m_CursorNormal = ray.hit.normal;
}

uint32_t CCommandLayer::PickUnit(const C3DVector& point) {
  CVarnholtLevel* level = Level();
  if (level == nullptr) return kNoObjectId;
  const C3DVector c = level->GetCurrentCamera()->m_Orientation.position;
  float best = FLT_MAX;
  uint32_t result = kNoObjectId;
  for (uint32_t id : level->GetUnitList()) {
    CVNUnit* unit = CUnitLevel::GetUnit(id);
    // Units held in a container cannot be picked.
    if (unit == nullptr || unit->GetContainerId() != kNoObjectId) continue;
    const C3DVector u = unit->GetPosition();
    // t is 0 at the camera and 1 at the given point, q is the place on that line closest to the
    // unit, and d is how far the unit lies from it.
    const float t = LineParameter3D(c, point, u);
    const C3DVector q = c + (point - c) * t;
    const float d = (q - u).Length();
    if (d > GetPickRadius(unit)) continue;
    // Nearest the ray first, then nearest the camera along it.
    const float score = d + t;
    // The lowest sum wins: d = 0.5 with t = 0.9 scores 1.4 and beats d = 1.0 with t = 0.5, which
    // scores 1.5. On a tie the unit earlier in the list stays.
    if (score < best) {
      best = score;
      result = id;
    }
  }
  return result;
}

void CCommandLayer::SelectUnitsInBox(const C3DVector& a, const C3DVector& b, ObjectIdSet& out) {
  SelectInBox(a, b, false, out);
}

void CCommandLayer::SelectStructuresInBox(const C3DVector& a, const C3DVector& b, ObjectIdSet& out) {
  SelectInBox(a, b, true, out);
}

// Adds to the set without clearing it, which lets SelectFromRelease collect units and structures
// in one set.
void CCommandLayer::SelectInBox(const C3DVector& a, const C3DVector& b, bool structures, ObjectIdSet& out) {
  CVarnholtLevel* level = Level();
  CGameWorld* world = GetGameWorld();
  CRenderContext* context = world != nullptr ? world->GetRenderContext() : nullptr;
  if (level == nullptr || context == nullptr) return;
  const CCamera& camera = *level->GetCurrentCamera();
  // Must come before any projection, because ProjectToScreen reads the camera from the context.
  context->SetCamera(camera, nullptr);
  // A corner at or behind the near plane counts as the screen's corner.
  float ax = 0.0f, ay = 0.0f, bx = 0.0f, by = 0.0f;
  if (!ProjectToScreen(*context, a, ax, ay)) ax = ay = 0.0f;
  if (!ProjectToScreen(*context, b, bx, by)) bx = by = 0.0f;
  CPatchChild* root = TerrainRoot(level);
  const std::vector<uint32_t>& list = structures ? level->GetStructureList() : level->GetUnitList();
  for (uint32_t id : list) {
    CVNBaseObject* object = structures ? static_cast<CVNBaseObject*>(CUnitLevel::GetStructure(id))
                                       : static_cast<CVNBaseObject*>(CUnitLevel::GetUnit(id));
    if (object == nullptr || object->GetContainerId() != kNoObjectId) continue;
    const C3DVector position = object->GetWorldTransform().position;
    float x = 0.0f, y = 0.0f;
    // Behind the camera nothing is on the screen, whatever box is dragged.
    if (!ProjectToScreen(*context, position, x, y)) continue;
    // Only the object's origin is tested, so one that merely overlaps the box with its edge is not
    // taken.
    if (!IsBetween(x, ax, bx) || !IsBetween(y, ay, by)) continue;
    if (root != nullptr) {
      // Aims 2 above the object's position, so that the ground it stands on is less likely to hide
      // it. A terrain hit leaves the object out.
      RayInfo ray(camera.m_Orientation.position, position + C3DVector(0.0f, 0.0f, 2.0f));
      CPatchSquare* patch = nullptr;
      if (root->RayCast(ray, &patch, false, 4)) continue;
    }
    out.insert(id);
  }
}

// Returns the position in the order list, which SelectFromRelease hands to CollectOrderUnits, or
// -1 when nothing matches or no game logic is live. Where orders overlap, the first in the list
// wins.
int32_t CCommandLayer::FindOrderAt(const C3DVector& point) {
  CVarnholtLevel* level = Level();
  if (level == nullptr || !level->HasLiveGameLogic()) return -1;
  const std::list<OrderRecord> orders = level->GetGameLogic()->GetOrders();
  int32_t index = 0;
  for (const OrderRecord& order : orders) {
    const C3DVector nearest = ClosestPointOnSegment3D(order.first, order.second, point);
    // Height is left out of the distance. Offsets of 3 and 4 give 5, which is inside a radius of 6
    // but not inside a radius of exactly 5.
    const float dx = nearest.x - point.x, dy = nearest.y - point.y;
    if (std::sqrt(dx * dx + dy * dy) < order.GetRadius()) return index;
    ++index;
  }
  return -1;
}

void CCommandLayer::GetUnitMarkerTransform(CVNUnit* unit, COrientation& out) {
  const C3DVector n = unit->GetNavInterface() != nullptr ? unit->GetNavInterface()->GetGroundNormal()
                                                         : C3DVector(0.0f, 0.0f, 1.0f);
  // This vector is at right angles to n, since its dot product with n cancels out. On flat ground,
  // n = (0, 0, 1), it gives v = (0, 1, 0) and u = (1, 0, 0), so the marker lies level.
  C3DVector v(0.0f, n.z, -n.y);
  const float length = v.Length();
  v = length < 0.000001f ? C3DVector(1.0f, 0.0f, 0.0f) : v * (1.0f / length);
  const C3DVector u = CrossProduct(v, n);
  out.rows[0] = u;
  out.rows[1] = v;
  out.rows[2] = n;
  float scale = GetPickRadius(unit);
  VarnholtGameConstants* k = GetGameConstants();
  if (unit->IsVehicle() && k != nullptr) scale *= k->General.VehicleSelectionRadiusScalar;
  CVarnholtLevel* level = Level();
  const COrientation camera = level != nullptr ? level->GetCurrentCamera()->m_Orientation : COrientation();
  // Shifts the marker back along the camera's first axis and up along the normal, in proportion to
  // its size: a scale of 5 moves it 1 and 0.5.
  out.position = unit->GetPosition() + (camera.rows[0] * -1.0f + n * 0.5f) * (0.2f * scale);
  const float hover = unit->Type().HoverElevation;
  const float altitude = unit->GetAltitude();
  if (hover > 0.0f && altitude > 0.0f) {
    // Altitude 5 with a hover elevation of 20 turns the marker a quarter of the way; at or above
    // the hover elevation it faces the camera fully. The test for hover above 0 also keeps this
    // division valid.
    const float f = std::clamp(altitude / hover, 0.0f, 1.0f);
    if (f > 0.0f) {
      // An aircraft's marker turns to face the camera as it climbs.
      COrientation facing;
      facing.rows[0] = camera.rows[2];
      facing.rows[1] = camera.rows[1];
      facing.rows[2] = camera.rows[0] * -1.0f;
      facing.position = out.position;
      // A separate copy is needed because out is both the starting orientation and the place the
      // result goes.
      const COrientation flat = out;
      out.Interpolate(flat, facing, f, false);
    }
  }
  // Scaling comes last, so the blend above works on unscaled axes.
  out.ScaleAxes(scale, scale, scale, false);
}

void CCommandLayer::SelectFromRelease(uint32_t flags) {
  ObjectIdSet picked;
  // Both conditions must hold, so a quick drag or a long press without movement counts as a click.
  const bool box = m_PressTime > 0.25f && (m_PressPoint - m_CursorPoint).Length() > 0.5f;
  const bool debugPick = (flags & kInputAlt) != 0 && DebugSwitches::GameDiagnostics;
  if (box) {
    SelectUnitsInBox(m_PressPoint, m_CursorPoint, picked);
    SelectStructuresInBox(m_PressPoint, m_CursorPoint, picked);
  } else if (const uint32_t id = PickUnit(m_CursorPoint); id != kNoObjectId) {
    // A click on a different unit while the time is still running does not restart it, but does
    // change the remembered id, so a second click on that new unit can still count as a double
    // click.
    if (m_DoubleClickTime > 0.0f && id == s_LastClickedId) {
      // Cleared so that a fast third click starts a new count instead of acting as another double
      // click.
      m_DoubleClickTime = 0.0f;
      // A double click takes every unit of the clicked unit's type.
      const int32_t mesh = CUnitLevel::GetUnit(id)->Type().MeshFilename;
      for (uint32_t other : m_OverlayObjects) {
        CVNUnit* unit = CUnitLevel::GetUnit(other);
        // Units match by mesh, so those sharing one count as the same type, and only units in
        // m_OverlayObjects are considered.
        if (unit != nullptr && unit->Type().MeshFilename == mesh) picked.insert(other);
      }
    } else if (m_DoubleClickTime <= 0.0f) {
      m_DoubleClickTime = 0.5f;
    }
    // Added on its own account, so the clicked unit is picked even if the loop above did not run
    // or did not find it.
    picked.insert(id);
    s_LastClickedId = id;
    if (debugPick) m_DebugObjectId = id;
  } else if (const uint32_t structure = GetStructureAt(m_CursorPoint); structure != kNoObjectId) {
    picked.insert(structure);
    if (debugPick) m_DebugObjectId = structure;
  }
  m_PressTime = -1.0f;

  const bool ctrl = (flags & kInputCtrl) != 0;
  const bool shift = (flags & kInputShift) != 0;
  // Ctrl adds to the selection and wins over shift, which removes from it. With neither key, the
  // picked set replaces the selection.
  if (ctrl) {
    for (uint32_t id : picked) SelectObject(id);
  } else if (shift) {
    for (uint32_t id : picked) DeselectObject(id);
  } else {
    // Looping over a copy means that changes DeselectObject makes to m_Selection cannot upset the
    // iteration.
    const ObjectIdSet selected = m_Selection;
    for (uint32_t id : selected) {
      if (picked.count(id) == 0) DeselectObject(id);
    }
    for (uint32_t id : picked) SelectObject(id);
  }
  if (!shift || ctrl) PlaySelectVoice(picked);

  // A box that caught nothing stops here with the selection emptied; only a plain click goes on to
  // look for an order.
  if (!ctrl && !shift && picked.empty() && !box) {
    // A click on empty ground inside a recorded order takes its units.
    const int32_t order = FindOrderAt(m_CursorPoint);
    CVarnholtLevel* level = Level();
    if (order != -1 && level != nullptr && level->HasLiveGameLogic()) {
      ClearSelection();
      ObjectIdSet units;
      level->GetGameLogic()->CollectOrderUnits(size_t(order), units);
      for (uint32_t id : units) SelectObject(id);
    }
  }
}

// Returns true only when the key was used. Digits are left alone while a command mode is active,
// and '7' - '0' gives group 7.
bool CCommandLayer::HandleGroupKey(int character, uint32_t flags) {
  if (m_CommandMode != kModeNone || character < '0' || character > '9') return false;
  if ((flags & kInputCtrl) != 0) {
    AssignGroup(character - '0');
  } else {
    SelectGroup(character - '0');
  }
  return true;
}
