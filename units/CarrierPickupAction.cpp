#include "units/CarrierPickupAction.h"

#include <algorithm>

#include "units/NavInterface.h"
#include "units/VNUnit.h"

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
      if (nav->GetAltitude() < 1.0f && (m_Unit->GetPosition() - m_MeetingPoint).Length() < 1.0f) {
        Play("idle");
        m_State = kWaiting;
      } else if (!m_Unit->IsAircraft() || nav->GetAltitude() != 0.0f) {
        m_State = kGo;
      } else {
        m_State = Play("takeoff") ? kTakeOff : kGo;
      }
      break;
    case kTakeOff:
      if (AnimationFinished()) m_State = kGo;
      break;
    case kGo: {
      C3DVector target = m_MeetingPoint;
      nav->MoveTo(target, 1.0f, 0.0f, 0);
      nav->SetAltitude(0.0f);
      Play("move");
      m_State = kMoving;
      break;
    }
    case kMoving:
      if (!nav->Update(seconds)) break;
      if (m_Unit->IsAircraft() && Play("land")) {
        m_State = kLanding;
      } else {
        Play("idle");
        m_State = kWaiting;
      }
      break;
    case kLanding:
      if (AnimationFinished()) {
        Play("idle");
        m_State = kWaiting;
      }
      break;
    case kWaiting:
      if (m_Unit->IsAtHealSpot()) m_Unit->RechargeAtCamp(seconds);
      if (m_Waiting.empty()) return true;
      return m_Unit->GetFreeCapacity() == 0;
    default:
      return true;
  }
  return false;
}
