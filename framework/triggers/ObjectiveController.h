#pragma once
// A level's optional objective controller: a small state machine over a
// sequence of objectives, updated by the level right after its triggers. The
// base asks its objectives through the virtual operations; a level class
// that wants objectives supplies a controller that answers them.

#include <cstdint>

// States of the controller.
inline constexpr int32_t kObjectiveStarting = 0;
inline constexpr int32_t kObjectiveRunning = 1;
inline constexpr int32_t kObjectiveChecking = 2;
inline constexpr int32_t kObjectiveHeld = 3;
inline constexpr int32_t kObjectivesDone = 4;

class CObjectiveController {
 public:
  CObjectiveController() = default;
  virtual ~CObjectiveController() = default;
  CObjectiveController(const CObjectiveController&) = delete;
  CObjectiveController& operator=(const CObjectiveController&) = delete;

  // Every change of state goes through here.
  virtual void SetState(int32_t state) { m_State = state; }
  virtual bool IsVerbose() { return false; }
  virtual int32_t GetObjectiveCount() { return 0; }
  virtual bool IsObjectiveComplete(int32_t index) {
    (void)index;
    return true;
  }
  virtual void OnObjectiveIncomplete(int32_t index) { (void)index; }
  virtual bool StartObjective(int32_t index) {
    (void)index;
    return false;
  }
  // True when the objective has run its course.
  virtual bool UpdateObjective(int32_t index, float seconds) {
    (void)index, (void)seconds;
    return true;
  }
  virtual void OnAllObjectivesDone() {}
  virtual void UpdateFinished(float seconds) { (void)seconds; }

  void Update(float seconds);

  int32_t GetState() const { return m_State; }
  int32_t GetObjectiveIndex() const { return m_Objective; }
  float GetTotalTime() const { return m_TotalTime; }
  float GetStateTime() const { return m_StateTime; }

 protected:
  int32_t m_State = kObjectiveStarting;
  float m_TotalTime = 0.0f;
  float m_StateTime = 0.0f;
  int32_t m_Objective = 0;
};
