/*
 * Drives a waiting civilian through a small loop: state 0 stores the home position, 1 picks an
 * animation, 2 waits for it to finish and 3 walks to a spot near home. A timer beside the loop
 * looks for a rescuer, and finding one sets state 4, which ends the action in the same Update.
 */
#include "units/StrandedAction.h"

#include "units/NavInterface.h"
#include "units/UnitLevel.h"
#include "units/VNUnit.h"

namespace {
// The level random generator, so that a challenge replays identically.
float Random() {
  CUnitLevel* level = GetUnitLevel();
  return level != nullptr ? level->NextRandom() : 0.0f;
}

bool Overlap(const CBox& a, const CBox& b) {
  for (int i = 0; i < 3; ++i) {
    // Only a real gap on some axis separates the boxes; boxes that just touch overlap.
    if (a.max[i] < b.min[i] || b.max[i] < a.min[i]) return false;
  }
  return true;
}
}  // namespace

void CStrandedAction::Start(CAIBaseInterface* owner) {
  CUnitAction::Start(owner);
  m_State = 0;
}

void CStrandedAction::Stop() {
  CUnitAction::Stop();
  m_State = 0;
}

bool CStrandedAction::RescuerNearby() const {
  CUnitLevel* level = GetUnitLevel();
  if (level == nullptr || m_Unit == nullptr) return false;
  CBox box;
  box.SetFromCenterRadius(m_Unit->GetPosition(), 10.0f);
  for (uint32_t id : level->GetUnitList()) {
    CVNUnit* other = CUnitLevel::GetUnit(id);
    if (other == nullptr) continue;
    CUnitAction* action = other->GetAction();
    // This action reports itself as not interruptible, so units that are stranded themselves do
    // not count as rescuers.
    if (action == nullptr || !action->IsInterruptible() || other->GetAltitude() > 1.0f) continue;
    if (Overlap(box, other->m_Bounds)) return true;
  }
  return false;
}

bool CStrandedAction::Update(float seconds) {
  if (m_Unit == nullptr) return true;
  m_RescueTimer -= seconds;
  if (m_RescueTimer < 0.0f) {
    m_RescueTimer = 2.0f;
    if (RescuerNearby()) m_State = 4;
  }
  switch (m_State) {
    case 0:
      m_Home = m_Unit->GetPosition();
      m_State = 1;
      break;
    case 1:
      Play(Random() < 0.33f ? "Help" : "Idle");
      m_State = 2;
      break;
    case 2:
      if (!AnimationFinished()) break;
      if (Random() >= 0.2f) {
        m_State = 1;
      } else {
        // The y offset is drawn before x, and swapping them would change replays. A draw of 0.75
        // gives 4, measured from home so that walks do not drift away.
        const float dy = (Random() - 0.5f) * 16.0f;
        const float dx = (Random() - 0.5f) * 16.0f;
        C3DVector target = m_Home + C3DVector(dx, dy, 0.0f);
        if (CNavInterface* nav = m_Unit->GetNavInterface()) nav->MoveTo(target, 1.0f, 0.0f, 0);
        Play("move");
        m_State = 3;
      }
      break;
    case 3:
      if (m_Unit->GetNavInterface() == nullptr || m_Unit->GetNavInterface()->Update(seconds)) m_State = 1;
      break;
    default:
      return true;
  }
  return false;
}
