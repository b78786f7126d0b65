// The fire step on a 1,024 x 1,024-node map: one step with the default budget
// and with the whole burning area walked, for 1,000, 10,000 and 100,000
// active nodes, with particles off and on (two particle profiles over the
// intensity range); and the fuel map of the whole level.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "BenchWeather.h"
#include "core/params/ParamManager.h"
#include "core/params/StringParamDef.h"
#include "fire/FireConstants.h"
#include "fire/FireMatrix.h"
#include "fire/WindController.h"
#include "platform/fs/FileSystem.h"
#include "render/device/Texture.h"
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

    // Two particle bands overlapping in the middle, as fire data sets them up.
    auto* profiles = static_cast<CVectorParamDef*>(static_cast<CMultiParamDef*>(m_Def)->GetMember(6).m_Type);
    profiles->InsertElement(&m_K->ParticleSystemProfiles, 0);
    profiles->InsertElement(&m_K->ParticleSystemProfiles, 1);
    auto* bands =
        reinterpret_cast<ParticleProfileRecord*>(CVectorParamDef::GetElements(&m_K->ParticleSystemProfiles));
    bands[0].ParticleSystemFile = 7;
    bands[0].LowerRange = 0.0f;
    bands[0].UpperRange = 0.6f;
    bands[1].ParticleSystemFile = 8;
    bands[1].LowerRange = 0.4f;
    bands[1].UpperRange = 1.0f;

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
        n->m_RemainingFuel = n->m_InitialFuel = 1e30f;
        m_Fire->IgniteNode(n, -1.0f);
        ++lit;
      } else {
        m_Fire->ClearNodeFuel(n, 0.0f);
      }
    }
  }

  CFireMatrix& Fire() { return *m_Fire; }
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

void RunTicks(benchmark::State& state, int32_t budget, bool particles = false) {
  BenchWorld& world = World();
  const uint32_t count = uint32_t(state.range(0));
  world.K().Node.MaxNumberToTick = budget > 0 ? budget : int32_t(count);
  world.SetFront(count);
  if (world.Fire().GetActiveCount() != count) {
    state.SkipWithError("front not set up");
    return;
  }
  const uint32_t perTick = std::min<uint32_t>(count, uint32_t(world.K().Node.MaxNumberToTick));
  for (auto _ : state) {
    world.Fire().Tick(0.033f, particles);
  }
  state.counters["active"] = double(world.Fire().GetActiveCount());
  state.counters["nodes_per_tick"] = double(perTick);
  state.counters["time_per_node"] = benchmark::Counter(
      double(state.iterations()) * perTick, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TickDefaultBudget(benchmark::State& state) {
  RunTicks(state, 1200);
}
void BM_TickWholeFront(benchmark::State& state) {
  RunTicks(state, 0);
}

void BM_TickWholeFrontParticles(benchmark::State& state) {
  RunTicks(state, 0, true);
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
BENCHMARK(BM_TickWholeFrontParticles)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FuelCoverageWholeMap)->Unit(benchmark::kMillisecond)->Iterations(3);
