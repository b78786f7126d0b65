/*
 * Shared ground for the unit actions: serials from one counter, the link to the unit set by Start,
 * and helpers that also work without a unit.
 */
#include "units/UnitAction.h"

#include "units/HUDInterface.h"
#include "units/UnitLevel.h"
#include "units/VNUnit.h"

namespace {
uint32_t g_LastSerial = 0;
}  // namespace

uint32_t GetLastActionSerial() {
  return g_LastSerial;
}

// Incrementing first makes the first serial 1, leaving 0 for actions that have none.
CUnitAction::CUnitAction() : m_Serial(++g_LastSerial) {}

void CUnitAction::Renew() {
  m_Serial = ++g_LastSerial;
  m_StopCount = 0;
}

void CUnitAction::Start(CAIBaseInterface* owner) {
  m_Owner = owner;
  m_Unit = dynamic_cast<CVNUnit*>(owner);
  CUnitLevel* level = GetUnitLevel();
  if (level != nullptr && level->GetHUD() != nullptr) level->GetHUD()->m_UnitPanelRefresh = 1;
}

C3DVector CUnitAction::StandOffPoint(const C3DVector& target, float distance) const {
  C3DVector direction(1.0f, 0.0f, 0.0f);
  if (m_Unit != nullptr) {
    direction = m_Unit->GetPosition() - target;
    // Flattened, so the result keeps the target's height: target (10, 0, 5), unit (10, 8, 9) and
    // distance 3 give (10, 3, 5).
    direction.z = 0.0f;
    direction.Normalize();
  }
  return target + direction * distance;
}

bool CUnitAction::Play(const char* animation) {
  return m_Unit != nullptr && m_Unit->PlayAnimation(animation, true, 0.2f, 1.0f, 0, 0.05f);
}

bool CUnitAction::AnimationFinished() const {
  // Without a unit this is true, so nothing waits on an animation that cannot run.
  return m_Unit == nullptr || m_Unit->IsAnimationFinished();
}
