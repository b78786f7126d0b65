/*
 * Runs a control that cycles through numbered states and shows each one through named mesh
 * sequences. A step changes the state number at once, plays the step's sequence and notes the idle
 * that is to follow. Animate starts that idle when the sequence has finished, and until then
 * HandleInput ignores clicks. SetCycleState goes to a state directly, without playing the step
 * from its beginning.
 */
#include "editors/ui3d/3DCycleControl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/diag/DebugLog.h"
#include "core/ui3d/JointProperty.h"
#include "editors/ui3d/UISequence.h"
#include "render/scene/MeshInstance.h"
#include "ui/UIInputEvent.h"

C3DCycleControl::C3DCycleControl() = default;

C3DCycleControl::~C3DCycleControl() = default;

void C3DCycleControl::ReadProperties(const char* properties, int32_t jointIndex) {
  C3DUIElement::ReadProperties(properties, jointIndex);
  if (properties == nullptr) return;
  std::string value;
  // Text that is no number reads as 0 and becomes 1, which keeps the modulo in StepForward and
  // StepBack from dividing by zero.
  if (GetJointProperty(properties, "num_states", &value)) m_NumStates = std::max(1, std::atoi(value.c_str()));
  // This needs the count read just above: with 4 states a default of 9 becomes 3, and without
  // "num_states" the count is still the one set before.
  if (GetJointProperty(properties, "default_state", &value))
    m_CurrentState = std::min(std::max(0, std::atoi(value.c_str())), m_NumStates - 1);
  // Only the presence of the key counts, so its value is not asked for.
  m_RightClickBack = GetJointProperty(properties, "rclickback", nullptr);
  // The factory gives the control its node before its properties: show the
  // starting state, not state 0.
  if (m_Node != nullptr) SetCycleState(m_CurrentState);
}

void C3DCycleControl::ReadCollision(CMeshInstance* node) {
  C3DUIElement::ReadCollision(node);
  SetCycleState(m_CurrentState);
}

void C3DCycleControl::SetCycleState(int state) {
  if (state < 0 || state >= m_NumStates) return;
  m_CurrentState = state;
  char name[32];
  // The number has at least two digits: state 3 looks for "Idle03", state 12 for "Idle12".
  std::snprintf(name, sizeof name, "Idle%.2d", state);
  DebugPrintf("%s\n", name);
  if (const AnimSequenceRecord* idle = FindUISequence(m_Node, name)) {
    PlayUISequence(m_Node, idle, 0.0f, 1.0f);
    return;
  }
  // Without an idle the state shows as the step into it ends.
  for (const char* format : {"FwdTo%.2d", "BackTo%.2d"}) {
    std::snprintf(name, sizeof name, format, state);
    if (const AnimSequenceRecord* step = FindUISequence(m_Node, name)) {
      PlayUISequence(m_Node, step, step->m_Length, 1.0f);
      return;
    }
  }
}

void C3DCycleControl::Step(int state, const char* stepFormat) {
  // The state changes even when there is no node or sequence table to show it.
  m_CurrentState = state;
  m_PendingIdle[0] = '\0';
  if (m_Node == nullptr || m_Node->GetSequenceTable() == nullptr) return;
  char name[32];
  std::snprintf(name, sizeof name, stepFormat, state);
  DebugPrintf("%s\n", name);
  if (const AnimSequenceRecord* step = FindUISequence(m_Node, name)) {
    PlayUISequence(m_Node, step, 0.0f, 1.0f);
    std::snprintf(m_PendingIdle, sizeof m_PendingIdle, "Idle%.2d", state);
  } else {
    // Without a step sequence the idle starts right away and nothing is left pending, so the next
    // click is taken at once.
    std::snprintf(name, sizeof name, "Idle%.2d", state);
    PlayAnimationByName(name);
  }
}

void C3DCycleControl::StepForward() {
  Step((m_CurrentState + 1) % m_NumStates, "FwdTo%.2d");
}

void C3DCycleControl::StepBack() {
  // Adding the count first keeps the result from going negative: from state 0 of 4 this gives (0 +
  // 4 - 1) % 4 = 3.
  Step((m_CurrentState + m_NumStates - 1) % m_NumStates, "BackTo%.2d");
}

void C3DCycleControl::HandleInput(UIInputEvent* event) {
  if (event == nullptr || !m_Enabled || IsInactive() || m_State == kStateDisabledOver || m_PendingIdle[0] != '\0')
    return;
  const bool left = event->control == kRawMouseLeftUp;
  const bool right = event->control == kRawMouseRightUp && m_RightClickBack;
  if ((!left && !right) || !HitTest(int32_t(event->x), int32_t(event->y))) return;
  if (left) {
    StepForward();
  } else {
    StepBack();
  }
}

void C3DCycleControl::Animate(float dt) {
  // This comes before the enabled check, so a control disabled in the middle of a step still
  // reaches its idle.
  if (m_PendingIdle[0] != '\0' && IsUISequenceFinished(m_Node)) {
    PlayAnimationByName(m_PendingIdle);
    m_PendingIdle[0] = '\0';
  }
  if (m_Enabled && !IsInactive() && m_PendingIdle[0] == '\0') C3DUIElement::Animate(dt);
}
