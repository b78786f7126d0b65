// Cached instance lighting for 1,000 instances on a 1000 x 1000 field under
// 16 lights (one ambient, 15 static point lights reaching 300 units), one
// frame at a time at 30 frames per second: every instance's cache is
// refreshed (UpdateCachedLighting) and the list's active set restored from it
// (ActivateFromCache), as a lit instance does before it is drawn. Still:
// the instances stand where they are; moving: each moves 0.5 units a frame.
// Reported: instance updates per second and heap allocations per frame
// after the first frames (expected none).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "CountingAllocator.h"
#include "platform/rand/Rand.h"
#include "render/scene/AmbientLight.h"
#include "render/scene/CachedLightState.h"
#include "render/scene/LightList.h"
#include "render/scene/PointLight.h"
#include "render/scene/SceneLight.h"

namespace {

constexpr int kInstances = 1000;
constexpr int kLights = 16;

struct LitInstances {
  LitInstances() {
    plat::rand::Srand(11);
    auto coordinate = [] { return float(plat::rand::Rand() % 1000); };
    const float white[3] = {1.0f, 1.0f, 1.0f};
    const float grey[3] = {0.2f, 0.2f, 0.2f};
    auto ambient = std::make_unique<CAmbientLight>();
    ambient->SetUp(grey, CBox(C3DVector(0, 0, -100), C3DVector(1000, 1000, 100)),
                   kLightFlagLights | kLightFlagLightmapped, 0.0f);
    list.AddLight(std::move(ambient));
    for (int i = 1; i < kLights; ++i) {
      auto lamp = std::make_unique<CPointLight>();
      lamp->SetUp(white, C3DVector(coordinate(), coordinate(), 20.0f),
                  kLightFlagLights | kLightFlagLightmapped | kLightFlagExplicitRange, 300.0f, 100.0f, 2);
      list.AddLight(std::move(lamp));
    }
    for (int i = 0; i < kInstances; ++i) {
      points.emplace_back(coordinate(), coordinate(), 0.0f);
      states.push_back(std::make_unique<CCachedLightState>());
    }
  }
  // One frame; moving instances circle 0.5 units a frame.
  uint64_t Frame(bool moving) {
    time += 1.0f / 30.0f;
    ++frame;
    uint64_t active = 0;
    for (int i = 0; i < kInstances; ++i) {
      C3DVector p = points[size_t(i)];
      if (moving) {
        const float a = float(frame) * 0.05f + float(i);
        p += C3DVector(std::cos(a), std::sin(a), 0.0f) * 10.0f;
      }
      list.UpdateCachedLighting(*states[size_t(i)], &p, time, 0x400, kLightFlagLights);
      list.ActivateFromCache(*states[size_t(i)]);
      active += list.GetActive().size();
    }
    return active;
  }
  CLightList list;
  std::vector<C3DVector> points;
  std::vector<std::unique_ptr<CCachedLightState>> states;
  float time = 0.0f;
  uint64_t frame = 0;
};

void BM_CachedLighting(benchmark::State& state) {
  const bool moving = state.range(0) != 0;
  LitInstances field;
  // The first frames make the entries and let the ambient light fade in.
  for (int i = 0; i < 60; ++i) field.Frame(moving);
  uint64_t updates = 0, lights = 0, allocations = 0, frames = 0;
  for (auto _ : state) {
    const uint64_t before = g_Allocations.load();
    lights += field.Frame(moving);
    allocations += g_Allocations.load() - before;
    updates += kInstances;
    ++frames;
  }
  state.counters["updates/s"] = benchmark::Counter(double(updates), benchmark::Counter::kIsRate);
  state.counters["lights/instance"] = updates != 0 ? double(lights) / double(updates) : 0.0;
  state.counters["allocs/frame"] = frames != 0 ? double(allocations) / double(frames) : 0.0;
  state.SetLabel(moving ? "moving" : "still");
}

}  // namespace

BENCHMARK(BM_CachedLighting)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
