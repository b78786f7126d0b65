#pragma once
// The mouse sampler: the window procedure hands it every mouse message. So
// far it keeps the cursor position and which buttons are held.

#include <cstdint>

#include "platform/window/Window.h"

class CWin32MouseSampler {
 public:
  CWin32MouseSampler() = default;
  ~CWin32MouseSampler() = default;
  plat::window::LRESULT HandleMouseMessage(plat::window::HWND window, uint32_t message,
                                           plat::window::WPARAM wParam, plat::window::LPARAM lParam);
  // Mouse codes: 1 left, 2 right, 4 middle held (1.0) or not (0.0).
  float GetValue(int code) const;

  int m_CursorX = 0;
  int m_CursorY = 0;

 private:
  bool m_Buttons[3] = {false, false, false};
};
