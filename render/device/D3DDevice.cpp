/*
 * Owns the process-wide graphics system and opens, resets and presents a device on it. The system
 * is made on first use by EnsureDirect3D, through the installed factory if there is one.
 * CD3DDevice chooses the depth format and presentation settings, then keeps references to the
 * device's default surfaces in m_Default, while m_Current records the target in use. Those
 * references must be dropped before a reset or release and fetched again afterwards, which is what
 * DropDefaultTarget and TakeDefaultTarget are for.
 */
#include "render/device/D3DDevice.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "platform/debug/Debug.h"
#include "platform/dialog/MessageBox.h"
#include "platform/gfx/ReferenceDevice.h"
#include "render/device/PixelFormat.h"

using namespace plat::gfx;

namespace {

GfxSystem* g_Direct3D = nullptr;
GfxSystemFactory g_Factory = nullptr;

GfxSystem* EnsureDirect3D() {
  // The factory is consulted only while no system exists, so SetGfxSystemFactory has an effect
  // before the first use or after ReleaseDirect3D. A failed creation is tried again on the next
  // call.
  if (g_Direct3D == nullptr) g_Direct3D = g_Factory != nullptr ? g_Factory() : CreateGfxSystem();
  return g_Direct3D;
}

uint32_t BytesPerTexel(Format format) {
  CPixelFormat description;
  GetPixelFormat(ToU32(format), &description);
  return description.m_BytesPerTexel;
}

void DebugOut(const char* format, int value) {
  char line[128];
  std::snprintf(line, sizeof(line), format, value);
  plat::debug::OutputDebugString(line);
}

}  // namespace

void CreateDirect3D(plat::window::HWND window) {
  if (EnsureDirect3D() != nullptr) return;
  plat::dialog::MessageBox(window,
                           "Could not create D3D, probably because DirectX runtimes need to be updated.",
                           "Could not create D3D", plat::dialog::MB_OK);
  // Without a graphics system nothing can be shown: the program ends, and
  // says so by its status.
  std::exit(1);
}

// Unlike the functions that go through EnsureDirect3D, this creates nothing and answers null until
// a system has been made.
GfxSystem* GetDirect3D() {
  return g_Direct3D;
}

void ReleaseDirect3D() {
  if (g_Direct3D != nullptr) g_Direct3D->Release();
  g_Direct3D = nullptr;
}

void SetGfxSystemFactory(GfxSystemFactory factory) {
  g_Factory = factory;
}

uint32_t GetAdapterCount() {
  GfxSystem* system = EnsureDirect3D();
  return system != nullptr ? system->GetAdapterCount() : 0;
}

// Appends to modes without clearing it, so the caller can gather several adapters in one list. A
// bad adapter number adds nothing.
void EnumDisplayModes(uint32_t adapter, uint32_t bitsPerPixel, std::vector<DisplayMode>& modes,
                      bool renderTargetOnly) {
  GfxSystem* system = EnsureDirect3D();
  if (system == nullptr || adapter >= system->GetAdapterCount()) return;
  const uint32_t count = system->GetAdapterModeCount(adapter);
  // Depth is matched by class, not exactly: a request up to 16 bits takes formats of 1 or 2 bytes
  // per texel, a larger one those of 3 or more. Asking for 32 therefore skips a 2-byte mode.
  const bool wantSixteen = bitsPerPixel < 17;
  for (uint32_t i = 0; i < count; ++i) {
    DisplayMode mode;
    if (Failed(system->EnumAdapterModes(adapter, i, &mode))) continue;
    if ((BytesPerTexel(mode.format) < 3) != wantSixteen) continue;
    if (renderTargetOnly) {
      bool usable = false;
      // One usable alpha format is enough for the mode to be listed.
      for (Format target : {Format::A8R8G8B8, Format::A1R5G5B5, Format::A4R4G4B4}) {
        if (Succeeded(system->CheckDeviceFormat(adapter, DeviceType::Hal, mode.format, kUsageRenderTarget,
                                                ResourceType::Texture, target))) {
          usable = true;
          break;
        }
      }
      if (!usable) continue;
    }
    modes.push_back(mode);
  }
}

bool CD3DDevice::Create(plat::window::HWND window, bool fullScreen, const DisplayMode& requested,
                        uint32_t adapter, DeviceType type) {
  // The old device goes first, but the graphics system stays, since it is needed again just below.
  ReleaseObjects(false);
  m_Window = window;
  m_FullScreen = fullScreen;
  GfxSystem* system = EnsureDirect3D();
  if (system == nullptr) return false;

  DisplayMode mode = requested;
  // A window shares the desktop, so the desktop's current mode replaces the request, and the
  // requested size serves only if the window cannot be measured.
  if (!fullScreen && Failed(system->GetAdapterDisplayMode(adapter, &mode))) return false;

  // Listed in order of preference; the first format that passes both checks wins. The 16-bit list
  // is used when the display mode has 2 bytes per texel or fewer.
  static const Format kDeepDepths[] = {Format::D32, Format::D24X8,       Format::D24S8, Format::D24X4S4,
                                       Format::D16, Format::D16Lockable, Format::D15S1};
  static const Format kShallowDepths[] = {Format::D16, Format::D16Lockable, Format::D15S1};
  const bool deep = BytesPerTexel(mode.format) > 2;
  const Format* candidates = deep ? kDeepDepths : kShallowDepths;
  const size_t candidateCount = deep ? std::size(kDeepDepths) : std::size(kShallowDepths);
  Format depthFormat = Format::Unknown;
  for (size_t i = 0; i < candidateCount && depthFormat == Format::Unknown; ++i) {
    // Two questions: whether the adapter offers the depth format at all, and whether it works
    // together with the colour format.
    if (Succeeded(system->CheckDeviceFormat(adapter, type, mode.format, kUsageDepthStencil,
                                            ResourceType::Surface, candidates[i])) &&
        Succeeded(system->CheckDepthStencilMatch(adapter, type, mode.format, mode.format, candidates[i])))
      depthFormat = candidates[i];
  }
  if (depthFormat == Format::Unknown) return false;

  Caps caps;
  if (Failed(system->GetDeviceCaps(adapter, type, &caps))) return false;
  const bool hardwareTnL = (caps.devCaps & kDevCapsHwTransformAndLight) != 0;

  PresentParameters p;
  p.backBufferCount = hardwareTnL ? 2 : 1;
  p.multiSampleType = MultiSample::None;
  p.swapEffect = SwapEffect::Discard;
  p.deviceWindow = plat::window::GetNativeWindow(window);
  p.enableAutoDepthStencil = true;
  p.autoDepthStencilFormat = depthFormat;
  p.flags = kPresentFlagLockableBackBuffer;
  p.fullScreenRefreshRate = 0;
  if (fullScreen) {
    p.backBufferWidth = mode.width;
    p.backBufferHeight = mode.height;
    p.backBufferFormat = mode.format;
    p.windowed = false;
    // Immediate presentation is chosen only with a single back buffer, that is without hardware
    // transform and lighting, and only where the device reports it.
    p.presentationInterval =
        p.backBufferCount == 1 && (caps.presentationIntervals & kPresentIntervalImmediate)
            ? kPresentIntervalImmediate
            : kPresentIntervalDefault;
  } else {
    plat::window::RECT client;
    if (plat::window::GetClientRect(window, &client) && client.right > 0 && client.bottom > 0) {
      p.backBufferWidth = static_cast<uint32_t>(client.right);
      p.backBufferHeight = static_cast<uint32_t>(client.bottom);
    } else {
      // No window to measure: the size asked for.
      p.backBufferWidth = requested.width;
      p.backBufferHeight = requested.height;
    }
    p.backBufferFormat = mode.format;
    p.windowed = true;
    p.presentationInterval = kPresentIntervalDefault;
  }
  m_MixedProcessing = hardwareTnL;
  // In Direct3D 9 the preserve flag keeps the thread's floating-point precision; without it the
  // device may switch the unit to single precision, which affects double arithmetic elsewhere in
  // the program.
  const uint32_t behaviour =
      (hardwareTnL ? kCreateMixedVertexProcessing : kCreateSoftwareVertexProcessing) | kCreateFpuPreserve;
  if (Failed(system->CreateDevice(adapter, type, p.deviceWindow, behaviour, &p, &m_Device))) {
    m_Device = nullptr;
    return false;
  }
  // Stored only after success, so Reset has the parameters of a device that was really created.
  m_Params = p;
  m_Mode = mode;
  TakeDefaultTarget();
  m_Device->GetDeviceCaps(&m_Caps);
  return true;
}

bool CD3DDevice::CreateReferenceDevice(plat::window::HWND window) {
  ReleaseObjects(false);
  m_Window = window;
  m_FullScreen = false;
  GfxSystem* system = EnsureDirect3D();
  if (system == nullptr) return false;
  if (Failed(plat::gfx::CreateReferenceDevice(system, plat::window::GetNativeWindow(window), &m_Device,
                                              &m_Params)))
    return false;
  m_MixedProcessing = false;
  TakeDefaultTarget();
  m_Device->GetDeviceCaps(&m_Caps);
  return true;
}

// The two getters hand out counted references, which m_Default owns until DropDefaultTarget.
// m_Current is a plain copy and holds no count of its own. A device without a depth surface is
// accepted, with a null depth.
void CD3DDevice::TakeDefaultTarget() {
  m_Default = CRenderTargetRecord();
  m_Device->GetBackBuffer(0, &m_Default.m_Color);
  if (Failed(m_Device->GetDepthStencilSurface(&m_Default.m_Depth))) m_Default.m_Depth = nullptr;
  m_Device->GetViewport(&m_Default.m_Viewport);
  m_Current = m_Default;
}

void CD3DDevice::DropDefaultTarget() {
  if (m_Default.m_Depth != nullptr) m_Default.m_Depth->Release();
  if (m_Default.m_Color != nullptr) m_Default.m_Color->Release();
  m_Default.m_Depth = nullptr;
  m_Default.m_Color = nullptr;
  // The copy in m_Current would otherwise still point at the surfaces just released.
  m_Current = m_Default;
}

// Surfaces go before the device and the device before the system that made it. The answer is false
// when someone else still holds the device; m_Device is cleared all the same.
bool CD3DDevice::ReleaseObjects(bool releaseDirect3D) {
  bool clean = true;
  // The layer's surfaces count the device's own bindings as well, so their
  // counts left say nothing about leaks; the device's count does.
  DropDefaultTarget();
  if (m_Device != nullptr) {
    const uint32_t left = m_Device->Release();
    if (left != 0) {
      DebugOut("Release Error: D3DDevice Still Referenced! Count = %i", static_cast<int>(left));
      clean = false;
    }
  }
  m_Device = nullptr;
  if (releaseDirect3D) ReleaseDirect3D();
  return clean;
}

Result CD3DDevice::TestCooperativeLevel() {
  return m_Device != nullptr ? m_Device->TestCooperativeLevel() : kErrInvalidCall;
}

bool CD3DDevice::Reset() {
  if (m_Device == nullptr) return false;
  // Direct3D 9 refuses a reset while references to the back buffer are held, so they go first.
  DropDefaultTarget();
  // Works on a copy, so a failed reset leaves m_Params intact for another attempt. The default
  // surfaces stay dropped until one succeeds.
  PresentParameters p = m_Params;
  if (Failed(m_Device->Reset(&p))) return false;
  m_Params = p;
  TakeDefaultTarget();
  return true;
}

bool CD3DDevice::Present() {
  return m_Device != nullptr && Succeeded(m_Device->Present());
}

// The box is laid out as minimum x, y, z and then maximum x, y, z: {10, 20, 0, 650, 500, 1} gives
// a 640 x 480 viewport at (10, 20). Null selects the whole current colour surface with depth 0 to
// 1.
void CD3DDevice::SetViewportRect(const float* box) {
  Viewport& viewport = m_Current.m_Viewport;
  if (box != nullptr) {
    // Going through int32_t keeps a negative coordinate defined, as converting a negative float of
    // -1 or below straight to an unsigned type is not.
    viewport.x = static_cast<uint32_t>(static_cast<int32_t>(box[0]));
    viewport.y = static_cast<uint32_t>(static_cast<int32_t>(box[1]));
    viewport.width = static_cast<uint32_t>(static_cast<int32_t>(box[3] - box[0]));
    viewport.height = static_cast<uint32_t>(static_cast<int32_t>(box[4] - box[1]));
    viewport.minZ = box[2];
    viewport.maxZ = box[5];
  } else {
    SurfaceDesc desc;
    viewport = Viewport();
    if (m_Current.m_Color != nullptr && Succeeded(m_Current.m_Color->GetDesc(&desc))) {
      viewport.width = desc.width;
      viewport.height = desc.height;
    }
    viewport.minZ = 0.0f;
    viewport.maxZ = 1.0f;
  }
  if (m_Device != nullptr) m_Device->SetViewport(&viewport);
}

bool CD3DDevice::SetRenderTarget(const CRenderTargetRecord& record) {
  if (m_Device == nullptr) return false;
  // Saves the viewport before leaving the default target, so that RestoreDefaultTarget brings back
  // the one last in use. It has to be read while that target is still bound.
  if (m_Current.m_Color == m_Default.m_Color) m_Device->GetViewport(&m_Default.m_Viewport);
  m_Current = record;
  if (Failed(m_Device->SetRenderTarget(record.m_Color, record.m_Depth))) return false;
  // Setting a render target in Direct3D 9 resets the viewport to the whole surface, so the
  // record's viewport must follow it.
  return Succeeded(m_Device->SetViewport(&record.m_Viewport));
}

bool CD3DDevice::RestoreDefaultTarget() {
  return SetRenderTarget(m_Default);
}
