#pragma once
// A state and a sub-state, each with the time spent in it. Setting the state
// starts its sub-state 0 afresh.

#include <cstdint>

class CStateMachine {
 public:
  CStateMachine() = default;
  virtual ~CStateMachine() = default;

  virtual void SetSubState(int32_t subState) {
    m_SubState = subState;
    m_SubStateTime = 0.0f;
  }
  virtual void SetState(int32_t state) {
    m_State = state;
    m_StateTime = 0.0f;
    SetSubState(0);
  }

  int32_t GetState() const { return m_State; }
  int32_t GetSubState() const { return m_SubState; }
  float GetStateTime() const { return m_StateTime; }
  float GetSubStateTime() const { return m_SubStateTime; }

 protected:
  int32_t m_State = 0;
  int32_t m_SubState = 0;
  float m_StateTime = 0.0f;
  float m_SubStateTime = 0.0f;
};
