#pragma once
// Drawing a window's picture in memory (the launcher's): locking gives a
// 32-bit picture of the window's client size as a drawing target, unlocking
// shows it through OpenGL (WindowPresenter). Without a display there is no
// window picture to lock.

#include "platform/bitmap/MemoryBitmap.h"
#include "platform/window/Window.h"

namespace plat::bitmap {

// False (and an empty target) without a desktop window or without OpenGL.
bool LockWindowTarget(plat::window::HWND window, DrawTarget* target);
// Shows what was drawn since the lock.
void UnlockWindowTarget(plat::window::HWND window);
// Lets go of the window's picture and its OpenGL context; the owner calls it
// before the window goes.
void ReleaseWindowTarget(plat::window::HWND window);

}  // namespace plat::bitmap
