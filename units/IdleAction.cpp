/*
 * Lists a unit as idle with the command layer from Start until Retire or deletion, and repeats its
 * idle animation meanwhile.
 */
#include "units/IdleAction.h"

#include "units/CommandLayerInterface.h"
#include "units/UnitLevel.h"
#include "units/VNUnit.h"

namespace {
CCommandLayerInterface* Commands() {
  CUnitLevel* level = GetUnitLevel();
  return level != nullptr ? level->GetCommandLayer() : nullptr;
}
}  // namespace

CIdleAction::~CIdleAction() {
  Retire();
}

void CIdleAction::Retire() {
  // The cleared unit pointer makes a second call do nothing, so the destructor may follow an
  // explicit Retire.
  if (m_Unit == nullptr) return;
  if (CCommandLayerInterface* commands = Commands()) commands->RemoveIdleUnit(m_Unit->GetId());
  m_Unit = nullptr;
  m_Owner = nullptr;
}

void CIdleAction::Start(CAIBaseInterface* owner) {
  CUnitAction::Start(owner);
  if (m_Unit == nullptr) return;
  Play(m_Unit->IsAircraft() && m_Unit->GetAltitude() > 0.0f ? "move" : "idle");
  if (CCommandLayerInterface* commands = Commands()) commands->AddIdleUnit(m_Unit->GetId());
}

bool CIdleAction::Update(float seconds) {
  (void)seconds;
  // Only units on foot restart the animation; vehicles keep what Start played.
  if (m_Unit != nullptr && !m_Unit->IsVehicle() && AnimationFinished()) Play("idle");
  return false;
}
