/*
 * Keeps the cursor's image, visibility and position in one shared state and mirrors the image and
 * visibility to SDL when video is running. Without video the state is still recorded, so the
 * getters go on working. Changes that affect the visible pointer end in Apply, which picks the SDL
 * cursor from that state.
 */
#include "platform/cursor/DeviceCursor.h"

#include <SDL.h>

#include <cstddef>
#include <string>

#include "platform/debug/Debug.h"
#include "platform/window/Window.h"

namespace plat::cursor {

namespace {

struct State {
  ImageInfo image;
  bool hasImage = false;
  bool shown = false;
  int x = 0;
  int y = 0;
  SDL_Cursor* sdlCursor = nullptr;
};

State& S() {
  static State state;
  return state;
}

bool VideoUp() {
  return !plat::window::IsHeadless() && SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

// Puts the colour cursor (or the desktop's arrow) in place and lets the
// window decide whether a pointer shows at all.
void Apply() {
  State& s = S();
  if (!VideoUp()) return;
  SDL_Cursor* wanted = (s.shown && s.sdlCursor != nullptr) ? s.sdlCursor : SDL_GetDefaultCursor();
  if (wanted != nullptr && SDL_GetCursor() != wanted) SDL_SetCursor(wanted);
  plat::window::RefreshCursor();
}

// A cursor in use is swapped for the default one before it is freed. With video down the pointer
// is only forgotten.
void FreeSdlCursor() {
  State& s = S();
  if (s.sdlCursor == nullptr) return;
  if (VideoUp()) {
    if (SDL_GetCursor() == s.sdlCursor) SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_FreeCursor(s.sdlCursor);
  }
  s.sdlCursor = nullptr;
}

}  // namespace

// Pixels are copied, so the caller's buffer is free afterwards. Returns true without video, once
// the image is stored. If SDL then fails, the result is false although the stored image and
// buildCount have already changed.
bool SetImage(const uint32_t* pixels, int size, int pitch, int hotX, int hotY) {
  // The pitch is in bytes: a 32-pixel image needs at least 128.
  if (pixels == nullptr || size <= 0 || size > 1024 || pitch < size * 4) return false;
  State& s = S();
  s.image.size = size;
  // The hot spot is held inside the image: with size 32, 40 becomes 31 and -5 becomes 0.
  s.image.hotX = hotX < 0 ? 0 : (hotX >= size ? size - 1 : hotX);
  s.image.hotY = hotY < 0 ? 0 : (hotY >= size ? size - 1 : hotY);
  s.image.pixels.resize(static_cast<size_t>(size) * size);
  for (int row = 0; row < size; ++row) {
    const auto* source = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                           static_cast<ptrdiff_t>(row) * pitch);
    for (int column = 0; column < size; ++column)
      s.image.pixels[static_cast<size_t>(row) * size + column] = source[column];
  }
  ++s.image.buildCount;
  s.hasImage = true;
  if (!VideoUp()) return true;
  // The surface borrows the stored pixels instead of copying them, so they must not be resized
  // until it is freed.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(s.image.pixels.data(), size, size, 32, size * 4,
                                                            SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) {
    plat::debug::OutputDebugString((std::string("Cursor: ") + SDL_GetError() + "\n").c_str());
    return false;
  }
  SDL_Cursor* made = SDL_CreateColorCursor(surface, s.image.hotX, s.image.hotY);
  SDL_FreeSurface(surface);
  if (made == nullptr) {
    plat::debug::OutputDebugString((std::string("Cursor: ") + SDL_GetError() + "\n").c_str());
    return false;
  }
  // The old cursor goes only after the new one exists, so a failure above leaves it in place.
  FreeSdlCursor();
  s.sdlCursor = made;
  Apply();
  return true;
}

void Show(bool show) {
  S().shown = show;
  Apply();
}

bool IsShown() {
  return S().shown;
}

// Only records the position; the desktop pointer is not moved.
void SetPosition(int x, int y) {
  S().x = x;
  S().y = y;
}

void GetPosition(int* x, int* y) {
  if (x != nullptr) *x = S().x;
  if (y != nullptr) *y = S().y;
}

// The stored pixels and the shown flag stay; only hasImage and the SDL cursor are reset, and Apply
// then falls back to the default arrow.
void Release() {
  FreeSdlCursor();
  S().hasImage = false;
  Apply();
}

bool HasImage() {
  return S().hasImage;
}

const ImageInfo& GetImageInfo() {
  return S().image;
}

}  // namespace plat::cursor
