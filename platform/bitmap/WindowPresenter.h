#pragma once
// Shows a 32-bit (B, G, R, X) memory picture in a window through OpenGL, the
// way the game's own window shows its frames: the picture goes up as one
// texture and one quad covers the window with it. The launcher thus asks
// nothing more of the desktop than the game does, and its window stays an
// OpenGL window like every other (a window surface and OpenGL do not mix).

#include <cstdint>

#include "platform/bitmap/MemoryBitmap.h"
#include "platform/gfx/gl/GlContext.h"

struct SDL_Window;

namespace plat::bitmap {

class WindowPresenter {
 public:
  WindowPresenter() = default;
  ~WindowPresenter();
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;

  // Takes `window` (made with OpenGL), or a hidden window of width x height
  // when it is null. False (with a debug-log line) without OpenGL 3.3.
  bool Create(SDL_Window* window, int width, int height);
  void Destroy();
  bool IsValid() const { return m_Program != 0; }
  SDL_Window* Window() const { return m_Context.Window(); }

  // The picture to draw into, width x height, kept from one frame to the
  // next; false for a size that cannot be made.
  bool Lock(int width, int height, DrawTarget* target);
  // Uploads the picture, covers the window's drawable with it and swaps.
  bool Present();

 private:
  plat::gfx::gl::GlContext m_Context;
  MemoryBitmap m_Picture;
  unsigned m_Texture = 0;
  unsigned m_Program = 0;
  unsigned m_VertexArray = 0;
  int m_TextureWidth = 0;
  int m_TextureHeight = 0;
};

}  // namespace plat::bitmap
