// Streamed Ogg Vorbis sounds on the null output: the processor time one
// streamed 44.1 kHz stereo loop costs per second of sound (the stream
// thread's decoding and writing, and its waits), and the time from a play
// request to the first third written.

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchFolder.h"
#include "core/resources/ResourceTable.h"
#include "platform/audio/null/NullAudio.h"
#include "platform/debug/Debug.h"
#include "sound/SoundMan.h"
#include "sound/SoundResources.h"
#include "sound/VorbisActiveSound.h"
#include "sound/VorbisEncoder.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr double kThirdSeconds = double(kVorbisThird) / (kRate * 4.0);

// Three seconds of a two-voice tone, stereo.
std::string WriteLoop() {
  const std::string path = vnbench::Folder() + "/loop.ogg";
  std::vector<int16_t> samples(size_t(kRate) * 3 * 2);
  for (size_t i = 0; i < samples.size() / 2; ++i) {
    samples[i * 2] = int16_t(8000.0 * std::sin(2.0 * M_PI * 220.0 * double(i) / kRate));
    samples[i * 2 + 1] = int16_t(8000.0 * std::sin(2.0 * M_PI * 330.0 * double(i) / kRate));
  }
  const std::vector<uint8_t> ogg =
      EncodeVorbis(samples.data(), uint32_t(samples.size() / 2), 2, kRate, 0.3f, 1);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(ogg.data()), std::streamsize(ogg.size()));
  return path;
}

double ProcessSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Streams {
  Streams() {
    setenv("VN_HEADLESS", "1", 1);
    plat::debug::SetEchoToStderr(false);
    RegisterSoundResources();
    id = table.Register(WriteLoop().c_str());
    man.Init(&table, nullptr, nullptr);
    output = dynamic_cast<plat::audio::NullDevice*>(man.GetAudioDevice());
  }
  ~Streams() { man.StopAllSounds(false); }
  CResourceTable table;
  CSoundMan man;
  plat::audio::NullDevice* output = nullptr;
  SoundId id = -1;
};

void WaitForWrites(const VorbisStreamState* stream, uint32_t count) {
  while (stream->thirdsWritten < count) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

}  // namespace

// One iteration: a third of a second's worth of the loop played and the next
// third written. The counter is the processor time of the whole process per
// second of sound.
static void BM_StreamedLoopProcessorTime(benchmark::State& state) {
  if (vnbench::Folder().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  Streams streams;
  const SoundHandle handle = streams.man.PlaySound(streams.id, 0, true, 1.0f, -1);
  auto* sound = dynamic_cast<CVorbisActiveSound*>(streams.man.GetActiveSound(handle));
  if (sound == nullptr) {
    state.SkipWithError("no stream");
    return;
  }
  const VorbisStreamState* stream = sound->GetStream();
  WaitForWrites(stream, 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const double start = ProcessSeconds();
  uint64_t thirds = 0;
  for (auto _ : state) {
    const uint32_t written = stream->thirdsWritten;
    streams.output->AdvanceClock(kThirdSeconds);
    WaitForWrites(stream, written + 1);
    ++thirds;
  }
  const double used = ProcessSeconds() - start;
  state.counters["cpu_ms_per_sound_s"] = used * 1000.0 / (double(thirds) * kThirdSeconds);
}
BENCHMARK(BM_StreamedLoopProcessorTime)->UseRealTime();

// From the play request to the first third in the buffer.
static void BM_PlayToFirstThirdWritten(benchmark::State& state) {
  if (vnbench::Folder().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  Streams streams;
  for (auto _ : state) {
    const SoundHandle handle = streams.man.PlaySound(streams.id, 0, true, 1.0f, -1);
    auto* sound = dynamic_cast<CVorbisActiveSound*>(streams.man.GetActiveSound(handle));
    if (sound == nullptr) {
      state.SkipWithError("no stream");
      return;
    }
    WaitForWrites(sound->GetStream(), 1);
    state.PauseTiming();
    streams.man.StopSound(handle);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PlayToFirstThirdWritten)->UseRealTime();
