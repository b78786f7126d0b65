// The OpenAL back end heard through OpenAL Soft's wave-file output: a tone
// panned fully left and one panned fully right land in their own channels
// of the written file. The output goes to the build folder.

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

uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

TEST(OpenAlWaveOutput, TonesPannedLeftAndRightLandInTheirChannels) {
  const std::filesystem::path dir = std::filesystem::path(VN_BUILD_DIR) / "audio-wave-output";
  std::filesystem::create_directories(dir);
  const std::filesystem::path output = dir / "output.wav";
  std::filesystem::remove(output);
  {
    std::ofstream conf(dir / "alsoft.conf");
    conf << "[general]\nchannels = stereo\nsample-type = int16\nfrequency = " << kRate
         << "\nhrtf = false\n[wave]\nfile = " << output.string() << "\n";
  }
  // OpenAL Soft reads these once, at this process's first OpenAL call.
  setenv("ALSOFT_CONF", (dir / "alsoft.conf").c_str(), 1);
  setenv("ALSOFT_DRIVERS", "wave", 1);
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
    // The wave output mixes in real time.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  }

  std::ifstream in(output, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(file.size(), 44u);
  // Walk the chunks for the format and the samples.
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0;
  std::vector<float> l, r;
  for (size_t at = 12; at + 8 <= file.size();) {
    const uint32_t size = U32(&file[at + 4]);
    const size_t body = at + 8;
    if (std::memcmp(&file[at], "fmt ", 4) == 0 && body + 16 <= file.size()) {
      channels = uint16_t(file[body + 2] | file[body + 3] << 8);
      rate = U32(&file[body + 4]);
      bits = uint16_t(file[body + 14] | file[body + 15] << 8);
    }
    if (std::memcmp(&file[at], "data", 4) == 0) {
      ASSERT_EQ(channels, 2u);
      ASSERT_EQ(bits, 16u);
      for (size_t i = body; i + 4 <= file.size() && i + 4 <= body + size; i += 4) {
        l.push_back(float(int16_t(file[i] | file[i + 1] << 8)));
        r.push_back(float(int16_t(file[i + 2] | file[i + 3] << 8)));
      }
      break;
    }
    at = body + size + (size & 1);
  }
  ASSERT_GT(l.size(), rate / 4) << "a quarter second or more was written";
  EXPECT_GT(Power(l, 440.0f, rate), 20.0 * Power(r, 440.0f, rate)) << "the left tone is in the left channel";
  EXPECT_GT(Power(r, 1000.0f, rate), 20.0 * Power(l, 1000.0f, rate))
      << "the right tone is in the right channel";
  EXPECT_GT(Power(l, 440.0f, rate), 20.0 * Power(l, 1000.0f, rate));
}
