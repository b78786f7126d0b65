// The demo level as the build installs it, loaded through the game's world
// and drawn through the world's own frame from the level's default observer
// camera at 800 x 600:
// - BM_DemoLevelFrameNull: a frame on the null device (the game's own CPU
//   time), with the heap allocations per frame after warm-up
//   ("allocs_per_frame");
// - BM_DemoLevelFrameGl: the same frame on the OpenGL device off-screen, wall
//   time (skipped where no context opens);
// - BM_DemoLevelFirstFrame: from the world's level load to the first frame the
//   level draws, wall time. It runs first: its first iteration is then the
//   process's first level load, which pays every cold cost (pages touched
//   for the first time, files read from disk, caches made), and that figure
//   is reported on its own ("first_ms", with "cold" 1 when no level had been
//   loaded in the process before it); the mean is of warm loads after it.
// The build's data/ folder is copied into the program's own temporary folder
// first (DemoData.h). With VN_TRACE_ALLOCS set, the call stacks of the
// allocations made in the measured frames are printed (most frequent first).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "AllocTrace.h"
#include "CountingAllocator.h"
#include "DemoData.h"
#include "framework/application/AppShell.h"
#include "platform/gfx/Backends.h"
#include "platform/gfx/gl/GlDevice.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"

namespace {

using namespace vnbench;

constexpr int kWidth = 800, kHeight = 600;
const char* const kDemoLevel = "data/levels/demo/demo.ini";

// A world with its renderer started on the chosen back end and the demo level
// loaded, looking through the observer camera.
class DemoLevel {
 public:
  ~DemoLevel() { Close(); }

  // False (with the reason) when the renderer does not start.
  bool Start(bool gl, std::string& why) {
    if (!EnterDataFolder(why)) return false;
    FullDetail();
    if (!ChooseBackEnd(gl, why)) return false;
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    m_Renderer = OpenRenderer(*m_World, kWidth, kHeight, why);
    if (m_Renderer == nullptr) return false;
    return true;
  }

  bool Load(std::string& why) {
    ++s_Loads;
    m_World->LoadLevel(kDemoLevel, nullptr);
    auto* level = dynamic_cast<CVarnholtLevel*>(m_World->GetLevel());
    if (level == nullptr) {
      why = "the demo level did not load";
      return false;
    }
    level->SetCameraIndex(0);
    return true;
  }

  // One frame of the world: it draws the level and runs its tick.
  void Frame() { m_World->RunFrame(MinStep, MinStep, MinStep, MaxStep, FrameBudget); }
  // Mesh instances the render context has drawn so far.
  uint32_t MeshesDrawn() const { return m_World->GetRenderContext()->m_MeshesDrawn; }

  // The terrain paints a few section textures a frame: frames until every
  // section in view shows its own (at most `most`).
  void FramesUntilGroundPainted(int most) {
    for (int i = 0; i < most; ++i) {
      const CRenderablePatchGrid* grid = m_World->GetLevel()->GetPatchGrid();
      if (grid == nullptr || grid->CountPendingSections() == 0) return;
      Frame();
    }
  }

  // Level loads begun in this process.
  static int Loads() { return s_Loads; }

  void Close() {
    m_Renderer = nullptr;
    CloseWorld(m_World);
  }

 private:
  std::unique_ptr<CVarnholtWorld> m_World;
  CD3DRasterizer* m_Renderer = nullptr;
  static inline int s_Loads = 0;
};

// The first frame starts the game logic; the second is the first the level
// draws. A few more settle the caches, and the terrain's sections in view get
// their own textures, before anything is measured.
constexpr int kFramesToFirstPicture = 2, kWarmFrames = 8, kMostPaintingFrames = 100;

void MeasureFrames(benchmark::State& state, bool gl) {
  DemoLevel demo;
  std::string why;
  if (!demo.Start(gl, why) || !demo.Load(why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (int i = 0; i < kWarmFrames; ++i) demo.Frame();
  demo.FramesUntilGroundPainted(kMostPaintingFrames);
  const bool trace = std::getenv("VN_TRACE_ALLOCS") != nullptr;
  if (trace) StartAllocTraces();
  uint64_t allocations = 0, frames = 0;
  auto* glDevice = dynamic_cast<plat::gfx::gl::GlDevice*>(GetD3DDevice());
  const uint64_t drawsBefore = glDevice != nullptr ? glDevice->Stats().draws : 0;
  const uint32_t meshesBefore = demo.MeshesDrawn();
  g_OnAllocation = RecordAllocTrace;
  for (auto _ : state) {
    const uint64_t before = g_Allocations.load();
    g_Tracing = trace;
    demo.Frame();
    g_Tracing = false;
    allocations += g_Allocations.load() - before;
    ++frames;
  }
  g_OnAllocation = nullptr;
  state.counters["allocs_per_frame"] = double(allocations) / double(frames != 0 ? frames : 1);
  state.counters["meshes_per_frame"] = double(demo.MeshesDrawn() - meshesBefore) / double(frames != 0 ? frames : 1);
  if (glDevice != nullptr)
    state.counters["draws_per_frame"] =
        double(glDevice->Stats().draws - drawsBefore) / double(frames != 0 ? frames : 1);
  if (trace) PrintAllocTraces(frames, "frames");
}

void BM_DemoLevelFrameNull(benchmark::State& state) {
  MeasureFrames(state, false);
}

void BM_DemoLevelFrameGl(benchmark::State& state) {
  MeasureFrames(state, true);
}

// From the level load to the first frame the level draws, on the OpenGL
// device where a context opens, otherwise on the null device.
void BM_DemoLevelFirstFrame(benchmark::State& state) {
  double first = -1.0;
  bool cold = false;
  for (auto _ : state) {
    DemoLevel demo;
    std::string why;
    bool started = demo.Start(true, why);
    if (!started) {
      demo.Close();
      started = demo.Start(false, why);
    }
    if (!started) {
      state.SkipWithError(why.c_str());
      break;
    }
    const bool firstLoad = DemoLevel::Loads() == 0;
    const auto from = std::chrono::steady_clock::now();
    if (!demo.Load(why)) {
      state.SkipWithError(why.c_str());
      break;
    }
    for (int i = 0; i < kFramesToFirstPicture; ++i) demo.Frame();
    const auto to = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(to - from).count();
    state.SetIterationTime(seconds);
    if (first < 0.0) {
      first = seconds;
      cold = firstLoad;
    }
    demo.Close();
  }
  if (first >= 0.0) {
    state.counters["first_ms"] = first * 1000.0;
    state.counters["cold"] = cold ? 1.0 : 0.0;
  }
}

BENCHMARK(BM_DemoLevelFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_DemoLevelFrameNull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoLevelFrameGl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
