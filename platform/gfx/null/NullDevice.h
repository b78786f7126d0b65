#pragma once
// The null back end: the device and its resources in memory, states
// recorded, nothing drawn. Clear does fill the memory of the target and
// depth surfaces (so that locks and screenshots see a defined picture);
// draws change no texel. Tests reach the extra controls and the call log by
// casting (AsNullDevice / AsNullSystem).

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/StateBlock.h"

namespace plat::gfx::null {

// The integer arguments of a recorded call, kept in place (a call has at
// most kMax of them).
class NullCallArgs {
 public:
  static constexpr size_t kMax = 8;
  using value_type = uint32_t;
  using const_iterator = const uint32_t*;
  using iterator = const uint32_t*;
  void Assign(std::initializer_list<uint32_t> args) {
    m_Count = 0;
    for (uint32_t a : args)
      if (m_Count < kMax) m_Values[m_Count++] = a;
  }
  size_t size() const { return m_Count; }
  bool empty() const { return m_Count == 0; }
  uint32_t operator[](size_t i) const { return m_Values[i]; }
  const uint32_t* begin() const { return m_Values; }
  const uint32_t* end() const { return m_Values + m_Count; }
  std::vector<uint32_t> ToVector() const { return {begin(), end()}; }
  friend bool operator==(const NullCallArgs& a, const std::vector<uint32_t>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  uint32_t m_Values[kMax] = {};
  size_t m_Count = 0;
};

// One recorded device call: its name as in Device.h and its integer
// arguments (floats as bits, objects as 0 or 1 for null / not null).
struct NullCall {
  std::string_view name;  // a literal of the device
  NullCallArgs args;
};

struct NullShared;  // accounting shared with the resources (outlives the device)

class NullDevice final : public Device {
 public:
  NullDevice(const Caps& caps, const DisplayMode& desktop, const PresentParameters& params,
             uint32_t behaviorFlags, uint32_t textureMemory);

  // --- test controls
  // The device becomes lost (TestCooperativeLevel and Present answer
  // kErrDeviceLost) / lost and ready for Reset (kErrDeviceNotReset).
  void ForceLost();
  void ForceNotReset();
  // Reset answers kErrDeviceLost (and the device stays not reset) while set.
  void SetResetFails(bool fails) { m_ResetFails = fails; }
  // Default-pool resources are charged against this many bytes; a creation
  // beyond it answers kErrOutOfVideoMemory. Managed resources are paged in
  // by the runtime on a real device and are not charged here.
  void SetTextureMemory(uint32_t bytes);

  // --- observation
  // The device keeps a record of its calls only while asked to (off from
  // creation): a headless game or benchmark makes tens of thousands of
  // calls a frame that nobody reads.
  void RecordCalls(bool on) { m_RecordCalls = on; }
  bool IsRecordingCalls() const { return m_RecordCalls; }
  const std::vector<NullCall>& Calls() const { return m_Calls; }
  void ClearCalls() { m_Calls.clear(); }
  size_t CountCalls(std::string_view name) const;
  // The last call of that name, or null.
  const NullCall* LastCall(std::string_view name) const;
  const StateBlock& State() const { return m_State; }
  bool IsInScene() const { return m_InScene; }
  uint32_t PresentCount() const { return m_PresentCount; }
  uint32_t ResetCount() const { return m_ResetCount; }
  uint64_t PrimitivesDrawn() const { return m_PrimitivesDrawn; }
  uint64_t DrawsMade() const { return m_Draws; }
  const PresentParameters& GetPresentParameters() const { return m_Params; }
  uint32_t GetBehaviorFlags() const { return m_Behavior; }
  // Live default-pool resources (not counting the device's own surfaces).
  uint32_t LiveDefaultPoolResources() const;
  int32_t CursorX() const { return m_CursorX; }
  int32_t CursorY() const { return m_CursorY; }
  uint32_t CursorHotSpotX() const { return m_HotSpotX; }
  uint32_t CursorHotSpotY() const { return m_HotSpotY; }
  bool CursorVisible() const { return m_CursorVisible; }
  // A copy of the last cursor image (A8R8G8B8 rows), empty when none.
  const std::vector<uint32_t>& CursorImage() const { return m_CursorImage; }
  uint32_t CursorImageSize() const { return m_CursorSize; }
  // Source of the last vertex shader created under the handle, or null.
  const std::string* VertexShaderProgram(uint32_t handle) const;

  // --- Device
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

 private:
  ~NullDevice() override;
  struct Impl;
  void Log(const char* name, std::initializer_list<uint32_t> args) {
    if (m_RecordCalls) Record(name, args);
  }
  void Record(const char* name, std::initializer_list<uint32_t> args);
  bool CreateOwnSurfaces();
  void ReleaseBindings();
  Result CheckDrawable(const char* name, uint32_t stride);

  Caps m_Caps;
  DisplayMode m_Desktop;
  PresentParameters m_Params;
  uint32_t m_Behavior;
  std::shared_ptr<NullShared> m_Shared;
  StateBlock m_State;
  std::unique_ptr<Impl> m_Impl;
  std::vector<NullCall> m_Calls;
  GammaRamp m_Gamma{};
  enum class Status { Ok, Lost, NotReset } m_Status = Status::Ok;
  bool m_RecordCalls = false;
  bool m_ResetFails = false;
  bool m_InScene = false;
  uint32_t m_PresentCount = 0;
  uint32_t m_ResetCount = 0;
  uint64_t m_PrimitivesDrawn = 0;
  uint64_t m_Draws = 0;
  int32_t m_CursorX = 0, m_CursorY = 0;
  uint32_t m_HotSpotX = 0, m_HotSpotY = 0;
  bool m_CursorVisible = false;
  std::vector<uint32_t> m_CursorImage;
  uint32_t m_CursorSize = 0;
};

class NullGfxSystem final : public GfxSystem {
 public:
  NullGfxSystem();

  // --- test controls
  void SetAdapterCount(uint32_t count) { m_AdapterCount = count; }
  // Full-screen modes of every adapter.
  void SetModes(std::vector<DisplayMode> modes) { m_Modes = std::move(modes); }
  void SetDesktopMode(const DisplayMode& mode) { m_Desktop = mode; }
  // The capabilities of every device; Caps() the current ones.
  void SetCaps(const Caps& caps) { m_Caps = caps; }
  const Caps& GetCapsRecord() const { return m_Caps; }
  // Formats CheckDeviceFormat refuses from now on (for any usage).
  void SetRefusedFormats(std::vector<Format> formats) { m_Refused = std::move(formats); }
  void SetCreateDeviceFails(bool fails) { m_CreateFails = fails; }
  void SetTextureMemory(uint32_t bytes) { m_TextureMemory = bytes; }
  // Devices created from now on record their calls from the start.
  void SetRecordCalls(bool on) { m_RecordCalls = on; }

  // --- GfxSystem
  uint32_t GetAdapterCount() override;
  uint32_t GetAdapterModeCount(uint32_t adapter) override;
  Result EnumAdapterModes(uint32_t adapter, uint32_t index, DisplayMode* mode) override;
  Result GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) override;
  Result CheckDeviceFormat(uint32_t adapter, DeviceType deviceType, Format adapterFormat, uint32_t usage,
                           ResourceType type, Format format) override;
  Result CheckDepthStencilMatch(uint32_t adapter, DeviceType deviceType, Format adapterFormat,
                                Format renderTargetFormat, Format depthFormat) override;
  Result GetDeviceCaps(uint32_t adapter, DeviceType deviceType, Caps* caps) override;
  Result CreateDevice(uint32_t adapter, DeviceType deviceType, WindowHandle window, uint32_t behaviorFlags,
                      PresentParameters* params, Device** device) override;

  // The capabilities the null device reports unless a test changes them:
  // those of a hardware transform-and-lighting card with vertex shaders 1.1.
  static Caps DefaultCaps();
  static std::vector<DisplayMode> DefaultModes();

 private:
  ~NullGfxSystem() override = default;
  bool IsRefused(Format format) const;

  uint32_t m_AdapterCount = 1;
  std::vector<DisplayMode> m_Modes;
  DisplayMode m_Desktop;
  Caps m_Caps;
  std::vector<Format> m_Refused;
  bool m_CreateFails = false;
  bool m_RecordCalls = false;
  uint32_t m_TextureMemory;
};

// The null object behind an interface pointer, or null for another back end.
NullDevice* AsNullDevice(Device* device);
NullGfxSystem* AsNullSystem(GfxSystem* system);

// Default texture memory of a null device: 64 MiB, a card of the era the
// renderer's budgets were tuned for.
inline constexpr uint32_t kDefaultTextureMemory = 64u * 1024u * 1024u;

}  // namespace plat::gfx::null
