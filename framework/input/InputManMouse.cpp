#include "framework/input/InputManMouse.h"

void GetInputManagerMouse(int32_t* x, int32_t* y, bool* leftButtonDown) {
  if (x != nullptr) *x = 0;
  if (y != nullptr) *y = 0;
  if (leftButtonDown != nullptr) *leftButtonDown = false;
}
