// The 3D interface: rendering one face into its texture font, loading it
// from its cache file, building a 40-character line of 3D text, and a frame
// of the demo screen (tick, pick, render on the null device) with the
// allocations it makes (expected: none).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchFolder.h"
#include "CountingAllocator.h"
#include "core/resources/ResourceTable.h"
#include "core/settings/SettingsData.h"
#include "editors/ui3d/3DUIManager.h"
#include "editors/ui3d/UI3DToolkit.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"
#include "render/scene/SceneServices.h"
#include "ui/3DText.h"
#include "ui/TextureFont.h"

namespace {

// Times the texture font's work (rendering, loading, laying out text) and then whole interface
// frames. The font benchmarks work in the benchmark folder, while the screen benchmark moves to
// the build folder, where its relative mesh path starts. The working folder belongs to the whole
// process, so each benchmark sets its own and does not depend on which one ran before.
constexpr const char* kFace = "DejaVu Sans";

void BM_RenderTextureFont(benchmark::State& state) {
  std::filesystem::current_path(vnbench::Folder());
  for (auto _ : state) {
    CTextureFont font;
    // No cache in the benchmark's folder: the face is rendered.
    font.Build(1, kFace, false, false);
    benchmark::DoNotOptimize(font.GetTexture());
  }
}
BENCHMARK(BM_RenderTextureFont)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadTextureFontCache(benchmark::State& state) {
  std::filesystem::current_path(vnbench::Folder());
  const std::string file = vnbench::Folder() + "/font.qwf";
  {
    // This font lives only in the inner block: it writes the file before the timing and is gone
    // when the loop starts, so each pass loads into a fresh font.
    CTextureFont font;
    font.Build(1, kFace, false, false);
    if (!font.SaveCache(file.c_str())) {
      state.SkipWithError("no cache written");
      return;
    }
  }
  for (auto _ : state) {
    CTextureFont font;
    if (!font.LoadCache(file.c_str())) state.SkipWithError("cache not read");
    benchmark::DoNotOptimize(font.GetTexture());
  }
}
BENCHMARK(BM_LoadTextureFontCache)->Unit(benchmark::kMillisecond);

void BM_Build3DText40(benchmark::State& state) {
  std::filesystem::current_path(vnbench::Folder());
  CTextureFont font;
  font.Build(1, kFace, false, false);
  const char* lines[2] = {"The fire line holds along the north ridge",
                          "Crews move to the east flank before dusk."};
  // Declared after the font it points to, so it is destroyed first.
  C3DText text(&font);
  int i = 0;
  for (auto _ : state) {
    // The lines alternate, so no pass sets the text that the pass before it left; both have the
    // same length, which keeps the passes comparable.
    text.SetText(lines[i++ & 1]);
    benchmark::DoNotOptimize(text.GetSourceMesh());
  }
  text.Clear();
}
BENCHMARK(BM_Build3DText40)->Unit(benchmark::kMicrosecond);

void BM_DemoScreenFrame(benchmark::State& state) {
  // Set before the renderer's Init, so that the variable is already there when the device is made.
  setenv("VN_HEADLESS", "1", 1);
  std::filesystem::current_path(VN_BUILD_DIR);
  CSettingsData mode;
  mode.m_Width = 640;
  mode.m_Height = 480;
  mode.m_BitsPerPixel = 32;
  CD3DRasterizer renderer;
  CRenderContext context;
  if (!renderer.Init(nullptr, mode, false)) {
    state.SkipWithError("no renderer");
    return;
  }
  context.Init(&renderer, nullptr);
  RegisterSceneServices();
  RegisterUI3DToolkit();
  CResourceTable resources;
  // The global table points to a local, so it is reset to null before this function returns.
  SetResourceTable(&resources);
  {
    // The inner block destroys the manager while the resource table, the context and the renderer
    // still exist.
    C3DUIManager manager;
    manager.LoadMesh("data/ui/test/screen.mesh", true);
    if (manager.GetCamera() == nullptr) {
      // No return here: control falls through to the clean-up below, which must also run on this
      // path.
      state.SkipWithError("the demo screen has no camera");
    } else {
      const auto frame = [&] {
        manager.Tick(0.033f);
        benchmark::DoNotOptimize(manager.PickMeshes(320, 240));
        manager.Render(&context);
      };
      frame();  // staging vectors grow once
      uint64_t allocations[3] = {0, 0, 0}, frames = 0;
      for (auto _ : state) {
        // The counter only gives a running total, so each step is charged with the difference
        // across its own call: 500 before and 503 after adds 3.
        uint64_t before = g_Allocations.load();
        manager.Tick(0.033f);
        allocations[0] += g_Allocations.load() - before;
        before = g_Allocations.load();
        benchmark::DoNotOptimize(manager.PickMeshes(320, 240));
        allocations[1] += g_Allocations.load() - before;
        before = g_Allocations.load();
        manager.Render(&context);
        allocations[2] += g_Allocations.load() - before;
        ++frames;
      }
      // Dividing by at least 1 keeps the averages defined when no frame ran; 3 allocations over
      // 100 frames show as 0.03, so even a rare one is visible.
      const double n = frames != 0 ? double(frames) : 1.0;
      state.counters["allocations_tick"] = double(allocations[0]) / n;
      state.counters["allocations_pick"] = double(allocations[1]) / n;
      state.counters["allocations_render"] = double(allocations[2]) / n;
    }
  }
  context.SetEnvironment(nullptr);
  SetResourceTable(nullptr);
}
BENCHMARK(BM_DemoScreenFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
