// The music's streamed files, synthesised and encoded as Ogg Vorbis: a menu
// loop, four in-game loops of rising intensity (a drone with pulses that
// come faster and brighter), a win and a lose sting, and an effect shorter
// than a third of a stream buffer. Every loop holds whole periods of its
// tones, so it joins its own start without a click. The script that plays
// them is hand-written (data-src/sounds/music/Varnholt.spt).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sound/VorbisEncoder.h"

namespace vnmake {

namespace {

constexpr uint32_t kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

struct Tone {
  double hertz;
  double amplitude;
};

// Stereo: each tone a little to one side by its index.
std::vector<int16_t> Mix(uint32_t frames, const std::vector<Tone>& tones, double pulsesPerLoop,
                         double pulseDepth, double decay) {
  std::vector<int16_t> out(size_t(frames) * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = double(i) / kRate;
    const double phase = double(i) / frames;
    double pulse = 1.0;
    if (pulsesPerLoop > 0.0) {
      const double within = std::fmod(phase * pulsesPerLoop, 1.0);
      pulse = 1.0 - pulseDepth + pulseDepth * std::exp(-within * 6.0);
    }
    const double envelope = decay > 0.0 ? std::exp(-t * decay) * std::min(1.0, t * 200.0) : 1.0;
    double left = 0.0, right = 0.0;
    for (size_t k = 0; k < tones.size(); ++k) {
      const double v = tones[k].amplitude * std::sin(2.0 * kPi * tones[k].hertz * t);
      const double side = (k % 2 == 0) ? 0.65 : 0.35;
      left += v * side;
      right += v * (1.0 - side);
    }
    const double gain = pulse * envelope * 0.6;
    out[size_t(i) * 2] = int16_t(std::lround(std::clamp(left * gain, -1.0, 1.0) * 32767.0));
    out[size_t(i) * 2 + 1] = int16_t(std::lround(std::clamp(right * gain, -1.0, 1.0) * 32767.0));
  }
  return out;
}

bool Write(const std::filesystem::path& path, const std::vector<int16_t>& samples, int serial) {
  const std::vector<uint8_t> bytes =
      EncodeVorbis(samples.data(), uint32_t(samples.size() / 2), 2, kRate, 0.2f, serial);
  if (bytes.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace

bool WriteMusicSounds(const std::string& dataFolder) {
  const std::filesystem::path music = std::filesystem::path(dataFolder) / "sounds" / "music";
  const std::filesystem::path effects = std::filesystem::path(dataFolder) / "sounds" / "effects";
  std::error_code error;
  std::filesystem::create_directories(music, error);
  std::filesystem::create_directories(effects, error);
  if (error) return false;
  int serial = 1;
  // Four seconds of an A minor chord; every frequency a multiple of 1/4 Hz.
  if (!Write(music / "menu.ogg",
             Mix(kRate * 4, {{220.0, 0.3}, {261.75, 0.2}, {329.75, 0.2}, {110.0, 0.3}}, 2, 0.3, 0), serial++))
    return false;
  // Two-second loops (multiples of 1/2 Hz): more pulses and higher voices as
  // the fire grows.
  for (int level = 1; level <= 4; ++level) {
    std::vector<Tone> tones = {{55.0 * level, 0.35}, {82.5 * level, 0.2}};
    if (level >= 3) tones.push_back({330.0, 0.15});
    if (level >= 4) tones.push_back({495.5, 0.12});
    const std::string name = "ingame" + std::to_string(level) + ".ogg";
    if (!Write(music / name, Mix(kRate * 2, tones, 2.0 * level, 0.2 + 0.15 * level, 0), serial++))
      return false;
  }
  if (!Write(music / "win.ogg",
             Mix(kRate * 2, {{261.5, 0.3}, {329.5, 0.25}, {392.0, 0.25}, {523.0, 0.2}}, 0, 0, 1.5), serial++))
    return false;
  if (!Write(music / "lose.ogg", Mix(kRate * 2, {{220.0, 0.3}, {207.5, 0.25}, {155.5, 0.25}}, 0, 0, 1.2),
             serial++))
    return false;
  // A tenth of a second: less than a third of a stream buffer.
  return Write(effects / "spark.ogg", Mix(kRate / 10, {{880.0, 0.4}, {1320.0, 0.2}}, 0, 0, 30.0), serial++);
}

}  // namespace vnmake
