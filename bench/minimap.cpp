// The display's map on the demo level as the build installs it, on the null
// device at 800 x 600, once the world has run past the first map refresh:
// - BM_MapDrawPerFrame: the display's drawing (widgets, turning quads, the
//   map's layers and markers, the compass and the wind arrow), with the heap
//   allocations per frame ("allocs_per_frame"; none expected);
// - BM_FireLayerBand: one refresh of the fire layer, a band of 16 rows of
//   the 64 x 64 layer (with the markers following their objects);
// - BM_BurnablesLayer: the 256 x 256 burnables layer, built once a level.
// The build's data/ folder is copied into the program's own temporary folder
// first, since a level load writes its caches beside the level. The level
// gets its display and command layer from the program's services, as in
// the game (services/ProgramServices.cpp).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "BenchFolder.h"
#include "CountingAllocator.h"
#include "core/settings/SettingsData.h"
#include "framework/application/AppShell.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/HUD.h"

namespace {

// A world on the null device with the demo level loaded and its display
// ticked past the first map refresh; null (with the reason) when it cannot be
// made.
class MapLevel {
 public:
  bool Start(std::string& why) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path data = self.parent_path().parent_path() / "data";
    if (error || vnbench::Folder().empty() || !std::filesystem::exists(data / "levels/demo/demo.ini", error)) {
      why = "no demo data or no temporary folder";
      return false;
    }
    std::filesystem::copy(data, std::filesystem::path(vnbench::Folder()) / "data",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing,
                          error);
    if (error || ::chdir(vnbench::Folder().c_str()) != 0) {
      why = "cannot use the temporary folder";
      return false;
    }
    SetGfxSystemFactory(&plat::gfx::null::CreateNullGfxSystem);
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    m_Renderer = m_World->EnsureDeviceRasterizer();
    CSettingsData mode;
    mode.m_Width = 800;
    mode.m_Height = 600;
    mode.m_BitsPerPixel = 32;
    if (m_Renderer == nullptr || !m_Renderer->Init(nullptr, mode, false)) {
      why = "the renderer did not start";
      return false;
    }
    m_World->GetRenderContext()->Init(m_Renderer, nullptr);
    m_World->LoadLevel("data/levels/demo/demo.ini", nullptr);
    m_Level = dynamic_cast<CVarnholtLevel*>(m_World->GetLevel());
    m_Hud = m_Level != nullptr ? dynamic_cast<CHUD*>(m_Level->GetHUD()) : nullptr;
    if (m_Hud == nullptr) {
      why = "the demo level or its display did not load";
      return false;
    }
    // Past the first refresh, the burnables shown: every layer drawn.
    m_Hud->GetMinimap().m_HideBurnables = 0;
    for (int i = 0; i < 80 && m_Hud->GetMinimap().m_MapDrawing == 0; ++i)
      m_World->RunFrame(MinStep, MinStep, MinStep, MaxStep, FrameBudget);
    if (m_Hud->GetMinimap().m_MapDrawing == 0) {
      why = "the map never came on";
      return false;
    }
    return true;
  }
  ~MapLevel() {
    if (m_World != nullptr && m_World->GetLevel() != nullptr) m_World->CloseLevel(true);
    m_World.reset();
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
  }
  CRenderContext* Context() const { return m_World->GetRenderContext(); }

  std::unique_ptr<CVarnholtWorld> m_World;
  CD3DRasterizer* m_Renderer = nullptr;
  CVarnholtLevel* m_Level = nullptr;
  CHUD* m_Hud = nullptr;
};

void BM_MapDrawPerFrame(benchmark::State& state) {
  MapLevel map;
  std::string why;
  if (!map.Start(why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  // Never due for a refresh while measured: only the drawing counts.
  map.m_Hud->GetMinimap().m_MapRefreshTime = 0.5f;
  map.m_Hud->Render(map.Context(), nullptr);
  uint64_t allocations = 0, frames = 0;
  for (auto _ : state) {
    const uint64_t before = g_Allocations.load();
    map.m_Hud->Render(map.Context(), nullptr);
    allocations += g_Allocations.load() - before;
    ++frames;
  }
  state.counters["markers"] = double(map.m_Hud->GetMarkers().size());
  state.counters["allocs_per_frame"] = double(allocations) / double(frames != 0 ? frames : 1);
}
BENCHMARK(BM_MapDrawPerFrame)->Unit(benchmark::kMicrosecond);

void BM_FireLayerBand(benchmark::State& state) {
  MapLevel map;
  std::string why;
  if (!map.Start(why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  uint64_t allocations = 0, bands = 0;
  for (auto _ : state) {
    const uint64_t before = g_Allocations.load();
    map.m_Hud->UpdateMinimapLayers();
    allocations += g_Allocations.load() - before;
    ++bands;
  }
  state.counters["allocs_per_band"] = double(allocations) / double(bands != 0 ? bands : 1);
}
BENCHMARK(BM_FireLayerBand)->Unit(benchmark::kMicrosecond);

void BM_BurnablesLayer(benchmark::State& state) {
  MapLevel map;
  std::string why;
  if (!map.Start(why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) {
    // The filter byte follows its button at each tick; set it here.
    map.m_Hud->GetMinimap().m_HideBurnables = 0;
    map.m_Hud->GetMinimap().m_BurnablesBuilt = 0;
    map.m_Hud->UpdateMinimapLayers();
  }
}
BENCHMARK(BM_BurnablesLayer)->Unit(benchmark::kMillisecond);

}  // namespace
