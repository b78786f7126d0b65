// The fire's ambience recordings, synthesised: noise shaped into a low roar
// for trees, a mid crackle for brush and a light hiss for grass, each two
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

// smoothing: how much of the last value each sample keeps (lower = brighter);
// crackle: the chance of a pop per sample.
std::vector<uint8_t> Synthesise(float smoothing, float crackle, uint32_t seed) {
  std::vector<float> wave(kSamples);
  uint32_t state = seed;
  auto next = [&state]() {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 24);
  };
  float low = 0.0f, pop = 0.0f;
  for (uint32_t i = 0; i < kSamples; ++i) {
    low = low * smoothing + (next() * 2.0f - 1.0f) * (1.0f - smoothing);
    if (next() < crackle) pop = next() * 2.0f - 1.0f;
    pop *= 0.93f;
    wave[i] = low * 2.5f + pop * 0.6f;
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
      {"fire_trees.wav", 0.97f, 0.002f}, {"fire_brush.wav", 0.85f, 0.006f}, {"fire_grass.wav", 0.5f, 0.01f}};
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
