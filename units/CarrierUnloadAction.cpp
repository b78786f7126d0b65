/*
 * Takes a carrier to the unload point, then alternates between putting one unit off and waiting
 * out a delay. Start sizes the ring by the cargo aboard, and PutOneOff uses up the ring from its
 * back as the cargo shrinks. Once the cargo is found empty, the order ends on the following
 * update.
 */
#include "units/CarrierUnloadAction.h"

#include <algorithm>
#include <cmath>

#include "units/ActionSounds.h"
#include "units/CarrierTravel.h"
#include "units/CirclePoints.h"
#include "units/MoveToAction.h"
#include "units/NavInterface.h"
#include "units/UnitLevel.h"
#include "units/VNUnit.h"

static_assert(CCarrierUnloadAction::kPutOff == CCarrierUnloadAction::kStart + int32_t(kTravelArrived));

void CCarrierUnloadAction::Start(CAIBaseInterface* owner) {
  CUnitAction::Start(owner);
  if (m_Unit == nullptr || m_Unit->GetCargo().empty()) {
    m_State = kDone;
    return;
  }
  m_State = kStart;
  const size_t count = m_Unit->GetCargo().size();
  const float radius = m_Unit->GetRadius() * 1.2f;
  MakeCirclePoints(m_UnloadPoint, radius, int32_t(count), m_Ring);
}

void CCarrierUnloadAction::PutOneOff() {
  const std::vector<uint32_t>& cargo = m_Unit->GetCargo();
  if (cargo.empty()) {
    m_State = kDone;
    return;
  }
  // The cargo is sorted largest class first: the smallest leaves first.
  const uint32_t id = cargo.back();
  // An id that no longer resolves is dropped without a delay: the state stays kPutOff, and the
  // next update tries the next unit.
  CVNUnit* unit = CUnitLevel::GetUnit(id);
  if (unit == nullptr) {
    m_Unit->UnloadCargo(id);
    return;
  }
  const size_t last = m_Ring.empty() ? 0 : m_Ring.size() - 1;
  // The index comes from the cargo count before this unit leaves: three aboard take points 2, 1
  // and 0. The minimum keeps it inside the ring should the cargo have grown since Start.
  const size_t ring = std::min(cargo.size() - 1, last);
  m_Unit->UnloadCargo(id);
  const C3DVector target = m_Ring.empty() ? m_UnloadPoint : m_Ring[ring];
  // The move order takes the place of the transit order, whose destructor makes the unit visible.
  unit->SetActionScript(std::make_unique<CMoveToAction>(target), true);
  m_Timer = GetUnitLevel() != nullptr ? GetUnitLevel()->GetCarrierUnloadDelay() : 0.0f;
  m_State = kDelay;
  PlayActionSound("data/sounds/ui/load_up.wav");
}

bool CCarrierUnloadAction::Update(float seconds) {
  if (m_Unit == nullptr || m_Unit->GetNavInterface() == nullptr) return true;
  CNavInterface* nav = m_Unit->GetNavInterface();
  switch (m_State) {
    case kStart:
    case kTakeOff:
    case kGo:
    case kMoving:
    case kLanding:
      StepCarrierTravel(*this, m_State, kStart, m_UnloadPoint,
                        nav->GetAltitude() == 0.0f && (m_Unit->GetPosition() - m_UnloadPoint).Length() < 1.0f,
                        seconds);
      break;
    case kPutOff:
      PutOneOff();
      break;
    case kDelay:
      if (m_Unit->IsAtHealSpot()) m_Unit->RechargeAtCamp(seconds);
      m_Timer -= seconds;
      // Even a delay of 0 costs one update here, so units then leave on every second update.
      if (m_Timer <= 0.0f) m_State = kPutOff;
      break;
    default:
      return true;
  }
  return false;
}
