#pragma once
// The renderer over the graphics device layer: it creates the device for the
// window in the chosen display mode, owns everything that lives on the
// device (texture cache, shaders, buffers, palettes, line batch, index
// buffers, off-screen pair, cursor image), releases and restores those when
// the device is lost, and brackets, clears and presents frames.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/window/Window.h"
#include "render/device/RasterizerInterface.h"
#include "render/device/SurfaceLock.h"

struct CSettingsData;
class CBufferManager;
class CD3DDevice;
class CLight;
class CMaterial;
class CRenderEnvironment;
class CDynamicIndexBuffer;
class CFixedTextureCache;
class CLineBatch;
class CPaletteList;
class CShaderInterface;
class CShaderManager;
class CTexture;

class CD3DRasterizer : public CRasterizerInterface {
 public:
  CD3DRasterizer();
  ~CD3DRasterizer() override;

  // Creates the device for the mode of the video block (full screen, width,
  // height, bits per pixel, adapter) and everything on it. False only when
  // the adapter has no display mode at all; a device that cannot be created
  // ends the program.
  bool Init(plat::window::HWND window, const CSettingsData& mode, bool offscreenPair);
  // Everything that lives on the device goes / is made again (device loss,
  // reset, a new mode).
  void ReleaseDeviceObjects();
  void RestoreDeviceObjects();
  // Whether the device can draw now; a device ready for a reset is reset and
  // restored here.
  bool CheckDeviceState();
  // The render-state defaults set at every restore.
  void RenderStateDefaults();

  // --- device state (D3DRasterizerStates.cpp)
  // Stage set-up for a texture, a second texture (lightmap) and an
  // environment texture; each may be null.
  void SetTextures(CTexture* texture, CTexture* second, plat::gfx::BaseTexture* environment);
  void SetEnvironmentStage(plat::gfx::BaseTexture* environment, uint32_t stage, CTexture* texture);
  // Diffuse and ambient material colour; the material goes to the device.
  void SetMaterialColor(const float rgb[3], float alpha);
  // Makes the shader current (null: the plain fixed format and nothing
  // bound) with its vertex and index buffers.
  void BindShader(CShaderInterface* shader, plat::gfx::VertexBuffer* vertices,
                  plat::gfx::IndexBuffer* indices);
  CShaderInterface* GetBoundShader() const { return m_Binding.m_BoundShader; }
  // Whether the object drawn next has a mirrored world transform.
  void SetObjectMirrored(bool mirrored) { m_Transforms.m_ObjectMirrored = mirrored; }
  // Forgets the texture, palette and environment caches so that the next
  // set-up reaches the device (every frame begins this way).
  void ForgetTextureState();
  // The device's current texture palette (0xFFFFFFFF: not known).
  uint32_t GetCurrentPalette() const { return m_Stages.m_CurrentPalette; }
  void SetCurrentPalette(uint32_t number);
  const plat::gfx::Material& GetMaterial() const { return m_Material; }
  uint32_t GetTextureChanges() const { return m_Stages.m_TextureChanges; }
  bool IsCameraMirrored() const { return m_Transforms.m_CameraMirrored; }
  bool GetEffectiveBufferWrites() const { return m_States.m_BufferWrites; }

  // Fixed-function lights of the list (null: none, full ambient); answers
  // how many device lights are enabled.
  uint32_t SetLights(const std::vector<CLight*>* lights);
  uint32_t GetLightCount() const { return m_LightCount; }

  bool SupportsEnvironmentMaps() const;
  bool SupportsSelectArg2() const;
  // While zero the level sets the texture cache limits.
  uint32_t GetCacheSetupWord() const { return m_CacheSetupWord; }

  CD3DDevice* GetDeviceWrapper() const { return m_Device.get(); }
  plat::gfx::Device* GetDevice() const;
  CFixedTextureCache* GetCache() const { return m_TextureCache.get(); }
  CShaderManager* GetShaderManager() const { return m_ShaderManager.get(); }
  CBufferManager* GetBufferManager() const { return m_BufferManager.get(); }
  CPaletteList* GetPaletteList() const { return m_PaletteList.get(); }
  plat::gfx::Surface* GetOffscreenColor() const { return m_OffscreenColor; }
  plat::gfx::Surface* GetOffscreenDepth() const { return m_OffscreenDepth; }
  // The vertex shader version the renderer goes by (0 when switched off).
  uint32_t GetVertexShaderVersion() const { return m_VertexShaderVersion; }
  float GetGamma() const { return m_Gamma; }
  const std::string& GetScreenshotName() const { return m_ScreenshotName; }
  // Set by the buffer manager when a buffer cannot be made; cleared by the
  // release of the device objects.
  bool m_BuffersFailed = false;

  // --- the renderer interface
  bool IsInScene() override { return m_InScene; }
  CSurfaceLock* GetSurfaceLock() override { return &m_BackBufferLock; }
  CSurfaceLock* LockBackBuffer() override;
  void UnlockBackBuffer() override;
  void* Reserved7() override { return nullptr; }
  void RequestScreenshot(const char* name) override { m_ScreenshotName = name != nullptr ? name : ""; }
  void SetEnvironment(CRenderEnvironment* environment) override { m_Environment = environment; }
  // The current environment (fog, reflections, wind); null when none.
  CRenderEnvironment* GetEnvironment() const { return m_Environment; }
  // --- frame and drawing (D3DRasterizerFrame.cpp)
  bool BeginScene() override;
  void DrawPrimitives(const CTLVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                      uint32_t triangleCount, CTexture* texture, CTexture* secondTexture,
                      uint32_t reserved) override;
  void DrawLines(const CTLVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                 uint32_t lineCount) override;
  void DrawLine3D(const C3DVector& a, const C3DVector& b, uint32_t colourA, uint32_t colourB) override;
  CSurfaceLock* LockZBuffer() override;
  void UnlockZBuffer() override;
  // Draws and forgets the queued 3D lines.
  void FlushLines();
  CLineBatch* GetLineBatch() const { return m_LineBatch.get(); }
  CDynamicIndexBuffer* GetIndexBuffer(bool software) const {
    return software ? m_SoftwareIndexBuffer.get() : m_IndexBuffer.get();
  }
  uint32_t GetFrameCount() const { return m_FrameCount; }
  bool HasHardwareTnL() override;
  bool HasVertexShaders() override;
  bool IsSourceUnbuffered(const CRenderableSource* source) override;
  void SetGamma(float gamma) override;
  void Clear(bool depth, bool target, uint32_t colour) override;
  bool Present() override;
  void EndScene() override;
  void SetCamera(CCamera* camera, const CBox* viewport) override;
  void SetViewport(const CBox* viewport) override;
  void SetScissor(const CBox* rect) override;
  void EnableFog(bool on) override;
  void SetFogColor(uint32_t colour) override;
  void Reserved34(bool flag) override { m_States.m_Reserved34 = flag; }
  void EnableTextureFiltering(bool on) override;
  void EnableCulling(bool on) override;
  bool IsCullingEnabled() override { return m_States.m_Culling; }
  void EnableBufferWrites(bool on) override;
  void EnableZBuffer(bool on, uint32_t reserved) override;
  void EnableDrawing(bool on) override { m_States.m_DrawingEnabled = on; }
  void Reserved42(bool flag) override { m_States.m_Reserved42 = flag; }
  bool EnableEnvironmentMaps(bool on) override;
  // Every switch is kept in order for checks of the render passes.
  void SetWireframe(bool on) override;
  void EnableAlphaTest(bool on, uint8_t reference) override;
  void ForceSoftwareProcessing(bool on) override { m_States.m_SoftwareForced = on; }
  uint32_t GetTextureTick() override;
  // Takes effect at the next texture change.
  void SetBlendOverride(uint32_t mode) override { m_States.m_BlendOverride = mode; }
  bool HasBlendOverride() const override { return m_States.m_BlendOverride != 0xFFFFFFFFu; }
  void SetZCompareFunction(uint32_t function) override;
  uint32_t GetZCompareFunction() override { return m_States.m_ZCompare; }
  void CheckDevice() override;
  void ReleaseAllTextures() override;
  void FlushTextures() override;
  bool IsWindowed() override;
  void DeleteCustomTextures() override;
  int32_t CreateCustomTextureOfFormats(CTextureBitmap* bitmap, const std::vector<uint32_t>& formats,
                                       uint32_t width, uint32_t height, uint32_t depth, bool renderTarget,
                                       bool mipmapped, bool dynamic, bool cube, bool managed) override;
  // --- custom textures and render targets (D3DRasterizerTextures.cpp)
  int32_t CreateCustomTexture(CTextureBitmap* bitmap, uint32_t format, uint32_t width, uint32_t height,
                              uint32_t depth, bool renderTarget, bool mipmapped, bool dynamic, bool cube,
                              bool managed) override;
  uint32_t GetCustomTextureState(int32_t entry) override;
  uint32_t GetTextureState(CTextureBitmap* bitmap) override;
  bool SetTextureRenderTarget(CTexture* texture, uint32_t cubeEntry, uint32_t face, bool withDepth) override;
  bool LockTexture(CTexture* texture, uint32_t cubeFace, CSurfaceLock* lock, bool discard) override;
  bool UnlockTexture(CTexture* texture, uint32_t cubeFace) override;
  bool PrepareTexture(CTexture* texture) override;
  void ReleaseTextureSurfaces(CTexture* texture) override;
  void SaveTexture(CTextureBitmap* bitmap, const char* fileName) override;
  // Level 0 of a custom texture (face 0 of a cube) as 0xAARRGGBB words, top
  // row first; a render target gives what was drawn into it so far. For
  // tests and pictures: false without a device texture or for a format that
  // has no colour words.
  bool ReadTexturePixels(CTexture* texture, std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height);
  void ReleaseSource(CRenderableSource* source) override;
  // Sources and their buffers (D3DRasterizerSources.cpp).
  void PrepareSources(const std::vector<CRenderableSource*>& sources) override;
  void UpdateSourceBuffer(CRenderableSource* source, uint32_t firstPart, uint32_t lastPart) override;
  void UpdateSourceVertices(CRenderableSource* source, uint32_t part, uint32_t first,
                            uint32_t count) override;
  void DrawSource(CRenderableInstance* instance, uint32_t part) override;
  void DrawSourceRange(CRenderableInstance* instance, uint32_t part, uint32_t first, uint32_t count) override;
  // Three words a triangle: part, triangle within the part, a word the scene
  // code gives its own meaning.
  void DrawSourceTriangles(CRenderableInstance* instance, const std::vector<uint32_t>& triangles) override;
  // Makes the instance's source shader and buffers current and runs the
  // shader's per-instance step (null: nothing bound).
  void BindInstance(CRenderableInstance* instance);
  // Runs the shader's per-part step when the part changes.
  void SetPart(CMaterial* value, int32_t part);
  CRenderableInstance* GetBoundInstance() const { return m_Binding.m_BoundInstance; }
  // The vertex size of one of the buffer manager's kinds; 0 for none.
  uint32_t GetSourceKindStride(int32_t kind) const;

  CCamera* GetCamera() const { return m_Transforms.m_Camera; }
  // What SetCamera last gave the device.
  const plat::gfx::Matrix& GetViewMatrix() const { return m_Transforms.m_View; }
  const plat::gfx::Matrix& GetProjectionMatrix() const { return m_Transforms.m_Projection; }
  bool AreEnvironmentMapsOn() const { return m_States.m_EnvironmentMapsOn; }
  // The device texture of a texture's bitmap (null when it has none).
  plat::gfx::BaseTexture* LookupTexture(CTexture* texture);
  // A reflective material's environment: its own texture, else the
  // environment's cube map for the instance's reflection slot.
  plat::gfx::BaseTexture* EnvironmentTextureOf(CRenderableInstance* instance, const CMaterial* material);

  // The device's cursor (see D3DRasterizerCursor.cpp): a size x size
  // 32-bit ARGB image, locked for drawing and then handed to the device.
  void ShowCursor(bool show);
  bool LockCursorSurface(int size, CSurfaceLock& lock);
  void SetCursorFromSurface(int hotX, int hotY);
  bool HasNoCursorSurface() const { return m_CursorSurface == nullptr; }
  bool IsWireframe() const { return m_States.m_Wireframe; }

  uint32_t m_FrameCounters[2] = {0, 0};
  float m_MipLodBias = 0.0f;
  uint8_t m_ConstructionFlag = 1;
  std::vector<bool> m_WireframeSwitches;

 private:
  // The release; with report, the device's free texture memory is logged
  // afterwards. The destructor's release does not report: the device goes
  // with it.
  void ReleaseDeviceObjects(bool report);
  void DescribeBackBuffer();
  // Size, format and masks of the surface into the record; with lock the
  // whole surface is locked and bits and pitch filled. False when the lock
  // failed (or there is no surface).
  static bool DescribeSurface(CSurfaceLock* record, plat::gfx::Surface* surface, bool lock, bool discard);
  void ReleaseCursorSurface();
  void ApplyCullMode(uint32_t mode);
  void ApplyBlendMode(uint32_t mode);
  void SetStageTexture(uint32_t stage, plat::gfx::BaseTexture* texture);

  // What the texture stages were last set up with; "known" false forces the
  // next set-up (null is a value).
  struct TextureStageCache {
    CTexture* m_CurrentTexture = nullptr;
    bool m_CurrentTextureKnown = false;
    // The lit stage's colour operation the stages were last set with.
    uint32_t m_StageColourOp = 0xFFFFFFFFu;
    CTexture* m_CurrentSecond = nullptr;
    bool m_CurrentSecondKnown = false;
    uint32_t m_CurrentPalette = 0xFFFFFFFFu;
    int32_t m_EnvironmentStage = -1;
    plat::gfx::BaseTexture* m_EnvironmentTexture = nullptr;
    bool m_EnvironmentTextureKnown = false;
    float m_EnvironmentStrength = 0.0f;
    uint32_t m_AddressModes = 0;
    float m_LodBias = 0.0f;
    uint32_t m_TextureChanges = 0;
  };
  // The render states as the device last heard them, and the switches the
  // scene code set that decide them.
  struct RenderStateCache {
    uint32_t m_ZCompare = 4;
    uint32_t m_BlendOverride = 0xFFFFFFFFu;
    uint32_t m_BlendMode = 0;
    uint32_t m_AlphaReference = 0;
    bool m_AlphaBlending = true;
    uint32_t m_CullMode = 1;
    bool m_Culling = true;
    bool m_DrawingEnabled = true;
    bool m_BufferWritesRequested = true;
    bool m_BufferWrites = true;
    bool m_ZEnabled = true;
    bool m_EnvironmentMapsSupported = true;
    bool m_EnvironmentMapsOn = false;
    bool m_SoftwareForced = false;
    bool m_Wireframe = false;
    bool m_Reserved34 = false;
    bool m_Reserved42 = false;
  };
  // The shader, buffers, instance and part the device draws with now.
  struct BindingCache {
    CShaderInterface* m_BoundShader = nullptr;
    uint32_t m_VertexShaderHandle = 0xFFFFFFFFu;
    uint32_t m_PixelShaderHandle = 0xFFFFFFFFu;
    plat::gfx::VertexBuffer* m_BoundVertices = nullptr;
    plat::gfx::IndexBuffer* m_BoundIndices = nullptr;
    uint32_t m_InstanceKey = 0xFFFFFFFFu;
    int32_t m_BoundPart = -1;
    CRenderableInstance* m_BoundInstance = nullptr;
    const CRenderableSource* m_BoundSource = nullptr;
  };
  // The camera and the view and projection SetCamera gave the device, and
  // whether the camera or the object drawn next is mirrored.
  struct TransformSet {
    CCamera* m_Camera = nullptr;
    bool m_CameraMirrored = false;
    bool m_ObjectMirrored = false;
    plat::gfx::Matrix m_Projection = plat::gfx::Matrix::Identity();
    plat::gfx::Matrix m_View = plat::gfx::Matrix::Identity();
  };

  std::unique_ptr<CD3DDevice> m_Device;
  std::unique_ptr<CShaderManager> m_ShaderManager;
  std::unique_ptr<CBufferManager> m_BufferManager;
  std::unique_ptr<CPaletteList> m_PaletteList;
  std::unique_ptr<CFixedTextureCache> m_TextureCache;
  std::unique_ptr<CLineBatch> m_LineBatch;
  std::unique_ptr<CDynamicIndexBuffer> m_IndexBuffer;
  std::unique_ptr<CDynamicIndexBuffer> m_SoftwareIndexBuffer;
  CSurfaceLock m_BackBufferLock;
  CSurfaceLock m_SpareLock;
  CSurfaceLock m_DepthLock;
  plat::gfx::Surface* m_LockedSurface = nullptr;
  plat::gfx::Surface* m_OffscreenColor = nullptr;
  plat::gfx::Surface* m_OffscreenDepth = nullptr;
  std::string m_ScreenshotName;
  uint32_t m_CacheSetupWord = 0;
  uint32_t m_VertexShaderVersion = 0;
  float m_Gamma = 1.0f;
  plat::gfx::Material m_Material;
  TextureStageCache m_Stages;
  RenderStateCache m_States;
  BindingCache m_Binding;
  TransformSet m_Transforms;
  // Groups of DrawSourceTriangles, kept between calls.
  std::vector<uint32_t> m_GroupParts;
  std::vector<uint32_t> m_GroupMinimum;
  std::vector<uint32_t> m_GroupRange;
  std::vector<uint32_t> m_GroupStart;
  bool m_InScene = false;
  bool m_DeviceCursorShown = false;
  plat::gfx::Surface* m_CursorSurface = nullptr;
  int m_CursorSize = 0;
  CRenderEnvironment* m_Environment = nullptr;
  uint32_t m_FrameCount = 0;
  uint32_t m_PresentCount = 0;  // frames presented; see CRenderableSource::m_DrawnInFrame
  plat::gfx::Surface* m_LockedDepth = nullptr;
  // The clipped copy of the two vertices DrawLines draws (kept between calls).
  std::vector<CTLVertex> m_LineScratch;
  uint32_t m_LightCount = 0;
};

// Moves the end point p of a screen line along the line towards q onto the
// rectangle 0..right, 0..bottom: left, top, right and bottom edge in turn (a
// line along an edge's axis only has that coordinate clamped).
void ClipScreenLineEnd(CTLVertex& p, const CTLVertex& q, float right, float bottom);

// The current renderer when it is the device renderer, else null.
CD3DRasterizer* GetD3DRasterizer();

// The device of the one renderer, or null.
plat::gfx::Device* GetD3DDevice();
