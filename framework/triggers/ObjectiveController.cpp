/*
 * Steps through the objectives in order, starting, running and checking each, with at most one
 * change of state per update.
 */
#include "framework/triggers/ObjectiveController.h"

#include "core/diag/DebugLog.h"

void CObjectiveController::Update(float seconds) {
  m_TotalTime += seconds;
  m_StateTime += seconds;
  if (IsVerbose()) DebugPrintf("Objective No. %d, State = %d\n", m_Objective, m_State);
  switch (m_State) {
    case kObjectiveStarting:
      // With no objectives, as in the base class, the controller stays in this state.
      if (m_Objective < GetObjectiveCount())
        SetState(StartObjective(m_Objective) ? kObjectiveRunning : kObjectiveChecking);
      break;
    case kObjectiveRunning:
      if (UpdateObjective(m_Objective, seconds)) SetState(kObjectiveChecking);
      break;
    case kObjectiveChecking:
      if (!IsObjectiveComplete(m_Objective)) {
        // The state stays at checking, so an incomplete objective is asked about again on the next
        // update.
        OnObjectiveIncomplete(m_Objective);
      } else if (m_Objective < GetObjectiveCount() - 1) {
        ++m_Objective;
        SetState(kObjectiveStarting);
      } else {
        SetState(kObjectivesDone);
        OnAllObjectivesDone();
      }
      break;
    case kObjectivesDone:
      UpdateFinished(seconds);
      break;
    default:
      break;
  }
}
