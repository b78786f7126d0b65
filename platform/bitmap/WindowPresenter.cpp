/*
 * Keeps a 32-bit picture in memory and shows it by uploading it to a texture and drawing one quad
 * over the window. Create sets up the context, program and texture; after that each frame is a
 * Lock, drawing into the returned target, and a Present. A nonzero m_Program marks the presenter
 * as usable, so Lock and Present fail before Create and after Destroy. The texture size is
 * remembered apart from the picture size, which tells Present when the texture needs new storage.
 */
#include "platform/bitmap/WindowPresenter.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <string>

#include "platform/debug/Debug.h"

namespace plat::bitmap {

namespace {

void Log(const std::string& text) {
  plat::debug::OutputDebugString(("WindowPresenter: " + text + "\n").c_str());
}

// Four corners from the vertex number alone, so no vertex buffer is needed.
// Row 0 of the picture is its top, the last row of GL's window.
constexpr const char* kVertexShader = R"(#version 330 core
out vec2 v_Texel;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
  v_Texel = vec2(corner.x, 1.0 - corner.y);
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Alpha is fixed at 1 because the fourth byte of a picture pixel is padding, not opacity.
constexpr const char* kFragmentShader = R"(#version 330 core
in vec2 v_Texel;
out vec4 o_Colour;
uniform sampler2D u_Picture;
void main() {
  o_Colour = vec4(texture(u_Picture, v_Texel).rgb, 1.0);
}
)";

// Returns 0 on failure, after logging the compiler's message, cut to the 512-byte buffer.
GLuint CompileShader(GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_TRUE) return shader;
  char text[512] = {};
  glGetShaderInfoLog(shader, sizeof(text), nullptr, text);
  Log(std::string("a shader did not compile: ") + text);
  glDeleteShader(shader);
  return 0;
}

// Both shaders are compiled even if the first fails, so one run logs the errors of both.
GLuint LinkProgram() {
  const GLuint vertex = CompileShader(GL_VERTEX_SHADER, kVertexShader);
  const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, kFragmentShader);
  GLuint program = 0;
  if (vertex != 0 && fragment != 0) {
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
      Log("the program did not link");
      glDeleteProgram(program);
      program = 0;
    }
  }
  // A shader attached to a program is only marked here and goes when the program does, so this
  // suits success and failure alike.
  if (vertex != 0) glDeleteShader(vertex);
  if (fragment != 0) glDeleteShader(fragment);
  return program;
}

}  // namespace

WindowPresenter::~WindowPresenter() {
  Destroy();
}

// Can be called again: the old context and picture go first. A failure at either step leaves
// IsValid() false.
bool WindowPresenter::Create(SDL_Window* window, int width, int height) {
  Destroy();
  if (!m_Context.Create(window, width, height)) return false;
  m_Program = LinkProgram();
  if (m_Program == 0) {
    Destroy();
    return false;
  }
  glUseProgram(m_Program);
  // The sampler reads texture unit 0, the unit Present makes active before it draws.
  glUniform1i(glGetUniformLocation(m_Program, "u_Picture"), 0);
  // Holds no attributes, but a core profile will not draw without a vertex array bound.
  glGenVertexArrays(1, &m_VertexArray);
  glGenTextures(1, &m_Texture);
  glBindTexture(GL_TEXTURE_2D, m_Texture);
  // One texel to one pixel when the window has the picture's size; nearest
  // keeps the edges of the art sharp when a desktop scales the window.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // The new texture has no storage yet; a size of 0 makes the first Present allocate it.
  m_TextureWidth = 0;
  m_TextureHeight = 0;
  return true;
}

void WindowPresenter::Destroy() {
  // The texture, program and vertex array go with their context; making it
  // current first could touch a desktop window that is already gone.
  m_Texture = 0;
  m_VertexArray = 0;
  m_Program = 0;
  m_TextureWidth = 0;
  m_TextureHeight = 0;
  m_Context.Destroy();
  m_Picture.Release();
}

// The picture is remade, and so zeroed, only when the size changes; otherwise the last frame is
// still in it. The target stays good until a Lock with another size or a Destroy.
bool WindowPresenter::Lock(int width, int height, DrawTarget* target) {
  if (target == nullptr) return false;
  *target = {};
  if (!IsValid()) return false;
  if (m_Picture.Width() != width || m_Picture.Height() != height || m_Picture.BitsPerPixel() != 32) {
    // A failed Create has already released the old picture, so Present also returns false until a
    // Lock succeeds.
    if (!m_Picture.Create(width, height, 32)) return false;
  }
  *target = m_Picture.Target();
  return true;
}

bool WindowPresenter::Present() {
  if (!IsValid() || !m_Picture.HasPixels()) return false;
  m_Context.MakeCurrent();
  glBindTexture(GL_TEXTURE_2D, m_Texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Counted in pixels, not bytes, hence the division by 4. It is set back to 0 after the upload so
  // that it does not affect later ones.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, m_Picture.Pitch() / 4);
  if (m_TextureWidth != m_Picture.Width() || m_TextureHeight != m_Picture.Height()) {
    // GL_BGRA with unsigned bytes matches the B, G, R, X order in memory, so no conversion is
    // needed beforehand.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_Picture.Width(), m_Picture.Height(), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, m_Picture.Pixels());
    m_TextureWidth = m_Picture.Width();
    m_TextureHeight = m_Picture.Height();
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_TextureWidth, m_TextureHeight, GL_BGRA, GL_UNSIGNED_BYTE,
                    m_Picture.Pixels());
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);

  int width = 0;
  int height = 0;
  // The drawable can have more pixels than the window size suggests on a scaled desktop; the
  // viewport uses the drawable so the quad still fills it.
  m_Context.GetDrawableSize(&width, &height);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glUseProgram(m_Program);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(m_VertexArray);
  // Vertices 0 to 3 give the corners (0,0), (1,0), (0,1), (1,1), which as a strip form two
  // triangles over the whole viewport.
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindVertexArray(0);
  m_Context.Swap();
  return true;
}

}  // namespace plat::bitmap
