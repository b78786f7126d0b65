#pragma once
// Drawing straight into the surface of a window that does not use OpenGL
// (the launcher's): locking gives its pixels as a drawing target, unlocking
// puts them on the screen. Without a display there is no surface to lock.

#include "platform/bitmap/MemoryBitmap.h"
#include "platform/window/Window.h"

namespace plat::bitmap {

// False (and an empty target) without a desktop window or for a surface
// layout the image code does not draw into.
bool LockWindowTarget(plat::window::HWND window, DrawTarget* target);
// Unlocks and shows what was drawn.
void UnlockWindowTarget(plat::window::HWND window);

}  // namespace plat::bitmap
