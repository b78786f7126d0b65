#pragma once
// The OpenGL context of the device: an SDL window (the game's own, or a
// hidden one of our making) with a 3.3 core context, loaded through libepoxy.

#include <cstdint>
#include <string>

struct SDL_Window;

namespace plat::gfx::gl {

class GlContext {
 public:
  GlContext() = default;
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  // Creates the context on `window`, or on a hidden window of width x height
  // when `window` is null. False (with a debug-log line) when SDL's video or a
  // 3.3 core context is not available.
  bool Create(SDL_Window* window, int width, int height);
  void Destroy();
  // Replaces the context by a new one on the same window (after a reset by
  // the driver); every GL object of the old one is gone. False when none
  // could be made.
  bool Recreate();
  // Whether the driver reset the context (robust contexts only).
  bool ResetHappened();
  // VN_GL_DEBUG=1: driver messages go to the debug log and buffer updates
  // are checked for errors.
  static bool DebugOutputWanted();
  bool HasKhrDebug() const { return m_KhrDebug; }
  bool IsValid() const { return m_Context != nullptr; }
  void MakeCurrent();
  void Swap();

  SDL_Window* Window() const { return m_Window; }
  // Whether the window is the caller's (the game's) rather than our hidden one.
  bool IsCallersWindow() const { return m_Window && !m_OwnsWindow; }
  // Full screen covers the desktop at its own mode (the back buffer is
  // scaled onto it); the swap waits for the display when asked.
  void SetPresentation(bool fullScreen, bool waitForDisplay);
  // Drawable size of the window in pixels.
  void GetDrawableSize(int* width, int* height) const;
  bool HasClipControl() const { return m_ClipControl; }
  bool HasS3tc() const { return m_S3tc; }
  bool HasAnisotropy() const { return m_Anisotropy; }
  float MaxAnisotropy() const { return m_MaxAnisotropy; }
  // Whether the context rasterizes on the CPU (Mesa's llvmpipe and softpipe,
  // the classic software rasterizer): there anisotropic sampling costs
  // several texel fetches a fragment, more than doubling a frame's raster
  // time, so the device offers trilinear filtering alone.
  bool IsSoftwareRasterizer() const { return m_SoftwareRasterizer; }
  // Whether a GL_RENDERER string names such a rasterizer.
  static bool NamesSoftwareRasterizer(const std::string& renderer);
  const std::string& Renderer() const { return m_Renderer; }

 private:
  bool CreateGlContext();
  bool ReadFeatures();

  SDL_Window* m_Window = nullptr;
  bool m_OwnsWindow = false;
  bool m_InitedVideo = false;
  void* m_Context = nullptr;
  bool m_ClipControl = false;
  bool m_Robust = false;
  bool m_KhrDebug = false;
  bool m_S3tc = false;
  bool m_Anisotropy = false;
  float m_MaxAnisotropy = 1.0f;
  bool m_SoftwareRasterizer = false;
  std::string m_Renderer;
};

}  // namespace plat::gfx::gl
