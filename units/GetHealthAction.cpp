/*
 * Runs a unit's visit to a heal spot as a state machine that Update advances by at most one state
 * per call. The unit walks to the spot (0, 1), turns to the spot's direction (2), recharges (3),
 * and then either leaves for the gather point (4, 5) or finishes (6). A civilian's visit ends on
 * arrival instead, where it is marked dead and reported as saved. The structure is looked up again
 * on every update because it may vanish during the visit.
 */
#include "units/GetHealthAction.h"

#include <strings.h>

#include <cstring>

#include "units/ActionSounds.h"
#include "units/HUDInterface.h"
#include "units/NavInterface.h"
#include "units/UnitLevel.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace {

bool IsCivilian(const CVNUnit& unit) {
  return strcasecmp(GetObjectTypeName(unit.Type()), "civilian") == 0;
}

// Structures whose heal spots lie inside a crowd: healed units step away.
bool SendsHealedAway(const CVNStructure& structure) {
  const char* name = GetObjectTypeName(structure.Type());
  return std::strcmp(name, "Command Center") == 0 || std::strcmp(name, "Remote Camp") == 0;
}

}  // namespace

CGetHealthAction::~CGetHealthAction() {
  // The spot is given up only while the unit still holds this very one; a reservation made since
  // for another spot stays untouched.
  if (m_Unit != nullptr && m_Unit->GetSpotStructure() == m_Structure && m_Unit->GetSpotIndex() == m_Spot)
    m_Unit->ReleaseSpot();
}

void CGetHealthAction::Stop() {
  CUnitAction::Stop();
  // Back to the first state, so a later Update sets out for the spot again.
  m_State = 0;
}

bool CGetHealthAction::Update(float seconds) {
  if (m_Unit == nullptr || m_Unit->GetNavInterface() == nullptr) return true;
  CNavInterface* nav = m_Unit->GetNavInterface();
  CVNStructure* structure = CUnitLevel::GetStructure(m_Structure);
  switch (m_State) {
    case 0: {
      if (structure != nullptr) {
        // The position is kept in the action, so the walk has a target from an earlier lookup if
        // the structure or spot cannot be found now.
        if (const StructureSpot* spot = structure->GetSpot(m_Spot)) m_SpotPosition = spot->transform.position;
      }
      // MoveTo may move the point it is given, so it gets a copy.
      C3DVector target = m_SpotPosition;
      nav->MoveTo(target, 1.0f, 0.0f, 0);
      Play("move");
      m_State = 1;
      break;
    }
    case 1:
      if (!nav->Update(seconds)) break;
      if (IsCivilian(*m_Unit)) {
        // Saved once: the world takes the unit away in its next tick.
        if (m_Unit->IsDead()) break;
        m_Unit->MarkDead();
        CUnitLevel* level = GetUnitLevel();
        if (level != nullptr && level->GetHUD() != nullptr)
          level->GetHUD()->AddMessage("Civilian has been saved!");
        PlayActionSound("data/sounds/peeps/ped/saved_*.wav");
        break;
      }
      m_State = 2;
      if (structure != nullptr) {
        if (const StructureSpot* spot = structure->GetSpot(m_Spot))
          nav->FaceDirection(spot->transform.rows[0]);
      }
      break;
    case 2:
      if (nav->Update(seconds)) {
        m_State = 3;
        Play("idle");
      }
      break;
    case 3:
      if (structure == nullptr) {
        m_State = 6;
        break;
      }
      m_Unit->RechargeAtCamp(seconds);
      // Units that use no water need only full energy; the others stay until both are exactly 1.0.
      if (m_Unit->GetEnergy() == 1.0f && (!m_Unit->UsesWater() || m_Unit->GetWaterFraction() == 1.0f))
        m_State = 4;
      break;
    case 4:
      if (structure == nullptr) break;
      // Aircraft stay parked on their pad.
      if (!m_Unit->IsAircraft()) m_Unit->ReleaseSpot();
      if (SendsHealedAway(*structure)) {
        C3DVector target = structure->GetGatherPoint(m_Unit->IsVehicle());
        nav->MoveTo(target, 1.0f, 0.0f, 0);
        Play("move");
        m_State = 5;
      } else {
        m_State = 6;
      }
      break;
    case 5:
      if (nav->Update(seconds)) {
        m_State = 6;
        Play("idle");
      }
      break;
    default:
      // State 6 reports the end one update after it was entered.
      return true;
  }
  return false;
}
