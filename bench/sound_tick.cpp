// The sound manager's tick with 100 live positional sounds on the null
// output (the listener moving every tick; the tick must allocate nothing),
// and a repeated effect played from a parked buffer against one that makes
// and fills a new buffer every time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "CountingAllocator.h"
#include "core/math/Camera.h"
#include "core/resources/ResourceTable.h"
#include "platform/audio/null/NullAudio.h"
#include "sound/SoundMan.h"
#include "sound/SoundResources.h"

namespace {

// Half a second of 16-bit mono at 22,050 Hz.
std::string WriteTone(const std::string& name) {
  const std::string path = vnbench::Folder() + "/" + name;
  const uint32_t bytes = 22050;
  std::vector<uint8_t> out;
  auto put = [&out](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  put(36 + bytes, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(22050, 4);
  put(44100, 4);
  put(2, 2);
  put(16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put(bytes, 4);
  for (uint32_t i = 0; i < bytes / 2; ++i) put(uint16_t(int16_t(8000.0 * std::sin(i * 0.1))), 2);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
  return path;
}

struct Sounds {
  Sounds() {
    setenv("VN_HEADLESS", "1", 1);
    RegisterSoundResources();
    id = table.Register(WriteTone("tone.wav").c_str());
    man.Init(&table, nullptr, nullptr);
    output = dynamic_cast<plat::audio::NullDevice*>(man.GetAudioDevice());
  }
  ~Sounds() { man.StopAllSounds(false); }
  CResourceTable table;
  CSoundMan man;
  plat::audio::NullDevice* output = nullptr;
  SoundId id = -1;
};

}  // namespace

static void BM_TickWith100PositionalSounds(benchmark::State& state) {
  if (vnbench::Folder().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  Sounds sounds;
  std::vector<C3DVector> positions;
  for (int i = 0; i < 100; ++i) positions.emplace_back(float(i % 10) * 4.0f, float(i / 10) * 4.0f, 1.0f);
  for (int i = 0; i < 100; ++i) {
    // Persistent loops that follow a moving source: every tick sends every
    // sound's position.
    ActiveSoundDesc request(&positions[size_t(i)], nullptr, true, 200.0f, 0, 0.8f, 0, false, true);
    if (sounds.man.Play(sounds.id, request, -1) == -1) {
      state.SkipWithError("a sound did not start");
      return;
    }
  }
  CCamera camera;
  double time = 0.0;
  auto tick = [&] {
    time += 0.033;
    camera.m_Orientation.position = C3DVector(float(std::sin(time)) * 10.0f, 5.0f, 2.0f);
    for (C3DVector& p : positions) p.z = 1.0f + float(std::sin(time));
    sounds.output->ClearCalls();
    sounds.man.Tick(0.033f, &camera, time);
  };
  for (int i = 0; i < 10; ++i) tick();  // the output's call record reaches its size
  const uint64_t before = g_Allocations.load();
  for (auto _ : state) tick();
  state.counters["allocations_per_tick"] =
      benchmark::Counter(double(g_Allocations.load() - before) / double(state.iterations()));
  state.counters["sounds"] = double(sounds.man.GetNumSounds());
}
BENCHMARK(BM_TickWith100PositionalSounds);

// A repeated effect: played, ended, played again. With reuse the parked
// buffer plays again; without, each play makes and fills a new buffer.
static void RepeatEffect(benchmark::State& state, bool reuse) {
  if (vnbench::Folder().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  Sounds sounds;
  for (auto _ : state) {
    const SoundHandle handle = sounds.man.PlaySound(sounds.id, 0, false, 1.0f, -1);
    sounds.man.StopSound(handle);
    if (!reuse) sounds.man.ClearParkedSounds(false);
    sounds.output->ClearCalls();
  }
  state.counters["buffers"] = double(sounds.output->GetBufferCount());
}
static void BM_RepeatedEffectFromParkedBuffer(benchmark::State& state) {
  RepeatEffect(state, true);
}
static void BM_RepeatedEffectWithNewBuffer(benchmark::State& state) {
  RepeatEffect(state, false);
}
BENCHMARK(BM_RepeatedEffectFromParkedBuffer);
BENCHMARK(BM_RepeatedEffectWithNewBuffer);
