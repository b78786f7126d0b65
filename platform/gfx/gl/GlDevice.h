#pragma once
// The OpenGL back end of the graphics device: Direct3D 8's fixed-function
// pipeline emulated by generated GLSL (one program per state key, cached),
// Direct3D's 0..1 depth range, its pixel centres on whole coordinates, its
// orientation of images (row 0 on top) in every target and texture, and
// vertex colours in Direct3D's byte order.

#include <epoxy/gl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/StateBlock.h"
#include "platform/gfx/VertexFormat.h"
#include "platform/gfx/gl/GlCore.h"
#include "platform/gfx/gl/GlProgramCache.h"
#include "platform/gfx/gl/GlResources.h"

struct SDL_Cursor;

namespace plat::gfx::gl {

// Work counters of the device since creation (tests and benchmarks read them).
struct GlDeviceStats {
  uint64_t draws = 0;
  uint64_t primitives = 0;  // triangles, lines or points drawn
  uint64_t programBinds = 0;
  uint64_t programsBuilt = 0;
  uint64_t stateChanges = 0;  // Set* calls that changed a value
  uint64_t glStateCalls = 0;  // GL calls that changed GL state (binds, enables, uniforms, ...)
};

class GlDevice final : public Device {
 public:
  // Creates the context on `window` (an SDL_Window*, or null for a hidden
  // window of the back buffer's size) and the back buffer. Null on failure.
  static GlDevice* Create(WindowHandle window, PresentParameters* params);

  // Lost after the driver reset the context (robust contexts report it);
  // Reset then makes a new context and fills it again from the copies in
  // memory of the managed resources.
  Result TestCooperativeLevel() override;
  uint32_t GetAvailableTextureMem() override;
  Result GetDeviceCaps(Caps* caps) override;
  Result GetDisplayMode(DisplayMode* mode) override;
  Result Reset(PresentParameters* params) override;
  Result Present() override;
  Result GetBackBuffer(uint32_t index, Surface** surface) override;
  void SetGammaRamp(uint32_t flags, const GammaRamp* ramp) override;
  void GetGammaRamp(GammaRamp* ramp) override;

  Result SetCursorProperties(uint32_t hotSpotX, uint32_t hotSpotY, Surface* image) override;
  void SetCursorPosition(int32_t x, int32_t y, uint32_t flags) override;
  bool ShowCursor(bool show) override;

  Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                       Pool pool, Texture** texture) override;
  Result CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage, Format format, Pool pool,
                           CubeTexture** texture) override;
  Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                            VertexBuffer** buffer) override;
  Result CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                           IndexBuffer** buffer) override;
  Result CreateRenderTarget(uint32_t width, uint32_t height, Format format, MultiSample multiSample,
                            bool lockable, Surface** surface) override;
  Result CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format, MultiSample multiSample,
                                   Surface** surface) override;
  Result CreateImageSurface(uint32_t width, uint32_t height, Format format, Surface** surface) override;
  Result CopyRects(Surface* source, const Rect* rects, uint32_t count, Surface* dest,
                   const Point* points) override;

  Result SetRenderTarget(Surface* color, Surface* depth) override;
  Result GetRenderTarget(Surface** surface) override;
  Result GetDepthStencilSurface(Surface** surface) override;

  Result BeginScene() override;
  Result EndScene() override;
  Result Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z,
               uint32_t stencil) override;
  Result SetViewport(const Viewport* viewport) override;
  Result GetViewport(Viewport* viewport) override;
  Result SetScissorRect(const Rect* rect) override;

  Result SetTransform(TransformState state, const Matrix* matrix) override;
  Result GetTransform(TransformState state, Matrix* matrix) override;
  Result SetMaterial(const Material* material) override;
  Result GetMaterial(Material* material) override;
  Result SetLight(uint32_t index, const Light* light) override;
  Result GetLight(uint32_t index, Light* light) override;
  Result LightEnable(uint32_t index, bool enable) override;
  Result GetLightEnable(uint32_t index, bool* enable) override;
  Result SetRenderState(RenderState state, uint32_t value) override;
  Result GetRenderState(RenderState state, uint32_t* value) override;
  Result SetTexture(uint32_t stage, BaseTexture* texture) override;
  Result GetTexture(uint32_t stage, BaseTexture** texture) override;
  Result SetTextureStageState(uint32_t stage, TextureStageState type, uint32_t value) override;
  Result GetTextureStageState(uint32_t stage, TextureStageState type, uint32_t* value) override;

  Result SetPaletteEntries(uint32_t number, const PaletteEntry* entries) override;
  Result GetPaletteEntries(uint32_t number, PaletteEntry* entries) override;
  Result SetCurrentTexturePalette(uint32_t number) override;
  Result GetCurrentTexturePalette(uint32_t* number) override;

  Result SetVertexShader(uint32_t value) override;
  Result GetVertexShader(uint32_t* value) override;
  Result SetPixelShader(uint32_t handle) override;
  Result CreateVertexShader(const uint32_t* declaration, const char* program, uint32_t* handle,
                            uint32_t usage) override;
  Result DeleteVertexShader(uint32_t handle) override;
  Result SetVertexShaderConstant(uint32_t firstRegister, const void* data, uint32_t registerCount) override;
  Result GetVertexShaderConstant(uint32_t firstRegister, void* data, uint32_t registerCount) override;
  Result SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) override;
  Result GetStreamSource(uint32_t stream, VertexBuffer** buffer, uint32_t* stride) override;
  Result SetIndices(IndexBuffer* buffer, uint32_t baseVertexIndex) override;
  Result GetIndices(IndexBuffer** buffer, uint32_t* baseVertexIndex) override;

  Result DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
  Result DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                              uint32_t startIndex, uint32_t primitiveCount) override;
  Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                         uint32_t stride) override;
  Result DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                uint32_t primitiveCount, const void* indices, Format indexFormat,
                                const void* vertices, uint32_t stride) override;

  const GlDeviceStats& Stats() const {
    m_Stats.glStateCalls = m_Core->StateCalls();
    return m_Stats;
  }
  // Linked programs held for the state keys seen so far.
  size_t ProgramCount() const { return m_Cache.Size(); }
  // Test hook: acts as if the driver had reset the context (llvmpipe never
  // does); the device is lost from now on until Reset.
  void SimulateContextReset() { m_ContextLost = true; }
  const std::string& RendererName() const { return m_Core->Context().Renderer(); }

 protected:
  ~GlDevice() override;

 private:
  struct VertexProgram {
    std::vector<VertexElement> elements;
    std::string source;
  };
  struct Stream {
    GlVertexBuffer* buffer = nullptr;
    uint32_t stride = 0;
  };
  // What a draw needs sent again; each Set* marks what its state feeds.
  enum DirtyBits : uint32_t {
    kDirtyKey = 1,       // the program's key (and so the program)
    kDirtyTextures = 2,  // bound textures and their sampler parameters
    kDirtyRaster = 4,    // viewport, depth, blending, culling, stencil, ...
    kDirtyAll = 7,
  };
  // The raster state GL has (valid when `known`).
  struct RasterShadow {
    bool known = false;
    GLint viewport[4] = {};
    float depthRange[2] = {};
    bool depthTest = false, polygonOffset = false, blend = false, cull = false, stencil = false;
    bool scissor = false;
    GLint scissorBox[4] = {};
    GLenum depthFunc = 0, blendSrc = 0, blendDst = 0, blendEquation = 0, frontFace = 0, polygonMode = 0;
    GLboolean depthMask = GL_FALSE;
    GLboolean colorMask[4] = {};
    float offsetUnits = 0.0f, pointSize = 0.0f;
    GLenum stencilFunc = 0, stencilFail = 0, stencilZFail = 0, stencilPass = 0;
    GLint stencilRef = 0;
    GLuint stencilMask = 0, stencilWriteMask = 0;
  };
  struct AttribShadow {
    bool enabled = false;
    GLuint buffer = 0;
    GLint size = 0;
    GLenum type = 0;
    GLboolean normalized = GL_FALSE;
    GLsizei stride = 0;
    size_t offset = 0;
  };
  struct SamplerShadow {
    bool known = false;
    GLint wrap[3] = {}, mag = 0, min = 0;
    float border[4] = {}, anisotropy = 0.0f, lodBias = 0.0f, minLod = 0.0f;
  };

  GlDevice();
  bool Init(WindowHandle window, PresentParameters* params);
  // The device's own GL objects (vertex array, samplers, composite program).
  bool CreateGlObjects();
  bool CreateDeviceSurfaces();
  void ApplyPresentation();
  void ReleaseBindings();
  void SetDefaults();
  bool PrepareDraw(GLuint vertexBuffer, size_t baseOffset, uint32_t stride0);
  // False when the target cannot be drawn into.
  bool ApplyTarget();
  void ApplyRasterState();
  void BuildKey();
  void BindTextures();
  void SetUniforms(GlProgram& program);
  void SetupAttributes(GLuint vertexBuffer, size_t baseOffset, uint32_t stride0);
  void SetAttrib(GLuint loc, GLuint buffer, GLint size, GLenum type, GLboolean norm, GLsizei stride,
                 size_t offset);
  // Forgets what GL has: everything is sent again with the next draw.
  void ForgetGlState();
  void Touch(int group) { m_Versions[group] = ++m_NextVersion; }
  // Picks up the vertex format or program of the current vertex shader.
  void SelectVertexInput();
  // The checks every draw passes first (as the null device makes them): a
  // scene, a vertex format or program, strides that fit it.
  Result CheckDrawable(const char* name, uint32_t stride0);
  // How many whole vertices the bound streams hold for the current vertex
  // input; 0 when a stream is missing or locked.
  uint64_t StreamVertexCount() const;
  // Drawing from memory leaves stream 0 (and for indexed draws the indices)
  // unbound, as the device has always done.
  void UnbindAfterMemoryDraw(bool indices);
  void AfterDraw(uint32_t primitiveCount);
  void Changed() { ++m_Stats.stateChanges; }
  bool CheckScene(const char* what);
  void DrawComposite(GLuint texture, int width, int height);
  // After a driver reset: a new context with every resource filled again.
  bool RecreateContext();
  void Counted() { m_Core->CountStateCall(); }
  void BindElements(GLuint buffer);

  std::shared_ptr<GlCore> m_Core;
  StateBlock m_State;
  PresentParameters m_Params{};
  GlSurface* m_BackBuffer = nullptr;
  GlSurface* m_AutoDepth = nullptr;
  GlSurface* m_RenderTarget = nullptr;
  GlSurface* m_DepthTarget = nullptr;
  bool m_TargetDirty = true;
  BaseTexture* m_Textures[kMaxTextureStages] = {};
  Stream m_Streams[kMaxStreams];
  GlIndexBuffer* m_Indices = nullptr;
  uint32_t m_BaseVertex = 0;
  std::map<uint32_t, VertexProgram> m_Programs;
  uint32_t m_NextProgram = 1;
  bool m_InScene = false;
  GammaRamp m_Gamma{};
  bool m_GammaIdentity = true;
  uint64_t m_PaletteStamp = 1;
  GlProgramCache m_Cache;
  GLuint m_Vao = 0, m_StreamVbo = 0, m_StreamIbo = 0;
  GLuint m_Samplers[kMaxTextureStages] = {};
  GLuint m_CompositeProgram = 0, m_GammaTexture = 0;
  GLint m_CompositeGammaOn = -1;
  SDL_Cursor* m_Cursor = nullptr;
  bool m_CursorVisible = true;
  bool m_ContextLost = false;
  bool m_TargetComplete = true;
  mutable GlDeviceStats m_Stats;

  // What the last draw left in GL.
  uint32_t m_Dirty = kDirtyAll;
  ShaderKey m_Key;
  GlProgram* m_Program = nullptr;
  GLuint m_UsedProgram = ~0u;
  const VertexProgram* m_VertexProgram = nullptr;  // of the current vertex shader handle
  FvfLayout m_Layout;                              // of the current vertex format
  uint64_t m_Versions[kUniformGroups] = {};
  uint64_t m_NextVersion = 0;
  // Constants changed since m_ConstantBase (the version every program that
  // was up to date then holds): only these go to such a program.
  uint32_t m_ConstantLo = 0, m_ConstantHi = 0;
  uint64_t m_ConstantBase = 0;
  RasterShadow m_Raster;
  AttribShadow m_Attribs[kMaxVsInputs];
  bool m_AttribsKnown = false;
  uint64_t m_BufferDeletionsSeen = 0;
  GLuint m_ElementBuffer = ~0u;
  SamplerShadow m_SamplerState[kMaxTextureStages];
  bool m_SamplersBound = false;
};

}  // namespace plat::gfx::gl
