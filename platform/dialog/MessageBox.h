#pragma once
// Message boxes for the few moments the program cannot go on or a designer
// must act. Without a display (VN_HEADLESS=1, or no desktop at all) the text
// goes to the developer channel only and the box counts as confirmed.

#include <cstdint>

#include "platform/window/Window.h"

namespace plat::dialog {

inline constexpr uint32_t MB_OK = 0x00000000;
inline constexpr uint32_t MB_ICONERROR = 0x00000010;
inline constexpr uint32_t MB_ICONWARNING = 0x00000030;
inline constexpr uint32_t MB_ICONINFORMATION = 0x00000040;
inline constexpr int IDOK = 1;

// Shows text with a caption and an OK button over the window (or none); the
// answer is IDOK.
int MessageBox(plat::window::HWND window, const char* text, const char* caption, uint32_t type);

}  // namespace plat::dialog
