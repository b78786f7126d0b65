/*
 * Presents the display to the renderer as one SDL2 adapter, number 0. CreateGlGfxSystem makes the
 * object and hands it over only once Init has started SDL video and filled the mode list and the
 * desktop mode. After that the queries only read this stored state: mode queries copy from it,
 * while format and caps queries answer from fixed rules and need no GL context. CreateDevice
 * passes the window and the parameters on to GlDevice.
 */
#include <SDL2/SDL.h>

#include <algorithm>
#include <vector>

#include "platform/gfx/Backends.h"
#include "platform/gfx/Formats.h"
#include "platform/gfx/GfxLog.h"
#include "platform/gfx/gl/GlDevice.h"

namespace plat::gfx::gl {

namespace {

class GlSystem final : public GfxSystem {
 public:
  bool Init() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      GfxLog("GlSystem: no video: %s\n", SDL_GetError());
      return false;
    }
    // Set only after SDL has accepted the start, so the destructor gives back exactly what was
    // taken; SDL counts the starts and stops of a subsystem.
    m_InitedVideo = true;
    // Every size the display offers, in both depths the renderer asks for.
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    std::vector<uint32_t> rates;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode m;
      // Unreadable modes and sizes of zero or less are dropped before the casts to unsigned, which
      // would turn a negative size into a huge one.
      if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
      DisplayMode mode;
      mode.width = static_cast<uint32_t>(m.w);
      mode.height = static_cast<uint32_t>(m.h);
      // SDL reports 0 when the refresh rate is unknown; 60 stands in for it.
      mode.refreshRate = m.refresh_rate > 0 ? static_cast<uint32_t>(m.refresh_rate) : 60;
      Add(mode);
    }
    SDL_DisplayMode desktop;
    // If this query fails, m_Desktop keeps the 640x480 at 60 from its initializer, so
    // GetAdapterDisplayMode still has an answer.
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0) {
      m_Desktop.width = static_cast<uint32_t>(desktop.w);
      m_Desktop.height = static_cast<uint32_t>(desktop.h);
      m_Desktop.refreshRate = desktop.refresh_rate > 0 ? static_cast<uint32_t>(desktop.refresh_rate) : 60;
    }
    m_Desktop.format = Format::X8R8G8B8;
    if (m_Modes.empty()) {
      // Drivers without a mode list (the off-screen one) get the common sizes.
      static const uint32_t kSizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}};
      // Add stores each size in two formats, so these five sizes become ten entries and the list
      // is not empty after a successful Init.
      for (const auto& s : kSizes) {
        DisplayMode mode;
        mode.width = s[0];
        mode.height = s[1];
        mode.refreshRate = 60;
        Add(mode);
      }
    }
    return true;
  }

  uint32_t GetAdapterCount() override { return 1; }
  uint32_t GetAdapterModeCount(uint32_t adapter) override {
    return adapter == 0 ? static_cast<uint32_t>(m_Modes.size()) : 0;
  }
  // Entries come in pairs, because Add stores or skips both formats of a mode together: an even
  // index is R5G6B5 and the next odd one is the same mode in X8R8G8B8.
  Result EnumAdapterModes(uint32_t adapter, uint32_t index, DisplayMode* mode) override {
    if (adapter != 0 || !mode || index >= m_Modes.size()) return kErrInvalidCall;
    *mode = m_Modes[index];
    return kOk;
  }
  Result GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) override {
    if (adapter != 0 || !mode) return kErrInvalidCall;
    *mode = m_Desktop;
    return kOk;
  }
  Result CheckDeviceFormat(uint32_t adapter, DeviceType deviceType, Format adapterFormat, uint32_t usage,
                           ResourceType type, Format format) override {
    (void)deviceType;
    (void)adapterFormat;
    if (adapter != 0) return kErrInvalidCall;
    // Depth usage is tested first, so a request with both usage bits is judged as a depth format.
    // The resource type matters only when neither bit is set.
    if (usage & kUsageDepthStencil) return IsDepthFormat(format) ? kOk : kErrNotAvailable;
    if (usage & kUsageRenderTarget) {
      switch (format) {
        case Format::A8R8G8B8:
        case Format::X8R8G8B8:
        case Format::R5G6B5:
        case Format::X1R5G5B5:
        case Format::A1R5G5B5:
        case Format::A4R4G4B4:
          return kOk;
        default:
          return kErrNotAvailable;
      }
    }
    if (type == ResourceType::Surface || type == ResourceType::Texture || type == ResourceType::CubeTexture)
      return IsColorFormat(format) ? kOk : kErrNotAvailable;
    return kErrNotAvailable;
  }
  Result CheckDepthStencilMatch(uint32_t adapter, DeviceType deviceType, Format adapterFormat,
                                Format renderTargetFormat, Format depthFormat) override {
    (void)deviceType;
    (void)adapterFormat;
    (void)renderTargetFormat;
    // Any depth format goes with any render target, so the target format is not looked at.
    return adapter == 0 && IsDepthFormat(depthFormat) ? kOk : kErrNotAvailable;
  }
  Result GetDeviceCaps(uint32_t adapter, DeviceType deviceType, Caps* caps) override {
    if (adapter != 0 || !caps) return kErrInvalidCall;
    // The values do not depend on the context, except the limits a device
    // reports itself; these are the ones every 3.3 context meets.
    Caps c;
    c.deviceType = deviceType;
    c.devCaps = kDevCapsHwTransformAndLight;
    c.presentationIntervals = kPresentIntervalOne | kPresentIntervalImmediate;
    c.textureCaps = kTextureCapsPerspective | kTextureCapsAlpha | kTextureCapsMipMap | kTextureCapsCubeMap |
                    kTextureCapsMipCubeMap;
    c.textureFilterCaps = c.cubeTextureFilterCaps =
        kFilterCapsLegacyNearest | kFilterCapsLegacyLinear | kFilterCapsMinPoint | kFilterCapsMinLinear |
        kFilterCapsMipPoint | kFilterCapsMipLinear | kFilterCapsMagPoint | kFilterCapsMagLinear;
    c.textureAddressCaps = 0x1F;
    c.maxTextureWidth = c.maxTextureHeight = 4096;  // what devices offer where GL allows it
    c.maxAnisotropy = 1;
    // Sets the capability bit of 23 operations: the numbers 1 to 26 without 17, 22 and 23.
    for (uint32_t op = 1; op <= 26; ++op)
      if (op != 17 && op != 22 && op != 23) c.textureOpCaps |= TextureOpCapBit(op);
    c.maxTextureBlendStages = c.maxSimultaneousTextures = kMaxTextureStages;
    c.maxActiveLights = kMaxLights;
    c.maxStreams = kMaxStreams;
    c.maxStreamStride = 255;
    c.maxPrimitiveCount = 0xFFFFF;
    c.maxVertexIndex = 0xFFFFFF;
    c.vertexShaderVersion = VertexShaderVersion(1, 1);
    c.maxVertexShaderConst = kMaxVertexShaderConstants;
    *caps = c;
    return kOk;
  }
  Result CreateDevice(uint32_t adapter, DeviceType deviceType, WindowHandle window, uint32_t behaviorFlags,
                      PresentParameters* params, Device** device) override {
    (void)deviceType;
    (void)behaviorFlags;
    // An explicit window wins; a null one falls back to the window named in the parameters.
    if (adapter != 0 || !params || !device) return kErrInvalidCall;
    *device = GlDevice::Create(window ? window : params->deviceWindow, params);
    return *device ? kOk : kErrNotAvailable;
  }

 protected:
  // Protected, so outside code cannot delete the object directly; the factory gives up a failed
  // one through Release().
  ~GlSystem() override {
    if (m_InitedVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

 private:
  // Taken by value because the format is overwritten in the loop. SDL can list one size several
  // times with different pixel formats; without those formats the entries are equal, and the
  // search keeps a single copy per Format.
  void Add(DisplayMode mode) {
    for (Format f : {Format::R5G6B5, Format::X8R8G8B8}) {
      mode.format = f;
      const bool seen = std::any_of(m_Modes.begin(), m_Modes.end(), [&](const DisplayMode& m) {
        return m.width == mode.width && m.height == mode.height && m.refreshRate == mode.refreshRate &&
               m.format == mode.format;
      });
      if (!seen) m_Modes.push_back(mode);
    }
  }

  std::vector<DisplayMode> m_Modes;
  DisplayMode m_Desktop{640, 480, 60, Format::X8R8G8B8};
  bool m_InitedVideo = false;
};

}  // namespace

GfxSystem* CreateGlGfxSystem() {
  auto* system = new GlSystem();
  // Init fails only before m_InitedVideo is set, so releasing here does not stop a subsystem that
  // was never started.
  if (!system->Init()) {
    system->Release();
    return nullptr;
  }
  return system;
}

}  // namespace plat::gfx::gl
