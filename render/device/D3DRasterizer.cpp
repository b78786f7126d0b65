/*
 * Creates the graphics device for a window, owns the lifetime of what lives on it, and handles
 * back buffer locking, clearing and capability questions. Init chooses a display mode, creates the
 * device and fills it through RestoreDeviceObjects; ReleaseDeviceObjects is the counterpart and
 * has to run before the device is reset or replaced. CheckDeviceState joins the two after a device
 * loss. The back buffer's lock record is shared state: DescribeBackBuffer sets its size and
 * format, while locking and unlocking change only its pixel pointer and pitch. Texture and source
 * calls are passed on to the texture cache and the buffer manager.
 */
#include "render/device/D3DRasterizer.h"

#include <bit>
#include <cstdlib>

#include "core/diag/DebugLog.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsData.h"
#include "platform/debug/Debug.h"
#include "platform/dialog/MessageBox.h"
#include "render/device/BufferManager.h"
#include "render/device/D3DDevice.h"
#include "render/device/DynamicIndexBuffer.h"
#include "render/device/FixedTextureCache.h"
#include "render/device/Light.h"
#include "render/device/LineBatch.h"
#include "render/device/PaletteList.h"
#include "render/device/PixelFormat.h"
#include "render/device/RenderableSource.h"
#include "render/device/ShaderLinker.h"
#include "render/device/ShaderManager.h"
#include "render/device/LightingModulation.h"

using namespace plat::gfx;

namespace {

// Standard slots of a new cache and the weights of the size classes 1 by 1
// to 512 by 512.
constexpr uint32_t kMinCacheSlots = 120;
constexpr uint32_t kMaxCacheSlots = 400;
// Entry i belongs to the side length 2 to the power i: 16 by 16 is entry 4 with weight 32, and 512
// by 512 is entry 9 with weight 1.
constexpr float kCacheWeights[kTextureSizeClasses] = {16, 16, 16, 20, 32, 20, 16, 16, 4, 1};

// The texture operations whose capability bits the renderer tests.
constexpr uint32_t kTextureOpSelectArg2 = 3;

constexpr uint32_t kMaxPlausibleShaderConstants = 196;

// Among the modes of the wanted size the one of highest refresh rate; else
// the 800 by 600 mode of highest refresh rate at least the first mode's;
// else the first mode. A later mode wins a tie.
DisplayMode ChooseMode(const std::vector<DisplayMode>& modes, uint32_t width, uint32_t height) {
  // The list must not be empty, since the fallbacks read its front; Init returns before the call
  // when it is. With 1024 by 768 wanted and offered at 60, 75 and 75 Hz, the second 75 Hz entry is
  // taken.
  const DisplayMode* best = nullptr;
  for (const DisplayMode& mode : modes) {
    if (mode.width == width && mode.height == height &&
        (best == nullptr || mode.refreshRate >= best->refreshRate))
      best = &mode;
  }
  if (best != nullptr) return *best;
  // Reached only with best still null, so the second search starts afresh. If the first mode runs
  // at 70 Hz, an 800 by 600 mode at 60 Hz is passed over and the first mode itself is returned.
  const uint32_t floor = modes.front().refreshRate;
  for (const DisplayMode& mode : modes) {
    if (mode.width == 800 && mode.height == 600 && mode.refreshRate >= floor &&
        (best == nullptr || mode.refreshRate >= best->refreshRate))
      best = &mode;
  }
  return best != nullptr ? *best : modes.front();
}

void DescribeFormat(Format format, CSurfaceLock* lock) {
  CPixelFormat description;
  GetPixelFormat(ToU32(format), &description);
  lock->m_Format = ToU32(format);
  lock->m_BytesPerTexel = description.m_BytesPerTexel;
  lock->m_RedMask = description.m_RedMask;
  lock->m_GreenMask = description.m_GreenMask;
  lock->m_BlueMask = description.m_BlueMask;
  lock->m_AlphaMask = description.m_AlphaMask;
  // Counts the bits that carry a channel, which can be fewer than the texel holds: 8 bits each of
  // red, green and blue without an alpha mask give 24 here, but 32 in m_BitsPerPixel.
  lock->m_BitCount =
      static_cast<uint32_t>(std::popcount(description.m_RedMask) + std::popcount(description.m_GreenMask) +
                            std::popcount(description.m_BlueMask) + std::popcount(description.m_AlphaMask));
  // Green mask 0x3E0 is five bits wide, the mark of a 5-5-5 layout. A 5-6-5 format has 0x7E0 and
  // is reported as 16, though both take two bytes.
  const bool fifteen = description.m_BytesPerTexel == 2 && description.m_GreenMask == 0x3E0;
  lock->m_BitsPerPixel = fifteen ? 15 : static_cast<int32_t>(description.m_BytesPerTexel * 8);
}

}  // namespace

// No device exists yet and m_TextureCache stays null until Init, which is why the texture methods
// below test for it. The two index buffers serve hardware and software vertex processing, as
// GetIndexBuffer selects them.
CD3DRasterizer::CD3DRasterizer()
    : m_Device(std::make_unique<CD3DDevice>()),
      m_ShaderManager(std::make_unique<CShaderManager>()),
      m_BufferManager(std::make_unique<CBufferManager>()),
      m_PaletteList(std::make_unique<CPaletteList>()),
      m_LineBatch(std::make_unique<CLineBatch>()),
      m_IndexBuffer(std::make_unique<CDynamicIndexBuffer>(false)),
      m_SoftwareIndexBuffer(std::make_unique<CDynamicIndexBuffer>(true)) {}

CD3DRasterizer::~CD3DRasterizer() {
  EndScene();
  // The order matters from here on: whatever holds device resources lets go of them before
  // m_Device->Release() gives up the device and the graphics system with it.
  m_BufferManager->ReleaseAll(false);
  ReleaseDeviceObjects(false);
  if (m_TextureCache != nullptr) {
    m_TextureCache->ReleaseAll();
    m_TextureCache->DeleteCustomTextures();
  }
  m_ShaderManager.reset();
  m_BufferManager.reset();
  UnloadLinker();
  m_TextureCache.reset();
  m_PaletteList.reset();
  m_Device->Release();
  m_Device.reset();
  m_IndexBuffer.reset();
  m_SoftwareIndexBuffer.reset();
  // Clears the global pointer only if it still names this object, so a renderer installed in the
  // meantime stays current.
  if (GetRasterizer() == this) SetRasterizer(nullptr);
}

plat::gfx::Device* CD3DRasterizer::GetDevice() const {
  return m_Device->GetDevice();
}

bool CD3DRasterizer::Init(plat::window::HWND window, const CSettingsData& mode, bool offscreenPair) {
  ReleaseDeviceObjects();
  UnloadLinker();
  CreateDirect3D(window);

  uint32_t adapter = static_cast<uint32_t>(mode.m_Adapter);
  // An adapter number beyond the list falls back to the first adapter. The unsigned cast makes a
  // negative number huge, so it ends up here too.
  if (adapter >= GetAdapterCount()) adapter = 0;

  std::vector<DisplayMode> modes;
  EnumDisplayModes(adapter, mode.m_BitsPerPixel, modes, true);
  if (modes.empty()) {
    // Tries the other depth once: a wish for 32 or 24 bits falls back to 16, a wish for 16 to 32.
    const uint32_t other = mode.m_BitsPerPixel > 16 ? 16 : 32;
    DebugPrintf("CD3DRasterizer: No display mode found for %dbpp - trying for %dbpp\n",
                static_cast<int>(mode.m_BitsPerPixel), static_cast<int>(other));
    EnumDisplayModes(adapter, other, modes, true);
  }
  if (modes.empty()) {
    DebugPrintf("CD3DRasterizer: Error - D3D Hardware Display Mode Not Found!\n");
    return false;
  }
  DisplayMode chosen = ChooseMode(modes, mode.m_Width, mode.m_Height);
  if (mode.m_Fullscreen == 0) {
    // In a window only the size counts, and only where there is no window
    // to measure.
    chosen.width = mode.m_Width;
    chosen.height = mode.m_Height;
  }

  // The old cache gives up its textures before Create below releases the device they were made on.
  if (m_TextureCache != nullptr) m_TextureCache->ReleaseAll();
  m_TextureCache = std::make_unique<CFixedTextureCache>();
  SetTextureCache(m_TextureCache.get());

  if (!m_Device->Create(window, mode.m_Fullscreen != 0, chosen, adapter, DeviceType::Hal)) {
    DebugPrintf("Error in D3DRasterizer Init!\n");
    plat::dialog::MessageBox(nullptr, "Check For Graphics Hardware Acceleration!",
                             "Error Initializing Direct 3D!", plat::dialog::MB_OK);
    std::exit(-1);
  }
  Device* device = m_Device->GetDevice();
  const Caps& caps = m_Device->GetCaps();
  m_VertexShaderVersion = caps.vertexShaderVersion;
  // A device that reports more than 196 vertex shader constants but no pixel shader version is not
  // believed. Setting the version to 0 makes HasVertexShaders answer false; exactly 196 constants
  // still pass.
  if (caps.maxVertexShaderConst > kMaxPlausibleShaderConstants && (caps.pixelShaderVersion & 0xFFFF) == 0) {
    DebugPrintf("D3D8Caps Suspicious Contant Value! Disabling Vertex Shaders!\n");
    m_VertexShaderVersion = 0;
  }

  for (int i = 0; i < 3; ++i) {
    Clear(true, true, 0xFF000000u);
    Present();
  }

  // The pair copies the size and format of the default colour and depth surfaces. A failed
  // creation leaves its pointer null and Init carries on, so users of the pair have to test for
  // null.
  if (offscreenPair) {
    const CRenderTargetRecord& target = m_Device->GetDefaultTarget();
    SurfaceDesc desc;
    if (target.m_Color != nullptr && Succeeded(target.m_Color->GetDesc(&desc)) &&
        Failed(device->CreateRenderTarget(desc.width, desc.height, desc.format, MultiSample::None, false,
                                          &m_OffscreenColor)))
      m_OffscreenColor = nullptr;
    if (target.m_Depth != nullptr && Succeeded(target.m_Depth->GetDesc(&desc)) &&
        Failed(device->CreateDepthStencilSurface(desc.width, desc.height, desc.format, MultiSample::None,
                                                 &m_OffscreenDepth)))
      m_OffscreenDepth = nullptr;
  }

  m_TextureCache->Init(GetDirect3D(), device, kMinCacheSlots, kMaxCacheSlots, kCacheWeights);
  LoadLinker();
  RestoreDeviceObjects();

  m_States.m_EnvironmentMapsSupported = SupportsEnvironmentMaps();
  UseStandardLightingModulation();

  const CSettingsData* settings = GetSettingsData();
  SetGamma(settings != nullptr ? settings->m_Gamma : 1.0f);
  m_States.m_ZCompare = 4;
  // All bits set means that no override is active; HasBlendOverride compares with this value.
  m_States.m_BlendOverride = 0xFFFFFFFFu;
  m_Transforms.m_CameraMirrored = false;
  return true;
}

void CD3DRasterizer::ReleaseDeviceObjects() {
  ReleaseDeviceObjects(true);
}

void CD3DRasterizer::ReleaseDeviceObjects(bool report) {
  // An open scene or a held lock has to end while its surface still exists. UnlockBackBuffer does
  // nothing when no lock is held.
  EndScene();
  UnlockBackBuffer();
  Device* device = m_Device->GetDevice();
  if (device == nullptr) return;
  // Direct3D refuses to reset a device while resources in its default memory pool are alive, so
  // each owner drops its own here. The owners themselves stay and are filled again by
  // RestoreDeviceObjects or on later use.
  m_ShaderManager->ReleaseShaders();
  m_BufferManager->ReleaseAll(true);
  m_PaletteList->ReleaseAll();
  m_IndexBuffer->Release();
  m_SoftwareIndexBuffer->Release();
  m_LineBatch->Release();
  if (m_OffscreenColor != nullptr) m_OffscreenColor->Release();
  if (m_OffscreenDepth != nullptr) m_OffscreenDepth->Release();
  // Nulling the pointers lets the release run repeatedly, as it does when CheckDeviceState keeps
  // finding the device lost.
  m_OffscreenColor = nullptr;
  m_OffscreenDepth = nullptr;
  ReleaseCursorSurface();
  if (m_TextureCache != nullptr) m_TextureCache->FlushFromHardware();
  m_BuffersFailed = false;
  if (report) {
    DebugPrintf("Rasterizer: Memory Left After Release - %d\n",
                static_cast<int>(device->GetAvailableTextureMem()));
  }
}

void CD3DRasterizer::RestoreDeviceObjects() {
  DescribeBackBuffer();
  RenderStateDefaults();
  m_ShaderManager->CreateShaders(this);
  // The device and the failure flag are handed over before CreateKinds, so that a buffer that
  // cannot be made there already shows in m_BuffersFailed.
  m_BufferManager->SetDevice(GetDevice());
  m_BufferManager->SetFailureFlag(&m_BuffersFailed);
  m_BufferManager->CreateKinds();
  BindShader(m_ShaderManager->GetShader(0), nullptr, nullptr);
}

bool CD3DRasterizer::DescribeSurface(CSurfaceLock* record, Surface* surface, bool lock, bool discard) {
  // Cleared first, so that a failure, or a call without lock, leaves no stale pointer. After a
  // successful lock the caller has to unlock the surface.
  record->m_Pixels = nullptr;
  record->m_Pitch = 0;
  SurfaceDesc desc;
  if (surface == nullptr || Failed(surface->GetDesc(&desc))) return false;
  record->m_Width = static_cast<int32_t>(desc.width);
  record->m_Height = static_cast<int32_t>(desc.height);
  DescribeFormat(desc.format, record);
  if (!lock) return true;
  LockedRect locked;
  const Result result = surface->LockRect(&locked, nullptr, discard ? kLockDiscard : 0u);
  if (Failed(result)) {
    surface->UnlockRect();
    DebugPrintf("Error in surface lock!\n");
    DebugPrintf("%s", GetD3DErrorText(result));
    return false;
  }
  record->m_Pixels = locked.bits;
  record->m_Pitch = locked.pitch;
  return true;
}

void CD3DRasterizer::DescribeBackBuffer() {
  const CRenderTargetRecord& target = m_Device->GetCurrentTarget();
  SurfaceDesc desc;
  if (target.m_Color == nullptr || Failed(target.m_Color->GetDesc(&desc))) return;
  // Starts from an empty record, which would also wipe the pixels of a held lock;
  // RestoreDeviceObjects therefore comes after a release, which unlocks. If the surface cannot be
  // described, the old record stays.
  m_BackBufferLock = CSurfaceLock();
  m_BackBufferLock.m_Width = static_cast<int32_t>(desc.width);
  m_BackBufferLock.m_Height = static_cast<int32_t>(desc.height);
  DescribeFormat(desc.format, &m_BackBufferLock);
}

bool CD3DRasterizer::CheckDeviceState() {
  if (m_Device->GetDevice() == nullptr) return false;
  const Result level = m_Device->TestCooperativeLevel();
  if (Succeeded(level)) return true;
  // Other errors return false and leave the device objects alone.
  if (level != kErrDeviceLost && level != kErrDeviceNotReset) return false;
  ReleaseDeviceObjects();
  // A lost device cannot be reset yet. The caller asks again later, and once the device reports
  // that it is ready for a reset, the steps below run.
  if (level == kErrDeviceLost) return false;
  if (!m_Device->Reset()) return false;
  RestoreDeviceObjects();
  return true;
}

bool CD3DRasterizer::SupportsEnvironmentMaps() const {
  const Caps& caps = m_Device->GetCaps();
  return (caps.textureCaps & kTextureCapsCubeMap) != 0 && caps.maxTextureBlendStages >= 2;
}

bool CD3DRasterizer::SupportsSelectArg2() const {
  const Caps& caps = m_Device->GetCaps();
  return (caps.textureOpCaps & TextureOpCapBit(kTextureOpSelectArg2)) != 0 && caps.maxTextureBlendStages >= 2;
}

CSurfaceLock* CD3DRasterizer::LockBackBuffer() {
  // Locks are not counted: a second call gets the same record, and a single UnlockBackBuffer ends
  // the lock for both callers.
  if (m_LockedSurface != nullptr) return m_CurrentLock;
  Surface* surface = m_Device->GetCurrentTarget().m_Color;
  if (surface == nullptr) return nullptr;
  LockedRect locked;
  const Result result = surface->LockRect(&locked, nullptr, 0);
  if (Failed(result)) {
    plat::debug::OutputDebugString(GetD3DErrorText(result));
    return nullptr;
  }
  // Remembered so that the unlock reaches this very surface even if the current target has changed
  // by then.
  m_LockedSurface = surface;
  m_BackBufferLock.m_Pixels = locked.bits;
  m_BackBufferLock.m_Pitch = locked.pitch;
  m_CurrentLock = &m_BackBufferLock;
  return m_CurrentLock;
}

void CD3DRasterizer::UnlockBackBuffer() {
  if (m_LockedSurface == nullptr) return;
  const Result result = m_LockedSurface->UnlockRect();
  if (Failed(result)) plat::debug::OutputDebugString(GetD3DErrorText(result));
  // The lock is forgotten even when the unlock failed, so the next LockBackBuffer asks the device
  // again. m_CurrentLock may keep its value because m_LockedSurface alone tells whether a lock is
  // held.
  m_LockedSurface = nullptr;
  m_BackBufferLock.m_Pixels = nullptr;
  m_BackBufferLock.m_Pitch = 0;
}

void CD3DRasterizer::Clear(bool depth, bool target, uint32_t colour) {
  Device* device = m_Device->GetDevice();
  // Direct3D fails the whole call when asked to clear a depth buffer that is not there, so that
  // flag is dropped without a depth surface. A depth-only clear then has no flags left and does
  // nothing.
  const uint32_t flags = (depth && m_Device->GetCurrentTarget().m_Depth != nullptr ? kClearZBuffer : 0u) |
                         (target ? kClearTarget : 0u);
  if (device == nullptr || flags == 0) return;
  // No rectangles means the whole viewport; depth 1.0 is the far end of the range.
  const Result result = device->Clear(0, nullptr, flags, colour, 1.0f, 0);
  if (Failed(result)) plat::debug::OutputDebugString(GetD3DErrorText(result));
}

void CD3DRasterizer::CheckDevice() {
  if (CheckDeviceState()) return;
  BeginScene();
  Clear(true, true, 0);
  EndScene();
  Present();
}

bool CD3DRasterizer::HasHardwareTnL() {
  return !m_States.m_SoftwareForced && (m_Device->GetCaps().devCaps & kDevCapsHwTransformAndLight) != 0;
}

bool CD3DRasterizer::HasVertexShaders() {
  // The low word holds major and minor version, so 0x0101 is 1.1. The mask removes the marker
  // Direct3D keeps in the high word, which would otherwise let any version pass.
  return !m_States.m_SoftwareForced && (m_VertexShaderVersion & 0xFFFF) >= 0x0101;
}

bool CD3DRasterizer::IsSourceUnbuffered(const CRenderableSource* source) {
  // A source counts as buffered only with both a buffer entry and a shader; null counts as
  // unbuffered.
  return source == nullptr || source->m_VertexBufferEntry == kSourceNotBuffered ||
         source->m_Shader == nullptr;
}

uint32_t CD3DRasterizer::GetTextureTick() {
  return m_TextureCache != nullptr ? m_TextureCache->GetTick() : CRasterizerInterface::GetTextureTick();
}

void CD3DRasterizer::ReleaseAllTextures() {
  if (m_TextureCache == nullptr) return;
  m_TextureCache->ReleaseAll();
  m_TextureCache->DeleteCustomTextures();
}

void CD3DRasterizer::FlushTextures() {
  if (m_TextureCache != nullptr) m_TextureCache->FlushFromHardware();
}

bool CD3DRasterizer::IsWindowed() {
  // Without a device the answer is true.
  return m_Device->GetDevice() == nullptr || !m_Device->IsFullScreen();
}

void CD3DRasterizer::DeleteCustomTextures() {
  if (m_TextureCache != nullptr) m_TextureCache->DeleteCustomTextures();
}

int32_t CD3DRasterizer::CreateCustomTextureOfFormats(CTextureBitmap* bitmap,
                                                     const std::vector<uint32_t>& formats, uint32_t width,
                                                     uint32_t height, uint32_t depth, bool renderTarget,
                                                     bool mipmapped, bool dynamic, bool cube, bool managed) {
  // The formats are tried in order of preference and the first success wins: if the first gives -1
  // and the second entry 0, the result is 0, a valid entry. An empty list gives -1.
  for (uint32_t format : formats) {
    const int32_t entry = CreateCustomTexture(bitmap, format, width, height, depth, renderTarget, mipmapped,
                                              dynamic, cube, managed);
    if (entry >= 0) return entry;
  }
  return -1;
}

void CD3DRasterizer::ReleaseSource(CRenderableSource* source) {
  // The manager lives from the constructor until the destructor resets it, so the test matters for
  // sources released during the destructor's later steps.
  if (m_BufferManager != nullptr) m_BufferManager->ReleaseSource(source);
}

CD3DRasterizer* GetD3DRasterizer() {
  // Null both when no renderer is set and when the current one is of another class.
  return dynamic_cast<CD3DRasterizer*>(GetRasterizer());
}

plat::gfx::Device* GetD3DDevice() {
  CD3DRasterizer* renderer = GetD3DRasterizer();
  return renderer != nullptr ? renderer->GetDevice() : nullptr;
}
