/*
 * Runs the passenger's side of a ride. Start finds or creates the carrier's pickup order and puts
 * this unit on its waiting list; Update then walks the unit to the meeting point and polls that
 * list until the carrier waits. No pointer to the carrier or its order is kept: both are looked up
 * again when needed, so either may be gone by the next update. Boarding ends with a transit order
 * for the unit.
 */
#include "units/CargoPickupAction.h"

#include "units/ActionSounds.h"
#include "units/CargoTransitAction.h"
#include "units/CarrierPickupAction.h"
#include "units/NavInterface.h"
#include "units/UnitLevel.h"
#include "units/VNUnit.h"

namespace {

CCarrierPickupAction* CurrentPickup(CVNUnit* carrier) {
  return carrier != nullptr ? dynamic_cast<CCarrierPickupAction*>(carrier->GetAction()) : nullptr;
}

}  // namespace

void CCargoPickupAction::Start(CAIBaseInterface* owner) {
  CUnitAction::Start(owner);
  CVNUnit* carrier = CUnitLevel::GetUnit(m_Carrier);
  if (carrier == nullptr || m_Unit == nullptr) {
    m_State = 3;
    return;
  }
  CCarrierPickupAction* pickup = CurrentPickup(carrier);
  // A pickup 0.9 away is shared (0.81 against the limit of 1), one 1.1 away (1.21) is replaced.
  // Units listed only on the replaced pickup then read status 0 and end their own orders.
  if (pickup == nullptr ||
      (pickup->GetMeetingPoint() - m_MeetingPoint).LengthSquared() > kSharedMeetingDistanceSquared) {
    auto fresh = std::make_unique<CCarrierPickupAction>(m_MeetingPoint);
    // The raw pointer is taken before the move, which leaves fresh empty.
    pickup = fresh.get();
    carrier->SetActionScript(std::move(fresh), true);
  }
  pickup->AddPassenger(m_Unit->GetId());
}

bool CCargoPickupAction::Update(float seconds) {
  if (m_Unit == nullptr || m_Unit->GetNavInterface() == nullptr) return true;
  CNavInterface* nav = m_Unit->GetNavInterface();
  switch (m_State) {
    case 0: {
      C3DVector target = m_MeetingPoint;
      nav->MoveTo(target, 1.0f, 0.0f, 0);
      Play("move");
      m_State = 1;
      return false;
    }
    case 1:
      if (nav->Update(seconds)) {
        Play("idle");
        m_State = 2;
      }
      return false;
    case 2:
      break;
    default:
      return true;
  }
  CVNUnit* carrier = CUnitLevel::GetUnit(m_Carrier);
  if (carrier == nullptr) return true;
  if (m_Unit->IsAtHealSpot()) m_Unit->RechargeAtCamp(seconds);
  if (carrier->GetFreeCapacity() < int64_t(m_Unit->GetCargoUnits())) return true;
  CCarrierPickupAction* pickup = CurrentPickup(carrier);
  if (pickup == nullptr) return true;
  switch (pickup->PassengerStatus(m_Unit->GetId())) {
    case 0:
      return true;
    case 1:
      return false;
    default:
      break;
  }
  // The passenger leaves the waiting list here, which lets the carrier's order end once nobody is
  // listed.
  CVNUnit* unit = m_Unit;
  carrier->LoadCargo(unit->GetId());
  pickup->RemovePassenger(unit->GetId());
  // This replaces (and so retires) the pickup itself: no member is touched
  // after it.
  unit->SetActionScript(std::make_unique<CCargoTransitAction>(), true);
  PlayActionSound("data/sounds/ui/load_up.wav");
  return false;
}
