#pragma once
// A control with a fixed number of numbered states: a click steps forward,
// a right click (with "rclickback") back. Each state shows through the
// mesh's "IdleNN" sequence, each step through "FwdToNN" or "BackToNN".

#include <cstdint>

#include "core/ui3d/3DUIElement.h"

class C3DCycleControl : public C3DUIElement {
 public:
  C3DCycleControl();
  ~C3DCycleControl() override;

  const char* GetTypeName() const override { return "Cycle Control"; }
  // "num_states" (at least 1), "default_state" (kept within the states),
  // "rclickback".
  void ReadProperties(const char* properties, int32_t jointIndex) override;
  void HandleInput(UIInputEvent* event) override;
  void Animate(float dt) override;
  // Shows the current state as soon as there is a node.
  void ReadCollision(CMeshInstance* node) override;

  // Shows the state's idle, else the final pose of the step into it;
  // ignored out of range.
  void SetCycleState(int state);
  void StepForward();
  void StepBack();

  int GetCycleState() const { return m_CurrentState; }
  int GetNumStates() const { return m_NumStates; }
  bool GoesBackOnRightClick() const { return m_RightClickBack; }
  // The idle to start when the running step ends; empty when none.
  const char* GetPendingIdle() const { return m_PendingIdle; }

 private:
  void Step(int state, const char* stepFormat);

  char m_PendingIdle[32] = {};
  int m_CurrentState = 0;
  int m_NumStates = 1;
  bool m_RightClickBack = false;
};
