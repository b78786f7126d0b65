// A particle system of 2,000 records: emitting into it, and ticking it full
// (aging, moving, recycling the dead through the free list, range wrapping);
// and the shipped flames and smoke with their modules, emitting, ticking and
// drawing through a render context with no device behind it.
// Reported: particles per second, and heap allocations per tick (or frame)
// once the records have grown to their most (expected none).

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "BenchFolder.h"
#include "CountingAllocator.h"
#include "core/params/ParamManager.h"
#include "core/math/Camera.h"
#include "core/resources/ResourceTable.h"
#include "editors/EditorServices.h"
#include "platform/rand/Rand.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/effects/particles/ParticleSystemParamDef.h"
#include "render/scene/RenderContext.h"

namespace {

constexpr int32_t kRecords = 2000;

struct ParticleScene {
  ParticleScene() {
    // The generators' boxes are the editors' spatial types.
    RegisterEditorServices();
    SetParamManager(&params);
    params.RegisterBasicTypes();
    RegisterParticleTypes(&params);
    SetResourceTable(&table);
    path = vnbench::Folder() + "/bench.psys";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "ParticleSystem = {\r\nSpawnSettings = {\r\nLifeSpan = 1\r\nLifeVariance = 0.5\r\n"
           "MaxParticlesHighDetail = 2000\r\nMaxParticlesLowDetail = 2000\r\n}\r\n"
           "RangeSettings = {\r\nRange = 20\r\nWrapParticlesWithinRange = TRUE\r\n}\r\n"
           "Modules = {\r\nNumElements = 2\r\nElem0 = { type = \"LinearDrag\" }\r\n"
           "Elem1 = { type = \"StandardRenderer\" }\r\n}\r\n}\r\n";
  }
  ~ParticleScene() {
    SetResourceTable(nullptr);
    SetParamManager(nullptr);
  }
  CParamManager params;
  CResourceTable table;
  std::string path;
};

ParticleScene& Scene() {
  static ParticleScene scene;
  return scene;
}

std::unique_ptr<CParticleSystem> MakeSystem() {
  auto system = std::make_unique<CParticleSystem>();
  COrientation at;
  system->CreateByName(Scene().path.c_str(), nullptr, at, 1.0f, false);
  return system;
}

void Fill(CParticleSystem& system) {
  COrientation at;
  int32_t i = 0;
  while (system.GetLiveCount() < system.GetMaxCount()) {
    at.position = C3DVector(float(i % 37) - 18.0f, float(i % 23) - 11.0f, float(i % 11));
    system.Emit(at, C3DVector(3.0f, 0.0f, -1.0f), 1.0f, nullptr, CColor(0xFFFFFFFFu));
    ++i;
  }
}

// Emits into a full system whose dead records come back each tick: the
// steady state of a burning fire.
void BM_ParticleEmit(benchmark::State& state) {
  auto system = MakeSystem();
  plat::rand::Srand(1);
  if (system->GetMaxCount() != kRecords) state.SkipWithError("the definition did not load");
  COrientation at;
  uint64_t emitted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    system->ResetSlots();
    state.ResumeTiming();
    for (int32_t i = 0; i < kRecords; ++i) {
      at.position = C3DVector(float(i % 37), float(i % 23), float(i % 11));
      benchmark::DoNotOptimize(
          system->Emit(at, C3DVector(1.0f, 0.0f, 0.0f), 1.0f, nullptr, CColor(0xFFFFFFFFu)));
    }
    emitted += kRecords;
  }
  state.counters["particles/s"] = benchmark::Counter(double(emitted), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParticleEmit);

// Ticks a full system and tops it up again, as a generator would; after a
// warm-up the records and the free list are all that is used.
void BM_ParticleTick(benchmark::State& state) {
  auto system = MakeSystem();
  plat::rand::Srand(1);
  if (system->GetMaxCount() != kRecords) state.SkipWithError("the definition did not load");
  Fill(*system);
  for (int warm = 0; warm < 50; ++warm) {
    system->Tick(0.033f);
    Fill(*system);
  }
  uint64_t ticked = 0;
  uint64_t allocations = 0;
  uint64_t ticks = 0;
  for (auto _ : state) {
    const uint64_t before = g_Allocations.load();
    system->Tick(0.033f);
    Fill(*system);
    allocations += g_Allocations.load() - before;
    ticked += system->GetLiveCount();
    ++ticks;
  }
  state.counters["particles/s"] = benchmark::Counter(double(ticked), benchmark::Counter::kIsRate);
  state.counters["allocs/tick"] = double(allocations) / double(ticks);
}
BENCHMARK(BM_ParticleTick);

// The shipped flames and smoke as a burning fire drives them: their
// generators emit, the modules run, and every live particle is drawn each
// frame (the quads are built and projected; no device takes them).
void BM_ShippedEffects(benchmark::State& state) {
  Scene();
  const std::string folder = std::string(VN_BUILD_DIR) + "/data/textures/particles/";
  std::unique_ptr<CParticleSystem> systems[2];
  const char* files[2] = {"flames.psys", "smoke.psys"};
  for (int i = 0; i < 2; ++i) {
    systems[i] = std::make_unique<CParticleSystem>();
    COrientation at;
    if (!systems[i]->CreateByName((folder + files[i]).c_str(), nullptr, at, 1.0f, false))
      state.SkipWithError("the shipped definitions did not load");
  }
  CRenderContext context;
  CCamera camera;
  camera.m_Orientation.position = C3DVector(-30.0f, 0.0f, 5.0f);
  const float viewport[6] = {0.0f, 0.0f, 0.0f, 800.0f, 600.0f, 1.0f};
  context.SetCamera(camera, viewport);
  plat::rand::Srand(1);
  // Warm-up: the records grow to their most.
  for (int warm = 0; warm < 300; ++warm) {
    for (auto& system : systems) {
      system->Tick(0.033f);
      system->Render(&context);
    }
    context.ResetBatches();
  }
  uint64_t drawn = 0;
  uint64_t allocations = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    const uint64_t before = g_Allocations.load();
    for (auto& system : systems) {
      system->Tick(0.033f);
      system->Render(&context);
      drawn += system->GetLiveCount();
    }
    context.ResetBatches();
    allocations += g_Allocations.load() - before;
    ++frames;
  }
  state.counters["particles/s"] = benchmark::Counter(double(drawn), benchmark::Counter::kIsRate);
  state.counters["allocs/frame"] = double(allocations) / double(frames);
  state.counters["live"] = double(systems[0]->GetLiveCount() + systems[1]->GetLiveCount());
}
BENCHMARK(BM_ShippedEffects);

}  // namespace
