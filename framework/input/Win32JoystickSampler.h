#pragma once
// The joystick sampler: a 20 ms timer on its own thread compares each
// joystick's reading with the previous one and queues the transitions; the
// main thread's poll turns them into bound-control events.

#include <cstdint>
#include <vector>

#include "framework/input/DeviceSampler.h"
#include "platform/input/Joystick.h"

// Joystick device codes: 1 to 32 the buttons, 33 to 44 the axis directions
// (X, Y, Z, R, U, V; each toward its minimum, then toward its maximum).
inline constexpr uint32_t kJoystickFirstAxisCode = 33;
inline constexpr uint32_t kJoystickLastAxisCode = 44;

class CWin32JoystickSampler : public CDeviceSampler {
 public:
  // index 0 is device slot 4 (the first joystick), index 1 slot 5.
  explicit CWin32JoystickSampler(uint32_t index);
  ~CWin32JoystickSampler() override;
  CWin32JoystickSampler(const CWin32JoystickSampler&) = delete;
  CWin32JoystickSampler& operator=(const CWin32JoystickSampler&) = delete;

  void Poll(float elapsed) override;
  float GetValue(uint32_t code) override;

  // Appends a transition for the main thread (timer thread; the joystick lock
  // is held). The value is not used.
  void QueueTransition(uint32_t code, bool released, float value);

  bool IsPresent() const { return m_Present; }
  uint32_t GetIndex() const { return m_Index; }
  uint32_t GetDeviceSlot() const;

 private:
  friend void JoystickTimerProc(uint32_t timerId, uintptr_t user);
  // Compares a new reading with the previous one, queues the transitions and
  // keeps the new reading (the joystick lock is held).
  void TakeReading(const plat::input::JoystickReading& reading);

  uint32_t m_Index;
  plat::input::JoystickReading m_Previous;
  plat::input::JoystickCaps m_Caps;
  bool m_Present = false;
  std::vector<int32_t> m_Queue;  // signed codes, negative for a release
  std::vector<int32_t> m_PollCodes;
};

// The timer's callback: one pass over both joysticks.
void JoystickTimerProc(uint32_t timerId, uintptr_t user);

// Whether the joystick of device slot 4 or 5 answers; false for other slots.
bool IsJoystickPresent(uint32_t slot);
bool IsAnyJoystickPresent();

// The deflection (0 to 0.99) of an axis direction code in a reading; 0 for
// other codes, for axes the joystick lacks and for axes without a range.
float JoystickAxisValue(uint32_t code, const plat::input::JoystickReading& reading,
                        const plat::input::JoystickCaps& caps);

// The id of the shared joystick timer, 0 when none runs.
uint32_t GetJoystickTimerId();
