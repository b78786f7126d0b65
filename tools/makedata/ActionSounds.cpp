// Short synthesised sounds of the unit actions: the cry of a saved civilian
// (three variants that the game picks from at random) and the boarding
// click of carriers; and the interface's button sounds, the rollover one
// with a finer "_hi" twin for the high sound quality, and the results'
// rising bar notes "ui/bars/0.wav" to "20.wav"; the in-game interface's
// clicks and slides, the units' select calls ("select_1.wav" on, the game
// picks one at random; the crews' in voices), the rain's loop, the vehicles'
// engine, rotor and propeller loops, the pump truck's water and the splash
// of an aircraft's drop. Plain 16-bit mono PCM, made from
// sine sweeps and a seeded noise so that a rebuild gives the same bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vnmake {

namespace {

constexpr uint32_t kRate = 22050;

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

// The file's bytes: a RIFF header for 16-bit mono PCM and the samples.
bool WriteWave(const std::filesystem::path& file, const std::vector<int16_t>& samples, uint32_t rate) {
  const uint32_t count = uint32_t(samples.size());
  std::vector<uint8_t> bytes;
  bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
  PutU32(bytes, 36 + count * 2);
  bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutU32(bytes, 16);
  PutU16(bytes, 1);  // PCM
  PutU16(bytes, 1);  // mono
  PutU32(bytes, rate);
  PutU32(bytes, rate * 2);
  PutU16(bytes, 2);
  PutU16(bytes, 16);
  bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
  PutU32(bytes, count * 2);
  for (int16_t sample : samples) PutU16(bytes, uint16_t(sample));
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return static_cast<bool>(out);
}

// A sweep from one pitch to another under a short attack and a decay.
bool WriteSweep(const std::filesystem::path& file, float seconds, float fromHz, float toHz,
                uint32_t rate = kRate) {
  const uint32_t count = uint32_t(seconds * float(rate));
  std::vector<int16_t> samples(count);
  double phase = 0.0;
  for (uint32_t i = 0; i < count; ++i) {
    const double t = double(i) / double(count);
    const double hz = fromHz + (toHz - fromHz) * t;
    phase += 2.0 * M_PI * hz / rate;
    const double envelope = std::min(1.0, t * 20.0) * (1.0 - t);
    samples[i] = int16_t(std::lround(std::sin(phase) * envelope * 12000.0));
  }
  return WriteWave(file, samples, rate);
}

// Two sweeps one after the other: the calls of the units' select sounds.
bool WriteCall(const std::filesystem::path& file, float hz, float rise) {
  std::vector<int16_t> samples;
  for (const float step : {0.0f, rise}) {
    const float from = hz * (1.0f + step), to = hz * (1.0f + step) * 1.1f;
    const uint32_t count = uint32_t(0.12f * float(kRate));
    double phase = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
      const double t = double(i) / double(count);
      phase += 2.0 * M_PI * (from + (to - from) * t) / kRate;
      const double envelope = std::min(1.0, t * 20.0) * (1.0 - t);
      samples.push_back(int16_t(std::lround(std::sin(phase) * envelope * 10000.0)));
    }
  }
  return WriteWave(file, samples, kRate);
}

// A loop of soft noise, smoothed into a patter: the same seed gives the same
// bytes. Its end is faded into its start, so the loop does not click. A
// larger smoothing step keeps more of the hiss (the pump truck's water).
bool WriteRain(const std::filesystem::path& file, float seconds, uint32_t seed = 0x2545F491u,
               double smoothing = 0.35, double level = 5000.0) {
  const uint32_t count = uint32_t(seconds * float(kRate));
  std::vector<int16_t> samples(count);
  double low = 0.0;
  for (uint32_t i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double white = double(seed >> 8) / double(1u << 24) * 2.0 - 1.0;
    low += (white - low) * smoothing;
    samples[i] = int16_t(std::lround(low * level));
  }
  // Cross-fade the last tenth into the start so the loop joins smoothly.
  const uint32_t fade = count / 10;
  for (uint32_t i = 0; i < fade; ++i) {
    const double t = double(i) / double(fade);
    const int16_t tail = samples[count - fade + i];
    samples[i] = int16_t(std::lround(samples[i] * t + tail * (1.0 - t)));
  }
  samples.resize(count - fade);
  return WriteWave(file, samples, kRate);
}

// A diesel's loop: a fundamental rich in harmonics, each cylinder's firing
// a thump of noise, and a rumble; whole firing periods long.
bool WriteDiesel(const std::filesystem::path& file, float hz, uint32_t cycles, uint32_t seed) {
  const uint32_t count = uint32_t(std::lround(double(cycles) * kRate / hz));
  std::vector<int16_t> samples(count);
  double low = 0.0;
  for (uint32_t i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double white = double(seed >> 8) / double(1u << 24) * 2.0 - 1.0;
    low += (white - low) * 0.15;
    const double phase = 2.0 * M_PI * double(cycles) * double(i) / double(count);
    const double firing = std::pow(0.5 + 0.5 * std::cos(phase), 6.0);  // a pulse each cycle
    double tone = 0.0;
    for (int h = 1; h <= 6; ++h) tone += std::sin(h * phase) / h;
    const double value = tone * 0.35 + low * (0.5 + 1.6 * firing);
    samples[i] = int16_t(std::lround(std::clamp(value, -1.0, 1.0) * 11000.0));
  }
  return WriteWave(file, samples, kRate);
}

// A rotor's loop: the blades chop the air (bursts of low noise at the blade
// rate) over a turbine's whine; whole chops long.
bool WriteRotor(const std::filesystem::path& file, float chopsPerSecond, uint32_t chops, float whineHz,
                uint32_t seed) {
  const uint32_t count = uint32_t(std::lround(double(chops) * kRate / chopsPerSecond));
  std::vector<int16_t> samples(count);
  double low = 0.0, lower = 0.0;
  for (uint32_t i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double white = double(seed >> 8) / double(1u << 24) * 2.0 - 1.0;
    low += (white - low) * 0.08;
    lower += (low - lower) * 0.2;
    const double phase = double(chops) * double(i) / double(count);
    const double within = phase - std::floor(phase);
    const double chop = std::exp(-within * 9.0);
    const double whine = std::sin(2.0 * M_PI * whineHz * double(i) / kRate) * 0.06;
    const double value = lower * (0.6 + 4.0 * chop) + whine + std::sin(2.0 * M_PI * phase) * chop * 0.25;
    samples[i] = int16_t(std::lround(std::clamp(value, -1.0, 1.0) * 14000.0));
  }
  return WriteWave(file, samples, kRate);
}

// Water let go from the air: a heavy splash of noise that thins out, over a
// low thud, and drops falling after it.
bool WriteSplash(const std::filesystem::path& file, uint32_t seed) {
  const uint32_t count = uint32_t(1.6 * kRate);
  std::vector<int16_t> samples(count);
  double low = 0.0, drop = 0.0, dropHz = 0.0, dropPhase = 0.0;
  for (uint32_t i = 0; i < count; ++i) {
    const double t = double(i) / kRate;
    seed = seed * 1664525u + 1013904223u;
    const double white = double(seed >> 8) / double(1u << 24) * 2.0 - 1.0;
    low += (white - low) * (0.2 + 0.6 * std::min(1.0, t));
    // A drop now and then: a short rising blip.
    if ((seed >> 4) % 1200u == 0u && t > 0.2) {
      drop = 0.5;
      dropHz = 900.0 + double((seed >> 12) % 900u);
    }
    dropPhase += 2.0 * M_PI * dropHz / kRate;
    dropHz *= 1.0002;
    drop *= 0.996;
    const double envelope = std::min(1.0, t * 40.0) * std::exp(-t * 2.2);
    const double thud = std::sin(2.0 * M_PI * 55.0 * t) * std::exp(-t * 8.0);
    const double value = low * envelope * 1.3 + thud * 0.5 + std::sin(dropPhase) * drop * 0.4;
    samples[i] = int16_t(std::lround(std::clamp(value, -1.0, 1.0) * 14000.0));
  }
  return WriteWave(file, samples, kRate);
}

// A voice's call: a buzz at the speaker's pitch through the resonances of
// two vowels, one a syllable, the pitch falling at the end (a spoken
// "ready", "on it").
bool WriteVoice(const std::filesystem::path& file, float pitchHz, const float (&vowels)[2][3]) {
  const uint32_t syllable = uint32_t(0.16 * kRate);
  std::vector<int16_t> samples;
  double phase = 0.0;
  for (int s = 0; s < 2; ++s) {
    // Two-pole resonators at the vowel's three formants.
    double y1[3] = {}, y2[3] = {};
    for (uint32_t i = 0; i < syllable; ++i) {
      const double t = double(i) / double(syllable);
      const double hz = pitchHz * (s == 0 ? 1.0 + 0.08 * t : 1.08 - 0.25 * t);
      phase += hz / kRate;
      const double source = (phase - std::floor(phase)) * 2.0 - 1.0;
      double value = 0.0;
      for (int f = 0; f < 3; ++f) {
        const double r = 0.985 - 0.01 * f;
        const double c = 2.0 * r * std::cos(2.0 * M_PI * vowels[s][f] / kRate);
        const double y = source + c * y1[f] - r * r * y2[f];
        y2[f] = y1[f];
        y1[f] = y;
        value += y * (f == 0 ? 0.08 : f == 1 ? 0.05 : 0.025);
      }
      const double envelope = std::min(1.0, t * 12.0) * std::min(1.0, (1.0 - t) * 8.0);
      samples.push_back(int16_t(std::lround(std::clamp(value * envelope, -1.0, 1.0) * 12000.0)));
    }
    samples.insert(samples.end(), size_t(0.03 * kRate), 0);
  }
  return WriteWave(file, samples, kRate);
}

}  // namespace

// The pump truck's loops, which its mesh's sound triggers play: the engine
// while it moves, the water while its cannon puts out fire.
bool WriteVehicleSounds(const std::string& dataFolder) {
  const std::filesystem::path vehicles = std::filesystem::path(dataFolder) / "sounds" / "vehicles";
  bool ok = WriteDiesel(vehicles / "pumptruck_engine.wav", 36.75f, 72, 0x51A7u);
  ok = WriteRain(vehicles / "pumptruck_water.wav", 1.5f, 0x6C8E9CF5u, 0.8, 7000.0) && ok;
  // The other vehicles' engines, rotors and propellers, and the drop of an
  // aircraft's water.
  ok = WriteDiesel(vehicles / "bulldozer_engine.wav", 24.5f, 49, 0x7E11u) && ok;
  ok = WriteDiesel(vehicles / "carrier_engine.wav", 31.5f, 63, 0x3C0Du) && ok;
  ok = WriteRotor(vehicles / "helicopter_rotor.wav", 18.375f, 36, 1470.0f, 0x9F3Bu) && ok;
  ok = WriteRotor(vehicles / "chinook_rotor.wav", 10.5f, 21, 1050.0f, 0x2B7Du) && ok;
  ok = WriteDiesel(vehicles / "airplane_engine.wav", 73.5f, 147, 0x6A01u) && ok;
  ok = WriteSplash(vehicles / "water_drop.wav", 0x44F1u) && ok;
  return ok;
}

bool WriteActionSounds(const std::string& dataFolder) {
  const std::filesystem::path sounds = std::filesystem::path(dataFolder) / "sounds";
  bool ok = true;
  const float cries[3][2] = {{520.0f, 880.0f}, {600.0f, 1000.0f}, {480.0f, 760.0f}};
  for (int i = 0; i < 3; ++i) {
    const std::string name = "saved_" + std::to_string(i + 1) + ".wav";
    ok = WriteSweep(sounds / "peeps" / "ped" / name, 0.45f, cries[i][0], cries[i][1]) && ok;
  }
  ok = WriteSweep(sounds / "ui" / "load_up.wav", 0.15f, 300.0f, 180.0f) && ok;
  // Structure placement: a rising chirp when it stands, a low falling buzz
  // when it is refused.
  ok = WriteSweep(sounds / "ui" / "place_building.wav", 0.2f, 400.0f, 900.0f) && ok;
  ok = WriteSweep(sounds / "ui" / "cannot_do.wav", 0.25f, 220.0f, 140.0f) && ok;
  return ok;
}

bool WriteInGameSounds(const std::string& dataFolder) {
  const std::filesystem::path sounds = std::filesystem::path(dataFolder) / "sounds";
  const std::filesystem::path ui = sounds / "ui";
  // The HUD's buttons beside the interface's own ("alt_rollover",
  // "ingame_downclick_a"): the rollover a pitch apart, the clicks short ticks.
  bool ok = WriteSweep(ui / "alt_rollover_c.wav", 0.05f, 1300.0f, 1500.0f);
  ok = WriteSweep(ui / "ingame_downclick_b.wav", 0.04f, 900.0f, 700.0f) && ok;
  ok = WriteSweep(ui / "ingame_downclick_c.wav", 0.04f, 1100.0f, 850.0f) && ok;
  // The top panel sliding up and down.
  ok = WriteSweep(ui / "menu_up.wav", 0.18f, 300.0f, 600.0f) && ok;
  ok = WriteSweep(ui / "menu_down.wav", 0.18f, 600.0f, 300.0f) && ok;
  // A unit lost, and a structure blown up.
  ok = WriteSweep(ui / "death.wav", 0.6f, 330.0f, 110.0f) && ok;
  ok = WriteSweep(ui / "screen_explosion.wav", 0.5f, 160.0f, 40.0f) && ok;
  // Select calls: people higher, vehicles lower, each kind its own pitch.
  const struct {
    const char* folder;
    const char* prefix;
    float hz;
  } calls[] = {
      {"peeps/crew", "select_", 440.0f},          {"peeps/hotshot", "select_", 494.0f},
      {"peeps/backburner", "select_", 392.0f},    {"vehicles", "bombadier_select_", 220.0f},
      {"vehicles", "bulldozer_select_", 147.0f},  {"vehicles", "watertruck_select_", 196.0f},
      {"vehicles", "helicopter_select_", 262.0f}, {"vehicles", "chinook_select_", 175.0f},
      {"vehicles", "airplane_select_", 294.0f},
  };
  // The crews answer in voices (two vowels each: "ready", "on it"); the
  // vehicles' drivers by their radio's chirp.
  const float answers[2][2][3] = {{{530.0f, 1840.0f, 2480.0f}, {270.0f, 2290.0f, 3010.0f}},
                                  {{570.0f, 840.0f, 2410.0f}, {390.0f, 1990.0f, 2550.0f}}};
  for (const auto& call : calls) {
    const bool person = std::strncmp(call.folder, "peeps", 5) == 0;
    for (int i = 0; i < 2; ++i) {
      const std::string name = call.prefix + std::to_string(i + 1) + ".wav";
      ok = (person ? WriteVoice(sounds / call.folder / name, call.hz * 0.3f, answers[i])
                   : WriteCall(sounds / call.folder / name, call.hz, i == 0 ? 0.25f : -0.2f)) &&
           ok;
    }
  }
  ok = WriteRain(sounds / "ambience" / "rain.wav", 2.2f) && ok;
  return ok;
}

bool WriteInterfaceSounds(const std::string& dataFolder) {
  const std::filesystem::path ui = std::filesystem::path(dataFolder) / "sounds" / "ui";
  bool ok = WriteSweep(ui / "rollover.wav", 0.05f, 1800.0f, 2000.0f);
  ok = WriteSweep(ui / "rollover_hi.wav", 0.05f, 1800.0f, 2000.0f, 44100) && ok;
  ok = WriteSweep(ui / "back.wav", 0.12f, 700.0f, 420.0f) && ok;
  ok = WriteSweep(ui / "downclick.wav", 0.04f, 1200.0f, 900.0f) && ok;
  // The in-game dialogs' and arrows' own sounds, and the maker's jingle.
  ok = WriteSweep(ui / "ingame_rollover.wav", 0.04f, 1500.0f, 1700.0f) && ok;
  ok = WriteSweep(ui / "ingame_downclick_a.wav", 0.05f, 1000.0f, 800.0f) && ok;
  ok = WriteSweep(ui / "alt_rollover.wav", 0.04f, 1300.0f, 1500.0f) && ok;
  ok = WriteSweep(ui / "alt_downclick.wav", 0.05f, 900.0f, 700.0f) && ok;
  ok = WriteSweep(ui / "turn.wav", 0.08f, 600.0f, 800.0f) && ok;
  ok = WriteSweep(ui.parent_path() / "other" / "splash_quorlwick.wav", 1.2f, 330.0f, 660.0f) && ok;
  // The results' bar notes: one a bar frame, a semitone apart, rising.
  for (int i = 0; i <= 20; ++i) {
    const float hz = 330.0f * std::pow(2.0f, float(i) / 12.0f);
    ok = WriteSweep(ui / "bars" / (std::to_string(i) + ".wav"), 0.09f, hz, hz) && ok;
  }
  return ok;
}

}  // namespace vnmake
