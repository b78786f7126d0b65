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
  uint64_t programBinds = 0;
  uint64_t programsBuilt = 0;
  uint64_t stateChanges = 0;  // Set* calls that changed a value
};

class GlDevice final : public Device {
 public:
  // Creates the context on `window` (an SDL_Window*, or null for a hidden
  // window of the back buffer's size) and the back buffer. Null on failure.
  static GlDevice* Create(WindowHandle window, PresentParameters* params);

  Result TestCooperativeLevel() override { return kOk; }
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

  const GlDeviceStats& Stats() const { return m_Stats; }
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

  GlDevice();
  bool Init(WindowHandle window, PresentParameters* params);
  bool CreateDeviceSurfaces();
  void ApplyPresentation();
  void ReleaseBindings();
  void SetDefaults();
  bool PrepareDraw(GLuint vertexBuffer, size_t baseOffset, uint32_t stride0);
  void ApplyTarget();
  void ApplyRasterState();
  void BindTextures(ShaderKey& key);
  void SetUniforms(const GlProgram& program, const ShaderKey& key);
  void SetupAttributes(GLuint vertexBuffer, size_t baseOffset, uint32_t stride0, const ShaderKey& key);
  // The checks every draw passes first (as the null device makes them): a
  // scene, a vertex format or program, strides that fit it.
  Result CheckDrawable(const char* name, uint32_t stride0);
  // How many whole vertices the bound streams hold for the current vertex
  // input; 0 when a stream is missing or locked.
  uint64_t StreamVertexCount() const;
  // Drawing from memory leaves stream 0 (and for indexed draws the indices)
  // unbound, as the device has always done.
  void UnbindAfterMemoryDraw(bool indices);
  void AfterDraw();
  void Changed() { ++m_Stats.stateChanges; }
  bool CheckScene(const char* what);
  void DrawComposite(GLuint texture, int width, int height);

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
  GlDeviceStats m_Stats;
};

}  // namespace plat::gfx::gl
