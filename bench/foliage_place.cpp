// Placing the foliage of a 1 km x 1 km terrain (64 x 64 patches of 16 units)
// from a 256 x 256 foliage map painted in four bands: grass (no plants),
// brush, young and mature forest, with the spacing of the demo level's
// description, and again with an extreme spacing of 0.01 units. Reports the
// plants placed per run. Then drawing those plants
// every frame with the terrain's visible sections on the null device (a
// camera over the middle of the terrain, every section visible): frames per
// second, plants drawn per frame and allocations per frame (expected: none).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CountingAllocator.h"
#include "core/resources/ResourceTable.h"
#include "core/settings/SettingsData.h"
#include "platform/rand/Rand.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Texture.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/MeshResources.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationReader.h"
#include "tests/support/PlantMeshFile.h"

namespace {

constexpr uint32_t kColours[4] = {0xFF5AC83Cu, 0xFFC8A028u, 0xFF1E8C46u, 0xFF0A5028u};

class Foliage {
 public:
  Foliage() {
    folder = (std::filesystem::temp_directory_path() / ("vn_bench_foliage_place." + std::to_string(getpid())))
                 .string();
    std::filesystem::create_directories(folder);
    RegisterMeshResources();
    SetResourceTable(&table);
    meshPath = folder + "/plant.mesh";
    vntest::WritePlantMeshFile(meshPath);
    std::vector<uint32_t> pixels(256 * 256);
    for (uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = kColours[(i % 256) / 64];
    map.Create(pixels.data(), 4, 256, 256, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "foliage", true);
  }
  ~Foliage() {
    SetResourceTable(nullptr);
    std::filesystem::remove_all(folder);
  }

  // spacing > 0 replaces the description's average spacing of every plant.
  std::unique_ptr<CTerrainDecorationReader> MakeReader(float spacingOverride = 0.0f) const {
    auto reader = std::make_unique<CTerrainDecorationReader>();
    // Average spacing and placement radius of brush, young and mature trees.
    const float spacing[4] = {0.0f, 7.0f, 10.0f, 9.0f}, radius[4] = {0.0f, 0.8f, 1.5f, 2.0f};
    for (int t = 0; t < 4; ++t) {
      auto entry = std::make_unique<CTerrainColorEntry>(CColor(kColours[t]), t);
      if (t > 0) {
        auto plant = std::make_unique<CTerrainDecorationInfo>();
        plant->m_MeshPath = meshPath;
        plant->m_Color = entry->m_Color;
        plant->m_PlantIndex = 0;
        const float d = spacingOverride > 0.0f ? spacingOverride : spacing[t];
        plant->m_Density = 1.0f / (d * d);
        plant->m_PlacementRadius = radius[t];
        plant->m_ScaleRange = C3DVector(0.3f, 0.2f, -1.0f);
        entry->m_Plants.push_back(std::move(plant));
      }
      reader->AddEntry(std::move(entry));
    }
    return reader;
  }

  std::string folder, meshPath;
  CResourceTable table;
  CTexture map;
};

// Argument 0: the demo's spacing; 1: every plant at "avgDistance = 0.01"
// (10,000 plants a square unit asked for: each patch fills up or reaches the
// placement cap).
void BM_PlaceFoliageOneSquareKilometre(benchmark::State& state) {
  Foliage foliage;
  const float spacing = state.range(0) != 0 ? 0.01f : 0.0f;
  uint64_t placed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto grid = std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 16.0f, 64, 64);
    grid->LoadDecorations(foliage.MakeReader(spacing));
    std::vector<CRenderablePatchSquare*> patches(grid->GetPatchList().begin(), grid->GetPatchList().end());
    CTexture* maps[1] = {&foliage.map};
    plat::rand::Srand(1);
    state.ResumeTiming();
    grid->PlaceDecorations(patches.data(), uint32_t(patches.size()), maps, 1);
    state.PauseTiming();
    placed = 0;
    for (CRenderablePatchSquare* patch : grid->GetPatchList())
      for (const CTerrainDecoration& d : patch->GetDecorations()) placed += d.m_Instance != nullptr;
    grid.reset();
    state.ResumeTiming();
  }
  state.counters["plants"] = double(placed);
  state.counters["plants_per_s"] =
      benchmark::Counter(double(placed) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlaceFoliageOneSquareKilometre)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DrawFoliageOfOneSquareKilometre(benchmark::State& state) {
  setenv("VN_HEADLESS", "1", 1);
  Foliage foliage;
  CD3DRasterizer renderer;
  CSettingsData mode;
  mode.m_Width = 800;
  mode.m_Height = 600;
  mode.m_BitsPerPixel = 32;
  if (!renderer.Init(nullptr, mode, false)) {
    state.SkipWithError("no renderer");
    return;
  }
  {
    // The level's section budgets over the same ground, planted as above.
    CRenderablePatchGrid grid(80, 2, 512, 289, 256, 256);
    const float dimensions[3] = {1024.0f, 1024.0f, 0.0f};
    grid.BuildPatchTreeFromLayers(nullptr, dimensions, 64, 64);
    grid.LoadDecorations(foliage.MakeReader());
    std::vector<CRenderablePatchSquare*> patches(grid.GetPatchList().begin(), grid.GetPatchList().end());
    CTexture* maps[1] = {&foliage.map};
    plat::rand::Srand(1);
    grid.PlaceDecorations(patches.data(), uint32_t(patches.size()), maps, 1);
    uint64_t placed = 0;
    for (CRenderablePatchSquare* patch : grid.GetPatchList())
      for (const CTerrainDecoration& d : patch->GetDecorations()) placed += d.m_Instance != nullptr;

    CRenderContext context;
    context.Init(&renderer, nullptr);
    CCamera camera;
    camera.m_Orientation.position.Set(512.0f, 512.0f, 40.0f);
    context.SetCamera(camera, nullptr);
    grid.PrepareFrame(&context, camera, nullptr, 0.0f);
    auto frame = [&] {
      context.BeginScene(nullptr, nullptr, true);
      grid.UpdateDirtySections(&context);
      context.Flush();
      context.EndScene();
    };
    frame();  // the staging vectors grow once
    uint64_t allocations = 0, frames = 0, drawn = 0;
    for (auto _ : state) {
      const uint32_t before = context.m_MeshesDrawn;
      const uint64_t allocated = g_Allocations.load();
      frame();
      allocations += g_Allocations.load() - allocated;
      drawn += context.m_MeshesDrawn - before;
      ++frames;
    }
    const double n = double(frames != 0 ? frames : 1);
    state.counters["plants"] = double(placed);
    state.counters["plants_drawn_per_frame"] = double(drawn) / n;
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["allocs_per_frame"] = double(allocations) / n;
  }
  ReleaseDirect3D();
}
BENCHMARK(BM_DrawFoliageOfOneSquareKilometre)->Unit(benchmark::kMillisecond);

}  // namespace
