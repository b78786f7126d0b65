/*
 * Takes a unit to its target, with Start deciding whether an aircraft will land or hover and
 * Update running the trip. Ground units go from state 0 through travel (1) to arrival (5).
 * Aircraft may take off first (2), fly (3), and land (4) when the altitude chosen by Start is
 * zero. The navigation does the moving, and this action adds animations and spot reservations.
 */
#include "units/MoveToAction.h"

#include <cmath>

#include "units/CommandLayerInterface.h"
#include "units/NavInterface.h"
#include "units/UnitLevel.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

void CMoveToAction::Start(CAIBaseInterface* owner) {
  CUnitAction::Start(owner);
  m_State = 0;
  m_Altitude = 0.0f;
  if (m_Unit == nullptr || !m_Unit->IsAircraft()) return;
  CUnitLevel* level = GetUnitLevel();
  C3DVector point = m_Target;
  uint32_t structure = kNoObjectId;
  int32_t spot = -1;
  // With no level or no free pad the aircraft ends the trip hovering at its type's elevation.
  if (level == nullptr || !level->FindFreeHelipad(m_Unit, point, structure, spot, false)) {
    m_Altitude = m_Unit->Type().HoverElevation;
    return;
  }
  m_Altitude = 0.0f;
  // An aircraft already contained in that structure keeps the spot it has; otherwise the old one
  // is freed before the new one is taken.
  if (m_Unit->GetContainerId() != structure) {
    if (m_Unit->HoldsSpot()) m_Unit->ReleaseSpot();
    m_Unit->ReserveSpot(structure, spot);
  }
}

bool CMoveToAction::StartMove() {
  // MoveTo may shift the point onto a spot; the copy keeps m_Target as ordered.
  C3DVector point = m_Target;
  return m_Unit->GetNavInterface()->MoveTo(point, 1.0f, m_Altitude, 0);
}

bool CMoveToAction::Update(float seconds) {
  (void)seconds;
  if (m_Unit == nullptr || m_Unit->GetNavInterface() == nullptr) return true;
  CNavInterface* nav = m_Unit->GetNavInterface();
  switch (m_State) {
    case 0: {
      const C3DVector position = m_Unit->GetPosition();
      const float dx = m_Target.x - position.x, dy = m_Target.y - position.y;
      // Only the horizontal distance counts, with half a unit as the limit: offsets of 0.3 and 0.3
      // give 0.18 and count as arrived.
      if (dx * dx + dy * dy < 0.25f) {
        m_State = 5;
        break;
      }
      if (!m_Unit->IsAircraft()) {
        if (!StartMove()) return true;
        m_State = 1;
        nav->SetAltitude(m_Altitude);
        Play("move");
      } else if (nav->GetAltitude() < 0.01f && Play("takeoff")) {
        m_State = 2;
      } else {
        m_State = 3;
        StartMove();
        Play("move");
      }
      break;
    }
    case 1:
      if (nav->Update(seconds)) m_State = 5;
      break;
    case 2:
      if (AnimationFinished()) {
        m_State = 3;
        StartMove();
        Play("move");
      }
      break;
    case 3:
      if (!nav->Update(seconds)) break;
      // A hovering aircraft, or one for which Play refuses the landing, has arrived without state
      // 4.
      if (m_Altitude > 0.0f || !Play("land")) {
        m_State = 5;
        break;
      }
      if (CVNStructure* structure = CUnitLevel::GetStructure(m_Unit->GetSpotStructure())) {
        if (const StructureSpot* spot = structure->GetSpot(m_Unit->GetSpotIndex())) {
          nav->FaceDirection(spot->transform.rows[0]);
        }
      }
      m_State = 4;
      break;
    case 4:
      if (nav->Update(seconds) && AnimationFinished()) {
        m_State = 5;
        Play("idle");
      }
      break;
    default:
      break;
  }
  // Checked after the switch, so a trip that reaches state 5 finishes within the same update.
  if (m_State != 5) return false;
  // An aircraft that ends lower than 2 above the ground claims a free landing or heal spot of the
  // structure beneath it; higher up it claims nothing.
  if (!m_Unit->IsAircraft() || nav->GetAltitude() >= 2.0f) return true;
  const uint32_t id = GetStructureAt(m_Unit->GetPosition());
  if (CVNStructure* structure = CUnitLevel::GetStructure(id)) {
    const int32_t kinds[] = {kSpotHeliSpot, kSpotHelicopterHealPoint};
    const int32_t spot = structure->FindFreeSpotOfKinds(kinds, 2, m_Unit->GetId());
    if (spot >= 0) m_Unit->ReserveSpot(id, spot);
  }
  return true;
}
