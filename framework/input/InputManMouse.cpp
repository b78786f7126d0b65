/*
 * Gathers the pointer position and left button in locals first, so any output pointer may be null
 * and the defaults survive a missing manager.
 */
#include "framework/input/InputManMouse.h"

#include "framework/input/InputMan.h"
#include "framework/input/Win32MouseSampler.h"

void GetInputManagerMouse(int32_t* x, int32_t* y, bool* leftButtonDown) {
  int32_t px = 0;
  int32_t py = 0;
  bool down = false;
  if (CInputMan* input = GetInputMan()) {
    input->GetMousePosition(px, py);
    down = input->IsControlActive(kMouseCodeLeft);
  }
  if (x != nullptr) *x = px;
  if (y != nullptr) *y = py;
  if (leftButtonDown != nullptr) *leftButtonDown = down;
}
