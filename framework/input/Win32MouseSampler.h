#pragma once
// The mouse sampler: mouse messages from the window procedure become raw mouse
// events and bound-control events; the cursor's movement, polled once per
// tick, becomes the motion controls.

#include <cstdint>

#include "framework/input/DeviceSampler.h"

// Mouse device codes.
inline constexpr uint32_t kMouseCodeLeft = 1;
inline constexpr uint32_t kMouseCodeRight = 2;
inline constexpr uint32_t kMouseCodeLeftDrag = 3;
inline constexpr uint32_t kMouseCodeMiddle = 4;
inline constexpr uint32_t kMouseCodeWheelForward = 5;
inline constexpr uint32_t kMouseCodeWheelBackward = 6;
inline constexpr uint32_t kMouseCodeMoveNegX = 7;
inline constexpr uint32_t kMouseCodeMovePosX = 8;
inline constexpr uint32_t kMouseCodeMoveNegY = 9;
inline constexpr uint32_t kMouseCodeMovePosY = 10;

class CWin32MouseSampler : public CDeviceSampler {
 public:
  CWin32MouseSampler();
  ~CWin32MouseSampler() override;
  CWin32MouseSampler(const CWin32MouseSampler&) = delete;
  CWin32MouseSampler& operator=(const CWin32MouseSampler&) = delete;

  // Emits the motion controls of the movement since the last poll.
  void Poll(float elapsed) override;
  float GetValue(uint32_t code) override;

  // A mouse message of the window procedure (WM_MOUSEMOVE to WM_MOUSEWHEEL);
  // returns the procedure's result, 0. Finds the input manager and the mouse
  // sampler through their process-wide pointers; nothing happens without an
  // input manager.
  static intptr_t HandleMouseMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

  // A button byte of codes 1 to 4 becomes "down" unless released.
  void SetButton(uint32_t code, bool released);

  // The cursor's movement since the previous read.
  void ReadCursorDelta(float& dx, float& dy);

  void SetRecenter(bool on) { m_Recenter = on; }
  bool IsRecenter() const { return m_Recenter; }
  // Moves the cursor to a client point while the game window is in front.
  void WarpCursor(int x, int y);
  void RecenterCursor();

  void SetSensitivityX(float sensitivity) { m_SensitivityX = sensitivity; }
  void SetSensitivityY(float sensitivity) { m_SensitivityY = sensitivity; }
  float GetSensitivityX() const { return m_SensitivityX; }
  float GetSensitivityY() const { return m_SensitivityY; }

  // The cursor in client coordinates as last read.
  int GetCursorX() const { return m_CursorX; }
  int GetCursorY() const { return m_CursorY; }

 private:
  float m_SensitivityY = 1.0f;
  float m_SensitivityX = 1.0f;
  bool m_Recenter = false;
  int32_t m_CursorX = 0;
  int32_t m_CursorY = 0;
  int32_t m_MoveX = 0;  // accumulated since the last poll
  int32_t m_MoveY = 0;
  float m_MotionX = 0.0f;  // the last poll's normalised motion, -1 to 1
  float m_MotionY = 0.0f;
  bool m_Buttons[4] = {false, false, false, false};  // mouse codes 1 to 4
};

// The one mouse sampler, for the window procedure; null when there is none.
CWin32MouseSampler* GetMouseSampler();
