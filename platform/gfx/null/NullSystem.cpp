/*
 * Answers what a program asks before it has a device: which display modes exist, which formats
 * work and what the adapter can do, all from values held in memory instead of real hardware. The
 * format checks share two predicates and a list of refused formats. Requests that make no sense
 * get kErrInvalidCall, while sensible ones that are not supported mostly get kErrNotAvailable.
 * CreateDevice validates against the same data, completes the presentation parameters, writes them
 * back to the caller and then builds the NullDevice.
 */
#include <algorithm>

#include "platform/gfx/Backends.h"
#include "platform/gfx/Formats.h"
#include "platform/gfx/GfxLog.h"
#include "platform/gfx/null/NullDevice.h"

namespace plat::gfx::null {

namespace {
// Formats an adapter can be in. R8G8B8 is among them but is not a render target, so it passes as
// an adapter format while CreateDevice refuses a back buffer in it.
bool IsDisplayFormat(Format f) {
  return f == Format::X8R8G8B8 || f == Format::A8R8G8B8 || f == Format::R5G6B5 || f == Format::X1R5G5B5 ||
         f == Format::A1R5G5B5 || f == Format::R8G8B8;
}

// Formats that can be drawn into, which is also the last test a back buffer format must pass in
// CreateDevice. The two 4-bit-per-channel formats count here although no adapter can be in them.
bool IsRenderTargetFormat(Format f) {
  switch (f) {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
    case Format::R5G6B5:
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4:
    case Format::X4R4G4B4:
      return true;
    default:
      return false;
  }
}
}  // namespace

Caps NullGfxSystem::DefaultCaps() {
  Caps c;
  c.deviceType = DeviceType::Hal;
  c.devCaps = kDevCapsHwTransformAndLight;
  c.presentationIntervals = kPresentIntervalImmediate | kPresentIntervalOne;
  c.textureCaps = kTextureCapsPerspective | kTextureCapsAlpha | kTextureCapsMipMap | kTextureCapsCubeMap |
                  kTextureCapsMipCubeMap;
  // Both the legacy filter bits and the separate min, mip and mag bits are set, so a caller that
  // reads either group finds its filters.
  const uint32_t filters = kFilterCapsLegacyNearest | kFilterCapsLegacyLinear | kFilterCapsLegacyMipNearest |
                           kFilterCapsLegacyMipLinear | kFilterCapsLegacyLinearMipNearest |
                           kFilterCapsLegacyLinearMipLinear | kFilterCapsMinPoint | kFilterCapsMinLinear |
                           kFilterCapsMinAnisotropic | kFilterCapsMipPoint | kFilterCapsMipLinear |
                           kFilterCapsMagPoint | kFilterCapsMagLinear | kFilterCapsMagAnisotropic;
  c.textureFilterCaps = filters;
  // Cube textures get the same set without the two anisotropic bits, which leaves point and linear
  // filtering.
  c.cubeTextureFilterCaps = filters & ~(kFilterCapsMinAnisotropic | kFilterCapsMagAnisotropic);
  c.textureAddressCaps = 0x1F;  // wrap, mirror, clamp, border, independent u and v
  c.maxTextureWidth = 2048;
  c.maxTextureHeight = 2048;
  c.maxAnisotropy = 8;
  // Operation numbers start at 1. Of the 26 values two are left out, so 24 operations are
  // reported.
  for (uint32_t op = 1; op <= 26; ++op)
    if (op != 22 && op != 23) c.textureOpCaps |= TextureOpCapBit(op);  // no bump mapping
  c.maxTextureBlendStages = 8;
  c.maxSimultaneousTextures = 4;
  c.maxActiveLights = kMaxLights;
  c.maxStreams = kMaxStreams;
  c.maxStreamStride = 256;
  c.maxPrimitiveCount = 0xFFFFF;
  // 1,048,575, which is beyond the 65,535 a 16-bit index can reach.
  c.maxVertexIndex = 0xFFFFF;
  c.vertexShaderVersion = VertexShaderVersion(1, 1);
  c.maxVertexShaderConst = kMaxVertexShaderConstants;
  c.pixelShaderVersion = PixelShaderVersion(1, 1);
  return c;
}

// Gives 2 formats x 7 sizes x 3 rates = 42 modes, format outermost and rate innermost. Indices 0
// to 20 are R5G6B5 and 21 to 41 are X8R8G8B8, so 1024x768 at 60 Hz in X8R8G8B8 is at 21 + 2 * 3 +
// 0 = 27. A changed loop order would change what each index means to callers that enumerate.
std::vector<DisplayMode> NullGfxSystem::DefaultModes() {
  static const uint32_t sizes[][2] = {{640, 480},  {800, 600},   {1024, 768}, {1152, 864},
                                      {1280, 960}, {1280, 1024}, {1600, 1200}};
  std::vector<DisplayMode> modes;
  for (Format f : {Format::R5G6B5, Format::X8R8G8B8})
    for (const auto& s : sizes)
      for (uint32_t hz : {60u, 75u, 85u}) modes.push_back(DisplayMode{s[0], s[1], hz, f});
  return modes;
}

// The desktop mode is one of the default modes, so a full-screen device with the desktop's size
// and format is on offer from the start.
NullGfxSystem::NullGfxSystem()
    : m_Modes(DefaultModes()),
      m_Desktop{1024, 768, 60, Format::X8R8G8B8},
      m_Caps(DefaultCaps()),
      m_TextureMemory(kDefaultTextureMemory) {}

bool NullGfxSystem::IsRefused(Format format) const {
  return std::find(m_Refused.begin(), m_Refused.end(), format) != m_Refused.end();
}

uint32_t NullGfxSystem::GetAdapterCount() {
  return m_AdapterCount;
}

uint32_t NullGfxSystem::GetAdapterModeCount(uint32_t adapter) {
  // An unknown adapter has zero modes, so a loop bounded by this count makes no EnumAdapterModes
  // call for it.
  return adapter < m_AdapterCount ? static_cast<uint32_t>(m_Modes.size()) : 0;
}

Result NullGfxSystem::EnumAdapterModes(uint32_t adapter, uint32_t index, DisplayMode* mode) {
  // Valid indices run from 0 to the count less one; on failure the caller's mode is left as it
  // was.
  if (!mode || adapter >= m_AdapterCount || index >= m_Modes.size()) return kErrInvalidCall;
  *mode = m_Modes[index];
  return kOk;
}

Result NullGfxSystem::GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) {
  if (!mode || adapter >= m_AdapterCount) return kErrInvalidCall;
  *mode = m_Desktop;
  return kOk;
}

Result NullGfxSystem::CheckDeviceFormat(uint32_t adapter, DeviceType deviceType, Format adapterFormat,
                                        uint32_t usage, ResourceType type, Format format) {
  if (adapter >= m_AdapterCount || deviceType == DeviceType::Software) return kErrInvalidCall;
  if (!IsDisplayFormat(adapterFormat)) return kErrNotAvailable;
  // Comes before the usage tests, so a refused format is unavailable as texture, render target and
  // depth buffer alike.
  if (IsRefused(format)) return kErrNotAvailable;
  // Tested before the render-target flag, so a request with both flags is judged as depth only.
  // Depth buffers exist just as plain surfaces: a depth format asked for as a texture is not
  // available.
  if (usage & kUsageDepthStencil)
    return type == ResourceType::Surface && IsDepthFormat(format) ? kOk : kErrNotAvailable;
  if (usage & kUsageRenderTarget) {
    // A cube render target also depends on the caps, so clearing the cube-map bit there removes
    // cube maps here and in the plain case below.
    const bool shape = type == ResourceType::Surface || type == ResourceType::Texture ||
                       (type == ResourceType::CubeTexture && (m_Caps.textureCaps & kTextureCapsCubeMap));
    return shape && IsRenderTargetFormat(format) ? kOk : kErrNotAvailable;
  }
  switch (type) {
    case ResourceType::Surface:
      return IsColorFormat(format) || IsDepthFormat(format) ? kOk : kErrNotAvailable;
    case ResourceType::Texture:
      return IsColorFormat(format) ? kOk : kErrNotAvailable;
    case ResourceType::CubeTexture:
      return (m_Caps.textureCaps & kTextureCapsCubeMap) && IsColorFormat(format) ? kOk : kErrNotAvailable;
    default:
      return kErrNotAvailable;
  }
}

Result NullGfxSystem::CheckDepthStencilMatch(uint32_t adapter, DeviceType deviceType, Format adapterFormat,
                                             Format renderTargetFormat, Format depthFormat) {
  if (adapter >= m_AdapterCount || deviceType == DeviceType::Software) return kErrInvalidCall;
  // There is no pairing by bit depth: any render-target format goes with any depth format that is
  // not refused. Only the depth format is looked up in the refused list here.
  if (!IsDisplayFormat(adapterFormat) || !IsRenderTargetFormat(renderTargetFormat) ||
      !IsDepthFormat(depthFormat) || IsRefused(depthFormat))
    return kErrNotAvailable;
  return kOk;
}

Result NullGfxSystem::GetDeviceCaps(uint32_t adapter, DeviceType deviceType, Caps* caps) {
  if (!caps || adapter >= m_AdapterCount || deviceType == DeviceType::Software) return kErrInvalidCall;
  *caps = m_Caps;
  // The stored caps are shared by all requests, so the copy is stamped with the device type and
  // adapter that were asked for.
  caps->deviceType = deviceType;
  caps->adapterOrdinal = adapter;
  return kOk;
}

Result NullGfxSystem::CreateDevice(uint32_t adapter, DeviceType deviceType, WindowHandle /*window*/,
                                   uint32_t behaviorFlags, PresentParameters* params, Device** device) {
  // Has to come first, as the next statement writes through the pointer. From there on each
  // failure leaves the caller with a null device.
  if (!device) return kErrInvalidCall;
  *device = nullptr;
  if (!params || adapter >= m_AdapterCount || deviceType == DeviceType::Software) return kErrInvalidCall;
  // Tested after the arguments, so a malformed call still gets kErrInvalidCall and only a
  // well-formed one sees this failure.
  if (m_CreateFails) {
    GfxLog("gfx: device creation failed\n");
    return kErrNotAvailable;
  }
  // Masking off the other flags lets plain comparison prove that exactly one is set: no flag gives
  // 0 and two flags give a combined value, and neither equals any of the three constants.
  const uint32_t processing =
      behaviorFlags &
      (kCreateSoftwareVertexProcessing | kCreateHardwareVertexProcessing | kCreateMixedVertexProcessing);
  if (processing != kCreateSoftwareVertexProcessing && processing != kCreateHardwareVertexProcessing &&
      processing != kCreateMixedVertexProcessing) {
    GfxLog("gfx: CreateDevice needs exactly one vertex-processing flag\n");
    return kErrInvalidCall;
  }
  // Mixed processing needs the hardware capability just as pure hardware processing does.
  if (processing != kCreateSoftwareVertexProcessing && !(m_Caps.devCaps & kDevCapsHwTransformAndLight))
    return kErrInvalidCall;
  // Defaults go into a copy, so the caller's parameters change only after every check has passed.
  PresentParameters p = *params;
  if (p.backBufferCount == 0) p.backBufferCount = 1;
  if (p.backBufferCount > 3) return kErrInvalidCall;
  // Each missing value is filled in on its own: a width of 0 with a height of 480 becomes 800x480.
  if (p.windowed) {
    // No window to measure here: the interface screens' size.
    if (p.backBufferWidth == 0) p.backBufferWidth = 800;
    if (p.backBufferHeight == 0) p.backBufferHeight = 600;
    if (p.backBufferFormat == Format::Unknown) p.backBufferFormat = m_Desktop.format;
  } else {
    // Full screen gets no default size or format, so a zero width is simply not offered. The
    // refresh rate is not part of the comparison.
    const bool offered = std::any_of(m_Modes.begin(), m_Modes.end(), [&](const DisplayMode& m) {
      return m.width == p.backBufferWidth && m.height == p.backBufferHeight && m.format == p.backBufferFormat;
    });
    if (!offered) {
      GfxLog("gfx: full-screen mode %ux%u format %u is not offered\n", p.backBufferWidth, p.backBufferHeight,
             ToU32(p.backBufferFormat));
      return kErrInvalidCall;
    }
  }
  // Applies to windowed and full-screen devices alike, after the defaults are in. The depth format
  // is ignored unless an automatic depth buffer is asked for.
  if (!IsRenderTargetFormat(p.backBufferFormat) ||
      (p.enableAutoDepthStencil &&
       (!IsDepthFormat(p.autoDepthStencilFormat) || IsRefused(p.autoDepthStencilFormat))))
    return kErrInvalidCall;
  *params = p;
  Caps caps = m_Caps;
  caps.deviceType = deviceType;
  caps.adapterOrdinal = adapter;
  auto* made = new NullDevice(caps, m_Desktop, p, behaviorFlags, m_TextureMemory);
  made->RecordCalls(m_RecordCalls);
  *device = made;
  return kOk;
}

NullGfxSystem* AsNullSystem(GfxSystem* system) {
  // Gives null for a system of another back end and for a null argument.
  return dynamic_cast<NullGfxSystem*>(system);
}

GfxSystem* CreateNullGfxSystem() {
  return new NullGfxSystem();
}

}  // namespace plat::gfx::null
