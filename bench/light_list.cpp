// The light list's two query steps over 10,000 points of a 1000 x 1000 field
// lit by 8, 64 or 256 point lights scattered over it, each reaching 150
// units: choosing the lights that reach each point (GatherLightsAt), and
// weighing and summing them there (ComputeWeightsAt, ComputeLighting), as the
// terrain lights its samples. Reported: points per second, lights evaluated
// per second, and heap allocations per pass of 10,000 points (expected none).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "CountingAllocator.h"
#include "platform/rand/Rand.h"
#include "render/scene/AmbientLight.h"
#include "render/scene/LightList.h"
#include "render/scene/PointLight.h"

namespace {

// LitField fills a light list and a set of ground points from a fixed seed, and both benchmarks
// walk those points in passes. The first only gathers lights for each point; the second gathers,
// then weighs, then sums, in that order. Both read the size of the active set after each point and
// the global allocation count around each pass, and hand their totals to Report.
constexpr int kPoints = 10000;

struct LitField {
  explicit LitField(int lights) {
    // The same seed gives the same field on every run. Lamps draw their places before the points
    // do, so another light count also moves the points.
    plat::rand::Srand(7);
    auto coordinate = [] { return float(plat::rand::Rand() % 1000); };
    const float white[3] = {1.0f, 1.0f, 1.0f};
    auto ambient = std::make_unique<CAmbientLight>();
    const float grey[3] = {0.2f, 0.2f, 0.2f};
    ambient->SetUp(grey, CBox(C3DVector(0, 0, -100), C3DVector(1000, 1000, 100)), kLightFlagLights, 0.0f);
    list.AddLight(std::move(ambient));
    // Starts at 1 because the ambient light counts as one: 8 lights are 1 ambient and 7 lamps.
    for (int i = 1; i < lights; ++i) {
      auto lamp = std::make_unique<CPointLight>();
      // Lamps hang 20 above the points, so a reach of 150 covers a circle of about 148.7 on the
      // ground.
      lamp->SetUp(white, C3DVector(coordinate(), coordinate(), 20.0f),
                  kLightFlagLights | kLightFlagExplicitRange, 150.0f, 40.0f, 2);
      list.AddLight(std::move(lamp));
    }
    for (int i = 0; i < kPoints; ++i) points.emplace_back(coordinate(), coordinate(), 0.0f);
  }
  CLightList list;
  std::vector<C3DVector> points;
};

// The first two counters are divided by the elapsed time, the last two are plain averages that
// give 0 when nothing ran.
void Report(benchmark::State& state, uint64_t points, uint64_t lights, uint64_t allocations,
            uint64_t passes) {
  state.counters["points/s"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
  state.counters["lights/s"] = benchmark::Counter(double(lights), benchmark::Counter::kIsRate);
  state.counters["lights/point"] = points != 0 ? double(lights) / double(points) : 0.0;
  state.counters["allocs/pass"] = passes != 0 ? double(allocations) / double(passes) : 0.0;
}

void BM_GatherLightsAt(benchmark::State& state) {
  LitField field(int(state.range(0)));
  uint64_t points = 0, gathered = 0, allocations = 0, passes = 0;
  // One uncounted pass lets the list reach its working size before allocations are measured.
  for (const C3DVector& p : field.points) field.list.GatherLightsAt(CBox(p, p), kLightFlagLights);  // warm-up
  for (auto _ : state) {
    const uint64_t before = g_Allocations.load();
    for (const C3DVector& p : field.points) {
      // A box with both corners at p asks for the lights at that single point.
      field.list.GatherLightsAt(CBox(p, p), kLightFlagLights);
      gathered += field.list.GetActive().size();
    }
    allocations += g_Allocations.load() - before;
    points += kPoints;
    ++passes;
  }
  Report(state, points, gathered, allocations, passes);
}

void BM_ComputeLighting(benchmark::State& state) {
  LitField field(int(state.range(0)));
  const C3DVector up(0, 0, 1);
  uint64_t points = 0, evaluated = 0, allocations = 0, passes = 0;
  float sum = 0.0f;
  for (auto _ : state) {
    const uint64_t before = g_Allocations.load();
    for (const C3DVector& p : field.points) {
      // Has to come first, so that the weights and the sum belong to the lights of this point.
      field.list.GatherLightsAt(CBox(p, p), kLightFlagLights);
      field.list.ComputeWeightsAt(&p, false, 0x400);
      C3DVector out;
      sum += field.list.ComputeLighting(out, &up, &p).x;
      evaluated += field.list.GetActive().size();
    }
    allocations += g_Allocations.load() - before;
    points += kPoints;
    ++passes;
  }
  // Using the sum keeps the compiler from dropping the lighting work.
  benchmark::DoNotOptimize(sum);
  Report(state, points, evaluated, allocations, passes);
}

}  // namespace

// The argument is the total number of lights, the ambient one included.
BENCHMARK(BM_GatherLightsAt)->Arg(8)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeLighting)->Arg(8)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
