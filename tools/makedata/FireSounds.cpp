// The fire's ambience recordings, synthesised: a roar of shaped noise that
// swells and sinks, and crackles (short snaps of bright noise, each as loud
// as it falls): deep with few snaps for trees, more for brush, a light hiss
// with many for grass, each two
// seconds of 16-bit mono that loop without a click (the ends fade into each
// other).

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vnmake {

namespace {

constexpr uint32_t kRate = 22050;
constexpr uint32_t kSamples = kRate * 2;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, uint16_t(v));
  Put16(out, uint16_t(v >> 16));
}

// smoothing: how much of the last value each sample keeps in the roar (lower
// = brighter); crackles: snaps a second, each a short burst of bright noise
// of its own loudness; the roar swells and sinks slowly.
std::vector<uint8_t> Synthesise(float smoothing, float crackles, uint32_t seed) {
  std::vector<float> wave(kSamples);
  uint32_t state = seed;
  auto next = [&state]() {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 24);
  };
  float low = 0.0f, lower = 0.0f, burst = 0.0f, decay = 0.0f, previous = 0.0f;
  const float chance = crackles / float(kRate);
  for (uint32_t i = 0; i < kSamples; ++i) {
    const float white = next() * 2.0f - 1.0f;
    low = low * smoothing + white * (1.0f - smoothing);
    lower = lower * 0.995f + white * 0.005f;
    // Two slow swells, whole periods in the two seconds.
    const float t = float(i) / float(kSamples);
    const float swell = 0.75f + 0.15f * std::sin(6.2831853f * 2.0f * t) + 0.1f * std::sin(6.2831853f * 5.0f * t);
    if (next() < chance) {
      burst = 0.35f + 0.65f * next();
      decay = 0.80f + 0.17f * next();  // a snap of a millisecond to a few
    }
    const float bright = white - previous;  // the noise's upper part
    previous = white;
    const float snap = burst * bright;
    burst *= decay;
    wave[i] = (low * 2.0f + lower * 6.0f) * swell + snap * 1.1f;
  }
  // Cross-fade the last tenth into the start so the loop is seamless.
  const uint32_t fade = kSamples / 10;
  for (uint32_t i = 0; i < fade; ++i) {
    const float t = float(i) / float(fade);
    wave[i] = wave[i] * t + wave[kSamples - fade + i] * (1.0f - t);
  }
  std::vector<uint8_t> out;
  const uint32_t length = kSamples - fade;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  Put32(out, 36 + length * 2);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, kRate);
  Put32(out, kRate * 2);
  Put16(out, 2);
  Put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, length * 2);
  for (uint32_t i = 0; i < length; ++i) {
    const float v = std::fmax(-1.0f, std::fmin(1.0f, wave[i] * 0.5f));
    Put16(out, uint16_t(int16_t(std::lround(v * 32767.0f))));
  }
  return out;
}

}  // namespace

bool WriteFireSounds(const std::string& dataFolder) {
  const std::filesystem::path folder = std::filesystem::path(dataFolder) / "sounds" / "ambience" / "fire";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  const struct {
    const char* name;
    float smoothing;
    float crackle;
  } sounds[] = {
      {"fire_trees.wav", 0.97f, 9.0f}, {"fire_brush.wav", 0.85f, 18.0f}, {"fire_grass.wav", 0.6f, 30.0f}};
  uint32_t seed = 7;
  for (const auto& s : sounds) {
    const std::vector<uint8_t> bytes = Synthesise(s.smoothing, s.crackle, seed++);
    std::ofstream out(folder / s.name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) return false;
  }
  return true;
}

}  // namespace vnmake
