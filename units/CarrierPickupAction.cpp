/*
 * Brings a carrier to the meeting point through the shared travel steps, then holds it there while
 * units board. The waiting list is changed from outside, by the boarding units' own orders, which
 * poll PassengerStatus to learn when they may board.
 */
#include "units/CarrierPickupAction.h"

#include <algorithm>

#include "units/CarrierTravel.h"
#include "units/NavInterface.h"
#include "units/VNUnit.h"

// The travel code writes base plus step into m_State, so 7 + 5 must be kWaiting, 12; otherwise an
// arrived carrier would enter the wrong state.
static_assert(CCarrierPickupAction::kWaiting == CCarrierPickupAction::kStart + int32_t(kTravelArrived));

void CCarrierPickupAction::AddPassenger(uint32_t unitId) {
  if (std::find(m_Waiting.begin(), m_Waiting.end(), unitId) == m_Waiting.end()) m_Waiting.push_back(unitId);
}

int32_t CCarrierPickupAction::PassengerStatus(uint32_t unitId) const {
  if (std::find(m_Waiting.begin(), m_Waiting.end(), unitId) == m_Waiting.end()) return 0;
  return m_State == kWaiting ? 2 : 1;
}

void CCarrierPickupAction::RemovePassenger(uint32_t unitId) {
  auto at = std::find(m_Waiting.begin(), m_Waiting.end(), unitId);
  if (at != m_Waiting.end()) m_Waiting.erase(at);
}

bool CCarrierPickupAction::Update(float seconds) {
  if (m_Unit == nullptr || m_Unit->GetNavInterface() == nullptr) return true;
  CNavInterface* nav = m_Unit->GetNavInterface();
  switch (m_State) {
    case kStart:
    case kTakeOff:
    case kGo:
    case kMoving:
    case kLanding:
      StepCarrierTravel(*this, m_State, kStart, m_MeetingPoint,
                        nav->GetAltitude() < 1.0f && (m_Unit->GetPosition() - m_MeetingPoint).Length() < 1.0f,
                        seconds);
      break;
    case kWaiting:
      if (m_Unit->IsAtHealSpot()) m_Unit->RechargeAtCamp(seconds);
      // An empty list ends the order; a full carrier ends it too, even with units still listed.
      if (m_Waiting.empty()) return true;
      return m_Unit->GetFreeCapacity() == 0;
    default:
      return true;
  }
  return false;
}
