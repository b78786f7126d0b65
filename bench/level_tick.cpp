// The level tick through the game-rules layer on a 1,024 x 1,024 level with
// 50 structures and 100, 250 or 1,000 units, half of them walking routes and a
// tenth standing near a fire: time per tick, and heap allocations per tick
// after warm-up (counter "allocs_per_tick"). Every size runs the same number
// of ticks: the scenario changes as it plays (routes are planned and walked,
// walkers arrive, fires spread), so sizes timed over different spans of game
// time would compare different work. With VN_TRACE_ALLOCS set, the
// call stacks of the allocations made in the measured ticks are printed
// (most frequent first) as return addresses for addr2line.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "AllocTrace.h"
#include "CountingAllocator.h"
#include "editors/EditorServices.h"
#include "fire/FireMatrix.h"
#include "render/scene/MeshInstance.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "units/MoveToAction.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace {

using namespace vnbench;

void LevelTick(benchmark::State& state) {
  const int units = int(state.range(0));
  // The parameter types the program has: spawn points hold a "Path".
  RegisterEditorServices();
  auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  auto level = std::make_unique<CVarnholtLevel>();
  level->SetPatchGrid(std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 16.0f, 64u, 64u));
  level->CreateFire();
  level->CreatePathGrid();
  CGameLogic logic(level.get());

  CShadedMesh box, house;
  box.m_FileName = "box.mesh";
  box.m_Bounds = CBox(C3DVector(-1, -1, 0), C3DVector(1, 1, 2));
  house.m_FileName = "house.mesh";
  house.m_Bounds = CBox(C3DVector(-6, -6, 0), C3DVector(6, 6, 6));
  SetTypeMesh(920001, &box);
  SetTypeMesh(920002, &house);
  UnitConstants crew{};
  crew.Name = const_cast<char*>("Crew");
  crew.MeshFilename = 920001;
  crew.SelectSoundFilename = crew.MoveSoundFilename = crew.LoadingSoundFilename = -1;
  crew.MaxTravelSpeed = 4.0f;
  crew.Acceleration = 8.0f;
  crew.TurnRate = 6.0f;
  crew.LowEnergyActionScalar = 1.0f;
  crew.HeatEnergyArmor = 1000.0f;
  StructureConstants camp{};
  camp.Name = const_cast<char*>("Camp");
  camp.MeshFilename = 920002;
  camp.SelectSoundFilename = -1;

  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(40.0f, 980.0f);
  uint32_t id = 1000;
  for (int i = 0; i < 50; ++i) {
    CFootprint footprint;
    for (int x = -6; x < 6; ++x)
      for (int y = -6; y < 6; ++y) footprint.AddCell(x, y, kFootprintUnwalkable, true);
    CVNStructure* s = NewStructure();
    COrientation o;
    o.SetIdentity();
    o.position.Set(coordinate(random), coordinate(random), 0);
    s->InitFromType(o, &camp, footprint, false);
    world->NotifyNewObject(s, ++id);
    s->Place(nullptr, -1);
  }
  for (int i = 0; i < units; ++i) {
    auto* unit = new CVNUnit();
    COrientation o;
    o.SetIdentity();
    o.position.Set(coordinate(random), coordinate(random), 0);
    unit->Init(o, &crew);
    world->NotifyNewObject(unit, ++id);
    if (i % 2 == 0) {
      unit->SetActionScript(
          std::make_unique<CMoveToAction>(C3DVector(coordinate(random), coordinate(random), 0)), true);
    }
    if (i % 10 == 0) level->GetFire()->IgniteRadius(o.position + C3DVector(5, 0, 0), 4.0f, -1.0f, false);
  }
  const std::vector<uint32_t> ids = level->GetUnitList();
  auto tick = [&] {
    logic.Tick(0.033f);
    for (uint32_t unitId : ids) {
      if (CVNUnit* unit = CUnitLevel::GetUnit(unitId)) unit->Tick(0.033f);
    }
  };
  for (int i = 0; i < 60; ++i) tick();
  uint64_t allocations = 0, ticks = 0;
  const bool trace = std::getenv("VN_TRACE_ALLOCS") != nullptr;
  if (trace) StartAllocTraces();
  for (auto _ : state) {
    const uint64_t before = g_Allocations.load();
    g_OnAllocation = RecordAllocTrace;
    g_Tracing = trace;
    tick();
    g_Tracing = false;
    allocations += g_Allocations.load() - before;
    ++ticks;
  }
  state.counters["allocs_per_tick"] = double(allocations) / double(ticks != 0 ? ticks : 1);
  if (trace) PrintAllocTraces(ticks, "ticks");
  level.reset();
  world.reset();
  SetTypeMesh(920001, nullptr);
  SetTypeMesh(920002, nullptr);
}

// 1,000 ticks: 33 seconds of game time after the warm-up.
BENCHMARK(LevelTick)->Arg(100)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1000);

}  // namespace
