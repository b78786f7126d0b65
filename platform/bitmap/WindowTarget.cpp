#include "platform/bitmap/WindowTarget.h"

#include <SDL.h>

namespace plat::bitmap {

namespace {

// The drawing depth of an SDL pixel format whose bytes lie as the image
// code writes them (blue first), 0 for any other.
int DepthOf(uint32_t format) {
  switch (format) {
    case SDL_PIXELFORMAT_RGB555:
      return 15;
    case SDL_PIXELFORMAT_RGB565:
      return 16;
    case SDL_PIXELFORMAT_BGR24:
      return 24;
    case SDL_PIXELFORMAT_RGB888:
    case SDL_PIXELFORMAT_ARGB8888:
      return 32;
    default:
      return 0;
  }
}

}  // namespace

bool LockWindowTarget(plat::window::HWND window, DrawTarget* target) {
  if (target == nullptr) return false;
  *target = {};
  SDL_Window* sdl = plat::window::GetDesktopWindow(window);
  SDL_Surface* surface = sdl != nullptr ? SDL_GetWindowSurface(sdl) : nullptr;
  if (surface == nullptr) return false;
  const int depth = DepthOf(surface->format->format);
  if (depth == 0 || SDL_LockSurface(surface) != 0) return false;
  *target = {static_cast<uint8_t*>(surface->pixels), surface->w, surface->h, surface->pitch, depth};
  return true;
}

void UnlockWindowTarget(plat::window::HWND window) {
  SDL_Window* sdl = plat::window::GetDesktopWindow(window);
  SDL_Surface* surface = sdl != nullptr ? SDL_GetWindowSurface(sdl) : nullptr;
  if (surface == nullptr) return;
  SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(sdl);
}

}  // namespace plat::bitmap
