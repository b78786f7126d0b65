/*
 * Works out the values of a level's triggers, mostly 1 for on and 0 for off. ReadProperties takes
 * a trigger's settings from its marker text, and Update then tests them against the avatar, the
 * camera, the script time, the octree or another trigger and stores the result in m_Value. World
 * data comes through the environment of the trigger's manager, or the world's own environment when
 * it has no manager.
 */
#include "framework/triggers/Trigger.h"

#include <algorithm>
#include <cmath>

#include "core/math/BeamInfo.h"
#include "core/spatial/SpacialHeirarchy.h"
#include "core/text/KeyValueParser.h"
#include "framework/triggers/TriggerEnvironment.h"
#include "framework/triggers/TriggerManager.h"
#include "render/scene/MeshInstance.h"

namespace {

// Marker numbers are written as floats and used as integers; a value out of
// the integer range (or NaN) must not make the conversion undefined.
int32_t TruncateToInt(float value) {
  if (!(value == value)) return 0;
  // As a float this limit rounds to 2147483648, so the largest value that passes still fits the
  // cast.
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

CTriggerEnvironment* EnvironmentOf(const CTrigger& trigger) {
  return trigger.m_Manager != nullptr ? trigger.m_Manager->GetEnvironment() : GetWorldTriggerEnvironment();
}

}  // namespace

// A missing key reads as 0, and 2.9 becomes 2. The number passes through a float, so integers
// above 16777216 may be rounded.
int32_t ReadMarkerInt(const char* text, const char* key) {
  return TruncateToInt(GetKeyValueFloat(text, key, 0.0f));
}

// The corners may come in either order: a side from 5 to 2 still contains 3. The faces count as
// inside, and a NaN coordinate as outside.
bool CTrigger::IsInsideBox(const C3DVector& point, const CBox& box) {
  for (int i = 0; i < 3; ++i) {
    const float lo = std::min(box.min[i], box.max[i]);
    const float hi = std::max(box.min[i], box.max[i]);
    if (!(point[i] >= lo && point[i] <= hi)) return false;
  }
  return true;
}

bool CTrigger::IsInsideSphere(const C3DVector& point) {
  C3DVector position;
  GetPosition(position);
  const float radius = GetRadius();
  // Comparing squares saves a root. The surface itself is outside, so a radius of 0 contains
  // nothing.
  return (point - position).LengthSquared() < radius * radius;
}

float CManualTrigger::GetRadius() {
  const C3DVector extent = m_Box.max - m_Box.min;
  // Half the shortest side: a box of 4 by 10 by 6 gives 2.
  return 0.5f * std::min(extent.x, std::min(extent.y, extent.z));
}

void CManualProximityTrigger::Update() {
  C3DVector point;
  const bool found = EnvironmentOf(*this)->GetLocalAvatarPoint(point);
  m_Value = found && IsInsideBox(point, m_Box) ? 1.0f : 0.0f;
}

void CAttachTrigger::GetBounds(CBox& out) {
  C3DVector position;
  GetPosition(position);
  out = m_MarkerBox;
  out.Translate(position);
}

float CAttachTrigger::GetRadius() {
  return m_MarkerRadius;
}

void CAttachTrigger::GetPosition(C3DVector& out) {
  if (m_Owner == nullptr) {
    out = C3DVector();
    return;
  }
  m_Owner->GetJointPosition(out, m_JointIndex);
}

float CGameWorldTrigger::GetValue() {
  return EnvironmentOf(*this)->GetGameWorldTriggerValue(m_Id);
}

void CScriptTrigger::Update() {
  if (m_Camera == nullptr) {
    // The camera may come later than the trigger; keep looking, and leave the
    // value alone until it is found.
    m_Camera = EnvironmentOf(*this)->FindScriptCameraById(m_CameraId);
    return;
  }
  const float time = m_Camera->GetScriptTime();
  m_Value = (m_Start <= time && time <= m_End) ? 1.0f : 0.0f;
}

bool CScriptTrigger::ReadProperties(const char* text) {
  m_CameraId = ReadMarkerInt(text, "camID");
  m_Start = GetKeyValueFloat(text, "start", 0.0f);
  m_End = GetKeyValueFloat(text, "end", 0.0f);
  // Forces a fresh search, since the camera found before may not match the id just read.
  m_Camera = nullptr;
  return true;
}

bool CProximityTrigger::ReadProperties(const char* text) {
  m_Moving = HasKey(text, "moving");
  // The box is taken once, here, so a trigger that isn't moving keeps testing this place. A moving
  // one asks for its position at each test and uses the sphere instead.
  GetBounds(m_Box);
  return true;
}

bool CProximityTrigger::Contains(const C3DVector& point) {
  return m_Moving ? IsInsideSphere(point) : IsInsideBox(point, m_Box);
}

void CCameraProximityTrigger::Update() {
  C3DVector point;
  const bool found = EnvironmentOf(*this)->GetCameraPosition(point);
  m_Value = found && Contains(point) ? 1.0f : 0.0f;
}

void CLocalAvatarProximityTrigger::Update() {
  C3DVector point;
  const bool found = EnvironmentOf(*this)->GetLocalAvatarPoint(point);
  m_Value = found && Contains(point) ? 1.0f : 0.0f;
}

void CObjectProximityTrigger::Update() {
  CSpacialHeirarchy* octree = EnvironmentOf(*this)->GetOctree();
  if (octree == nullptr) {
    m_Value = 0.0f;
    return;
  }
  C3DVector position;
  GetPosition(position);
  // Start and end are the same point, so the beam has no length and its radius makes it a sphere
  // around the trigger.
  BeamInfo query(position, position, GetRadius());
  query.flags = GenericIntersection::kFillDetails | GenericIntersection::kTouchAtStart;
  CBoundedObject* hit = nullptr;
  m_Value = octree->PickClosest(query, &hit, 0x8000, true) ? 1.0f : 0.0f;
}

bool CObjectProximityTrigger::ReadProperties(const char* text) {
  CProximityTrigger::ReadProperties(text);
  m_UpdateMask = 0x10;
  return true;
}

void CInverseTrigger::Update() {
  // Without a manager the target counts as 0, so the inverse is 1.
  const float target = m_Manager != nullptr ? m_Manager->GetTriggerValue(m_TargetId) : 0.0f;
  m_Value = 1.0f - target;
}

bool CInverseTrigger::ReadProperties(const char* text) {
  m_TargetId = ReadMarkerInt(text, "targetID");
  return true;
}
