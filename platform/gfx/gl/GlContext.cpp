#include "platform/gfx/gl/GlContext.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cctype>
#include <string>

#include "platform/debug/Debug.h"

namespace plat::gfx::gl {

namespace {
void Log(const std::string& text) {
  plat::debug::OutputDebugString(text.c_str());
}
}  // namespace

GlContext::~GlContext() {
  Destroy();
}

bool GlContext::Create(SDL_Window* window, int width, int height) {
  Destroy();
  // Our own reference to SDL's video (SDL counts them), so the window lives
  // as long as the context whoever else lets go of video.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Log(std::string("GlContext: no video: ") + SDL_GetError() + "\n");
    return false;
  }
  m_InitedVideo = true;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The device draws into its own frame buffer objects; the window's buffer
  // only receives the finished frame, so it needs no depth of its own.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  if (window) {
    m_Window = window;
  } else {
    m_Window = SDL_CreateWindow("Varnholt", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!m_Window) {
      Log(std::string("GlContext: no window: ") + SDL_GetError() + "\n");
      Destroy();
      return false;
    }
    m_OwnsWindow = true;
  }
  if (!CreateGlContext()) {
    Log(std::string("GlContext: no OpenGL 3.3 core context: ") + SDL_GetError() + "\n");
    Destroy();
    return false;
  }
  SDL_GL_MakeCurrent(m_Window, m_Context);
  SDL_GL_SetSwapInterval(0);
  if (!ReadFeatures()) {
    Destroy();
    return false;
  }
  return true;
}

bool GlContext::CreateGlContext() {
  const bool debug = DebugOutputWanted();
  // A context that reports a reset by the driver (a hung or removed GPU)
  // lets the device report itself lost instead of drawing into nothing;
  // drivers without the robustness extension get a plain context.
  for (int robust = 1; robust >= 0; --robust) {
    int flags = debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0;
    if (robust) flags |= SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, flags);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION,
                        robust ? SDL_GL_CONTEXT_RESET_LOSE_CONTEXT : SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
    m_Context = SDL_GL_CreateContext(m_Window);
    if (m_Context) break;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
  return m_Context != nullptr;
}

bool GlContext::Recreate() {
  if (!m_Window) return false;
  if (m_Context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_Context));
  m_Context = nullptr;
  if (!CreateGlContext()) {
    Log(std::string("GlContext: the context could not be made again: ") + SDL_GetError() + "\n");
    return false;
  }
  SDL_GL_MakeCurrent(m_Window, m_Context);
  SDL_GL_SetSwapInterval(0);
  return ReadFeatures();
}

bool GlContext::DebugOutputWanted() {
  const char* value = SDL_getenv("VN_GL_DEBUG");
  return value && value[0] == '1';
}

bool GlContext::ResetHappened() {
  if (!m_Context || !m_Robust) return false;
  MakeCurrent();
  const GLenum status = epoxy_gl_version() >= 45 ? glGetGraphicsResetStatus() : glGetGraphicsResetStatusARB();
  return status != GL_NO_ERROR;
}

bool GlContext::ReadFeatures() {
  if (epoxy_gl_version() < 33) {
    Log("GlContext: OpenGL 3.3 is needed\n");
    return false;
  }
  m_Robust = false;
  if (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_robustness")) {
    GLint strategy = 0;
    glGetIntegerv(GL_RESET_NOTIFICATION_STRATEGY, &strategy);
    m_Robust = strategy == GL_LOSE_CONTEXT_ON_RESET;
  }
  m_KhrDebug = epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_KHR_debug");
  m_ClipControl = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
  m_S3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
  m_Anisotropy = epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                 epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
  if (m_Anisotropy) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &m_MaxAnisotropy);
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  m_SoftwareRasterizer = NamesSoftwareRasterizer(renderer ? renderer : "");
  m_Renderer = std::string(renderer ? renderer : "?") + " / " + (version ? version : "?");
  Log("GlContext: " + m_Renderer + (m_ClipControl ? "" : " (no clip control)") +
      (m_S3tc ? "" : " (no S3TC)") + "\n");
  return true;
}

bool GlContext::NamesSoftwareRasterizer(const std::string& renderer) {
  std::string name = renderer;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* software : {"llvmpipe", "softpipe", "software rasterizer", "swrast"})
    if (name.find(software) != std::string::npos) return true;
  return false;
}

void GlContext::Destroy() {
  if (m_Context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_Context));
  m_Context = nullptr;
  if (m_OwnsWindow && m_Window) SDL_DestroyWindow(m_Window);
  m_Window = nullptr;
  m_OwnsWindow = false;
  if (m_InitedVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  m_InitedVideo = false;
}

void GlContext::SetPresentation(bool fullScreen, bool waitForDisplay) {
  if (!m_Context) return;
  if (IsCallersWindow() && fullScreen && (SDL_GetWindowFlags(m_Window) & SDL_WINDOW_FULLSCREEN) == 0) {
    // Full screen covers the desktop without changing its mode. The window
    // is given the desktop's place and size itself first: a desktop without
    // a window manager never acts on the full-screen request, and the window
    // would keep its old size while SDL reports the desktop's.
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(m_Window);
    if (SDL_GetDisplayBounds(display >= 0 ? display : 0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
      SDL_SetWindowPosition(m_Window, bounds.x, bounds.y);
      SDL_SetWindowSize(m_Window, bounds.w, bounds.h);
    }
  }
  if (IsCallersWindow() &&
      SDL_SetWindowFullscreen(m_Window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    Log(std::string("GlContext: full-screen switch refused: ") + SDL_GetError() + "\n");
  }
  SDL_GL_SetSwapInterval(waitForDisplay ? 1 : 0);
}

void GlContext::MakeCurrent() {
  // Asking SDL costs a thread-local read; switching costs a driver call,
  // which every draw would pay.
  if (m_Context && SDL_GL_GetCurrentContext() != m_Context)
    SDL_GL_MakeCurrent(m_Window, static_cast<SDL_GLContext>(m_Context));
}

void GlContext::Swap() {
  if (m_Context) SDL_GL_SwapWindow(m_Window);
}

void GlContext::GetDrawableSize(int* width, int* height) const {
  *width = 0;
  *height = 0;
  if (m_Window) SDL_GL_GetDrawableSize(m_Window, width, height);
}

}  // namespace plat::gfx::gl
