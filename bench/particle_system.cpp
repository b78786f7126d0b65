// A particle system of 2,000 records: emitting into it, and ticking it full
// (aging, moving, recycling the dead through the free list, range wrapping).
// Reported: particles per second, and heap allocations per tick once the
// records have grown to their most (expected none).

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "BenchFolder.h"
#include "CountingAllocator.h"
#include "core/params/ParamManager.h"
#include "core/resources/ResourceTable.h"
#include "platform/rand/Rand.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/effects/particles/ParticleSystemParamDef.h"

namespace {

constexpr int32_t kRecords = 2000;

struct ParticleScene {
  ParticleScene() {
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

}  // namespace
