// The fire step on a 1,024 x 1,024-node map: one step with the default budget
// and with the whole burning area walked, for 1,000, 10,000 and 100,000
// active nodes, with particles off and on (two particle profiles over the
// intensity range, the shipped flames and smoke); the step with its particles
// drawn each frame through a render context with no device behind it; and
// the fuel map of the whole level. The first two also on the scalar walk, for
// a processor with vector lanes. Each is measured once the lit area burns
// steadily; the steps while it heats up are measured apart, with the whole
// area walked.
// Reported with particles: the particles ticked (or drawn) per second and the
// heap allocations per step (or frame) after a warm-up (expected none).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "BenchWeather.h"
#include "CountingAllocator.h"
#include "core/math/Camera.h"
#include "core/params/ParamManager.h"
#include "core/params/StringParamDef.h"
#include "core/resources/ResourceTable.h"
#include "fire/FireConstants.h"
#include "fire/FireMatrix.h"
#include "fire/FireProfile.h"
#include "fire/FireSpreadLanes.h"
#include "fire/WindController.h"
#include "platform/fs/FileSystem.h"
#include "render/device/Texture.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/effects/particles/ParticleSystemParamDef.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationReader.h"

namespace {

constexpr uint32_t kNodes = 1024;  // per side, 2 m apart

class BenchWorld {
 public:
  BenchWorld() {
    // The fuel cache is written beside the program; keep it out of the way.
    if (!vnbench::Folder().empty()) plat::fs::SetCurrentDirectory(vnbench::Folder());

    SetParamManager(&m_Params);
    m_Params.RegisterBasicTypes();
    RegisterParticleTypes(&m_Params);
    m_Def = GetFireConstantsDef();
    m_K = static_cast<FireConstants*>(m_Def->NewParamValue());
    auto* fuels = static_cast<CVectorParamDef*>(static_cast<CMultiParamDef*>(m_Def)->GetMember(0).m_Type);
    fuels->InsertElement(&m_K->Fuels, 0);  // bare ground
    fuels->InsertElement(&m_K->Fuels, 1);  // grass
    auto* grass = const_cast<FuelRecord*>(GetFuelRecord(*m_K, 1));
    FuelRecord g;
    std::memcpy(&g, grass, sizeof(g));
    g.DensityFactor = 0.15f;
    g.ResistanceFactor = 0.3f;
    g.MaxHeatFactor = 0.7f;
    g.UseFoliageGeometry = 0;
    g.FoliageHeight = 0.6f;
    std::memcpy(grass, &g, sizeof(g));

    // Two particle bands overlapping in the middle, as the demo's fire data
    // sets them up: the shipped flames and smoke.
    auto* profiles = static_cast<CVectorParamDef*>(static_cast<CMultiParamDef*>(m_Def)->GetMember(6).m_Type);
    profiles->InsertElement(&m_K->ParticleSystemProfiles, 0);
    profiles->InsertElement(&m_K->ParticleSystemProfiles, 1);
    auto* bands =
        reinterpret_cast<ParticleProfileRecord*>(CVectorParamDef::GetElements(&m_K->ParticleSystemProfiles));
    const std::string particles = std::string(VN_BUILD_DIR) + "/data/textures/particles/";
    bands[0].ParticleSystemFile = GetResourceTable()->Register((particles + "flames.psys").c_str());
    bands[0].LowerRange = 0.1f;
    bands[0].UpperRange = 1.0f;
    bands[1].ParticleSystemFile = GetResourceTable()->Register((particles + "smoke.psys").c_str());
    bands[1].LowerRange = 0.0f;
    bands[1].UpperRange = 0.6f;

    m_Terrain =
        std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 32.0f, kNodes * 2 / 32, kNodes * 2 / 32);
    m_Reader.AddEntry(std::make_unique<CTerrainColorEntry>(CColor(0xFF20C020u), 1));
    const uint32_t grassColour = 0xFF20C020u;
    m_Map = std::make_unique<CTexture>();
    m_Map->Create(&grassColour, 4, 1, 1, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u,
                  kTextureClampU | kTextureClampV, "foliage", true);
    m_Reader.AddFoliageMap(m_Map.get());
    m_Terrain->SetDecorationReader(&m_Reader);
    m_Fire = std::make_unique<CFireMatrix>(m_Terrain.get(), m_K, "");
  }

  // A square of burning nodes with fuel that never runs out, ringed by cleared
  // ground wider than the spread reach, so the active list holds the same
  // nodes from step to step.
  void SetFront(uint32_t count) {
    m_Fire->Reset(false);
    const uint32_t side = uint32_t(std::ceil(std::sqrt(double(count))));
    const uint32_t ring = 6;
    const uint32_t first = 64;
    std::vector<FireNode*> nodes;
    CBox box(
        C3DVector(float(first - ring) * 2.0f, float(first - ring) * 2.0f, 0),
        C3DVector(float(first + side + ring) * 2.0f - 0.1f, float(first + side + ring) * 2.0f - 0.1f, 0));
    m_Fire->GetNodesInBox(box, nodes, false, true, true);
    uint32_t lit = 0;
    for (FireNode* n : nodes) {
      uint32_t i = uint32_t(n->m_Position.x / 2.0f), j = uint32_t(n->m_Position.y / 2.0f);
      bool inside = i >= first && j >= first && i < first + side && j < first + side && lit < count;
      if (inside) {
        n->m_RemainingFuel = m_Fire->GetNodeCold(n)->m_InitialFuel = 1e30f;
        m_Fire->IgniteNode(n, -1.0f);
        ++lit;
      } else {
        m_Fire->ClearNodeFuel(n, 0.0f);
      }
    }
  }

  CFireMatrix& Fire() { return *m_Fire; }
  // The live particles of the fire's systems; false when a shipped
  // definition did not load.
  bool CountParticles(uint32_t& live) {
    live = 0;
    uint32_t systems = 0;
    for (auto& profile : m_Fire->GetProfiles()) {
      if (!profile->m_ParticleSystem || profile->m_ParticleSystem->GetDefinition() == nullptr) continue;
      live += profile->m_ParticleSystem->GetLiveCount();
      ++systems;
    }
    return systems == 2;
  }
  FireConstants& K() { return *m_K; }

 private:
  // The world and its weather come first; the bench's own parameter manager
  // takes over from the world's.
  vnbench::BenchWeatherWorld m_WeatherWorld;
  CParamManager m_Params;
  CParamDef* m_Def = nullptr;
  FireConstants* m_K = nullptr;
  std::unique_ptr<CRenderablePatchGrid> m_Terrain;
  CTerrainDecorationReader m_Reader;
  std::unique_ptr<CTexture> m_Map;
  std::unique_ptr<CFireMatrix> m_Fire;
};

BenchWorld& World() {
  static BenchWorld world;
  return world;
}

// Frames before anything is measured: the lit area heats up to its steady
// burn (about 25 steps), the particle systems' records grow to their most and
// the fire's own vectors to their size. (Without them the figure would mix the
// first steps in by how many steps the run happens to take.)
constexpr int kWarmTicks = 100;
// The steps after the area is lit that BM_TickLightingFront measures.
constexpr int kLightingTicks = 25;

// A render context with no device: the particles' quads are built, projected
// and batched, and then dropped.
struct NullView {
  NullView() {
    CCamera camera;
    camera.m_Orientation.position = C3DVector(100.0f, 100.0f, 40.0f);
    const float viewport[6] = {0.0f, 0.0f, 0.0f, 800.0f, 600.0f, 1.0f};
    context.SetCamera(camera, viewport);
  }
  // The frame as the level draws it: every block of the fire is in view
  // (the visibility pass draws each, which lets its particles be drawn),
  // then the fire draws its particles.
  void Draw(CFireMatrix& fire) {
    for (uint32_t index : fire.GetAllocatedContainers()) fire.GetContainer(index)->Render(&context);
    fire.Render(&context);
    context.ResetBatches();
  }
  CRenderContext context;
};

void RunTicks(benchmark::State& state, int32_t budget, bool particles = false, bool draw = false) {
  BenchWorld& world = World();
  const uint32_t count = uint32_t(state.range(0));
  world.K().Node.MaxNumberToTick = budget > 0 ? budget : int32_t(count);
  world.SetFront(count);
  if (world.Fire().GetActiveCount() != count) {
    state.SkipWithError("front not set up");
    return;
  }
  uint32_t live = 0;
  if (particles && !world.CountParticles(live)) {
    state.SkipWithError("the shipped flames and smoke did not load");
    return;
  }
  NullView view;
  for (int warm = 0; warm < kWarmTicks; ++warm) {
    world.Fire().Tick(0.033f, particles);
    if (draw) view.Draw(world.Fire());
  }
  const uint32_t perTick = std::min<uint32_t>(count, uint32_t(world.K().Node.MaxNumberToTick));
  uint64_t allocations = 0, ticks = 0, particlesTicked = 0;
  for (auto _ : state) {
    const uint64_t before = g_Allocations.load();
    world.Fire().Tick(0.033f, particles);
    if (draw) view.Draw(world.Fire());
    allocations += g_Allocations.load() - before;
    ++ticks;
    if (particles) {
      world.CountParticles(live);
      particlesTicked += live;
    }
  }
  state.counters["active"] = double(world.Fire().GetActiveCount());
  state.counters["nodes_per_tick"] = double(perTick);
  state.counters["time_per_node"] = benchmark::Counter(
      double(state.iterations()) * perTick, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (particles) {
    state.counters["particles"] = double(live);
    state.counters["particles/s"] = benchmark::Counter(double(particlesTicked), benchmark::Counter::kIsRate);
    state.counters[draw ? "allocs/frame" : "allocs/tick"] =
        double(allocations) / double(ticks != 0 ? ticks : 1);
  }
}

// The first steps after the whole area is lit, while its nodes heat each
// other up: every neighbour's visit counts. The area is lit again (untimed)
// every kLightingTicks steps.
void BM_TickLightingFront(benchmark::State& state) {
  BenchWorld& world = World();
  const uint32_t count = uint32_t(state.range(0));
  world.K().Node.MaxNumberToTick = int32_t(count);
  int tick = 0;
  for (auto _ : state) {
    if (tick++ % kLightingTicks == 0) {
      state.PauseTiming();
      world.SetFront(count);
      state.ResumeTiming();
    }
    world.Fire().Tick(0.033f, false);
  }
  if (world.Fire().GetActiveCount() != count) state.SkipWithError("front not kept");
  state.counters["nodes_per_tick"] = double(count);
  state.counters["time_per_node"] = benchmark::Counter(
      double(state.iterations()) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TickDefaultBudget(benchmark::State& state) {
  RunTicks(state, 1200);
}
void BM_TickWholeFront(benchmark::State& state) {
  RunTicks(state, 0);
}

// The same two on the scalar walk, whatever lanes the processor has.
class ScalarSpread {
 public:
  ScalarSpread() { SetFireSpreadPath(FireSpreadPath::Scalar); }
  ~ScalarSpread() { SetFireSpreadPath(m_Before); }

 private:
  FireSpreadPath m_Before = GetFireSpreadPath();
};
void BM_TickDefaultBudgetScalar(benchmark::State& state) {
  ScalarSpread scalar;
  RunTicks(state, 1200);
}
void BM_TickWholeFrontScalar(benchmark::State& state) {
  ScalarSpread scalar;
  RunTicks(state, 0);
}

void BM_TickWholeFrontParticles(benchmark::State& state) {
  RunTicks(state, 0, true);
}

void BM_TickAndDrawParticles(benchmark::State& state) {
  RunTicks(state, 0, true, true);
}

void BM_FuelCoverageWholeMap(benchmark::State& state) {
  BenchWorld& world = World();
  for (auto _ : state) world.Fire().CalcFuelCoverage();
  state.counters["cells"] = double(kNodes) * kNodes;
  state.counters["time_per_cell"] =
      benchmark::Counter(double(state.iterations()) * kNodes * kNodes,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_TickDefaultBudget)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickWholeFront)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickLightingFront)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickDefaultBudgetScalar)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickWholeFrontScalar)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickWholeFrontParticles)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickAndDrawParticles)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FuelCoverageWholeMap)->Unit(benchmark::kMillisecond)->Iterations(3);
