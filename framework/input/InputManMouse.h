#pragma once
// The mouse state that the parameter editor's colour picker reads from the
// input manager: the pointer's screen position and the left button. Without
// an input manager the pointer rests at (0, 0) with the button up.

#include <cstdint>

void GetInputManagerMouse(int32_t* x, int32_t* y, bool* leftButtonDown);
