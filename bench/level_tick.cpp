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

#include <cstdint>
#include <cstdlib>

#include "AllocTrace.h"
#include "CountingAllocator.h"
#include "LevelTickScenario.h"
#include "editors/EditorServices.h"

namespace {

using namespace vnbench;

void LevelTick(benchmark::State& state) {
  // The parameter types the program has: spawn points hold a "Path".
  RegisterEditorServices();
  LevelTickScenario scenario(int(state.range(0)));
  auto tick = [&] { scenario.Tick(); };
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
}

// 1,000 ticks: 33 seconds of game time after the warm-up.
BENCHMARK(LevelTick)->Arg(100)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1000);

}  // namespace
