// The OpenAL back end heard: through OpenAL Soft's wave-file output (a tone
// panned fully left and one panned fully right land in their own channels
// of the written file, in the build folder) and through a loopback device
// whose mix the test renders itself.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "platform/audio/Event.h"
#include "platform/audio/openal/OpenAlAudio.h"

using namespace plat::audio;

namespace {

constexpr uint32_t kRate = 22050;

std::vector<int16_t> Tone(float hertz, uint32_t samples) {
  std::vector<int16_t> out(samples);
  for (uint32_t i = 0; i < samples; ++i)
    out[i] = int16_t(std::lround(12000.0 * std::sin(2.0 * M_PI * hertz * i / kRate)));
  return out;
}

std::unique_ptr<Buffer> PannedTone(Device& device, float hertz, int32_t pan) {
  WaveFormat format;
  format.formatTag = kFormatPcm;
  format.channels = 1;
  format.samplesPerSec = kRate;
  format.bitsPerSample = 16;
  format.blockAlign = 2;
  format.avgBytesPerSec = kRate * 2;
  // A whole number of periods, so that the loop joins without a click.
  const std::vector<int16_t> samples = Tone(hertz, kRate / 10);
  BufferDesc desc;
  desc.flags = kCapsVolume | kCapsPan;
  desc.format = &format;
  desc.bufferBytes = uint32_t(samples.size() * 2);
  std::unique_ptr<Buffer> buffer;
  if (Failed(device.CreateBuffer(desc, &buffer))) return nullptr;
  void* first = nullptr;
  uint32_t bytes = 0;
  buffer->Lock(0, 0, &first, &bytes, nullptr, nullptr);
  std::memcpy(first, samples.data(), bytes);
  buffer->Unlock(first, bytes, nullptr, 0);
  buffer->SetPan(pan);
  return buffer;
}

// Power of one frequency in a run of samples (Goertzel).
double Power(const std::vector<float>& x, float hertz, uint32_t rate) {
  const double w = 2.0 * M_PI * hertz / rate, k = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (float v : x) {
    const double s = v + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// The file's length now; 0 while it is not there.
uintmax_t FileSize(const std::filesystem::path& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Makes OpenAL Soft write its mix into a wave file of the build folder; the
// file's path, emptied. OpenAL Soft reads its configuration once, at the
// process's first OpenAL call, so the first test to run in a process names
// the folder and every later one in that process writes the same file
// (each test run on its own still has a folder of its own).
std::filesystem::path UseWaveOutput(const char* folder) {
  static const std::filesystem::path output = [folder] {
    const std::filesystem::path dir = std::filesystem::path(VN_BUILD_DIR) / folder;
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "output.wav";
    {
      std::ofstream conf(dir / "alsoft.conf");
      conf << "[general]\nchannels = stereo\nsample-type = int16\nfrequency = " << kRate
           << "\nhrtf = false\n[wave]\nfile = " << file.string() << "\n";
    }
    setenv("ALSOFT_CONF", (dir / "alsoft.conf").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    return file;
  }();
  std::filesystem::remove(output);
  return output;
}

// The two channels of a 16-bit stereo wave file, and its rate.
bool ReadStereoWave(const std::filesystem::path& path, std::vector<float>* l, std::vector<float>* r,
                    uint32_t* rate) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint16_t channels = 0, bits = 0;
  for (size_t at = 12; at + 8 <= file.size();) {
    const uint32_t size = U32(&file[at + 4]);
    const size_t body = at + 8;
    if (std::memcmp(&file[at], "fmt ", 4) == 0 && body + 16 <= file.size()) {
      channels = uint16_t(file[body + 2] | file[body + 3] << 8);
      *rate = U32(&file[body + 4]);
      bits = uint16_t(file[body + 14] | file[body + 15] << 8);
    }
    if (std::memcmp(&file[at], "data", 4) == 0) {
      if (channels != 2 || bits != 16) return false;
      for (size_t i = body; i + 4 <= file.size() && i + 4 <= body + size; i += 4) {
        l->push_back(float(int16_t(file[i] | file[i + 1] << 8)));
        r->push_back(float(int16_t(file[i + 2] | file[i + 3] << 8)));
      }
      return true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

}  // namespace

// A ring of three parts with notifications, fed as a streaming thread feeds
// it: each time the cursor enters a part, the part after it is written with
// the tone's next samples. What is heard is the tone without a gap. The mix
// is rendered here, ten milliseconds at a time with the feeder asked between
// them, so a loaded machine cannot starve the ring the way a late real-time
// output would.
TEST(OpenAlLoopback, ARingFedAtItsNotificationsPlaysWithoutAGap) {
  // No wave file here, but this may be the process's first OpenAL call, the
  // one that reads the configuration the wave-output tests after it need.
  UseWaveOutput("audio-loopback");
  constexpr uint32_t kPart = kRate / 10 * 2;  // a tenth of a second of mono
  constexpr uint32_t kStep = kRate / 100;     // frames rendered at a time
  uint64_t written = 0;
  int notifications = 0;
  std::vector<float> left;
  {
    std::unique_ptr<LoopbackDevice> device = OpenOpenAlLoopbackDevice(kRate);
    ASSERT_NE(device, nullptr);
    WaveFormat format{kFormatPcm, 1, kRate, kRate * 2, 2, 16, 0};
    BufferDesc desc;
    desc.flags = kCapsVolume | kCapsPositionNotify | kCapsCurrentPosition2;
    desc.format = &format;
    desc.bufferBytes = 3 * kPart;
    std::unique_ptr<Buffer> ring;
    ASSERT_FALSE(Failed(device->CreateBuffer(desc, &ring)));
    ASSERT_NE(ring->GetNotify(), nullptr);
    Event event(false);
    const PositionNotify positions[3] = {{0, &event}, {kPart, &event}, {2 * kPart, &event}};
    ASSERT_FALSE(Failed(ring->GetNotify()->SetNotificationPositions(3, positions)));
    auto write = [&](uint32_t part) {
      void* first = nullptr;
      uint32_t bytes = 0;
      ASSERT_FALSE(Failed(ring->Lock(part * kPart, kPart, &first, &bytes, nullptr, nullptr)));
      auto* samples = static_cast<int16_t*>(first);
      for (uint32_t i = 0; i < bytes / 2; ++i, ++written)
        samples[i] = int16_t(std::lround(12000.0 * std::sin(2.0 * M_PI * 440.0 * double(written) / kRate)));
      ring->Unlock(first, bytes, nullptr, 0);
    };
    write(0);
    ring->SetCurrentPosition(0);
    ring->Play(0, kPlayLooping);
    uint32_t next = 1;
    std::vector<int16_t> mix(2 * kStep);
    for (uint32_t rendered = 0; rendered < 3 * kRate; rendered += kStep) {
      device->Render(mix.data(), kStep);
      for (uint32_t i = 0; i < kStep; ++i) left.push_back(float(mix[2 * i]));
      while (event.Wait(0)) {
        ++notifications;
        write(next);
        next = (next + 1) % 3;
      }
    }
    ring->Stop();
  }
  EXPECT_GE(notifications, 25) << "one a part";
  // From the tone's first sample to a part before the last one written,
  // nothing falls silent for longer than a zero crossing.
  size_t start = 0;
  while (start < left.size() && std::abs(left[start]) < 200.0f) ++start;
  ASSERT_LT(start, left.size());
  const size_t stop = std::min(left.size(), start + size_t(written) - kPart / 2);
  size_t quiet = 0, longest = 0;
  for (size_t i = start; i < stop; ++i) {
    quiet = std::abs(left[i]) < 200.0f ? quiet + 1 : 0;
    longest = std::max(longest, quiet);
  }
  EXPECT_LT(longest, 8u) << "a gap in the stream";
  EXPECT_GT(stop - start, size_t(2 * kRate));
}

TEST(OpenAlWaveOutput, TonesPannedLeftAndRightLandInTheirChannels) {
  const std::filesystem::path output = UseWaveOutput("audio-wave-output");
  {
    std::unique_ptr<Device> device = OpenOpenAlDevice();
    ASSERT_NE(device, nullptr);
    auto left = PannedTone(*device, 440.0f, kPanLeft);
    auto right = PannedTone(*device, 1000.0f, kPanRight);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    left->Play(0, kPlayLooping);
    right->Play(0, kPlayLooping);
    uint32_t status = 0;
    left->GetStatus(&status);
    EXPECT_NE(status & kStatusPlaying, 0u);
    // The wave output mixes in real time, late on a busy machine: wait for
    // half a second of the two tones in the file.
    const uintmax_t playing = FileSize(output);
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (FileSize(output) < playing + kRate * 4 / 2 && std::chrono::steady_clock::now() < bound)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  std::vector<float> l, r;
  uint32_t rate = 0;
  ASSERT_TRUE(ReadStereoWave(output, &l, &r, &rate));
  ASSERT_GT(l.size(), rate / 2) << "half a second or more was written";
  EXPECT_GT(Power(l, 440.0f, rate), 20.0 * Power(r, 440.0f, rate)) << "the left tone is in the left channel";
  EXPECT_GT(Power(r, 1000.0f, rate), 20.0 * Power(l, 1000.0f, rate))
      << "the right tone is in the right channel";
  EXPECT_GT(Power(l, 440.0f, rate), 20.0 * Power(l, 1000.0f, rate));
}
