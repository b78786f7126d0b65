#pragma once
// The build's data/ folder for the benchmarks that load the demo: it is
// copied into the program's own temporary folder once, and the program works
// there, since a level load writes its caches beside the level. The
// process-wide settings are put at full detail (shadows on), as the demo
// picture tests draw.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "BenchFolder.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsData.h"
#include "framework/world/GameWorld.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"

namespace vnbench {

// The build's data/ folder lies beside the bench/ folder of this program.
inline std::filesystem::path BuildData() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return self.parent_path().parent_path() / "data";
}

// Copies the data into the program's temporary folder once and enters it;
// false (with the reason) when that cannot be done.
inline bool EnterDataFolder(std::string& why) {
  static int state = 0;  // 0 not tried, 1 ready, 2 failed
  static std::string reason;
  if (state == 0) {
    state = 2;
    const std::filesystem::path source = BuildData();
    std::error_code error;
    if (Folder().empty()) {
      reason = "no temporary folder";
    } else if (source.empty() || !std::filesystem::exists(source / "levels/demo/demo.ini", error)) {
      reason = "no demo data in " + source.string();
    } else {
      std::filesystem::copy(source, std::filesystem::path(Folder()) / "data",
                            std::filesystem::copy_options::recursive, error);
      if (error) {
        reason = "copying the demo data: " + error.message();
      } else if (::chdir(Folder().c_str()) != 0) {
        reason = "cannot enter " + Folder();
      } else {
        state = 1;
      }
    }
  }
  why = reason;
  return state == 1;
}

// The process-wide settings at full detail.
inline CSettings& FullDetail() {
  static CSettings settings;
  static bool set = false;
  if (!set) {
    CSettingsData& data = settings.GetData();
    data.m_TerrainDetail = data.m_Detail2 = data.m_LightingDetail = data.m_Detail4 = data.m_Detail5 =
        data.m_TextureDetail = 1.0f;
    data.m_FeatureFlags = 7;
    SetSettings(&settings);
    set = true;
  }
  return settings;
}

// Chooses the device the next renderer opens: OpenGL (off-screen without an
// X display) or the null device. False (with the reason) when no OpenGL
// context opens here.
inline bool ChooseBackEnd(bool gl, std::string& why) {
  if (gl) {
    if (std::getenv("DISPLAY") == nullptr) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
  } else {
    SetGfxSystemFactory(&plat::gfx::null::CreateNullGfxSystem);
  }
  if (GetAdapterCount() != 0) return true;
  why = "no OpenGL context opens here";
  return false;
}

// The world's renderer started at the size, with its render context; null
// (with the reason) when it does not start.
inline CD3DRasterizer* OpenRenderer(CGameWorld& world, int width, int height, std::string& why) {
  CD3DRasterizer* renderer = world.EnsureDeviceRasterizer();
  CSettingsData mode;
  mode.m_Width = uint32_t(width);
  mode.m_Height = uint32_t(height);
  mode.m_BitsPerPixel = 32;
  if (renderer == nullptr || !renderer->Init(nullptr, mode, false)) {
    why = "the renderer did not start";
    return nullptr;
  }
  world.GetRenderContext()->Init(renderer, nullptr);
  return renderer;
}

// Closes the world's level, the world and the device, and forgets the device
// choice.
template <class World>
void CloseWorld(std::unique_ptr<World>& world) {
  if (world != nullptr && world->GetLevel() != nullptr) world->CloseLevel(true);
  world.reset();
  ReleaseDirect3D();
  SetGfxSystemFactory(nullptr);
}

}  // namespace vnbench
