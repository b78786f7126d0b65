/*
 * Turns a Direct3D-style device interface into OpenGL calls made with 3.3 core shaders. Setters
 * check their arguments, store the value and mark what it feeds: dirty bits for program key,
 * textures and raster state, version numbers for groups of uniforms. A draw validates its input
 * and then goes through PrepareDraw, which brings GL up to date in a fixed order before the GL
 * draw is issued. Pictures are drawn into an off-screen back buffer; Present copies it to the
 * window and makes the device forget its shadows of GL state. Init has to succeed before the
 * device is used, and after a lost context Reset rebuilds the GL side.
 */
#include "platform/gfx/gl/GlDevice.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/Formats.h"
#include "platform/gfx/GfxLog.h"
#include "platform/gfx/gl/GlShaderKey.h"

namespace plat::gfx::gl {

namespace {

// Largest stride SetStreamSource accepts. GetDeviceCaps reports the same 255 as a number of its
// own, so the two have to change together. Strides passed to the draws from memory are not
// compared with it.
constexpr uint32_t kMaxStreamStride = 255;
// Render-state ids of the stencil test beyond those the layer names.
constexpr uint32_t kRsStencilFail = 53, kRsStencilZFail = 54, kRsStencilPass = 55, kRsStencilFunc = 56,
                   kRsStencilRef = 57, kRsStencilMask = 58, kRsStencilWriteMask = 59;
// Source blend values that decide both factors at once. ApplyRasterState handles them before it
// calls GlBlend, which does not know them and would turn either into GL_ONE; the destination blend
// state is ignored while one of them is set.
constexpr uint32_t kBlendBothSrcAlpha = 12, kBlendBothInvSrcAlpha = 13;

uint32_t RS(const StateBlock& s, RenderState r) {
  return s.RenderStateValue(r);
}
// For states that have no name in the RenderState enumeration, such as the stencil ids above; the
// number is cast to the enumeration and looked up like a named state.
uint32_t RSRaw(const StateBlock& s, uint32_t id) {
  return s.RenderStateValue(static_cast<RenderState>(id));
}

// Unpacks a colour with alpha in the top byte into red, green, blue, alpha order between 0 and 1.
// For example 0x80FF4000 gives 1.0, 64/255 = 0.251, 0.0 and 128/255 = 0.502.
void ColorToVec(uint32_t argb, float out[4]) {
  out[0] = ((argb >> 16) & 255) / 255.0f;
  out[1] = ((argb >> 8) & 255) / 255.0f;
  out[2] = (argb & 255) / 255.0f;
  out[3] = ((argb >> 24) & 255) / 255.0f;
}

// Computes a times b for row vectors: a vertex multiplied by the result goes through `a` first and
// `b` second. SetUniforms relies on that order when it passes world and then view.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  return r;
}

// Inverse of the upper 3x3 of a row-major matrix, row-major; the identity
// when the matrix is singular.
void Inverse3(const Matrix& m, float out[9]) {
  const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
  const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
  const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
  // A, B and C are the cofactors of the first row; the determinant is expanded along that row from
  // them, so the work is shared with the first column of the inverse below.
  const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const float det = a * A + b * B + c * C;
  // A matrix that flattens an axis, such as a scale of 0 in z, has determinant 0, and dividing by
  // it would fill the normal matrix with infinities.
  if (std::fabs(det) < 1e-30f) {
    const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(out, id, sizeof(id));
    return;
  }
  // The remaining entries are cofactors written to transposed places, divided by the determinant.
  // A scale of 2, 4, 5 has determinant 40 and gives 20/40 = 0.5, 10/40 = 0.25 and 8/40 = 0.2 on
  // the diagonal.
  const float inv = 1.0f / det;
  out[0] = A * inv;
  out[1] = -(b * i - c * h) * inv;
  out[2] = (b * f - c * e) * inv;
  out[3] = B * inv;
  out[4] = (a * i - c * g) * inv;
  out[5] = -(a * f - c * d) * inv;
  out[6] = C * inv;
  out[7] = -(a * h - b * g) * inv;
  out[8] = (a * e - b * d) * inv;
}

// Render targets and dynamic resources live on the device only.
bool PoolAllows(Pool pool, uint32_t usage) {
  if (pool != Pool::Default && pool != Pool::Managed && pool != Pool::SystemMem) return false;
  // Either usage bit is enough to demand the default pool: a dynamic buffer in the managed pool is
  // refused, while a usage without both bits passes in each of the three pools accepted above.
  return !((usage & (kUsageRenderTarget | kUsageDynamic)) && pool != Pool::Default);
}

GLenum GlPrimitive(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::PointList:
      return GL_POINTS;
    case PrimitiveType::LineList:
      return GL_LINES;
    case PrimitiveType::LineStrip:
      return GL_LINE_STRIP;
    case PrimitiveType::TriangleList:
      return GL_TRIANGLES;
    case PrimitiveType::TriangleStrip:
      return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan:
      return GL_TRIANGLE_FAN;
  }
  // Reached for a number outside the enumeration. The draw calls refuse such a type through
  // ValidPrimitive before they get here, so the value mainly gives the function a defined result.
  return GL_TRIANGLES;
}

// The enumeration value comes straight from the caller and can hold an arbitrary number, so its
// numeric range is tested. The draws depend on this before they hand the type to GlPrimitive.
bool ValidPrimitive(PrimitiveType type) {
  const uint32_t t = static_cast<uint32_t>(type);
  return t >= 1 && t <= 6;
}

// Translates a comparison number for the depth and stencil tests. Numbers outside 1 to 7,
// including 0, become GL_ALWAYS, so an unknown value lets pixels through instead of hiding the
// geometry.
GLenum GlCompare(uint32_t cmp) {
  switch (cmp) {
    case 1:
      return GL_NEVER;
    case 2:
      return GL_LESS;
    case 3:
      return GL_EQUAL;
    case 4:
      return GL_LEQUAL;
    case 5:
      return GL_GREATER;
    case 6:
      return GL_NOTEQUAL;
    case 7:
      return GL_GEQUAL;
    default:
      return GL_ALWAYS;
  }
}

// Numbers outside 1 to 11 become GL_ONE. The two values that stand for a pair of factors have to
// be resolved by the caller, because one return value cannot carry both.
GLenum GlBlend(uint32_t blend) {
  switch (blend) {
    case 1:
      return GL_ZERO;
    case 2:
      return GL_ONE;
    case 3:
      return GL_SRC_COLOR;
    case 4:
      return GL_ONE_MINUS_SRC_COLOR;
    case 5:
      return GL_SRC_ALPHA;
    case 6:
      return GL_ONE_MINUS_SRC_ALPHA;
    case 7:
      return GL_DST_ALPHA;
    case 8:
      return GL_ONE_MINUS_DST_ALPHA;
    case 9:
      return GL_DST_COLOR;
    case 10:
      return GL_ONE_MINUS_DST_COLOR;
    case 11:
      return GL_SRC_ALPHA_SATURATE;
    default:
      return GL_ONE;
  }
}

// Operations 4 and 5 stop at the ends of the stencil range, while 7 and 8 wrap round: with 8
// stencil bits, raising 255 stays at 255 with GL_INCR and becomes 0 with GL_INCR_WRAP. Unlisted
// numbers keep the stored value.
GLenum GlStencilOp(uint32_t op) {
  switch (op) {
    case 2:
      return GL_ZERO;
    case 3:
      return GL_REPLACE;
    case 4:
      return GL_INCR;
    case 5:
      return GL_DECR;
    case 6:
      return GL_INVERT;
    case 7:
      return GL_INCR_WRAP;
    case 8:
      return GL_DECR_WRAP;
    default:
      return GL_KEEP;
  }
}

GLint GlAddress(uint32_t mode) {
  switch (mode) {
    case 2:
      return GL_MIRRORED_REPEAT;
    case 3:
      return GL_CLAMP_TO_EDGE;
    case 4:
      return GL_CLAMP_TO_BORDER;
    case 5:
      // Mirroring once and then clamping is core from GL 4.4 on. Older contexts repeat the mirror
      // instead: both give the same picture for coordinates from -1 to 1 and differ outside that
      // range.
      return epoxy_gl_version() >= 44 ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
    default:
      return GL_REPEAT;
  }
}

// How GL reads a register of a vertex-shader declaration.
struct GlAttribFormat {
  // Number of components, or GL_BGRA for packed colours, which glVertexAttribPointer accepts in
  // the place of a count.
  GLint size;
  GLenum type;
  GLboolean normalized;
};
// Gives the arguments of glVertexAttribPointer for one declared register. Types without
// normalization arrive in the shader as plain numbers, so a byte of 200 reads as 200.0; a colour
// byte of 255 reads as 1.0.
GlAttribFormat AttribFormatOf(VsdType type) {
  switch (type) {
    case VsdType::Float1:
      return {1, GL_FLOAT, GL_FALSE};
    case VsdType::Float2:
      return {2, GL_FLOAT, GL_FALSE};
    case VsdType::Float3:
      return {3, GL_FLOAT, GL_FALSE};
    case VsdType::Float4:
      return {4, GL_FLOAT, GL_FALSE};
    case VsdType::D3DColor:
      // GL_BGRA makes GL swap red and blue while fetching, so a colour stored as a 32-bit ARGB
      // value reaches the shader in red, green, blue, alpha order. GL allows this size only
      // together with normalization.
      return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    case VsdType::UByte4:
      return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case VsdType::Short2:
      return {2, GL_SHORT, GL_FALSE};
    case VsdType::Short4:
      return {4, GL_SHORT, GL_FALSE};
  }
  return {4, GL_FLOAT, GL_FALSE};
}

// Makes one triangle that covers the window from gl_VertexID alone, so no vertex buffer is needed.
// Vertices 0, 1 and 2 land at (-1,-1), (3,-1) and (-1,3); the parts outside the -1 to 1 square are
// clipped. Their texture coordinates (0,1), (2,1) and (0,-1) run from 0 to 1 over the visible
// part.
const char kCompositeVs[] = R"(#version 330 core
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
  // The back buffer keeps row 0 on top; the window's row 0 is at the bottom.
  vUv = vec2((p.x + 1.0) * 0.5, (1.0 - p.y) * 0.5);
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char kCompositeFs[] = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uFrame;
uniform sampler2D uGamma;
uniform int uGammaOn;
out vec4 fragColor;
void main() {
  vec4 c = texture(uFrame, vUv);
  if (uGammaOn != 0) {
    ivec3 i = ivec3(clamp(c.rgb, 0.0, 1.0) * 255.0 + 0.5);
    c.r = texelFetch(uGamma, ivec2(i.r, 0), 0).r;
    c.g = texelFetch(uGamma, ivec2(i.g, 0), 0).g;
    c.b = texelFetch(uGamma, ivec2(i.b, 0), 0).b;
  }
  fragColor = vec4(c.rgb, 1.0);
}
)";

}  // namespace

// ---------------------------------------------------------------------------
// Creation and lifetime

GlDevice::GlDevice() : m_Core(std::make_shared<GlCore>()) {}

// Init can stop at any of its steps, so a failed device is released with part of its members still
// zero; the destructor therefore tests the handles before it deletes them. The caller gets null in
// that case.
GlDevice* GlDevice::Create(WindowHandle window, PresentParameters* params) {
  auto* device = new GlDevice();
  if (!device->Init(window, params)) {
    device->Release();
    return nullptr;
  }
  return device;
}

// Works out the real presentation parameters, creates context, GL objects and surfaces in that
// order, and writes the resolved size, format and buffer count back to the caller's `params`. Null
// parameters are accepted and stand for a default-constructed set.
bool GlDevice::Init(WindowHandle window, PresentParameters* params) {
  PresentParameters p = params ? *params : PresentParameters{};
  int width = static_cast<int>(p.backBufferWidth ? p.backBufferWidth : 640);
  int height = static_cast<int>(p.backBufferHeight ? p.backBufferHeight : 480);
  auto* sdlWindow = static_cast<SDL_Window*>(window);
  // A zero in either dimension takes both from the window: a request of 800 by 0 for a 1024 by 768
  // window gives 1024 by 768. Without a window the fallback of 640 by 480 fills in just the
  // missing one.
  if (sdlWindow && p.windowed && (p.backBufferWidth == 0 || p.backBufferHeight == 0)) {
    SDL_GetWindowSize(sdlWindow, &width, &height);
  }
  if (!m_Core->Context().Create(sdlWindow, width, height)) return false;
  // Stored before the size is final because ApplyPresentation reads m_Params. The drawable is
  // measured after that call, since switching to full screen can change it.
  m_Params = p;
  ApplyPresentation();
  // Full screen covers the desktop, whose mode is never changed: the back
  // buffer is the window's drawable, so that the screen the game lays out
  // is the one shown and clicked, whatever size was asked for.
  if (sdlWindow && !p.windowed) m_Core->Context().GetDrawableSize(&width, &height);
  if (width <= 0 || height <= 0) {
    GfxLog("GlDevice: window has no area\n");
    return false;
  }
  p.backBufferWidth = static_cast<uint32_t>(width);
  p.backBufferHeight = static_cast<uint32_t>(height);
  if (p.backBufferFormat == Format::Unknown) p.backBufferFormat = Format::X8R8G8B8;
  if (p.backBufferCount == 0) p.backBufferCount = 1;
  m_Params = p;
  if (params) *params = p;

  if (!CreateGlObjects()) return false;
  // The ramp that changes nothing: 8-bit level i spread over 16 bits, so 0 stays 0, 128 becomes
  // 32896 and 255 becomes 65535. The gamma texture is not filled here; while the ramp is the
  // identity, the composite shader does not look into it.
  for (int i = 0; i < 256; ++i)
    m_Gamma.red[i] = m_Gamma.green[i] = m_Gamma.blue[i] = static_cast<uint16_t>(i * 257);
  m_GammaIdentity = true;

  // The surfaces come before the defaults because SetDefaults reads the bound targets: the
  // viewport takes the size of the render target, and the initial state depends on whether a depth
  // target exists.
  if (!CreateDeviceSurfaces()) return false;
  SetDefaults();
  return true;
}

namespace {
// The parameter list is fixed by GL's callback type, so the unused ones stay. Messages of
// notification severity are dropped, as drivers can send them for ordinary calls and would flood
// the log.
void GLAPIENTRY DebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                             const GLchar* message, const void* user) {
  (void)source;
  (void)id;
  (void)length;
  (void)user;
  if (severity == GL_DEBUG_SEVERITY_NOTIFICATION) return;
  GfxLog("GL: %s (type 0x%x)\n", message ? message : "", type);
}
}  // namespace

// Makes the GL objects the device owns besides its surfaces. It runs at creation and again from
// RecreateContext, which sets the old names to 0 first; it overwrites the handles without deleting
// what they held.
bool GlDevice::CreateGlObjects() {
  m_Core->MakeCurrent();
  if (GlContext::DebugOutputWanted()) {
    m_Core->SetDebugChecks(true);
    if (m_Core->Context().HasKhrDebug()) {
      glEnable(GL_DEBUG_OUTPUT);
      // Makes the driver call DebugMessage inside the GL call that caused the message, so a
      // breakpoint there shows the offending caller on the stack.
      glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
      glDebugMessageCallback(DebugMessage, nullptr);
    }
  }
  // Gives GL the clip depth of 0 to 1 that Direct3D projections produce, in place of GL's -1 to 1.
  // Where the extension is absent, SetUniforms passes other depth factors to the programs to make
  // up for it.
  if (m_Core->Context().HasClipControl()) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  // Flat shading takes the colours of each triangle's first vertex.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  // The core profile draws only with a vertex array object bound. This one stays bound while the
  // context lives, and the shadows m_Attribs and m_ElementBuffer describe its contents; binding
  // another would make them wrong.
  glGenVertexArrays(1, &m_Vao);
  glBindVertexArray(m_Vao);
  glGenBuffers(1, &m_StreamVbo);
  glGenBuffers(1, &m_StreamIbo);
  glGenSamplers(kMaxTextureStages, m_Samplers);
  // A shader input whose array is switched off reads this constant instead: zeros with a fourth
  // component of 1. Vertex formats that lack a component depend on it.
  for (GLuint i = 0; i < kMaxVsInputs; ++i) glVertexAttrib4f(i, 0.0f, 0.0f, 0.0f, 1.0f);

  std::string log;
  GLuint vs = CompileShader(GL_VERTEX_SHADER, kCompositeVs, &log);
  // The fragment shader is not tried after the vertex shader failed, so `log` still holds the
  // first error when it is printed below.
  GLuint fs = vs ? CompileShader(GL_FRAGMENT_SHADER, kCompositeFs, &log) : 0;
  m_CompositeProgram = fs ? LinkProgram(vs, fs, &log) : 0;
  // The linked program keeps what it needs, so the shader objects can go whether or not linking
  // worked.
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  if (!m_CompositeProgram) {
    GfxLog("GlDevice: composite program: %s\n", log.c_str());
    return false;
  }
  glUseProgram(m_CompositeProgram);
  // Sampler uniforms are stored in the program object, so setting them once is enough.
  // DrawComposite has to put the frame on unit 0 and the gamma row on unit 1 to match.
  glUniform1i(glGetUniformLocation(m_CompositeProgram, "uFrame"), 0);
  glUniform1i(glGetUniformLocation(m_CompositeProgram, "uGamma"), 1);
  m_CompositeGammaOn = glGetUniformLocation(m_CompositeProgram, "uGammaOn");
  glUseProgram(0);
  glGenTextures(1, &m_GammaTexture);
  // The calls above changed bindings without telling the shadows, and after a lost context the
  // shadows still describe the old one.
  ForgetGlState();
  return GlCore::CheckErrors("device creation");
}

void GlDevice::ApplyPresentation() {
  // In a window the picture goes out at once; full screen waits for the
  // display unless the caller asked for immediate presentation.
  const bool wait = !m_Params.windowed && m_Params.presentationInterval != kPresentIntervalImmediate;
  m_Core->Context().SetPresentation(!m_Params.windowed, wait);
}

// Makes the back buffer, and a depth surface of the same size when one was asked for, and binds
// both as current targets. Existing pointers are overwritten, so Reset releases the old surfaces
// before it calls this.
bool GlDevice::CreateDeviceSurfaces() {
  auto color = std::make_shared<GlStore>(m_Core, GlStore::Kind::RenderTarget, m_Params.backBufferFormat,
                                         m_Params.backBufferWidth, m_Params.backBufferHeight, 1, true);
  if (!color->Init()) {
    GfxLog("GlDevice: back buffer of %ux%u in format %u could not be made\n", m_Params.backBufferWidth,
           m_Params.backBufferHeight, ToU32(m_Params.backBufferFormat));
    return false;
  }
  m_BackBuffer = new GlSurface(color, 0, 0, kUsageRenderTarget, Pool::Default, false);
  m_RenderTarget = m_BackBuffer;
  // Back buffer and bound target hold a reference each, though they point to the same surface.
  // ReleaseBindings can then drop the binding without destroying the back buffer.
  m_RenderTarget->AddRef();
  if (m_Params.enableAutoDepthStencil) {
    Format df =
        m_Params.autoDepthStencilFormat == Format::Unknown ? Format::D24S8 : m_Params.autoDepthStencilFormat;
    auto depth = std::make_shared<GlStore>(m_Core, GlStore::Kind::Depth, df, m_Params.backBufferWidth,
                                           m_Params.backBufferHeight, 1, false);
    if (!depth->Init()) {
      GfxLog("GlDevice: depth surface could not be made\n");
      return false;
    }
    m_AutoDepth = new GlSurface(depth, 0, 0, kUsageDepthStencil, Pool::Default, false);
    m_DepthTarget = m_AutoDepth;
    m_DepthTarget->AddRef();
  }
  // Makes the next ApplyTarget attach the new surfaces; until then the draw frame buffer still
  // describes the earlier ones.
  m_TargetDirty = true;
  return true;
}

void GlDevice::SetDefaults() {
  m_State.SetDefaults(m_DepthTarget != nullptr);
  Viewport vp;
  vp.width = m_RenderTarget ? m_RenderTarget->Width() : m_Params.backBufferWidth;
  vp.height = m_RenderTarget ? m_RenderTarget->Height() : m_Params.backBufferHeight;
  m_State.SetViewport(vp);
  // Bumping the stamp makes paletted textures expand their texels again, because the palettes in
  // the state were just reset.
  m_PaletteStamp += 1;
  // A new version for each group makes every program resend its uniforms the next time it draws,
  // whatever it received before the defaults were restored.
  for (int g = 0; g < kUniformGroups; ++g) Touch(g);
  // No program carries this stamp, so SetUniforms cannot take its shortcut of sending just the
  // changed range and sends the full set of vertex constants.
  m_ConstantBase = ~0ull;
  m_Dirty = kDirtyAll;
  SelectVertexInput();
}

// Drops the references the bindings hold and leaves the pointers null. ApplyTarget and AfterDraw
// use m_RenderTarget without a test, so a target has to be bound again before the device draws.
void GlDevice::ReleaseBindings() {
  for (auto& t : m_Textures) {
    if (t) t->Release();
    t = nullptr;
  }
  for (auto& s : m_Streams) {
    if (s.buffer) s.buffer->Release();
    s = Stream{};
  }
  if (m_Indices) m_Indices->Release();
  m_Indices = nullptr;
  if (m_RenderTarget) m_RenderTarget->Release();
  m_RenderTarget = nullptr;
  if (m_DepthTarget) m_DepthTarget->Release();
  m_DepthTarget = nullptr;
}

GlDevice::~GlDevice() {
  // Deleting GL names needs the context they belong to. Bindings go first, then the surfaces, then
  // the device's own objects; m_Core is shared and may outlive the device through its resources.
  m_Core->MakeCurrent();
  ReleaseBindings();
  if (m_BackBuffer) m_BackBuffer->Release();
  if (m_AutoDepth) m_AutoDepth->Release();
  if (m_Cursor) SDL_FreeCursor(m_Cursor);
  m_Cache.Clear();
  if (m_Vao) glDeleteVertexArrays(1, &m_Vao);
  if (m_StreamVbo) glDeleteBuffers(1, &m_StreamVbo);
  if (m_StreamIbo) glDeleteBuffers(1, &m_StreamIbo);
  // The samplers are generated in one call, so the first name tells whether the whole array
  // exists.
  if (m_Samplers[0]) glDeleteSamplers(kMaxTextureStages, m_Samplers);
  if (m_CompositeProgram) glDeleteProgram(m_CompositeProgram);
  if (m_GammaTexture) glDeleteTextures(1, &m_GammaTexture);
}

// ---------------------------------------------------------------------------
// Status

uint32_t GlDevice::GetAvailableTextureMem() {
  // The inner minimum keeps the unsigned subtraction from wrapping: with 300 MB used of a 256 MB
  // budget the answer is 0 instead of a huge number.
  return static_cast<uint32_t>(m_Core->m_TotalBytes - std::min(m_Core->m_UsedBytes, m_Core->m_TotalBytes));
}

Result GlDevice::GetDeviceCaps(Caps* caps) {
  if (!caps) return kErrInvalidCall;
  Caps c;
  c.deviceType = DeviceType::Hal;
  c.devCaps = kDevCapsHwTransformAndLight;
  c.presentationIntervals = kPresentIntervalOne | kPresentIntervalImmediate;
  c.textureCaps = kTextureCapsPerspective | kTextureCapsAlpha | kTextureCapsMipMap | kTextureCapsCubeMap |
                  kTextureCapsMipCubeMap;
  uint32_t filters = kFilterCapsLegacyNearest | kFilterCapsLegacyLinear | kFilterCapsLegacyMipNearest |
                     kFilterCapsLegacyMipLinear | kFilterCapsLegacyLinearMipNearest |
                     kFilterCapsLegacyLinearMipLinear | kFilterCapsMinPoint | kFilterCapsMinLinear |
                     kFilterCapsMipPoint | kFilterCapsMipLinear | kFilterCapsMagPoint | kFilterCapsMagLinear;
  // On a software rasterizer anisotropic filtering is not reported. This affects the reported
  // capabilities alone: BindTextures still applies it when a stage asks for it and the context has
  // it.
  const bool anisotropic = m_Core->Context().HasAnisotropy() && !m_Core->Context().IsSoftwareRasterizer();
  if (anisotropic) filters |= kFilterCapsMinAnisotropic | kFilterCapsMagAnisotropic;
  c.textureFilterCaps = filters;
  c.cubeTextureFilterCaps = filters;
  c.textureAddressCaps = 0x1F;
  // Stays in place should the query leave the variable untouched. The reported size is capped at
  // 4096, the limit CreateTexture enforces, so a driver offering 16384 still reports 4096.
  GLint maxSize = 2048;
  m_Core->MakeCurrent();
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  c.maxTextureWidth = c.maxTextureHeight = static_cast<uint32_t>(std::min(maxSize, 4096));
  c.maxAnisotropy = anisotropic ? static_cast<uint32_t>(std::max(1.0f, m_Core->Context().MaxAnisotropy())) : 1;
  uint32_t ops = 0;
  // Sets a capability bit for 23 of the 26 operations. A new operation in the shader generator has
  // to be let through here before callers that check capabilities will use it.
  for (uint32_t op = 1; op <= 26; ++op) {
    if (op == 17 || op == 22 || op == 23) continue;  // premodulate and bump mapping are not offered
    ops |= TextureOpCapBit(op);
  }
  c.textureOpCaps = ops;
  c.maxTextureBlendStages = kMaxTextureStages;
  c.maxSimultaneousTextures = kMaxTextureStages;
  c.maxActiveLights = kMaxLights;
  c.maxStreams = kMaxStreams;
  c.maxStreamStride = 255;
  c.maxPrimitiveCount = 0xFFFFF;
  c.maxVertexIndex = 0xFFFFFF;
  c.vertexShaderVersion = VertexShaderVersion(1, 1);
  c.maxVertexShaderConst = kMaxVertexShaderConstants;
  // No pixel shaders are offered, which agrees with SetPixelShader accepting nothing but handle 0.
  c.pixelShaderVersion = 0;
  *caps = c;
  return kOk;
}

// Describes the back buffer, not the monitor: size and format come from the resolved parameters,
// and the refresh rate is a fixed 60 that is not queried.
Result GlDevice::GetDisplayMode(DisplayMode* mode) {
  if (!mode) return kErrInvalidCall;
  mode->width = m_Params.backBufferWidth;
  mode->height = m_Params.backBufferHeight;
  mode->refreshRate = 60;
  mode->format = m_Params.backBufferFormat;
  return kOk;
}

// The loss is latched: once a driver reset is seen, the answer stays kErrDeviceNotReset until
// RecreateContext clears the flag, and the context is not asked again in between.
Result GlDevice::TestCooperativeLevel() {
  if (!m_ContextLost && m_Core->Context().ResetHappened()) {
    GfxLog("GlDevice: the driver reset the context; the device is lost\n");
    m_ContextLost = true;
  }
  // The context can be made again at once: lost, and ready for Reset.
  return m_ContextLost ? kErrDeviceNotReset : kOk;
}

bool GlDevice::RecreateContext() {
  // Whatever the old context held is gone; its names must not be deleted
  // in the new one.
  m_Cache.Forget();
  m_Program = nullptr;
  // Zeroing the names keeps the destructor from deleting objects of the new context that happen to
  // have the same numbers, should a later step fail.
  m_Vao = m_StreamVbo = m_StreamIbo = m_CompositeProgram = m_GammaTexture = 0;
  for (GLuint& sampler : m_Samplers) sampler = 0;
  if (!m_Core->Context().Recreate()) return false;
  if (!CreateGlObjects()) return false;
  // CreateGlObjects generates only the name of the gamma texture. Setting the stored ramp again
  // uploads its texels, so a ramp the caller chose survives the loss of the context.
  SetGammaRamp(0, &m_Gamma);
  if (!m_Core->RestoreAfterContextLoss()) {
    GfxLog("GlDevice: resources could not be filled again after the context was lost\n");
    return false;
  }
  // Cleared as the last step. A failure earlier leaves the device marked as lost, so the next
  // Reset tries the whole rebuild again.
  m_ContextLost = false;
  return true;
}

// Releases what is bound, refuses while default-pool resources are alive, rebuilds a lost context,
// and makes new surfaces from the resolved parameters, which are also written back to the caller.
// State returns to its defaults.
Result GlDevice::Reset(PresentParameters* params) {
  if (!params) return kErrInvalidCall;
  m_Core->MakeCurrent();
  if (m_InScene) EndScene();
  // Has to come before the count below: a texture or buffer kept alive by nothing but its binding
  // would otherwise block the Reset.
  ReleaseBindings();
  // The device's own back buffer and depth surface are still alive at this point, so they must not
  // be part of this count, or no Reset could ever pass.
  if (m_Core->m_DefaultPoolObjects > 0) {
    GfxLog("GlDevice: Reset refused while %d default-pool resources are alive\n",
           m_Core->m_DefaultPoolObjects);
    // Keep drawing into the old back buffer.
    m_RenderTarget = m_BackBuffer;
    m_RenderTarget->AddRef();
    if (m_AutoDepth) {
      m_DepthTarget = m_AutoDepth;
      m_DepthTarget->AddRef();
    }
    // A refused Reset is not without effect: the state is back to its defaults, the scene has
    // ended, and textures, streams and indices stay unbound.
    SetDefaults();
    return kErrInvalidCall;
  }
  if (m_BackBuffer) m_BackBuffer->Release();
  m_BackBuffer = nullptr;
  if (m_AutoDepth) m_AutoDepth->Release();
  m_AutoDepth = nullptr;
  // The context has to work again before the new surfaces are made in it. On failure the device is
  // left without targets, and Clear and Present report errors instead of drawing.
  if (m_ContextLost && !RecreateContext()) return kErrDeviceLost;
  PresentParameters p = *params;
  // Just the two fields ApplyPresentation reads are taken over for now. The old size stays in
  // m_Params as the fallback used below, and the full-screen switch happens before the drawable is
  // measured.
  m_Params.windowed = p.windowed;
  m_Params.presentationInterval = p.presentationInterval;
  ApplyPresentation();
  int width = static_cast<int>(p.backBufferWidth), height = static_cast<int>(p.backBufferHeight);
  // Full screen: the window's drawable, as at creation.
  if (!p.windowed || width == 0 || height == 0) m_Core->Context().GetDrawableSize(&width, &height);
  // A window without area keeps the previous back buffer size: if 1024 by 768 was in use and the
  // drawable reports 0 by 0, the new surfaces are 1024 by 768 again. Init has no earlier size and
  // fails in this case.
  if (width <= 0 || height <= 0) {
    width = static_cast<int>(m_Params.backBufferWidth);
    height = static_cast<int>(m_Params.backBufferHeight);
  }
  p.backBufferWidth = static_cast<uint32_t>(width);
  p.backBufferHeight = static_cast<uint32_t>(height);
  if (p.backBufferFormat == Format::Unknown) p.backBufferFormat = Format::X8R8G8B8;
  m_Params = p;
  ApplyPresentation();
  *params = p;
  if (!CreateDeviceSurfaces()) return kErrInvalidCall;
  SetDefaults();
  ForgetGlState();
  return kOk;
}

Result GlDevice::GetBackBuffer(uint32_t index, Surface** surface) {
  // There is one back buffer whatever count was requested, so index 0 is the only valid one. The
  // caller receives a reference of its own and has to release it, as with the other getters that
  // return an object.
  if (!surface || index != 0 || !m_BackBuffer) return kErrInvalidCall;
  m_BackBuffer->AddRef();
  *surface = m_BackBuffer;
  return kOk;
}

// Stores the ramp, notes whether it is the identity, and uploads it as a texture 256 texels wide
// and 1 high that the composite shader reads. It does not change the picture until the next
// Present. A null ramp is ignored.
void GlDevice::SetGammaRamp(uint32_t flags, const GammaRamp* ramp) {
  (void)flags;
  if (!ramp) return;
  m_Gamma = *ramp;
  // One entry that differs from i * 257 in one channel is enough to switch the lookup on; for the
  // plain ramp the composite shader skips three texture reads per pixel.
  m_GammaIdentity = true;
  for (int i = 0; i < 256; ++i) {
    const uint16_t id = static_cast<uint16_t>(i * 257);
    if (m_Gamma.red[i] != id || m_Gamma.green[i] != id || m_Gamma.blue[i] != id) m_GammaIdentity = false;
  }
  m_Core->MakeCurrent();
  uint16_t texels[256 * 3];
  for (int i = 0; i < 256; ++i) {
    texels[i * 3 + 0] = m_Gamma.red[i];
    texels[i * 3 + 1] = m_Gamma.green[i];
    texels[i * 3 + 2] = m_Gamma.blue[i];
  }
  m_Core->BindTextureForEdit(GL_TEXTURE_2D, m_GammaTexture);
  // The texels lie tightly packed, 256 * 3 values of 2 bytes or 1536 bytes, so a row length left
  // by an earlier upload has to be cleared first.
  GlCore::UnpackRows(0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16, 256, 1, 0, GL_RGB, GL_UNSIGNED_SHORT, texels);
  // The default minifying filter expects mipmaps, and a texture without them counts as incomplete
  // and reads as undefined. A filter without mipmaps and a highest level of 0 make the single
  // level sufficient.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

void GlDevice::GetGammaRamp(GammaRamp* ramp) {
  if (ramp) *ramp = m_Gamma;
}

// Draws `texture` over the whole window through the gamma lookup. It talks to GL directly, past
// the binding and raster shadows, which is why it ends by invalidating them and the target.
void GlDevice::DrawComposite(GLuint texture, int width, int height) {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  // Whatever the last draw of the frame left enabled would affect the copy: a scissor would cut
  // it, blending would mix it with the window's old contents, and a colour mask would drop
  // channels.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glUseProgram(m_CompositeProgram);
  glUniform1i(m_CompositeGammaOn, m_GammaIdentity ? 0 : 1);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, m_GammaTexture);
  // A bound sampler object overrides the filter settings of the texture. Binding 0 makes the
  // texture's own parameters count, here for the gamma row and below for the frame; BindTextures
  // binds the samplers again later.
  glBindSampler(1, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindSampler(0, 0);
  // A window of the back buffer's size shows it pixel for pixel; any other
  // size is filtered.
  const bool same = static_cast<uint32_t>(width) == m_Params.backBufferWidth &&
                    static_cast<uint32_t>(height) == m_Params.backBufferHeight;
  // A 1024 by 768 back buffer in a window of that size uses GL_NEAREST, and in one of 2048 by 1536
  // GL_LINEAR. The parameters are set on the texture itself and have to follow the bind above.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, same ? GL_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, same ? GL_NEAREST : GL_LINEAR);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // The window's frame buffer is bound now, so ApplyTarget has to bind and attach the device's
  // target again before the next draw or clear.
  m_TargetDirty = true;
  ++m_Stats.programBinds;
  // Once a frame: the next draw sends its whole state again.
  ForgetGlState();
}

Result GlDevice::Present() {
  if (!m_BackBuffer) return kErrInvalidCall;
  // Asks the driver about a reset once per frame. The caller sees kErrDeviceLost here and learns
  // from TestCooperativeLevel that a Reset is possible.
  if (m_ContextLost || TestCooperativeLevel() != kOk) return kErrDeviceLost;
  if (m_InScene) GfxLog("GlDevice: present inside a scene\n");
  m_Core->MakeCurrent();
  int width = 0, height = 0;
  m_Core->Context().GetDrawableSize(&width, &height);
  // A window without area, such as a minimized one, skips the copy, but the swap and the fence
  // still happen so the frame is counted as presented.
  if (width > 0 && height > 0) DrawComposite(m_BackBuffer->Store().GlName(), width, height);
  m_Core->Context().Swap();
  // Follows the swap so that the fence lies behind the commands of the frame; no-overwrite locks
  // wait on it.
  m_Core->MarkPresented();
  return kOk;
}

// ---------------------------------------------------------------------------
// Cursor

Result GlDevice::SetCursorProperties(uint32_t hotSpotX, uint32_t hotSpotY, Surface* image) {
  // A null image or a surface of another implementation makes the cast yield null and falls into
  // the refusal below.
  auto* surface = dynamic_cast<GlSurface*>(image);
  if (!surface || surface->Store().GetFormat() != Format::A8R8G8B8 || surface->Width() != surface->Height() ||
      hotSpotX >= surface->Width() || hotSpotY >= surface->Height()) {
    GfxLog("GlDevice: cursor image must be a square A8R8G8B8 surface with the hot spot inside\n");
    return kErrInvalidCall;
  }
  if (surface->Store().IsLocked(surface->Face(), surface->Level())) return kErrInvalidCall;
  // A larger image is cropped to its top left 64 by 64 texels, not scaled. The pitch below remains
  // that of the full image, so rows are still found at the right distance.
  const uint32_t w = std::min<uint32_t>(surface->Width(), 64), h = std::min<uint32_t>(surface->Height(), 64);
  // Reads the image back from GL first if the GPU drew into it. The SDL surface made from this
  // pointer borrows the memory, so the store has to stay alive and unchanged until the cursor is
  // created.
  uint8_t* bytes = surface->Store().Bytes(surface->Face(), surface->Level());
  const uint32_t pitch = surface->Store().Pitch(surface->Level());
  SDL_Surface* sdl =
      SDL_CreateRGBSurfaceFrom(bytes, static_cast<int>(w), static_cast<int>(h), 32, static_cast<int>(pitch),
                               0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u);
  if (!sdl) {
    GfxLog("GlDevice: cursor surface: %s\n", SDL_GetError());
    return kErrInvalidCall;
  }
  // The hot spot was checked against the full image and is pulled into the cropped one here: a hot
  // spot of 100 in a 128 texel image becomes 63.
  SDL_Cursor* cursor = SDL_CreateColorCursor(sdl, static_cast<int>(std::min(hotSpotX, w ? w - 1 : 0)),
                                             static_cast<int>(std::min(hotSpotY, h ? h - 1 : 0)));
  // Frees the wrapper alone; SDL does not own pixels passed to SDL_CreateRGBSurfaceFrom, and the
  // cursor has its own copy.
  SDL_FreeSurface(sdl);
  if (!cursor) {
    // Video drivers without cursors (the off-screen one) land here; the
    // game's cursor logic goes on without a visible cursor.
    GfxLog("GlDevice: cursor not available: %s\n", SDL_GetError());
    return kOk;
  }
  SDL_SetCursor(cursor);
  // The old cursor is freed after the new one is active, because SDL falls back to its default
  // cursor when the current one is freed.
  if (m_Cursor) SDL_FreeCursor(m_Cursor);
  m_Cursor = cursor;
  return kOk;
}

void GlDevice::SetCursorPosition(int32_t x, int32_t y, uint32_t flags) {
  // The device's cursor is the desktop's pointer, which the window system
  // already shows where the player holds it; the game reads its position from
  // the pointer. Moving the pointer to the game's last reading would throw
  // away every movement not yet read.
  (void)x;
  (void)y;
  (void)flags;
}

// Returns the visibility the device last recorded, not what SDL reports, so callers can restore
// the earlier setting.
bool GlDevice::ShowCursor(bool show) {
  const bool before = m_CursorVisible;
  m_CursorVisible = show;
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
  return before;
}

// ---------------------------------------------------------------------------
// Resources

Result GlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               Format format, Pool pool, Texture** texture) {
  // The out pointer is cleared right after this test, so a caller that ignores a later error finds
  // null instead of a stale pointer. The other creation calls follow the same pattern.
  if (!texture) return kErrInvalidCall;
  *texture = nullptr;
  if (width == 0 || height == 0 || width > 4096 || height > 4096 || !IsColorFormat(format)) {
    GfxLog("GlDevice: CreateTexture %ux%u format %u refused\n", width, height, ToU32(format));
    return kErrInvalidCall;
  }
  const uint32_t full = FullMipLevels(width, height);
  // A request of 0 levels means the full chain, and one beyond the chain is cut to it. Such a
  // request succeeds, so callers have to ask the texture for its real level count.
  if (levels == 0 || levels > full) levels = full;
  const bool rt = (usage & kUsageRenderTarget) != 0;
  // GL cannot draw into block-compressed images, and a paletted texture holds indices that are
  // expanded for GL, so neither can be a render target.
  if (!PoolAllows(pool, usage) || (rt && (IsCompressedFormat(format) || format == Format::P8)))
    return kErrInvalidCall;
  m_Core->MakeCurrent();
  // The store is built before the budget check because it knows the byte size of its levels.
  // Making it costs no GL memory yet, as textures get their storage on first use.
  auto store = std::make_shared<GlStore>(m_Core, GlStore::Kind::Texture, format, width, height, levels, rt);
  // Textures outside the default pool are not held against the budget. This only tests whether the
  // bytes would fit and does not add them to the count.
  if (pool == Pool::Default && !m_Core->CanCharge(store->TotalBytes())) return kErrOutOfVideoMemory;
  if (!store->Init()) {
    GfxLog("GlDevice: texture storage %ux%u could not be made\n", width, height);
    return kErrOutOfVideoMemory;
  }
  *texture = new GlTexture(store, usage, pool);
  return kOk;
}

Result GlDevice::CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage, Format format,
                                   Pool pool, CubeTexture** texture) {
  if (!texture) return kErrInvalidCall;
  *texture = nullptr;
  if (edgeLength == 0 || edgeLength > 4096 || !IsColorFormat(format)) {
    GfxLog("GlDevice: CreateCubeTexture %u format %u refused\n", edgeLength, ToU32(format));
    return kErrInvalidCall;
  }
  const uint32_t full = FullMipLevels(edgeLength, edgeLength);
  if (levels == 0 || levels > full) levels = full;
  const bool rt = (usage & kUsageRenderTarget) != 0;
  if (!PoolAllows(pool, usage) || (rt && (IsCompressedFormat(format) || format == Format::P8)))
    return kErrInvalidCall;
  m_Core->MakeCurrent();
  auto store = std::make_shared<GlStore>(m_Core, GlStore::Kind::CubeTexture, format, edgeLength, edgeLength,
                                         levels, rt);
  // The byte size covers six faces, so a cube map needs six times the budget of a flat texture
  // with the same edge and levels.
  if (pool == Pool::Default && !m_Core->CanCharge(store->TotalBytes())) return kErrOutOfVideoMemory;
  if (!store->Init()) return kErrOutOfVideoMemory;
  *texture = new GlCubeTexture(store, usage, pool);
  return kOk;
}

Result GlDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                    VertexBuffer** buffer) {
  if (!buffer) return kErrInvalidCall;
  *buffer = nullptr;
  // Refuses empty buffers and those above 256 MB, which also keeps the length well inside the
  // signed ranges used for GL sizes.
  if (length == 0 || length > (256u << 20) || !PoolAllows(pool, usage)) return kErrInvalidCall;
  if (pool == Pool::Default && !m_Core->CanCharge(length)) return kErrOutOfVideoMemory;
  m_Core->MakeCurrent();
  auto* vb = new GlVertexBuffer(m_Core, length, usage, fvf, pool);
  if (!vb->Init()) {
    // A buffer that failed to get its storage is given up through its reference count, like any
    // other resource, and the out pointer stays null.
    vb->Release();
    return kErrOutOfVideoMemory;
  }
  *buffer = vb;
  return kOk;
}

Result GlDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                   IndexBuffer** buffer) {
  if (!buffer) return kErrInvalidCall;
  *buffer = nullptr;
  // The index width is fixed at creation: the draw derives its element size from this format, so
  // only the 16-bit and 32-bit index formats are let through.
  if (length == 0 || length > (256u << 20) || (format != Format::Index16 && format != Format::Index32) ||
      !PoolAllows(pool, usage))
    return kErrInvalidCall;
  if (pool == Pool::Default && !m_Core->CanCharge(length)) return kErrOutOfVideoMemory;
  m_Core->MakeCurrent();
  auto* ib = new GlIndexBuffer(m_Core, length, usage, format, pool);
  if (!ib->Init()) {
    ib->Release();
    return kErrOutOfVideoMemory;
  }
  *buffer = ib;
  return kOk;
}

Result GlDevice::CreateRenderTarget(uint32_t width, uint32_t height, Format format, MultiSample multiSample,
                                    bool lockable, Surface** surface) {
  (void)multiSample;
  if (!surface) return kErrInvalidCall;
  *surface = nullptr;
  // Edges up to 8192 are allowed here, twice the limit of textures. The multisample request is
  // ignored, so targets have one sample per pixel whatever was asked for.
  if (width == 0 || height == 0 || width > 8192 || height > 8192 || !IsColorFormat(format) ||
      IsCompressedFormat(format) || format == Format::P8)
    return kErrInvalidCall;
  m_Core->MakeCurrent();
  auto store = std::make_shared<GlStore>(m_Core, GlStore::Kind::RenderTarget, format, width, height, 1, true);
  // These surfaces live in the default pool without exception, so the budget applies each time.
  // The order matters: Init makes the GL storage at once for this kind, so the budget is asked
  // first.
  if (!m_Core->CanCharge(store->TotalBytes()) || !store->Init()) return kErrOutOfVideoMemory;
  (void)lockable;  // every surface of the layer can be locked
  *surface = new GlSurface(store, 0, 0, kUsageRenderTarget, Pool::Default, true);
  return kOk;
}

Result GlDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                           MultiSample multiSample, Surface** surface) {
  (void)multiSample;
  if (!surface) return kErrInvalidCall;
  *surface = nullptr;
  // The depth format test keeps colour formats out, since ApplyTarget attaches the storage of this
  // kind as a depth and stencil renderbuffer.
  if (width == 0 || height == 0 || width > 8192 || height > 8192 || !IsDepthFormat(format))
    return kErrInvalidCall;
  m_Core->MakeCurrent();
  auto store = std::make_shared<GlStore>(m_Core, GlStore::Kind::Depth, format, width, height, 1, false);
  if (!m_Core->CanCharge(store->TotalBytes()) || !store->Init()) return kErrOutOfVideoMemory;
  *surface = new GlSurface(store, 0, 0, kUsageDepthStencil, Pool::Default, true);
  return kOk;
}

Result GlDevice::CreateImageSurface(uint32_t width, uint32_t height, Format format, Surface** surface) {
  if (!surface) return kErrInvalidCall;
  *surface = nullptr;
  // Image surfaces live in system memory, so no device budget applies, the size limit is larger,
  // and compressed and paletted formats are welcome. A failure is reported as kErrOutOfMemory, not
  // as missing video memory.
  if (width == 0 || height == 0 || width > 16384 || height > 16384 || !IsColorFormat(format))
    return kErrInvalidCall;
  auto store = std::make_shared<GlStore>(m_Core, GlStore::Kind::Image, format, width, height, 1, false);
  if (!store->Init()) return kErrOutOfMemory;
  *surface = new GlSurface(store, 0, 0, 0, Pool::SystemMem, false);
  return kOk;
}

Result GlDevice::CopyRects(Surface* source, const Rect* rects, uint32_t count, Surface* dest,
                           const Point* points) {
  // The copy is done on the CPU: both images are brought up to date in memory, rectangles are
  // copied row by row, and the destination is sent to GL once at the end. Formats have to be equal
  // because no conversion takes place.
  auto* src = dynamic_cast<GlSurface*>(source);
  auto* dst = dynamic_cast<GlSurface*>(dest);
  if (!src || !dst || src == dst) return kErrInvalidCall;
  const Format format = src->Store().GetFormat();
  if (format != dst->Store().GetFormat() || IsDepthFormat(format)) {
    GfxLog("GlDevice: CopyRects between formats %u and %u refused\n", ToU32(format),
           ToU32(dst->Store().GetFormat()));
    return kErrInvalidCall;
  }
  m_Core->MakeCurrent();
  const Rect whole{0, 0, static_cast<int32_t>(src->Width()), static_cast<int32_t>(src->Height())};
  // Without rectangles the count passed in is ignored and the whole source is copied once;
  // points[0] still sets where it goes when points are given.
  if (!rects) count = 1;
  uint8_t* sb = src->Store().Bytes(src->Face(), src->Level());
  // The destination is read back as well, although it is written to: the upload at the end sends
  // its whole image, so texels outside the rectangles have to be current.
  uint8_t* db = dst->Store().Bytes(dst->Face(), dst->Level());
  const uint32_t sp = src->Store().Pitch(src->Level()), dp = dst->Store().Pitch(dst->Level());
  const bool blocks = IsCompressedFormat(format);
  // Compressed images are addressed in blocks of 4 by 4 texels, others texel by texel. With `unit`
  // holding that edge and bytesPerUnit the size of one element, the same loop serves both.
  const uint32_t unit = blocks ? 4 : 1;
  const uint32_t bytesPerUnit = blocks ? (format == Format::DXT1 ? 8 : 16) : BytesPerPixel(format);
  for (uint32_t i = 0; i < count; ++i) {
    const Rect r = rects ? rects[i] : whole;
    // Without points a rectangle keeps its position, so the source corner is also the destination
    // corner.
    Point at{r.left, r.top};
    if (points) at = points[i];
    if (r.left < 0 || r.top < 0 || r.right <= r.left || r.bottom <= r.top ||
        r.right > static_cast<int32_t>(src->Width()) || r.bottom > static_cast<int32_t>(src->Height()) ||
        at.x < 0 || at.y < 0 || at.x + (r.right - r.left) > static_cast<int32_t>(dst->Width()) ||
        at.y + (r.bottom - r.top) > static_cast<int32_t>(dst->Height())) {
      GfxLog("GlDevice: CopyRects rectangle outside a surface\n");
      return kErrInvalidCall;
    }
    // OR-ing the four coordinates shows in the low two bits whether one of them is off the block
    // grid. For 4, 8, 12 and 6 the result is 14, and 14 & 3 = 2 refuses the copy.
    if (blocks && ((r.left | r.top | at.x | at.y) & 3) != 0) return kErrInvalidCall;
    // Rounds up so that a partial block at the edge is copied whole: a width of 6 in a compressed
    // format gives (6 + 3) / 4 = 2 blocks.
    const uint32_t cols = (static_cast<uint32_t>(r.right - r.left) + unit - 1) / unit;
    const uint32_t rows = (static_cast<uint32_t>(r.bottom - r.top) + unit - 1) / unit;
    for (uint32_t y = 0; y < rows; ++y) {
      // For DXT1 with left 4 and top 8 the first row starts two block rows down and one block of 8
      // bytes to the right. The pitch of a compressed image is that of a row of blocks.
      const uint8_t* s = sb + (static_cast<size_t>(r.top) / unit + y) * sp + (r.left / unit) * bytesPerUnit;
      uint8_t* d = db + (static_cast<size_t>(at.y) / unit + y) * dp + (at.x / unit) * bytesPerUnit;
      std::memcpy(d, s, static_cast<size_t>(cols) * bytesPerUnit);
    }
  }
  // One upload after the loop serves every rectangle.
  dst->Store().Upload(dst->Face(), dst->Level());
  if (!GlCore::CheckErrors("CopyRects upload")) return kErrInvalidCall;
  return kOk;
}

// ---------------------------------------------------------------------------
// Targets

Result GlDevice::SetRenderTarget(Surface* color, Surface* depth) {
  // A null colour surface keeps the current target, while a null depth surface unbinds depth. The
  // cast also turns surfaces of another implementation into null, which the next test tells apart
  // from a deliberate null.
  auto* c = color ? dynamic_cast<GlSurface*>(color) : m_RenderTarget;
  auto* d = depth ? dynamic_cast<GlSurface*>(depth) : nullptr;
  if (!c || (depth && !d)) return kErrInvalidCall;
  const auto kind = c->Store().GetKind();
  if (kind == GlStore::Kind::Depth || kind == GlStore::Kind::Image || !c->Store().IsRenderTarget()) {
    GfxLog("GlDevice: SetRenderTarget with a surface that is no render target\n");
    return kErrInvalidCall;
  }
  if (d && d->Store().GetKind() != GlStore::Kind::Depth) return kErrInvalidCall;
  // The depth surface may be larger than the target, but a smaller one would leave pixels without
  // a depth value.
  if (d && (d->Width() < c->Width() || d->Height() < c->Height())) {
    GfxLog("GlDevice: depth surface smaller than the render target\n");
    return kErrInvalidCall;
  }
  // The new references are taken before the old ones are dropped, because the same surface may be
  // bound again and its last reference could otherwise go in between.
  c->AddRef();
  if (d) d->AddRef();
  if (m_RenderTarget) m_RenderTarget->Release();
  if (m_DepthTarget) m_DepthTarget->Release();
  m_RenderTarget = c;
  m_DepthTarget = d;
  m_TargetDirty = true;
  // The key leaves out a texture that is also the target, so it depends on the target. The raster
  // state does too, through the depth tests and the alpha write mask.
  m_Dirty |= kDirtyKey | kDirtyRaster;
  Touch(kGroupViewport);
  // A new target gets a viewport over all of it, and no scissor.
  Viewport vp;
  vp.width = c->Width();
  vp.height = c->Height();
  m_State.SetViewport(vp);
  m_State.SetScissor(nullptr);
  Changed();
  return kOk;
}

Result GlDevice::GetRenderTarget(Surface** surface) {
  if (!surface || !m_RenderTarget) return kErrInvalidCall;
  m_RenderTarget->AddRef();
  *surface = m_RenderTarget;
  return kOk;
}

Result GlDevice::GetDepthStencilSurface(Surface** surface) {
  if (!surface) return kErrInvalidCall;
  *surface = nullptr;
  // Running without a depth surface is legitimate, so it has its own result code, and the out
  // pointer is already null.
  if (!m_DepthTarget) return kErrNotFound;
  m_DepthTarget->AddRef();
  *surface = m_DepthTarget;
  return kOk;
}

bool GlDevice::ApplyTarget() {
  // The completeness found at the last change is remembered, so repeated draws into one target
  // cost no GL call, and draws into an incomplete one keep failing until the target changes.
  if (!m_TargetDirty) return m_TargetComplete;
  m_TargetDirty = false;
  const GLuint fbo = m_Core->DrawFramebuffer();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
  GlStore& c = m_RenderTarget->Store();
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, c.FaceTarget(m_RenderTarget->Face()),
                         c.GlName(), static_cast<GLint>(m_RenderTarget->Level()));
  // A renderbuffer name of 0 detaches the depth surface of the target before; left attached, it
  // would still be tested and written.
  glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            m_DepthTarget ? m_DepthTarget->Store().GlName() : 0);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  Counted();
  const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
  m_TargetComplete = status == GL_FRAMEBUFFER_COMPLETE;
  // Drawing into an incomplete frame buffer is an error GL would only queue;
  // the draws fail instead, so the caller sees it.
  if (!m_TargetComplete) GfxLog("GlDevice: render target incomplete (0x%x); draws fail\n", status);
  return m_TargetComplete;
}

// ---------------------------------------------------------------------------
// Frame

bool GlDevice::CheckScene(const char* what) {
  // Guards the draw calls through CheckDrawable. Clear and Present do not ask for a scene.
  if (m_InScene) return true;
  GfxLog("GlDevice: %s outside BeginScene/EndScene\n", what);
  return false;
}

Result GlDevice::BeginScene() {
  if (m_InScene) return kErrInvalidCall;
  m_InScene = true;
  return kOk;
}

Result GlDevice::EndScene() {
  if (!m_InScene) return kErrInvalidCall;
  m_InScene = false;
  return kOk;
}

Result GlDevice::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z,
                       uint32_t stencil) {
  // Clearing depth without a depth surface is refused, whereas a stencil clear without one is
  // silently left out of the mask further down.
  if (!m_RenderTarget || ((flags & kClearZBuffer) && !m_DepthTarget)) return kErrInvalidCall;
  m_Core->MakeCurrent();
  if (!ApplyTarget()) return kErrInvalidCall;
  const Viewport& vp = m_State.GetViewport();
  // Clearing sets masks of its own; the next draw sets its raster state again.
  m_Raster.known = false;
  m_Dirty |= kDirtyRaster;
  GLbitfield mask = 0;
  if (flags & kClearTarget) mask |= GL_COLOR_BUFFER_BIT;
  if (m_DepthTarget && (flags & kClearZBuffer)) mask |= GL_DEPTH_BUFFER_BIT;
  if (m_DepthTarget && (flags & kClearStencil)) mask |= GL_STENCIL_BUFFER_BIT;
  if (!mask) return kOk;
  float c[4];
  ColorToVec(color, c);
  // A format without alpha may still be stored with an alpha channel in GL. Clearing it to 1 makes
  // destination-alpha blending see an opaque target.
  if (m_RenderTarget->Store().HasNoAlpha()) c[3] = 1.0f;
  glClearColor(c[0], c[1], c[2], c[3]);
  glClearDepth(std::clamp(z, 0.0f, 1.0f));
  glClearStencil(static_cast<GLint>(stencil & 0xFF));
  // glClear obeys the write masks, so those left by the last draw would keep channels, depth or
  // stencil bits from being cleared.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  // glClear ignores the viewport, but Direct3D confines a clear to it. The scissor box is used to
  // impose that limit.
  glEnable(GL_SCISSOR_TEST);
  int32_t vx0 = static_cast<int32_t>(vp.x), vy0 = static_cast<int32_t>(vp.y);
  int32_t vx1 = vx0 + static_cast<int32_t>(vp.width), vy1 = vy0 + static_cast<int32_t>(vp.height);
  const bool scissored = m_State.HasScissor();
  // The area that may be cleared is the overlap of viewport and scissor. If they do not meet, the
  // right edge ends up at or left of the left edge, and clearRect skips the clear.
  if (scissored) {
    const Rect& sc = m_State.GetScissor();
    vx0 = std::max(vx0, sc.left);
    vy0 = std::max(vy0, sc.top);
    vx1 = std::min(vx1, sc.right);
    vy1 = std::min(vy1, sc.bottom);
  }
  // Cuts one rectangle to the allowed area. In a viewport of 640 by 480, the rectangle from
  // (600,400) to (700,500) becomes a box at (600,400) of 40 by 80. Empty results return early,
  // since GL rejects a negative scissor size.
  auto clearRect = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    x0 = std::max(x0, vx0);
    y0 = std::max(y0, vy0);
    x1 = std::min(x1, vx1);
    y1 = std::min(y1, vy1);
    if (x1 <= x0 || y1 <= y0) return;
    glScissor(x0, y0, x1 - x0, y1 - y0);
    glClear(mask);
  };
  if (!rects || count == 0) {
    clearRect(vx0, vy0, vx1, vy1);
  } else {
    for (uint32_t i = 0; i < count; ++i)
      clearRect(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
  }
  glDisable(GL_SCISSOR_TEST);
  if (mask & GL_COLOR_BUFFER_BIT) {
    GlStore& store = m_RenderTarget->Store();
    // Only a clear without rectangles, scissor or reduced viewport takes the short way in which
    // the store remembers the colour. A list whose single rectangle covers the target still counts
    // as partial, which costs a read-back later but gives the same texels.
    const bool whole = (!rects || count == 0) && !scissored && vx0 == 0 && vy0 == 0 &&
                       vx1 == static_cast<int32_t>(m_RenderTarget->Width()) &&
                       vy1 == static_cast<int32_t>(m_RenderTarget->Height());
    if (whole)
      store.MarkCleared(m_RenderTarget->Face(), m_RenderTarget->Level(),
                        store.HasNoAlpha() ? color | 0xFF000000u : color);
    else
      store.MarkGpuNewer(m_RenderTarget->Face(), m_RenderTarget->Level());
  }
  // Depth surfaces have one face and one level, hence the fixed 0, 0.
  if (m_DepthTarget && (mask & GL_DEPTH_BUFFER_BIT)) m_DepthTarget->Store().MarkGpuNewer(0, 0);
  return kOk;
}

Result GlDevice::SetViewport(const Viewport* viewport) {
  if (!viewport || !m_RenderTarget) return kErrInvalidCall;
  // The sums are made in 64 bits: x = 0xFFFFFFFF with a width of 2 would wrap to 1 in 32 bits and
  // pass. The depth limits are tested as a negated condition so that a NaN, which fails every
  // comparison, is refused too.
  if (viewport->width == 0 || viewport->height == 0 ||
      static_cast<uint64_t>(viewport->x) + viewport->width > m_RenderTarget->Width() ||
      static_cast<uint64_t>(viewport->y) + viewport->height > m_RenderTarget->Height() ||
      !(viewport->minZ >= 0.0f && viewport->maxZ <= 1.0f && viewport->minZ <= viewport->maxZ)) {
    GfxLog("GlDevice: viewport outside the render target\n");
    return kErrInvalidCall;
  }
  m_State.SetViewport(*viewport);
  // The viewport feeds the raster state, through glViewport and the depth range, and also uniforms
  // of the programs, so both are marked.
  m_Dirty |= kDirtyRaster;
  Touch(kGroupViewport);
  Changed();
  return kOk;
}

Result GlDevice::GetViewport(Viewport* viewport) {
  if (!viewport) return kErrInvalidCall;
  *viewport = m_State.GetViewport();
  return kOk;
}

Result GlDevice::SetScissorRect(const Rect* rect) {
  // A null rectangle switches the scissor off and is passed on as it is; an empty one is an error
  // and leaves the old setting in place.
  if (rect != nullptr && (rect->right <= rect->left || rect->bottom <= rect->top)) {
    GfxLog("GlDevice: empty scissor rectangle\n");
    return kErrInvalidCall;
  }
  m_State.SetScissor(rect);
  m_Dirty |= kDirtyRaster;
  Changed();
  return kOk;
}

// ---------------------------------------------------------------------------
// Fixed-function state

Result GlDevice::SetTransform(TransformState state, const Matrix* matrix) {
  if (!matrix || !m_State.SetTransform(state, *matrix)) return kErrInvalidCall;
  // World and view share a group because the programs receive their product. A state that is none
  // of the three named ones has already been accepted by the state block and is treated as a
  // texture matrix.
  switch (state) {
    case TransformState::World:
      Touch(kGroupWorldView);
      break;
    case TransformState::View:
      Touch(kGroupWorldView);
      Touch(kGroupLights);  // lights go to the shaders in view space
      break;
    case TransformState::Projection:
      Touch(kGroupProjection);
      break;
    default:
      Touch(kGroupTextureMatrices);
      break;
  }
  Changed();
  return kOk;
}

Result GlDevice::GetTransform(TransformState state, Matrix* matrix) {
  return matrix && m_State.GetTransform(state, matrix) ? kOk : kErrInvalidCall;
}

Result GlDevice::SetMaterial(const Material* material) {
  if (!material) return kErrInvalidCall;
  m_State.SetMaterial(*material);
  Touch(kGroupMaterial);
  Changed();
  return kOk;
}

Result GlDevice::GetMaterial(Material* material) {
  if (!material) return kErrInvalidCall;
  *material = m_State.GetMaterial();
  return kOk;
}

Result GlDevice::SetLight(uint32_t index, const Light* light) {
  if (!light || light->type < LightType::Point || light->type > LightType::Directional ||
      light->range < 0.0f || !m_State.SetLight(index, *light))
    return kErrInvalidCall;
  Touch(kGroupLights);
  // The key records the type of each enabled light, so changing a light may need another program
  // and not just new uniforms.
  m_Dirty |= kDirtyKey;
  Changed();
  return kOk;
}

Result GlDevice::GetLight(uint32_t index, Light* light) {
  return light && m_State.GetLight(index, light) ? kOk : kErrInvalidCall;
}

Result GlDevice::LightEnable(uint32_t index, bool enable) {
  if (!m_State.EnableLight(index, enable)) return kErrInvalidCall;
  Touch(kGroupLights);
  // Enabling a light changes how many slots the key fills and which light sits in which slot, so
  // the program and the light arrays have to follow together.
  m_Dirty |= kDirtyKey;
  Changed();
  return kOk;
}

Result GlDevice::GetLightEnable(uint32_t index, bool* enable) {
  if (!enable || !m_State.IsLightSet(index)) return kErrInvalidCall;
  *enable = m_State.IsLightEnabled(index);
  return kOk;
}

Result GlDevice::SetRenderState(RenderState state, uint32_t value) {
  uint32_t old = 0;
  const bool had = m_State.GetRenderState(state, &old);
  if (!m_State.SetRenderState(state, value)) return kErrInvalidCall;
  // The value is stored before this test, so an invalid state is still refused, while setting the
  // same value again causes no work at the next draw.
  if (had && old == value) return kOk;
  Changed();
  // Marks key and raster state without sorting out which one a state feeds. Rebuilding is cheap
  // when nothing changed, since BuildKey compares keys and ApplyRasterState compares with its
  // shadow.
  m_Dirty |= kDirtyKey | kDirtyRaster;
  switch (state) {
    case RenderState::FogStart:
    case RenderState::FogEnd:
    case RenderState::FogDensity:
    case RenderState::FogColor:
      Touch(kGroupFog);
      break;
    // The alpha reference is a uniform and also matters to the key, where a reference of 0 can
    // make the alpha test drop out; the bits set above take care of that part.
    case RenderState::TextureFactor:
    case RenderState::AlphaRef:
      Touch(kGroupFactors);
      break;
    // The global ambient colour is sent together with the material in SetUniforms, hence the
    // material's group.
    case RenderState::Ambient:
      Touch(kGroupMaterial);
      break;
    default:
      break;
  }
  return kOk;
}

Result GlDevice::GetRenderState(RenderState state, uint32_t* value) {
  return value && m_State.GetRenderState(state, value) ? kOk : kErrInvalidCall;
}

Result GlDevice::SetTexture(uint32_t stage, BaseTexture* texture) {
  if (stage >= kMaxTextureStages) return kErrInvalidCall;
  // Refuses a texture object the device finds no store for, since the draw needs the store to get
  // at the GL name.
  if (texture && !StoreOf(texture)) return kErrInvalidCall;
  if (m_Textures[stage] == texture) return kOk;
  // Takes the new reference before dropping the old one. The two differ here, but releasing the
  // old texture first could still destroy something the new one depends on.
  if (texture) texture->AddRef();
  if (m_Textures[stage]) m_Textures[stage]->Release();
  m_Textures[stage] = texture;
  m_Dirty |= kDirtyKey | kDirtyTextures;
  Changed();
  return kOk;
}

Result GlDevice::GetTexture(uint32_t stage, BaseTexture** texture) {
  if (!texture || stage >= kMaxTextureStages) return kErrInvalidCall;
  *texture = m_Textures[stage];
  if (*texture) (*texture)->AddRef();
  return kOk;
}

Result GlDevice::SetTextureStageState(uint32_t stage, TextureStageState type, uint32_t value) {
  uint32_t old = 0;
  const bool had = m_State.GetStageState(stage, type, &old);
  if (!m_State.SetStageState(stage, type, value)) return kErrInvalidCall;
  if (!had || old != value) {
    // Stage states are split between the two: operations and arguments go into the program key,
    // filters and address modes into the sampler objects.
    m_Dirty |= kDirtyKey | kDirtyTextures;
    Changed();
  }
  return kOk;
}

Result GlDevice::GetTextureStageState(uint32_t stage, TextureStageState type, uint32_t* value) {
  return value && m_State.GetStageState(stage, type, value) ? kOk : kErrInvalidCall;
}

Result GlDevice::SetPaletteEntries(uint32_t number, const PaletteEntry* entries) {
  if (!entries || number > 0xFFFF) return kErrInvalidCall;
  m_State.SetPalette(number, entries);
  // Paletted textures are compared with this stamp when they are next bound, so every palette
  // change, even of one not selected, makes them expand their texels again.
  ++m_PaletteStamp;
  m_Dirty |= kDirtyTextures;
  Changed();
  return kOk;
}

Result GlDevice::GetPaletteEntries(uint32_t number, PaletteEntry* entries) {
  return entries && m_State.GetPalette(number, entries) ? kOk : kErrInvalidCall;
}

Result GlDevice::SetCurrentTexturePalette(uint32_t number) {
  if (number > 0xFFFF) return kErrInvalidCall;
  if (m_State.GetCurrentPalette() != number) {
    m_State.SetCurrentPalette(number);
    // Selecting another palette has the same effect on the texels as editing the current one, so
    // it advances the same stamp.
    ++m_PaletteStamp;
    m_Dirty |= kDirtyTextures;
    Changed();
  }
  return kOk;
}

Result GlDevice::GetCurrentTexturePalette(uint32_t* number) {
  if (!number) return kErrInvalidCall;
  *number = m_State.GetCurrentPalette();
  return kOk;
}

// ---------------------------------------------------------------------------
// Vertex input

Result GlDevice::SetVertexShader(uint32_t value) {
  // The value is either a handle from CreateVertexShader or a set of vertex format bits. A handle
  // has to be known, and format bits have to be describable; 0 is accepted and unsets the input,
  // after which draws are refused.
  if (IsVertexShaderHandle(value) && m_Programs.find(value) == m_Programs.end()) {
    GfxLog("GlDevice: SetVertexShader with an unknown handle %u\n", value);
    return kErrInvalidCall;
  }
  FvfLayout layout;
  if (!IsVertexShaderHandle(value) && value != 0 && !DescribeFvf(value, &layout)) {
    GfxLog("GlDevice: SetVertexShader with a vertex format 0x%X this layer does not draw\n", value);
    return kErrInvalidCall;
  }
  if (m_State.GetVertexShader() == value) return kOk;
  Changed();
  m_State.SetVertexShader(value);
  SelectVertexInput();
  return kOk;
}

Result GlDevice::GetVertexShader(uint32_t* value) {
  if (!value) return kErrInvalidCall;
  *value = m_State.GetVertexShader();
  return kOk;
}

Result GlDevice::SetPixelShader(uint32_t handle) {
  // Handle 0 means no pixel shader, which is how the device works anyway, so that call succeeds
  // without storing anything.
  return handle == 0 ? kOk : kErrInvalidCall;
}

Result GlDevice::CreateVertexShader(const uint32_t* declaration, const char* program, uint32_t* handle,
                                    uint32_t usage) {
  (void)usage;
  if (!declaration || !program || !handle) return kErrInvalidCall;
  *handle = 0;
  VertexProgram vp;
  if (!ParseVertexDeclaration(declaration, &vp.elements)) {
    GfxLog("GlDevice: vertex shader declaration not understood\n");
    return kErrInvalidCall;
  }
  vp.source = program;
  m_Core->MakeCurrent();
  std::string log;
  // Compiles the program once on its own so that an error reaches the caller here. The program
  // used for drawing is built later by the cache, when BuildKey knows the rest of the state.
  if (!GlProgramCache::CheckVertexProgram(vp.source, &log)) {
    GfxLog("GlDevice: vertex program does not compile: %s\n", log.c_str());
    return kErrInvalidCall;
  }
  // The lowest bit is set to tell handles from vertex format values, and the shifted counter keeps
  // them distinct: a counter of 5 gives 5 * 2 + 1 = 11.
  const uint32_t id = (m_NextProgram++ << 1) | 1u;
  m_Programs.emplace(id, std::move(vp));
  *handle = id;
  return kOk;
}

Result GlDevice::DeleteVertexShader(uint32_t handle) {
  // Works for the current program as well: the vertex input then falls back to 0, and draws are
  // refused until another one is set.
  if (m_Programs.erase(handle) == 0) return kErrInvalidCall;
  m_Core->MakeCurrent();
  // The programs linked for it go with it; a current one among them is
  // not used again.
  if (m_Program && m_Key.programmable && m_Key.programId == handle) m_Program = nullptr;
  m_Cache.EraseProgramId(handle);
  // GL may give the name of a deleted program to the next one it makes. Forgetting the name in use
  // makes sure that glUseProgram is called for that one.
  m_UsedProgram = ~0u;
  if (m_State.GetVertexShader() == handle) m_State.SetVertexShader(0);
  // m_VertexProgram points into m_Programs and may point at the entry just erased, so it is looked
  // up again in any case.
  SelectVertexInput();
  return kOk;
}

Result GlDevice::SetVertexShaderConstant(uint32_t firstRegister, const void* data, uint32_t registerCount) {
  if (!data || !m_State.SetConstants(firstRegister, static_cast<const float*>(data), registerCount))
    return kErrInvalidCall;
  if (registerCount == 0) return kOk;
  // Keeps one range that covers the registers changed since m_ConstantBase, with equal ends
  // meaning empty. Setting 4 registers at 10 and then 2 at 20 gives 10 to 22, including the
  // unchanged ones between; a single larger upload replaces several small ones.
  if (m_ConstantHi <= m_ConstantLo) {
    m_ConstantLo = firstRegister;
    m_ConstantHi = firstRegister + registerCount;
  } else {
    m_ConstantLo = std::min(m_ConstantLo, firstRegister);
    m_ConstantHi = std::max(m_ConstantHi, firstRegister + registerCount);
  }
  Touch(kGroupConstants);
  Changed();
  return kOk;
}

Result GlDevice::GetVertexShaderConstant(uint32_t firstRegister, void* data, uint32_t registerCount) {
  return data && m_State.GetConstants(firstRegister, static_cast<float*>(data), registerCount)
             ? kOk
             : kErrInvalidCall;
}

Result GlDevice::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) {
  if (stream >= kMaxStreams) return kErrInvalidCall;
  auto* vb = buffer ? dynamic_cast<GlVertexBuffer*>(buffer) : nullptr;
  if (buffer && (!vb || stride == 0 || stride > kMaxStreamStride)) return kErrInvalidCall;
  // A stream without a buffer has stride 0, whatever was passed. CheckDrawable and
  // StreamVertexCount rely on it to refuse draws that need the stream.
  if (!vb) stride = 0;
  if (m_Streams[stream].buffer != vb || m_Streams[stream].stride != stride) Changed();
  // The reference is taken before the old one is released because the same buffer may be set again
  // with another stride.
  if (vb) vb->AddRef();
  if (m_Streams[stream].buffer) m_Streams[stream].buffer->Release();
  // No dirty bit is needed for streams: SetupAttributes runs at every draw and compares buffer,
  // stride and offset with what GL has.
  m_Streams[stream].buffer = vb;
  m_Streams[stream].stride = stride;
  return kOk;
}

Result GlDevice::GetStreamSource(uint32_t stream, VertexBuffer** buffer, uint32_t* stride) {
  if (stream >= kMaxStreams || !buffer || !stride) return kErrInvalidCall;
  *buffer = m_Streams[stream].buffer;
  if (*buffer) (*buffer)->AddRef();
  *stride = m_Streams[stream].stride;
  return kOk;
}

Result GlDevice::SetIndices(IndexBuffer* buffer, uint32_t baseVertexIndex) {
  auto* ib = buffer ? dynamic_cast<GlIndexBuffer*>(buffer) : nullptr;
  if (buffer && !ib) return kErrInvalidCall;
  // The index buffer is bound at draw time by BindElements, which has its own shadow, so nothing
  // is marked dirty here.
  if (m_Indices != ib || m_BaseVertex != baseVertexIndex) Changed();
  if (ib) ib->AddRef();
  if (m_Indices) m_Indices->Release();
  m_Indices = ib;
  m_BaseVertex = baseVertexIndex;
  return kOk;
}

Result GlDevice::GetIndices(IndexBuffer** buffer, uint32_t* baseVertexIndex) {
  if (!buffer || !baseVertexIndex) return kErrInvalidCall;
  *buffer = m_Indices;
  if (*buffer) (*buffer)->AddRef();
  *baseVertexIndex = m_BaseVertex;
  return kOk;
}

// ---------------------------------------------------------------------------
// Drawing
//
// A draw sends GL only what changed since the draw before: the Set* calls
// mark what their state feeds (the program's key, textures, raster state, a
// group of uniforms), and shadows of GL's bindings, raster state, sampler
// parameters and vertex inputs skip every call that would set what GL
// already has.

void GlDevice::ForgetGlState() {
  m_Core->ForgetBindings();
  m_Raster.known = false;
  m_AttribsKnown = false;
  // This value stands for a name GL would not hand out, so the next comparison differs and the
  // binding is made. 0 would not do, because it is a valid binding.
  m_ElementBuffer = ~0u;
  m_UsedProgram = ~0u;
  m_SamplersBound = false;
  for (SamplerShadow& s : m_SamplerState) s.known = false;
  m_Dirty = kDirtyAll;
}

// Caches what the current vertex shader value describes: a pointer to the program, or the offsets
// of a vertex format. It has to run after each change of that value or of m_Programs; without a
// match the pointer is null and the layout empty.
void GlDevice::SelectVertexInput() {
  const uint32_t vs = m_State.GetVertexShader();
  m_VertexProgram = nullptr;
  m_Layout = FvfLayout{};
  if (IsVertexShaderHandle(vs)) {
    const auto found = m_Programs.find(vs);
    if (found != m_Programs.end()) m_VertexProgram = &found->second;
  } else if (vs != 0) {
    DescribeFvf(vs, &m_Layout);
  }
  m_Dirty |= kDirtyKey;
}

// Condenses the state into the values that change the text of a shader, and fetches the program
// for them. Fields of features that are off stay at their defaults, so states that differ only
// there share a program.
void GlDevice::BuildKey() {
  const StateBlock& s = m_State;
  ShaderKey key;
  const uint32_t vsValue = s.GetVertexShader();
  const bool programmable = IsVertexShaderHandle(vsValue);
  if (programmable) {
    key.programmable = 1;
    key.programId = vsValue;
  } else {
    const FvfLayout& layout = m_Layout;
    key.pretransformed = layout.transformed;
    // Layout offsets are negative for a component the vertex format lacks; 0 is a valid offset.
    key.hasNormal = layout.normal >= 0;
    key.hasDiffuse = layout.diffuse >= 0;
    key.hasSpecular = layout.specular >= 0;
    key.texCoordCount = static_cast<uint8_t>(std::min<uint32_t>(layout.texCoordCount, 8));
    // Texture coordinates are two floats each, which has to match the two components
    // SetupAttributes specifies for them.
    for (int t = 0; t < key.texCoordCount; ++t) key.texCoordSize[t] = 2;
    // Vertices already in screen space carry finished colours and are not lit, whatever the
    // lighting state says.
    key.lighting = !key.pretransformed && RS(s, RenderState::Lighting) != 0;
    if (key.lighting) {
      int slot = 0;
      // Enabled lights are packed without gaps: with lights 0 and 3 enabled, they take slots 0 and
      // 1. SetUniforms walks the lights in the same order with the same conditions, and the two
      // loops have to stay alike or a light gets the type of another.
      for (uint32_t i = 0; i < kMaxLights; ++i) {
        Light l;
        if (!s.IsLightEnabled(i) || !s.GetLight(i, &l)) continue;
        key.lightType[slot++] = static_cast<uint8_t>(l.type);
      }
      key.localViewer = RS(s, RenderState::LocalViewer) != 0;
      key.colorVertex = RS(s, RenderState::ColorVertex) != 0;
      key.diffuseSource = static_cast<uint8_t>(RS(s, RenderState::DiffuseMaterialSource));
      key.specularSource = static_cast<uint8_t>(RS(s, RenderState::SpecularMaterialSource));
      key.ambientSource = static_cast<uint8_t>(RS(s, RenderState::AmbientMaterialSource));
      key.emissiveSource = static_cast<uint8_t>(RS(s, RenderState::EmissiveMaterialSource));
    }
    key.normalizeNormals = RS(s, RenderState::NormalizeNormals) != 0;
  }
  key.specularEnable = RS(s, RenderState::SpecularEnable) != 0;
  key.fogEnable = RS(s, RenderState::FogEnable) != 0;
  if (key.fogEnable) {
    key.fogTableMode = static_cast<uint8_t>(RS(s, RenderState::FogTableMode) & 3);
    // A vertex program is handed no vertex fog mode and no range fog, as these describe the
    // fixed-function vertex stage it replaces.
    key.fogVertexMode = programmable ? 0 : static_cast<uint8_t>(RS(s, RenderState::FogVertexMode) & 3);
    key.rangeFog = !programmable && RS(s, RenderState::RangeFogEnable) != 0;
  }
  key.flatShade = RS(s, RenderState::ShadeMode) == static_cast<uint32_t>(ShadeMode::Flat);
  // A test every pixel passes (always, or at least 0) is left out: a
  // program that may discard keeps the driver from writing depth before it
  // shades.
  const uint32_t alphaFunc = RS(s, RenderState::AlphaFunc);
  const bool alwaysPasses =
      alphaFunc == static_cast<uint32_t>(Cmp::Always) ||
      (alphaFunc == static_cast<uint32_t>(Cmp::GreaterEqual) && (RS(s, RenderState::AlphaRef) & 0xFF) == 0);
  key.alphaTest = RS(s, RenderState::AlphaTestEnable) != 0 && !alwaysPasses;
  // The function goes into the key only for a test that counts, so changing it while the test is
  // off does not lead to another program.
  if (key.alphaTest) key.alphaFunc = static_cast<uint8_t>(alphaFunc);
  for (uint32_t st = 0; st < kMaxTextureStages; ++st) {
    auto sv = [&](TextureStageState t) { return s.StageValue(st, t); };
    const uint32_t op = sv(TextureStageState::ColorOp);
    // The stage chain ends at the first disabled stage. Later stages stay at their defaults in the
    // key, even if they have operations and textures set.
    if (op == 0 || op == static_cast<uint32_t>(TextureOp::Disable)) break;
    StageKey& g = key.stage[st];
    g.colorOp = static_cast<uint8_t>(op);
    g.colorArg0 = static_cast<uint8_t>(sv(TextureStageState::ColorArg0));
    g.colorArg1 = static_cast<uint8_t>(sv(TextureStageState::ColorArg1));
    g.colorArg2 = static_cast<uint8_t>(sv(TextureStageState::ColorArg2));
    g.alphaOp = static_cast<uint8_t>(sv(TextureStageState::AlphaOp));
    g.alphaArg0 = static_cast<uint8_t>(sv(TextureStageState::AlphaArg0));
    g.alphaArg1 = static_cast<uint8_t>(sv(TextureStageState::AlphaArg1));
    g.alphaArg2 = static_cast<uint8_t>(sv(TextureStageState::AlphaArg2));
    g.resultArg = static_cast<uint8_t>(sv(TextureStageState::ResultArg) == kTaTemp ? kTaTemp : kTaCurrent);
    // The low half selects the coordinate set and the high half how coordinates are generated:
    // 0x00020001 gives set 1 with generation mode 2. Both are limited so that they stay inside
    // what the key can describe.
    const uint32_t tci = sv(TextureStageState::TexCoordIndex);
    if (!programmable) {
      g.texCoordSet = static_cast<uint8_t>(std::min<uint32_t>(tci & 0xFFFF, 7));
      g.texCoordGen = key.pretransformed ? 0 : static_cast<uint8_t>(std::min<uint32_t>(tci >> 16, 3));
    }
    const uint32_t ttff = sv(TextureStageState::TextureTransformFlags);
    if (!key.pretransformed && !programmable)
      g.transformFlags = static_cast<uint8_t>(std::min<uint32_t>(ttff & 7, 4));
    // The projected flag is packed above the component count: a count of 3 with projection becomes
    // 0x83. It is kept for screen-space vertices and vertex programs too, where the count itself
    // stays 0.
    if (ttff & kTtffProjected) g.transformFlags |= 0x80;
    GlStore* store = StoreOf(m_Textures[st]);
    // A texture that is also the current target cannot be read while drawn into.
    if (store && !(m_RenderTarget && store == &m_RenderTarget->Store()))
      g.texKind = store->GetKind() == GlStore::Kind::CubeTexture ? TexKind::Cube : TexKind::Flat;
  }
  // An equal key keeps the program without asking the cache. The second condition covers a program
  // that was deleted or could not be built, where the same key has to be looked up again.
  if (!(key == m_Key) || !m_Program) {
    // Screen-space and transformed draws use different depth ranges.
    if (key.pretransformed != m_Key.pretransformed || key.programmable != m_Key.programmable)
      m_Dirty |= kDirtyRaster;
    m_Key = key;
    // The cache does not say whether it built or found the program; a change in its size tells,
    // and feeds the statistics.
    const size_t before = m_Cache.Size();
    // The program's text by reference: a conditional of a member and a
    // temporary would copy it at every change of key.
    static const std::string kNoVertexProgram;
    m_Program = m_Cache.Get(m_Key, m_VertexProgram ? m_VertexProgram->source : kNoVertexProgram);
    if (m_Cache.Size() != before) ++m_Stats.programsBuilt;
  }
}

// Binds textures and sets sampler parameters for the stages the key uses, so BuildKey has to run
// first. Filter and address settings live in one sampler object per stage, which lets a texture be
// used with different settings in two stages.
void GlDevice::BindTextures() {
  const auto* palette = m_State.FindPalette(m_State.GetCurrentPalette());
  // The sampler objects stay on their units from draw to draw. DrawComposite unbinds two of them,
  // and the ForgetGlState it ends with brings this loop back once per frame.
  if (!m_SamplersBound) {
    for (uint32_t st = 0; st < kMaxTextureStages; ++st) {
      glBindSampler(st, m_Samplers[st]);
      Counted();
    }
    m_SamplersBound = true;
  }
  for (uint32_t st = 0; st < kMaxTextureStages; ++st) {
    const StageKey& g = m_Key.stage[st];
    if (g.colorOp == 0 || g.colorOp == static_cast<uint8_t>(TextureOp::Disable)) break;
    // Covers stages without a texture and those whose texture is the current target, which
    // BuildKey left without a kind; binding it would let the shader read the image being drawn.
    if (g.texKind == TexKind::None) continue;
    GlStore* store = StoreOf(m_Textures[st]);
    if (!store) continue;
    // The store compares the stamp with that of its last expansion, so the texels are expanded
    // only after a palette change or on first use.
    if (store->GetFormat() == Format::P8)
      store->EnsurePalette(m_PaletteStamp, palette ? palette->data() : nullptr);
    m_Core->BindTexture(st, store->GlTarget(), store->GlName());
    auto sv = [&](TextureStageState t) { return m_State.StageValue(st, t); };
    SamplerShadow want;
    want.known = true;
    want.wrap[0] = GlAddress(sv(TextureStageState::AddressU));
    want.wrap[1] = GlAddress(sv(TextureStageState::AddressV));
    want.wrap[2] = GlAddress(sv(TextureStageState::AddressW));
    ColorToVec(sv(TextureStageState::BorderColor), want.border);
    const uint32_t mag = sv(TextureStageState::MagFilter), min = sv(TextureStageState::MinFilter),
                   mip = sv(TextureStageState::MipFilter);
    want.mag = mag >= 2 ? GL_LINEAR : GL_NEAREST;
    // With mipmapping off, or just one level present, the filter must not refer to mipmaps.
    // Otherwise the mip state picks the nearest level for 1 and a blend of two levels for larger
    // values, combined with the minifying filter.
    if (mip == 0 || store->Levels() == 1)
      want.min = min >= 2 ? GL_LINEAR : GL_NEAREST;
    else if (mip == 1)
      want.min = min >= 2 ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else
      want.min = min >= 2 ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    want.anisotropy = 1.0f;
    // Filter value 3 asks for anisotropic filtering, on top of the linear filter chosen above. The
    // amount is kept between 1 and the driver's limit: a request of 0 becomes 1, and 16 on a
    // driver that offers 8 becomes 8.
    if (m_Core->Context().HasAnisotropy() && (min == 3 || mag == 3))
      want.anisotropy =
          std::min<float>(static_cast<float>(std::max<uint32_t>(1, sv(TextureStageState::MaxAnisotropy))),
                          m_Core->Context().MaxAnisotropy());
    want.lodBias = m_State.StageFloat(st, TextureStageState::MipMapLodBias);
    // The state names the largest image that may be used as a level index, which is GL's lower
    // limit for the level of detail: a value of 2 leaves out the two largest levels.
    want.minLod = static_cast<float>(sv(TextureStageState::MaxMipLevel));
    SamplerShadow& have = m_SamplerState[st];
    const GLuint sampler = m_Samplers[st];
    // Each parameter goes to GL only when it differs from what GL has.
    auto seti = [&](bool same, GLenum name, GLint value) {
      if (have.known && same) return;
      glSamplerParameteri(sampler, name, value);
      Counted();
    };
    auto setf = [&](bool same, GLenum name, const float* value) {
      if (have.known && same) return;
      glSamplerParameterfv(sampler, name, value);
      Counted();
    };
    static constexpr GLenum kWrap[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
    for (int i = 0; i < 3; ++i) seti(have.wrap[i] == want.wrap[i], kWrap[i], want.wrap[i]);
    setf(std::memcmp(have.border, want.border, sizeof(want.border)) == 0, GL_TEXTURE_BORDER_COLOR,
         want.border);
    seti(have.mag == want.mag, GL_TEXTURE_MAG_FILTER, want.mag);
    seti(have.min == want.min, GL_TEXTURE_MIN_FILTER, want.min);
    if (m_Core->Context().HasAnisotropy())
      setf(have.anisotropy == want.anisotropy, GL_TEXTURE_MAX_ANISOTROPY_EXT, &want.anisotropy);
    setf(have.lodBias == want.lodBias, GL_TEXTURE_LOD_BIAS, &want.lodBias);
    setf(have.minLod == want.minLod, GL_TEXTURE_MIN_LOD, &want.minLod);
    // The shadow takes over the full set after the calls, so the next draw with equal settings
    // sends nothing for this stage.
    have = want;
  }
}

// Works out the raster state the current settings ask for in `want`, compares it with the shadow
// `have`, and sends the differences. It reads m_Key for the kind of vertices, so it has to run
// after BuildKey.
void GlDevice::ApplyRasterState() {
  const StateBlock& s = m_State;
  const RasterShadow have = m_Raster;
  RasterShadow want = have;
  want.known = true;
  const Viewport& vp = s.GetViewport();
  want.viewport[0] = static_cast<GLint>(vp.x);
  want.viewport[1] = static_cast<GLint>(vp.y);
  want.viewport[2] = static_cast<GLint>(vp.width);
  want.viewport[3] = static_cast<GLint>(vp.height);
  // Screen-space vertices carry the depth buffer's value itself: the
  // viewport's depth range scales transformed geometry only.
  const bool screenSpace = m_Key.pretransformed && !m_Key.programmable;
  want.depthRange[0] = screenSpace ? 0.0f : vp.minZ;
  want.depthRange[1] = screenSpace ? 1.0f : vp.maxZ;
  // Without a depth surface the test is off whatever the state says, as there is nothing to
  // compare with.
  want.depthTest = m_DepthTarget && RS(s, RenderState::ZEnable) != 0;
  if (want.depthTest) {
    want.depthFunc = GlCompare(RS(s, RenderState::ZFunc));
    want.depthMask = RS(s, RenderState::ZWriteEnable) ? GL_TRUE : GL_FALSE;
  } else {
    want.depthMask = GL_FALSE;
  }
  // A larger bias moves geometry towards the viewer, which is a negative offset in GL: a bias of 4
  // becomes -4 units. The slope factor stays 0, so the offset is the same however steep the
  // surface is.
  const uint32_t bias = RS(s, RenderState::ZBias);
  want.polygonOffset = bias != 0;
  if (bias) want.offsetUnits = -static_cast<float>(bias);
  want.blend = RS(s, RenderState::AlphaBlendEnable) != 0;
  if (want.blend) {
    const uint32_t src = RS(s, RenderState::SrcBlend), dst = RS(s, RenderState::DestBlend);
    if (src == kBlendBothSrcAlpha) {
      want.blendSrc = GL_SRC_ALPHA;
      want.blendDst = GL_ONE_MINUS_SRC_ALPHA;
    } else if (src == kBlendBothInvSrcAlpha) {
      want.blendSrc = GL_ONE_MINUS_SRC_ALPHA;
      want.blendDst = GL_SRC_ALPHA;
    } else {
      want.blendSrc = GlBlend(src);
      want.blendDst = GlBlend(dst);
    }
    switch (RS(s, RenderState::BlendOp)) {
      case 2:
        want.blendEquation = GL_FUNC_SUBTRACT;
        break;
      case 3:
        want.blendEquation = GL_FUNC_REVERSE_SUBTRACT;
        break;
      case 4:
        want.blendEquation = GL_MIN;
        break;
      case 5:
        want.blendEquation = GL_MAX;
        break;
      default:
        want.blendEquation = GL_FUNC_ADD;
        break;
    }
  }
  // Targets keep Direct3D's row order, which mirrors the picture for GL: a
  // triangle clockwise on Direct3D's screen is counter-clockwise to GL.
  switch (RS(s, RenderState::CullMode)) {
    // Mode 2 removes triangles that are clockwise on Direct3D's screen. GL sees those as
    // counter-clockwise, so clockwise is declared the front and the back is culled. Mode 3 is the
    // reverse, and other values cull nothing.
    case 2:
      want.cull = true;
      want.frontFace = GL_CW;
      break;
    case 3:
      want.cull = true;
      want.frontFace = GL_CCW;
      break;
    default:
      want.cull = false;
      break;
  }
  switch (RS(s, RenderState::FillMode)) {
    case 1:
      want.polygonMode = GL_POINT;
      break;
    case 2:
      want.polygonMode = GL_LINE;
      break;
    default:
      want.polygonMode = GL_FILL;
      break;
  }
  // One bit per channel, from red in bit 0 to alpha in bit 3, so 7 writes colour and leaves alpha
  // alone. On a target without alpha the alpha channel is masked as well, which preserves the 1
  // that Clear puts there.
  const uint32_t cw = RS(s, RenderState::ColorWriteEnable);
  want.colorMask[0] = (cw & 1) != 0;
  want.colorMask[1] = (cw & 2) != 0;
  want.colorMask[2] = (cw & 4) != 0;
  want.colorMask[3] = (cw & 8) != 0 && !m_RenderTarget->Store().HasNoAlpha();
  want.stencil = m_DepthTarget && RS(s, RenderState::StencilEnable) != 0;
  if (want.stencil) {
    want.stencilFunc = GlCompare(RSRaw(s, kRsStencilFunc));
    want.stencilRef = static_cast<GLint>(RSRaw(s, kRsStencilRef));
    want.stencilMask = RSRaw(s, kRsStencilMask);
    want.stencilFail = GlStencilOp(RSRaw(s, kRsStencilFail));
    want.stencilZFail = GlStencilOp(RSRaw(s, kRsStencilZFail));
    want.stencilPass = GlStencilOp(RSRaw(s, kRsStencilPass));
    want.stencilWriteMask = RSRaw(s, kRsStencilWriteMask);
  }
  // GL rejects a point size of 0 or less, so a smaller state value is raised to 1.
  want.pointSize = std::max(1.0f, s.RenderStateFloat(RenderState::PointSize));
  // Targets keep Direct3D's row order, so the rectangle's rows are GL's.
  want.scissor = s.HasScissor();
  if (want.scissor) {
    const Rect& r = s.GetScissor();
    want.scissorBox[0] = r.left;
    want.scissorBox[1] = r.top;
    want.scissorBox[2] = r.right - r.left;
    want.scissorBox[3] = r.bottom - r.top;
  }

  // With an unknown shadow the comparisons below mean nothing, so this flag forces the switches
  // and the unconditional values to be sent.
  const bool all = !have.known;
  auto cap = [&](GLenum what, bool on, bool was) {
    if (!all && on == was) return;
    if (on)
      glEnable(what);
    else
      glDisable(what);
    Counted();
  };
  if (all || std::memcmp(have.viewport, want.viewport, sizeof(want.viewport)) != 0) {
    glViewport(want.viewport[0], want.viewport[1], want.viewport[2], want.viewport[3]);
    Counted();
  }
  if (all || have.depthRange[0] != want.depthRange[0] || have.depthRange[1] != want.depthRange[1]) {
    glDepthRange(want.depthRange[0], want.depthRange[1]);
    Counted();
  }
  cap(GL_DEPTH_TEST, want.depthTest, have.depthTest);
  if (want.depthTest && (all || have.depthFunc != want.depthFunc)) {
    glDepthFunc(want.depthFunc);
    Counted();
  }
  if (all || have.depthMask != want.depthMask) {
    glDepthMask(want.depthMask);
    Counted();
  }
  cap(GL_POLYGON_OFFSET_FILL, want.polygonOffset, have.polygonOffset);
  if (want.polygonOffset && (all || have.offsetUnits != want.offsetUnits)) {
    glPolygonOffset(0.0f, want.offsetUnits);
    Counted();
  }
  cap(GL_BLEND, want.blend, have.blend);
  if (want.blend && (all || have.blendSrc != want.blendSrc || have.blendDst != want.blendDst)) {
    glBlendFunc(want.blendSrc, want.blendDst);
    Counted();
  }
  if (want.blend && (all || have.blendEquation != want.blendEquation)) {
    glBlendEquation(want.blendEquation);
    Counted();
  }
  cap(GL_CULL_FACE, want.cull, have.cull);
  if (want.cull && (all || have.frontFace != want.frontFace)) {
    glFrontFace(want.frontFace);
    // The culled side is the back in either mode; the choice between the modes lies in the winding
    // set before it.
    glCullFace(GL_BACK);
    Counted();
  }
  if (all || have.polygonMode != want.polygonMode) {
    glPolygonMode(GL_FRONT_AND_BACK, want.polygonMode);
    Counted();
  }
  if (all || std::memcmp(have.colorMask, want.colorMask, sizeof(want.colorMask)) != 0) {
    glColorMask(want.colorMask[0], want.colorMask[1], want.colorMask[2], want.colorMask[3]);
    Counted();
  }
  cap(GL_STENCIL_TEST, want.stencil, have.stencil);
  if (want.stencil) {
    if (all || have.stencilFunc != want.stencilFunc || have.stencilRef != want.stencilRef ||
        have.stencilMask != want.stencilMask) {
      glStencilFunc(want.stencilFunc, want.stencilRef, want.stencilMask);
      Counted();
    }
    if (all || have.stencilFail != want.stencilFail || have.stencilZFail != want.stencilZFail ||
        have.stencilPass != want.stencilPass) {
      glStencilOp(want.stencilFail, want.stencilZFail, want.stencilPass);
      Counted();
    }
    if (all || have.stencilWriteMask != want.stencilWriteMask) {
      glStencilMask(want.stencilWriteMask);
      Counted();
    }
  }
  if (all || have.pointSize != want.pointSize) {
    glPointSize(want.pointSize);
    Counted();
  }
  cap(GL_SCISSOR_TEST, want.scissor, have.scissor);
  if (want.scissor && (all || std::memcmp(have.scissorBox, want.scissorBox, sizeof(want.scissorBox)) != 0)) {
    glScissor(want.scissorBox[0], want.scissorBox[1], want.scissorBox[2], want.scissorBox[3]);
    Counted();
  }
  m_Raster = want;
}

// Sends the uniform groups the program has not seen in their current version. Uniforms belong to a
// program, so each keeps its own stamps: after a fog change, program A gets the new values at its
// next draw, and B, unused until later, still finds its stamp outdated and gets them then.
void GlDevice::SetUniforms(GlProgram& p) {
  const StateBlock& s = m_State;
  const ShaderKey& key = m_Key;
  // Has a side effect: a group reported as stale is marked as sent at once. A caller has to send
  // the group after a true result, or the program keeps old values; skipping is fine where the
  // program has no such uniform.
  auto stale = [&](int group) {
    if (p.stamps[group] == m_Versions[group]) return false;
    p.stamps[group] = m_Versions[group];
    return true;
  };
  if (stale(kGroupViewport)) {
    const Viewport& vp = s.GetViewport();
    const bool clip = m_Core->Context().HasClipControl();
    // Carries the reciprocal of the viewport size and the scale and offset for depth. For 640 by
    // 480 that is 1/640 and 1/480; without clip control a depth of 0.25 is taken to 2 * 0.25 - 1 =
    // -0.5, which is GL's range.
    glUniform4f(p.clipAdjust, 1.0f / static_cast<float>(vp.width), 1.0f / static_cast<float>(vp.height),
                clip ? 1.0f : 2.0f, clip ? 0.0f : -1.0f);
    glUniform4f(p.viewportPx, static_cast<float>(vp.x), static_cast<float>(vp.y),
                static_cast<float>(vp.width), static_cast<float>(vp.height));
    Counted();
  }
  const Matrix& view = s.TransformValue(TransformState::View);
  if (stale(kGroupWorldView) && (p.worldView >= 0 || p.normalMat >= 0)) {
    const Matrix wv = Multiply(s.TransformValue(TransformState::World), view);
    // The matrix is stored by rows and sent without transposing, so GL reads the rows as columns.
    // A matrix-times-column product in GLSL then equals the row-vector product used on the CPU.
    glUniformMatrix4fv(p.worldView, 1, GL_FALSE, &wv.m[0][0]);
    float inv[9];
    Inverse3(wv, inv);
    // Normals need the inverse transpose to stay perpendicular under uneven scaling. Sent with
    // transposition, unlike the matrix above, the inverse arrives in GLSL as it is, and inverse
    // times column equals the row vector times the inverse transpose.
    glUniformMatrix3fv(p.normalMat, 1, GL_TRUE, inv);
    Counted();
  }
  if (stale(kGroupProjection) && p.proj >= 0) {
    glUniformMatrix4fv(p.proj, 1, GL_FALSE, &s.TransformValue(TransformState::Projection).m[0][0]);
    Counted();
  }
  if (stale(kGroupTextureMatrices)) {
    for (int i = 0; i < kMaxStages; ++i) {
      if (p.texMat[i] < 0) continue;
      // The transform states of the texture stages are numbered from 16 upwards, one per stage; a
      // stage whose matrix the program does not use has a negative location and is skipped above.
      glUniformMatrix4fv(p.texMat[i], 1, GL_FALSE,
                         &s.TransformValue(static_cast<TransformState>(16 + i)).m[0][0]);
      Counted();
    }
  }
  float v[4];
  if (stale(kGroupFog)) {
    glUniform4f(p.fogParams, s.RenderStateFloat(RenderState::FogStart),
                s.RenderStateFloat(RenderState::FogEnd), s.RenderStateFloat(RenderState::FogDensity), 0.0f);
    ColorToVec(RS(s, RenderState::FogColor), v);
    glUniform4fv(p.fogColor, 1, v);
    Counted();
  }
  if (stale(kGroupFactors)) {
    ColorToVec(RS(s, RenderState::TextureFactor), v);
    glUniform4fv(p.tfactor, 1, v);
    // The reference goes out as a number from 0 to 255, taken from the low byte as in BuildKey,
    // not scaled to 0 to 1.
    glUniform1f(p.alphaRef, static_cast<float>(RS(s, RenderState::AlphaRef) & 0xFF));
    Counted();
  }
  if (p.constants >= 0) {
    // Has to be read before stale() overwrites the stamp. A stamp equal to m_ConstantBase means
    // the program has everything except the range collected since. If that range is 10 to 22, this
    // program gets 12 registers, while one with an older stamp gets the full set.
    const bool onlyRange = p.stamps[kGroupConstants] == m_ConstantBase;
    if (stale(kGroupConstants)) {
      if (onlyRange && m_ConstantHi > m_ConstantLo && p.constantAt[m_ConstantLo] >= 0)
        glUniform4fv(p.constantAt[m_ConstantLo], static_cast<GLsizei>(m_ConstantHi - m_ConstantLo),
                     s.Constants() + static_cast<size_t>(m_ConstantLo) * 4);
      else
        glUniform4fv(p.constants, kMaxVertexShaderConstants, s.Constants());
      Counted();
      // This program has every constant now; later changes start a new range.
      m_ConstantBase = m_Versions[kGroupConstants];
      m_ConstantLo = m_ConstantHi = 0;
    }
  }
  // Programs without lighting stop here with their material and light stamps untouched. Lighting
  // is part of the key, so a lit program is a different one with stamps of its own.
  if (!key.lighting) return;
  if (stale(kGroupMaterial)) {
    const Material& m = s.GetMaterial();
    glUniform4fv(p.matDiffuse, 1, &m.diffuse.r);
    glUniform4fv(p.matAmbient, 1, &m.ambient.r);
    glUniform4fv(p.matSpecular, 1, &m.specular.r);
    glUniform4fv(p.matEmissive, 1, &m.emissive.r);
    glUniform1f(p.matPower, m.power);
    ColorToVec(RS(s, RenderState::Ambient), v);
    glUniform4fv(p.globalAmbient, 1, v);
    Counted();
  }
  if (stale(kGroupLights)) {
    float pos[kMaxLights][4] = {}, dir[kMaxLights][4] = {}, dif[kMaxLights][4] = {}, spe[kMaxLights][4] = {},
          amb[kMaxLights][4] = {}, att[kMaxLights][4] = {}, spot[kMaxLights][4] = {};
    // Slots are filled by the same rule as the light types in BuildKey; the program pairs the two
    // by slot number.
    int slot = 0;
    for (uint32_t i = 0; i < kMaxLights; ++i) {
      if (!s.IsLightEnabled(i)) continue;
      Light l;
      if (!s.GetLight(i, &l)) continue;
      const Vector3& P = l.position;
      // Lights are given in world space and moved to view space here. A position takes the
      // translation in row 3 of the view matrix; a direction, further down, leaves it out.
      for (int c = 0; c < 3; ++c)
        pos[slot][c] = P.x * view.m[0][c] + P.y * view.m[1][c] + P.z * view.m[2][c] + view.m[3][c];
      float d[3];
      for (int c = 0; c < 3; ++c)
        d[c] = l.direction.x * view.m[0][c] + l.direction.y * view.m[1][c] + l.direction.z * view.m[2][c];
      const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // A direction of length 0 stays a zero vector, where dividing would spread NaN into the
      // lighting.
      for (int c = 0; c < 3; ++c) dir[slot][c] = len > 0.0f ? d[c] / len : 0.0f;
      std::memcpy(dif[slot], &l.diffuse.r, 16);
      std::memcpy(spe[slot], &l.specular.r, 16);
      std::memcpy(amb[slot], &l.ambient.r, 16);
      att[slot][0] = l.attenuation0;
      att[slot][1] = l.attenuation1;
      att[slot][2] = l.attenuation2;
      att[slot][3] = l.range;  // beyond it (and for a range of 0) the light reaches nothing
      // The cone angles cover the full width, so half of each is measured from the axis: an inner
      // cone of 60 degrees gives cos 30 = 0.866. Sending cosines lets a shader compare them with a
      // dot product.
      spot[slot][0] = std::cos(l.theta * 0.5f);
      spot[slot][1] = std::cos(l.phi * 0.5f);
      spot[slot][2] = l.falloff;
      ++slot;
    }
    // The full arrays are sent, with zeros in the unused slots, so nothing from an earlier, longer
    // set of lights remains.
    glUniform4fv(p.lightPos, kMaxLights, &pos[0][0]);
    glUniform4fv(p.lightDir, kMaxLights, &dir[0][0]);
    glUniform4fv(p.lightDiffuse, kMaxLights, &dif[0][0]);
    glUniform4fv(p.lightSpecular, kMaxLights, &spe[0][0]);
    glUniform4fv(p.lightAmbient, kMaxLights, &amb[0][0]);
    glUniform4fv(p.lightAtt, kMaxLights, &att[0][0]);
    glUniform4fv(p.lightSpot, kMaxLights, &spot[0][0]);
    Counted();
  }
}

// Points one shader input at a buffer, skipping whatever GL already has. Buffer, format, stride
// and offset count as one unit, because glVertexAttribPointer sets them together.
void GlDevice::SetAttrib(GLuint loc, GLuint buffer, GLint size, GLenum type, GLboolean norm, GLsizei stride,
                         size_t offset) {
  AttribShadow& a = m_Attribs[loc];
  if (!a.enabled) {
    glEnableVertexAttribArray(loc);
    Counted();
    a.enabled = true;
  }
  if (a.buffer == buffer && a.size == size && a.type == type && a.normalized == norm && a.stride == stride &&
      a.offset == offset)
    return;
  // glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at the time of the call, so
  // the bind has to come directly before it. The offset is passed as a pointer but means bytes
  // into that buffer.
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glVertexAttribPointer(loc, size, type, norm, stride, reinterpret_cast<const void*>(offset));
  Counted();
  a.buffer = buffer;
  a.size = size;
  a.type = type;
  a.normalized = norm;
  a.stride = stride;
  a.offset = offset;
}

// Sets up the inputs for the current vertex format or program. The three arguments describe stream
// 0, which is either the bound buffer or the one holding vertices from memory; streams above 0
// come from m_Streams.
void GlDevice::SetupAttributes(GLuint vertexBuffer, size_t baseOffset, uint32_t stride0) {
  if (!m_AttribsKnown) {
    // Unknown: every input is switched off and respecified as it is used.
    for (GLuint i = 0; i < kMaxVsInputs; ++i) {
      glDisableVertexAttribArray(i);
      m_Attribs[i] = AttribShadow{};
    }
    Counted();
    m_AttribsKnown = true;
  }
  // One bit per shader input this draw uses, collected by the lambda below and compared at the end
  // with the inputs still enabled.
  uint32_t used = 0;
  auto attrib = [&](GLuint buffer, GLuint loc, GLint size, GLenum type, GLboolean norm, GLsizei stride,
                    size_t offset) {
    used |= 1u << loc;
    SetAttrib(loc, buffer, size, type, norm, stride, offset);
  };
  if (m_Key.programmable) {
    if (m_VertexProgram) {
      for (const VertexElement& e : m_VertexProgram->elements) {
        // Drawing from memory feeds stream 0; other streams keep their buffers.
        GLuint buffer = 0;
        size_t base = 0;
        GLsizei stride = 0;
        if (e.stream == 0) {
          buffer = vertexBuffer;
          base = baseOffset;
          stride = static_cast<GLsizei>(stride0);
        } else {
          // The further streams supply their own buffer and stride. Their offsets start at 0,
          // since baseOffset belongs to stream 0.
          const Stream& st = m_Streams[e.stream];
          if (!st.buffer) continue;
          buffer = st.buffer->Data().Name();
          stride = static_cast<GLsizei>(st.stride);
        }
        const size_t at = base + e.offset;
        const GlAttribFormat f = AttribFormatOf(e.type);
        attrib(buffer, e.reg, f.size, f.type, f.normalized, stride, at);
      }
    }
  } else {
    const FvfLayout& layout = m_Layout;
    const GLsizei stride = static_cast<GLsizei>(stride0);
    // Screen-space positions have a fourth float after x, y and z, so four components are read;
    // ordinary ones have three, and GL fills in 1 for the fourth.
    if (layout.position >= 0)
      attrib(vertexBuffer, kAttribPosition, layout.transformed ? 4 : 3, GL_FLOAT, GL_FALSE, stride,
             baseOffset + static_cast<size_t>(layout.position));
    if (layout.normal >= 0)
      attrib(vertexBuffer, kAttribNormal, 3, GL_FLOAT, GL_FALSE, stride,
             baseOffset + static_cast<size_t>(layout.normal));
    if (layout.diffuse >= 0)
      attrib(vertexBuffer, kAttribDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
             baseOffset + static_cast<size_t>(layout.diffuse));
    if (layout.specular >= 0)
      attrib(vertexBuffer, kAttribSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
             baseOffset + static_cast<size_t>(layout.specular));
    // The limit of 8 matches the one BuildKey applies to the coordinate count, so the program has
    // an input for each set specified here.
    for (uint32_t t = 0; t < layout.texCoordCount && t < 8; ++t)
      attrib(vertexBuffer, kAttribTex0 + t, 2, GL_FLOAT, GL_FALSE, stride,
             baseOffset + static_cast<size_t>(layout.texCoord[t]));
  }
  // Inputs the last draw used and this one does not are switched off by
  // difference (a stale input would read a buffer that may be gone).
  for (GLuint i = 0; i < kMaxVsInputs; ++i) {
    if ((used & (1u << i)) || !m_Attribs[i].enabled) continue;
    glDisableVertexAttribArray(i);
    Counted();
    m_Attribs[i].enabled = false;
  }
}

// Brings GL up to date for one draw. The key comes first because textures, raster state and inputs
// read it, and the program has to be current before its uniforms are set. A false result means the
// draw must not be issued.
bool GlDevice::PrepareDraw(GLuint vertexBuffer, size_t baseOffset, uint32_t stride0) {
  m_Core->MakeCurrent();
  if (!ApplyTarget()) return false;
  if (m_Core->BufferDeletions() != m_BufferDeletionsSeen) {
    // A deleted buffer's name may come back for a new one: vertex inputs
    // naming it are specified again.
    m_BufferDeletionsSeen = m_Core->BufferDeletions();
    m_AttribsKnown = false;
    m_ElementBuffer = ~0u;
  }
  if (m_Dirty & kDirtyKey) {
    // A new key can change which stages are sampled, so the textures are gone through again even
    // if none was set. BuildKey may also mark the raster state, which is therefore handled after
    // it.
    BuildKey();
    m_Dirty = (m_Dirty & ~kDirtyKey) | kDirtyTextures;
  }
  // The key's dirty bit is already cleared, so after a failed build the draws keep failing without
  // a new attempt until some state marks the key again.
  if (!m_Program) return false;
  if (m_Dirty & kDirtyTextures) {
    BindTextures();
    m_Dirty &= ~kDirtyTextures;
  }
  if (m_UsedProgram != m_Program->name) {
    glUseProgram(m_Program->name);
    Counted();
    m_UsedProgram = m_Program->name;
    ++m_Stats.programBinds;
  }
  // Called at every draw, without a dirty bit: the stamps decide, and a switch to another program
  // can need uniforms although no state changed.
  SetUniforms(*m_Program);
  if (m_Dirty & kDirtyRaster) {
    ApplyRasterState();
    m_Dirty &= ~kDirtyRaster;
  }
  SetupAttributes(vertexBuffer, baseOffset, stride0);
  return true;
}

// The element buffer binding is part of the vertex array object, and there is just one of those,
// so a single remembered name is enough.
void GlDevice::BindElements(GLuint buffer) {
  if (m_ElementBuffer == buffer) return;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
  Counted();
  m_ElementBuffer = buffer;
}

// Checks that apply to the four draw calls before anything is changed: an open scene, a vertex
// input, and a stride that fits it. `stride0` is the stride of stream 0, from the binding or from
// the caller's memory.
Result GlDevice::CheckDrawable(const char* name, uint32_t stride0) {
  if (!CheckScene(name)) return kErrInvalidCall;
  const uint32_t vs = m_State.GetVertexShader();
  if (vs == 0) {
    GfxLog("GlDevice: %s without a vertex shader or format\n", name);
    return kErrInvalidCall;
  }
  // A stride that does not fit the vertex input would read vertices from
  // the wrong bytes.
  if (!IsVertexShaderHandle(vs)) {
    // A vertex format fixes the vertex size, so the stride has to be equal to it and not just
    // large enough.
    if (stride0 != m_Layout.stride) {
      GfxLog("GlDevice: %s with stride %u for vertex format 0x%X of %u bytes\n", name, stride0, vs,
             m_Layout.stride);
      return kErrInvalidCall;
    }
    return kOk;
  }
  if (!m_VertexProgram) return kErrInvalidCall;
  for (const VertexElement& e : m_VertexProgram->elements) {
    const uint32_t stride = e.stream == 0 ? stride0 : m_Streams[e.stream].stride;
    // A register has to end inside the vertex: a Float3 at offset 12 ends at byte 24 and is
    // refused for a stride of 20. An unbound stream has stride 0 and fails here as well.
    if (e.offset + VsdTypeSize(e.type) > stride) {
      GfxLog("GlDevice: %s: register v%u lies beyond the stride %u of stream %u\n", name, e.reg, stride,
             e.stream);
      return kErrInvalidCall;
    }
  }
  return kOk;
}

// Number of vertices that can be read from the streams the input uses. The smallest stream
// decides: 3200 bytes at stride 32 are 100 vertices, 600 bytes at stride 12 are 50, so the answer
// is 50. A missing or locked buffer counts as 0, which makes the draws refuse.
uint64_t GlDevice::StreamVertexCount() const {
  const uint32_t vs = m_State.GetVertexShader();
  auto count = [](const Stream& st) -> uint64_t {
    if (!st.buffer || st.stride == 0 || st.buffer->Data().IsLocked()) return 0;
    return st.buffer->Data().Length() / st.stride;
  };
  if (!IsVertexShaderHandle(vs)) return count(m_Streams[0]);
  if (!m_VertexProgram) return 0;
  // Starts above any real count so that the first stream replaces it. If a declaration has no
  // elements it is still there at the end and is turned into 0.
  uint64_t vertices = UINT64_MAX;
  for (const VertexElement& e : m_VertexProgram->elements)
    vertices = std::min(vertices, count(m_Streams[e.stream]));
  return vertices == UINT64_MAX ? 0 : vertices;
}

// Direct3D leaves stream 0, and the indices after an indexed call, unset once a draw from memory
// was made. The draws call this after their arguments have passed and before drawing; the vertices
// come from m_StreamVbo, so nothing released here is needed.
void GlDevice::UnbindAfterMemoryDraw(bool indices) {
  if (m_Streams[0].buffer) m_Streams[0].buffer->Release();
  m_Streams[0] = Stream{};
  if (indices) {
    if (m_Indices) m_Indices->Release();
    m_Indices = nullptr;
    m_BaseVertex = 0;
  }
}

// Besides the statistics, tells the stores that the GPU has the newer picture, so a later lock
// reads it back. The depth surface is marked even if the draw did not write depth.
void GlDevice::AfterDraw(uint32_t primitiveCount) {
  ++m_Stats.draws;
  m_Stats.primitives += primitiveCount;
  m_RenderTarget->Store().MarkGpuNewer(m_RenderTarget->Face(), m_RenderTarget->Level());
  if (m_DepthTarget) m_DepthTarget->Store().MarkGpuNewer(0, 0);
}

Result GlDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
  if (const Result r = CheckDrawable("DrawPrimitive", m_Streams[0].stride); Failed(r)) return r;
  // Translates primitives into vertices: 10 triangles need 30 vertices as a list and 12 as a
  // strip.
  const uint32_t count = PrimitiveVertexCount(type, primitiveCount);
  // The last vertex is found with a 64-bit sum; in 32 bits a start of 0xFFFFFFFF with 3 vertices
  // would wrap to 2 and pass.
  if (!ValidPrimitive(type) || count == 0 ||
      static_cast<uint64_t>(startVertex) + count > StreamVertexCount()) {
    GfxLog("GlDevice: DrawPrimitive outside its vertex buffers\n");
    return kErrInvalidCall;
  }
  const Stream& st = m_Streams[0];
  if (!PrepareDraw(st.buffer ? st.buffer->Data().Name() : 0, 0, st.stride)) return kErrInvalidCall;
  glDrawArrays(GlPrimitive(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
  AfterDraw(primitiveCount);
  return kOk;
}

Result GlDevice::DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                      uint32_t startIndex, uint32_t primitiveCount) {
  (void)minIndex;
  (void)vertexCount;
  if (const Result r = CheckDrawable("DrawIndexedPrimitive", m_Streams[0].stride); Failed(r)) return r;
  const uint32_t count = PrimitiveVertexCount(type, primitiveCount);
  // The caller's minIndex and vertexCount are not used. The real extent of the buffers is taken
  // instead, and the indices are checked against it.
  const uint64_t vertices = StreamVertexCount();
  if (!ValidPrimitive(type) || count == 0 || vertices == 0 || !m_Indices || m_Indices->Data().IsLocked()) {
    GfxLog("GlDevice: DrawIndexedPrimitive without unlocked buffers\n");
    return kErrInvalidCall;
  }
  const uint32_t indexSize = m_Indices->IndexSize();
  // Start and count are in indices, the length in bytes: 36 indices of 2 bytes from index 6 on
  // need (6 + 36) * 2 = 84 bytes.
  if ((static_cast<uint64_t>(startIndex) + count) * indexSize > m_Indices->Data().Length()) {
    GfxLog("GlDevice: DrawIndexedPrimitive outside its index buffer\n");
    return kErrInvalidCall;
  }
  // Every index must address a vertex of the buffers: GL would read
  // whatever lies beyond them.
  uint32_t bad = 0;
  // The base vertex is added to each index, so with 100 vertices and a base of 40 indices have to
  // stay below 60. The first condition keeps that subtraction from wrapping when the base lies at
  // or beyond the end.
  if (vertices <= m_BaseVertex || !m_Indices->Maxima().AllBelow(m_Indices->Data().Bytes(), startIndex, count,
                                                                vertices - m_BaseVertex, &bad)) {
    GfxLog("GlDevice: DrawIndexedPrimitive index %u beyond the %llu vertices\n", bad,
           static_cast<unsigned long long>(vertices));
    return kErrInvalidCall;
  }
  const Stream& st = m_Streams[0];
  if (!PrepareDraw(st.buffer ? st.buffer->Data().Name() : 0, 0, st.stride)) return kErrInvalidCall;
  // Has to follow PrepareDraw, which forgets the element binding when buffers were deleted.
  BindElements(m_Indices->Data().Name());
  // The start index becomes a byte offset into the bound element buffer, passed in the form of a
  // pointer, and GL adds the base vertex to each index it fetches.
  glDrawElementsBaseVertex(GlPrimitive(type), static_cast<GLsizei>(count),
                           indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(static_cast<size_t>(startIndex) * indexSize),
                           static_cast<GLint>(m_BaseVertex));
  AfterDraw(primitiveCount);
  return kOk;
}

Result GlDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                 uint32_t stride) {
  if (const Result r = CheckDrawable("DrawPrimitiveUP", stride); Failed(r)) return r;
  if (!ValidPrimitive(type) || !vertices || stride == 0 || primitiveCount == 0) return kErrInvalidCall;
  const uint32_t count = PrimitiveVertexCount(type, primitiveCount);
  UnbindAfterMemoryDraw(false);
  m_Core->MakeCurrent();
  // Tested before the vertices are sent, so a draw into an incomplete target costs no upload.
  // PrepareDraw asks again, but by then the answer is remembered.
  if (!ApplyTarget()) return kErrInvalidCall;
  glBindBuffer(GL_ARRAY_BUFFER, m_StreamVbo);
  // Gives the buffer new storage at each call, so draws still pending keep reading the old one.
  // The name stays the same, which leaves the vertex inputs valid when format and stride did not
  // change. Six vertices of 20 bytes send 120 bytes.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * stride, vertices, GL_STREAM_DRAW);
  if (!PrepareDraw(m_StreamVbo, 0, stride)) return kErrInvalidCall;
  glDrawArrays(GlPrimitive(type), 0, static_cast<GLsizei>(count));
  AfterDraw(primitiveCount);
  return kOk;
}

Result GlDevice::DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                        uint32_t primitiveCount, const void* indices, Format indexFormat,
                                        const void* vertices, uint32_t stride) {
  if (const Result r = CheckDrawable("DrawIndexedPrimitiveUP", stride); Failed(r)) return r;
  if (!ValidPrimitive(type) || !indices || !vertices || stride == 0 || primitiveCount == 0 ||
      vertexCount == 0 || (indexFormat != Format::Index16 && indexFormat != Format::Index32))
    return kErrInvalidCall;
  const uint32_t count = PrimitiveVertexCount(type, primitiveCount);
  const uint32_t indexSize = indexFormat == Format::Index32 ? 4 : 2;
  // Indices outside minIndex .. minIndex + vertexCount - 1 would read beyond
  // what the caller handed over.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t index;
    if (indexSize == 2) {
      uint16_t v;
      // Copied instead of read through a cast pointer, because the caller's index memory need not
      // be aligned.
      std::memcpy(&v, static_cast<const uint8_t*>(indices) + static_cast<size_t>(i) * 2, 2);
      index = v;
    } else {
      std::memcpy(&index, static_cast<const uint8_t*>(indices) + static_cast<size_t>(i) * 4, 4);
    }
    // Compares the distance from minIndex, which cannot overflow as the sum minIndex + vertexCount
    // could. With minIndex 100 and 50 vertices, 149 passes and 150 is refused.
    if (index < minIndex || index - minIndex >= vertexCount) {
      GfxLog("GlDevice: DrawIndexedPrimitiveUP index %u outside %u..%u\n", index, minIndex,
             minIndex + vertexCount - 1);
      return kErrInvalidCall;
    }
  }
  UnbindAfterMemoryDraw(true);
  m_Core->MakeCurrent();
  if (!ApplyTarget()) return kErrInvalidCall;
  // Only the vertices the indices may reach are sent; the first of them
  // becomes vertex minIndex again through the base offset.
  glBindBuffer(GL_ARRAY_BUFFER, m_StreamVbo);
  // The upload starts minIndex vertices into the caller's memory, so the caller's pointer refers
  // to vertex 0 even when the first vertices are not used.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount) * stride,
               static_cast<const uint8_t*>(vertices) + static_cast<size_t>(minIndex) * stride,
               GL_STREAM_DRAW);
  if (!PrepareDraw(m_StreamVbo, 0, stride)) return kErrInvalidCall;
  BindElements(m_StreamIbo);
  // Fills whichever buffer is bound as element array, so BindElements has to come first; otherwise
  // the indices would overwrite the caller's last index buffer.
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * indexSize, indices, GL_STREAM_DRAW);
  // The negative base undoes the shift of the upload: with minIndex 100, index 120 reads vertex 20
  // of the buffer, which is the caller's vertex 120. The indices start at offset 0, hence the null
  // pointer.
  glDrawElementsBaseVertex(GlPrimitive(type), static_cast<GLsizei>(count),
                           indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr,
                           -static_cast<GLint>(minIndex));
  AfterDraw(primitiveCount);
  return kOk;
}

}  // namespace plat::gfx::gl
