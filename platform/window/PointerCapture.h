#pragma once
// The pointer kept inside the game's window while the game captures the
// mouse: a popup that covers the screen always does, and the game asks for it
// while a level runs (its camera scrolls when the pointer touches a screen
// edge). The window system confines the pointer; the game never moves it
// back. The desktop lets it go while another window has the focus.

#include "platform/window/Window.h"

namespace plat::window {

void SetPointerCaptured(HWND window, bool captured);
// True while the pointer is confined to the window (a popup, or captured).
bool IsPointerConfined(HWND window);

}  // namespace plat::window
