#include "platform/dialog/MessageBox.h"

#include <SDL.h>

#include <string>

#include "platform/debug/Debug.h"

namespace plat::dialog {

int MessageBox(plat::window::HWND, const char* text, const char* caption, uint32_t type) {
  std::string body = text != nullptr ? text : "";
  std::string title = caption != nullptr ? caption : "";
  std::string line = "MessageBox: " + title + ": " + body + "\n";
  plat::debug::OutputDebugString(line.c_str());
  // Without a display the line above is the message: the box's own helpers
  // (an X11 box, then zenity) would only fail and say so.
  if (plat::window::IsHeadless() || plat::window::IsDisplayUnavailable()) return IDOK;
  uint32_t flags = SDL_MESSAGEBOX_INFORMATION;
  uint32_t icon = type & 0xF0;
  if (icon == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
  if (icon == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;
  // SDL shows a box even before the video system is opened.
  if (SDL_ShowSimpleMessageBox(flags, title.c_str(), body.c_str(), nullptr) != 0) {
    std::string failed = std::string("MessageBox: could not show the box: ") + SDL_GetError() + "\n";
    plat::debug::OutputDebugString(failed.c_str());
  }
  return IDOK;
}

}  // namespace plat::dialog
