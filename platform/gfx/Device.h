#pragma once
// The graphics device layer: a Direct3D 8 shaped device, so that the
// renderer's device code maps one to one onto it. Two back ends implement
// these classes: the OpenGL one (platform/gfx/gl/) and the null one
// (platform/gfx/null/), which keeps every object in memory and draws nothing.
// CreateGfxSystem picks the back end.
//
// Objects are reference counted: a creating call hands out one reference,
// getters that return an object (GetSurfaceLevel, GetBackBuffer,
// GetRenderTarget, GetTexture ...) add one, Release gives one back and
// answers the count left. The device holds its own reference to whatever is
// bound to it (render target, depth surface, stage textures, streams,
// indices, cursor image).
//
// Failures are results (see Types.h) and debug-log lines; nothing throws.
// Everything runs on the thread that created the device.

#include <cstddef>
#include <cstdint>

#include "platform/gfx/Types.h"

namespace plat::gfx {

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  virtual uint32_t AddRef() { return ++m_RefCount; }
  // Gives one reference back; the object is deleted when none is left.
  // Answers the count left. Surfaces of a texture count with their texture.
  virtual uint32_t Release() {
    const uint32_t left = --m_RefCount;
    if (left == 0) delete this;
    return left;
  }
  virtual uint32_t GetRefCount() const { return m_RefCount; }

 protected:
  virtual ~Object() = default;

 private:
  uint32_t m_RefCount = 1;
};

// A two-dimensional image: a texture level, a cube face level, an image
// surface in memory, a render target, a depth surface or the back buffer.
class Surface : public Object {
 public:
  virtual Result GetDesc(SurfaceDesc* desc) = 0;
  // rect null locks the whole surface. For DXT formats rectangles are in
  // texels, aligned to 4, and the pitch is per row of blocks. Every surface
  // of this layer can be locked (the lockable flag of CreateRenderTarget is
  // accepted and not enforced): a render target or the back buffer gives the
  // picture drawn so far, and what is written appears in draw order after
  // the unlock. Depth surfaces lock as 16-bit values (D16, D16Lockable,
  // D15S1) or 32-bit values with the depth in the top 24 bits (D24X8, D24S8,
  // D24X4S4) or all 32 (D32), 0 = near, all ones = far. A rectangle outside
  // the surface or a second lock before the unlock answers kErrInvalidCall.
  virtual Result LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) = 0;
  virtual Result UnlockRect() = 0;
};

class BaseTexture : public Object {
 public:
  virtual ResourceType GetType() = 0;  // Texture or CubeTexture
  virtual uint32_t GetLevelCount() = 0;
};

class Texture : public BaseTexture {
 public:
  virtual Result GetLevelDesc(uint32_t level, SurfaceDesc* desc) = 0;
  virtual Result GetSurfaceLevel(uint32_t level, Surface** surface) = 0;
  virtual Result LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) = 0;
  virtual Result UnlockRect(uint32_t level) = 0;
};

// Six square faces in the order of CubeFace, each seen from the cube's centre
// with Direct3D's orientation: +X face: u towards -Z, v towards -Y; -X: u
// towards +Z, v -Y; +Y: u +X, v +Z; -Y: u +X, v -Z; +Z: u +X, v -Y; -Z: u -X,
// v -Y (v grows downwards in the image).
class CubeTexture : public BaseTexture {
 public:
  virtual Result GetLevelDesc(uint32_t level, SurfaceDesc* desc) = 0;
  virtual Result GetCubeMapSurface(CubeFace face, uint32_t level, Surface** surface) = 0;
  virtual Result LockRect(CubeFace face, uint32_t level, LockedRect* locked, const Rect* rect,
                          uint32_t flags) = 0;
  virtual Result UnlockRect(CubeFace face, uint32_t level) = 0;
};

// Vertex and index buffers. Lock(offset, size 0 = to the end). With
// kLockDiscard the previous contents may be gone; with kLockNoOverwrite the
// caller promises not to touch data a pending draw uses.
class VertexBuffer : public Object {
 public:
  virtual Result GetDesc(VertexBufferDesc* desc) = 0;
  virtual Result Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) = 0;
  virtual Result Unlock() = 0;
};

class IndexBuffer : public Object {
 public:
  virtual Result GetDesc(IndexBufferDesc* desc) = 0;
  virtual Result Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) = 0;
  virtual Result Unlock() = 0;
};

// The device. States keep Direct3D 8's defaults after creation and after
// Reset: see StateBlock.h for the table both back ends share.
class Device : public Object {
 public:
  // --- device status and information
  // kOk, kErrDeviceLost (nothing can be drawn now) or kErrDeviceNotReset
  // (Reset may now be called). The OpenGL back end is never lost.
  virtual Result TestCooperativeLevel() = 0;
  // Bytes of texture memory still available (a realistic estimate).
  virtual uint32_t GetAvailableTextureMem() = 0;
  virtual Result GetDeviceCaps(Caps* caps) = 0;
  virtual Result GetDisplayMode(DisplayMode* mode) = 0;
  // Keeps the parameters; fails (kErrInvalidCall) while default-pool
  // resources other than the device's own surfaces are alive. After a
  // successful reset every state has its default again and the back buffer
  // and automatic depth surface are new objects.
  virtual Result Reset(PresentParameters* params) = 0;
  // Shows the back buffer (the whole of it in the whole window).
  virtual Result Present() = 0;
  virtual Result GetBackBuffer(uint32_t index, Surface** surface) = 0;
  virtual void SetGammaRamp(uint32_t flags, const GammaRamp* ramp) = 0;
  virtual void GetGammaRamp(GammaRamp* ramp) = 0;

  // --- hardware cursor: an A8R8G8B8 surface (at most 64 by 64 is used)
  virtual Result SetCursorProperties(uint32_t hotSpotX, uint32_t hotSpotY, Surface* image) = 0;
  virtual void SetCursorPosition(int32_t x, int32_t y, uint32_t flags) = 0;
  // Answers whether the cursor was visible before.
  virtual bool ShowCursor(bool show) = 0;

  // --- resources
  // levels 0 = the whole chain down to 1 by 1.
  virtual Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               Format format, Pool pool, Texture** texture) = 0;
  virtual Result CreateCubeTexture(uint32_t edgeLength, uint32_t levels, uint32_t usage, Format format,
                                   Pool pool, CubeTexture** texture) = 0;
  virtual Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                    VertexBuffer** buffer) = 0;
  virtual Result CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                   IndexBuffer** buffer) = 0;
  virtual Result CreateRenderTarget(uint32_t width, uint32_t height, Format format, MultiSample multiSample,
                                    bool lockable, Surface** surface) = 0;
  virtual Result CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                           MultiSample multiSample, Surface** surface) = 0;
  // A lockable surface in system memory, in any format including P8 and DXT.
  virtual Result CreateImageSurface(uint32_t width, uint32_t height, Format format, Surface** surface) = 0;
  // Copies rectangles between surfaces of the same format without scaling.
  // rects null: the whole source at (0, 0) (or at points[0]); points null:
  // each rectangle to the same place.
  virtual Result CopyRects(Surface* source, const Rect* rects, uint32_t count, Surface* dest,
                           const Point* points) = 0;

  // --- targets
  // color null keeps the current colour target; depth null draws without
  // a depth surface.
  virtual Result SetRenderTarget(Surface* color, Surface* depth) = 0;
  virtual Result GetRenderTarget(Surface** surface) = 0;
  virtual Result GetDepthStencilSurface(Surface** surface) = 0;  // kErrNotFound when none

  // --- frame
  virtual Result BeginScene() = 0;
  virtual Result EndScene() = 0;
  // Clears the viewport (rects null) of the current target. kClearStencil
  // is accepted and ignored.
  virtual Result Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z,
                       uint32_t stencil) = 0;
  virtual Result SetViewport(const Viewport* viewport) = 0;
  virtual Result GetViewport(Viewport* viewport) = 0;
  // Draws and clears touch only the pixels inside rect as well as inside the
  // viewport (null: no such limit). SetRenderTarget and Reset drop it. An
  // empty or inverted rectangle is refused (kErrInvalidCall).
  virtual Result SetScissorRect(const Rect* rect) = 0;

  // --- fixed-function state
  virtual Result SetTransform(TransformState state, const Matrix* matrix) = 0;
  virtual Result GetTransform(TransformState state, Matrix* matrix) = 0;
  virtual Result SetMaterial(const Material* material) = 0;
  virtual Result GetMaterial(Material* material) = 0;
  virtual Result SetLight(uint32_t index, const Light* light) = 0;
  virtual Result GetLight(uint32_t index, Light* light) = 0;
  virtual Result LightEnable(uint32_t index, bool enable) = 0;
  virtual Result GetLightEnable(uint32_t index, bool* enable) = 0;
  virtual Result SetRenderState(RenderState state, uint32_t value) = 0;
  virtual Result GetRenderState(RenderState state, uint32_t* value) = 0;
  virtual Result SetTexture(uint32_t stage, BaseTexture* texture) = 0;
  virtual Result GetTexture(uint32_t stage, BaseTexture** texture) = 0;
  virtual Result SetTextureStageState(uint32_t stage, TextureStageState type, uint32_t value) = 0;
  virtual Result GetTextureStageState(uint32_t stage, TextureStageState type, uint32_t* value) = 0;

  // --- palettes for P8 textures: numbered slots of 256 entries
  virtual Result SetPaletteEntries(uint32_t number, const PaletteEntry* entries) = 0;
  virtual Result GetPaletteEntries(uint32_t number, PaletteEntry* entries) = 0;
  virtual Result SetCurrentTexturePalette(uint32_t number) = 0;
  virtual Result GetCurrentTexturePalette(uint32_t* number) = 0;

  // --- vertex input
  // value: an FVF code (fixed-function pipeline) or a handle from
  // CreateVertexShader.
  virtual Result SetVertexShader(uint32_t value) = 0;
  virtual Result GetVertexShader(uint32_t* value) = 0;
  // Always 0 here; kept so the renderer's binding code maps one to one.
  virtual Result SetPixelShader(uint32_t handle) = 0;
  // declaration: VsdStream / VsdReg tokens ending with kVsdEnd.
  // program: GLSL source (no #version line) that defines
  //   void VertexMain()
  // and may read the inputs `vec4 v0` ... `vec4 v15` (only the registers
  // the declaration names carry data; missing components are 0, w is 1)
  // and `uniform vec4 c[96]` (the constant registers), and writes
  //   vec4 oPos  (clip space, Direct3D conventions: depth 0..w)
  //   vec4 oD0, oD1 (diffuse and specular colour, 0..1)
  //   vec4 oT0 ... oT3 (texture coordinates)
  //   float oFog (fog factor, 1 = no fog)
  // The null back end keeps the text and checks only the declaration.
  // usage kUsageSoftwareProcessing is accepted and changes nothing here.
  virtual Result CreateVertexShader(const uint32_t* declaration, const char* program, uint32_t* handle,
                                    uint32_t usage) = 0;
  virtual Result DeleteVertexShader(uint32_t handle) = 0;
  virtual Result SetVertexShaderConstant(uint32_t firstRegister, const void* data,
                                         uint32_t registerCount) = 0;
  virtual Result GetVertexShaderConstant(uint32_t firstRegister, void* data, uint32_t registerCount) = 0;
  virtual Result SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) = 0;
  virtual Result GetStreamSource(uint32_t stream, VertexBuffer** buffer, uint32_t* stride) = 0;
  virtual Result SetIndices(IndexBuffer* buffer, uint32_t baseVertexIndex) = 0;
  virtual Result GetIndices(IndexBuffer** buffer, uint32_t* baseVertexIndex) = 0;

  // --- drawing (only between BeginScene and EndScene)
  virtual Result DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
  // Indices from the bound index buffer starting at startIndex, each plus the
  // base vertex index of SetIndices.
  virtual Result DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                      uint32_t startIndex, uint32_t primitiveCount) = 0;
  virtual Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                 uint32_t stride) = 0;
  virtual Result DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                        uint32_t primitiveCount, const void* indices, Format indexFormat,
                                        const void* vertices, uint32_t stride) = 0;
};

// The adapter side: display modes, format checks, capabilities, device
// creation. One per process is enough; both back ends may coexist.
class GfxSystem : public Object {
 public:
  virtual uint32_t GetAdapterCount() = 0;
  // Full-screen modes the adapter offers, in a fixed order.
  virtual uint32_t GetAdapterModeCount(uint32_t adapter) = 0;
  virtual Result EnumAdapterModes(uint32_t adapter, uint32_t index, DisplayMode* mode) = 0;
  // The desktop mode.
  virtual Result GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) = 0;
  // kOk when a resource of the type with the usage can be made in the format
  // while the display is in adapterFormat; kErrNotAvailable otherwise.
  virtual Result CheckDeviceFormat(uint32_t adapter, DeviceType deviceType, Format adapterFormat,
                                   uint32_t usage, ResourceType type, Format format) = 0;
  virtual Result CheckDepthStencilMatch(uint32_t adapter, DeviceType deviceType, Format adapterFormat,
                                        Format renderTargetFormat, Format depthFormat) = 0;
  virtual Result GetDeviceCaps(uint32_t adapter, DeviceType deviceType, Caps* caps) = 0;
  // params are completed as created (sizes and formats chosen for a window).
  virtual Result CreateDevice(uint32_t adapter, DeviceType deviceType, WindowHandle window,
                              uint32_t behaviorFlags, PresentParameters* params, Device** device) = 0;
};

// The graphics system of this process: the null back end when headless is
// true or the environment variable VN_HEADLESS is "1", else the OpenGL one.
// Answers a new reference (release it), or null when the back end cannot
// start (a debug-log line says why).
GfxSystem* CreateGfxSystem(bool headless = false);

// True when VN_HEADLESS=1 is set.
bool IsHeadless();

}  // namespace plat::gfx
