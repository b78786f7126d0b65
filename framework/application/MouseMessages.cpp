// Mouse messages of the window procedure go to the mouse sampler. Kept apart
// from the shell's settings code: the settings and the device samplers each
// name the device slots.

#include "framework/application/AppShell.h"
#include "framework/input/Win32MouseSampler.h"

plat::window::LRESULT ForwardMouseMessage(plat::window::HWND window, uint32_t message,
                                          plat::window::WPARAM wParam, plat::window::LPARAM lParam) {
  return CWin32MouseSampler::HandleMouseMessage(window, message, wParam, lParam);
}
