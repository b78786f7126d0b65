// The music's streamed files, synthesised and encoded as Ogg Vorbis: the
// menu's piece, four in-game loops of rising intensity (the calm ones a pad,
// a bass and a plucked arpeggio; the intense ones add drums and a lead that
// climbs higher), a win and a lose piece, and an effect shorter than a third
// of a stream buffer. Each piece is a chord progression with a melody drawn
// from its scale by a seeded generator, in two halves that differ (the
// second brings in more voices), so the music changes as it plays. A loop's
// notes that ring past its end are folded onto its start, so it joins
// itself without a click. The script that plays them is hand-written
// (data-src/sounds/music/Varnholt.spt).

#include <algorithm>
#include <array>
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

double MidiHz(double note) {
  return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// A stereo float buffer that notes are added into; a looping piece wraps
// what rings past its end onto its start.
class CScore {
 public:
  CScore(double seconds, bool loop) : m_Frames(size_t(seconds * kRate)), m_Loop(loop) {
    m_Left.assign(m_Frames, 0.0f);
    m_Right.assign(m_Frames, 0.0f);
  }
  void Add(size_t frame, float value, float pan) {
    if (frame >= m_Frames) {
      if (!m_Loop) return;
      frame %= m_Frames;
    }
    m_Left[frame] += value * (1.0f - pan);
    m_Right[frame] += value * pan;
  }
  size_t Frames() const { return m_Frames; }
  // Interleaved 16-bit samples, the loudest peak brought to the level.
  std::vector<int16_t> Render(float peakLevel) const {
    float peak = 1e-6f;
    for (size_t i = 0; i < m_Frames; ++i) peak = std::max({peak, std::fabs(m_Left[i]), std::fabs(m_Right[i])});
    const float gain = peakLevel / peak;
    std::vector<int16_t> out(m_Frames * 2);
    for (size_t i = 0; i < m_Frames; ++i) {
      out[i * 2] = int16_t(std::lround(std::clamp(m_Left[i] * gain, -1.0f, 1.0f) * 32767.0f));
      out[i * 2 + 1] = int16_t(std::lround(std::clamp(m_Right[i] * gain, -1.0f, 1.0f) * 32767.0f));
    }
    return out;
  }

 private:
  size_t m_Frames;
  bool m_Loop;
  std::vector<float> m_Left, m_Right;
};

// One cycle of a soft sawtooth (its first eight harmonics), looked up by
// phase.
const std::array<float, 2048>& SawTable() {
  static const std::array<float, 2048> table = [] {
    std::array<float, 2048> t{};
    for (size_t i = 0; i < t.size(); ++i) {
      double v = 0.0;
      for (int h = 1; h <= 8; ++h) v += std::sin(2.0 * kPi * h * double(i) / double(t.size())) / h;
      t[i] = float(v * 0.55);
    }
    return t;
  }();
  return table;
}

float Saw(double phase) {
  const auto& table = SawTable();
  return table[size_t(phase * double(table.size())) & (table.size() - 1)];
}

uint32_t g_Noise = 0x1234567u;
float Noise() {
  g_Noise = g_Noise * 1664525u + 1013904223u;
  return float(g_Noise >> 8) / float(1u << 23) - 1.0f;
}

enum class Voice { kPad, kBass, kLead, kPluck, kBell };

// Adds a note: start and length in seconds, a MIDI pitch, a level and a
// place between left (0) and right (1).
void Note(CScore& score, Voice voice, double start, double length, double pitch, float level, float pan) {
  const double hz = MidiHz(pitch);
  const size_t first = size_t(start * kRate);
  if (voice == Voice::kPluck) {
    // A plucked string: a burst of noise in a delay line that loses its
    // brightness each pass.
    const size_t period = std::max<size_t>(2, size_t(double(kRate) / hz));
    std::vector<float> line(period);
    for (float& s : line) s = Noise();
    const size_t count = size_t(std::min(length + 0.6, 2.0) * kRate);
    float last = 0.0f;
    for (size_t i = 0; i < count; ++i) {
      const size_t k = i % period;
      const float value = line[k];
      line[k] = 0.5f * (value + last) * 0.996f;
      last = value;
      score.Add(first + i, value * level, pan);
    }
    return;
  }
  const double attack = voice == Voice::kPad ? 0.6 : voice == Voice::kLead ? 0.03 : 0.005;
  const double release = voice == Voice::kPad ? 0.8 : voice == Voice::kBell ? 1.2 : 0.15;
  const size_t count = size_t((length + release) * kRate);
  double phase = 0.0, phase2 = 0.0;
  for (size_t i = 0; i < count; ++i) {
    const double t = double(i) / kRate;
    double envelope = std::min(1.0, t / attack);
    if (t > length) envelope *= std::max(0.0, 1.0 - (t - length) / release);
    float value = 0.0f;
    switch (voice) {
      case Voice::kPad:
        // Two saws a little apart in pitch, slowly beating.
        phase += hz / kRate;
        phase2 += hz * 1.004 / kRate;
        value = 0.5f * (Saw(phase - std::floor(phase)) + Saw(phase2 - std::floor(phase2)));
        break;
      case Voice::kBass:
        phase += hz / kRate;
        value = float(std::sin(2.0 * kPi * phase) + 0.35 * std::sin(4.0 * kPi * phase));
        envelope *= std::exp(-t * 2.5) * 0.7 + 0.3;
        break;
      case Voice::kLead: {
        // A saw with a slow vibrato, a little softened.
        const double vibrato = 1.0 + 0.004 * std::sin(2.0 * kPi * 5.5 * t) * std::min(1.0, t * 3.0);
        phase += hz * vibrato / kRate;
        value = 0.6f * Saw(phase - std::floor(phase)) + 0.4f * float(std::sin(2.0 * kPi * phase));
        break;
      }
      case Voice::kBell:
        phase += hz / kRate;
        value = float(std::sin(2.0 * kPi * phase) + 0.4 * std::sin(2.0 * kPi * phase * 2.76) * std::exp(-t * 6.0));
        envelope *= std::exp(-t * 2.0);
        break;
      case Voice::kPluck: break;
    }
    score.Add(first + i, value * float(envelope) * level, pan);
  }
}

// Drums: a kick (a falling sine), a snare (noise and a tone), a hat (short
// bright noise).
enum class Drum { kKick, kSnare, kHat };
void Hit(CScore& score, Drum drum, double start, float level) {
  const size_t first = size_t(start * kRate);
  const size_t count = size_t((drum == Drum::kHat ? 0.05 : drum == Drum::kSnare ? 0.18 : 0.3) * kRate);
  double phase = 0.0;
  float high = 0.0f, previous = 0.0f;
  for (size_t i = 0; i < count; ++i) {
    const double t = double(i) / kRate;
    float value = 0.0f;
    if (drum == Drum::kKick) {
      phase += (45.0 + 90.0 * std::exp(-t * 30.0)) / kRate;
      value = float(std::sin(2.0 * kPi * phase) * std::exp(-t * 9.0));
    } else {
      const float n = Noise();
      high = n - previous;  // the noise's upper part
      previous = n;
      if (drum == Drum::kSnare) {
        phase += 190.0 / kRate;
        value = float((0.7 * high + 0.4 * std::sin(2.0 * kPi * phase)) * std::exp(-t * 18.0));
      } else {
        value = float(high * 0.5 * std::exp(-t * 60.0));
      }
    }
    score.Add(first + i, value * level, drum == Drum::kHat ? 0.65f : 0.5f);
  }
}

struct Piece {
  double bpm;
  int bars;                       // four beats a bar
  int root;                       // MIDI note of the key
  std::vector<std::vector<int>> chords;  // each a bar or more, steps above the root
  std::vector<int> scale;         // the melody's steps above the root
  int intensity;                  // 0 quiet to 4 driving
  uint32_t seed;
};

// Lays a piece out: chords change every two bars; the second half of the
// piece brings in the voices of one intensity higher.
void Compose(CScore& score, const Piece& piece) {
  const double beat = 60.0 / piece.bpm;
  const double bar = beat * 4.0;
  uint32_t state = piece.seed;
  auto random = [&state](int n) {
    state = state * 1103515245u + 12345u;
    return int((state >> 16) % uint32_t(n));
  };
  int melodyStep = 2;
  for (int b = 0; b < piece.bars; ++b) {
    const std::vector<int>& chord = piece.chords[size_t(b / 2) % piece.chords.size()];
    const double start = b * bar;
    const int level = piece.intensity + (b >= piece.bars / 2 ? 1 : 0);
    // Pad: the chord held over two bars.
    if (b % 2 == 0) {
      for (size_t k = 0; k < chord.size(); ++k)
        Note(score, Voice::kPad, start, bar * 2.0 - 0.1, piece.root + chord[k], 0.07f, 0.3f + 0.2f * float(k));
    }
    // Bass: the chord's root on beats one and three (every beat when intense).
    const int bassEvery = level >= 3 ? 1 : 2;
    for (int q = 0; q < 4; q += bassEvery)
      Note(score, Voice::kBass, start + q * beat, beat * bassEvery * 0.8, piece.root + chord[0] - 12, 0.14f, 0.5f);
    // Arpeggio: the chord's notes in eighths, plucked.
    if (level >= 1) {
      for (int e = 0; e < 8; ++e) {
        const int note = piece.root + chord[size_t(e) % chord.size()] + (e >= 4 ? 12 : 0);
        Note(score, Voice::kPluck, start + e * beat / 2.0, beat / 2.0, note + 12, 0.3f, e % 2 == 0 ? 0.3f : 0.7f);
      }
    }
    // Melody: a walk over the scale, longer notes when calm.
    if (level >= 2 || piece.intensity == 0) {
      const bool lead = level >= 2;
      double t = 0.0;
      while (t < 4.0 - 1e-9) {
        const double length = (level >= 3 ? 0.5 : 1.0) * (random(3) == 0 ? 2.0 : 1.0);
        melodyStep = std::clamp(melodyStep + random(5) - 2, 0, int(piece.scale.size()) * 2 - 1);
        const int octave = melodyStep / int(piece.scale.size());
        const int note = piece.root + 12 + 12 * octave + piece.scale[size_t(melodyStep) % piece.scale.size()] +
                         (level >= 4 ? 12 : 0);
        // A rest now and then lets the tune breathe.
        if (random(6) != 0)
          Note(score, lead ? Voice::kLead : Voice::kBell, start + t * beat, std::min(length, 4.0 - t) * beat * 0.9,
               note, lead ? 0.16f : 0.3f, 0.45f);
        t += length;
      }
    }
    // Drums when the fire runs.
    if (level >= 3) {
      for (int q = 0; q < 4; ++q) {
        Hit(score, q % 2 == 0 ? Drum::kKick : Drum::kSnare, start + q * beat, q % 2 == 0 ? 0.35f : 0.3f);
        Hit(score, Drum::kHat, start + q * beat + beat / 2.0, 0.4f);
        if (level >= 4) Hit(score, Drum::kHat, start + q * beat + beat / 4.0, 0.25f);
      }
    }
  }
}

// A short piece of rising (win) or falling (lose) notes over a held chord.
CScore Sting(bool win) {
  CScore score(6.0, false);
  const int root = win ? 60 : 57;
  const std::vector<int> chord = win ? std::vector<int>{0, 4, 7} : std::vector<int>{0, 3, 7};
  for (size_t k = 0; k < chord.size(); ++k)
    Note(score, Voice::kPad, win ? 0.0 : 0.2, 4.2, root + chord[k] - 12, 0.12f, 0.3f + 0.2f * float(k));
  const std::vector<int> line = win ? std::vector<int>{0, 4, 7, 12, 16, 19, 24} : std::vector<int>{12, 10, 7, 3, 2, 0, -5};
  for (size_t i = 0; i < line.size(); ++i) {
    const double at = win ? 0.18 * double(i) : 0.45 * double(i);
    Note(score, win ? Voice::kLead : Voice::kBell, at, i + 1 == line.size() ? 2.5 : 0.3, root + line[i], 0.2f,
         0.5f);
    Note(score, Voice::kPluck, at, 0.3, root + line[i] - 12, 0.15f, 0.35f);
    Note(score, Voice::kBass, at, 0.4, root + (win ? chord[i % 3] : chord[0]) - 24, 0.25f, 0.5f);
  }
  if (win) {
    for (int q = 0; q < 6; ++q) Hit(score, q % 2 == 0 ? Drum::kKick : Drum::kSnare, 0.36 * q, 0.4f);
  }
  return score;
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
  g_Noise = 0x1234567u;
  int serial = 1;
  const std::vector<int> minorScale = {0, 2, 3, 5, 7, 8, 10};
  const std::vector<int> pentatonic = {0, 3, 5, 7, 10};
  // The menu: A minor, unhurried, sixteen bars (48 seconds).
  {
    const Piece menu{80.0, 16, 57, {{0, 3, 7}, {-4, 0, 3}, {3, 7, 10}, {-2, 2, 5}}, minorScale, 0, 11};
    CScore score(16 * 4 * 60.0 / menu.bpm, true);
    Compose(score, menu);
    if (!Write(music / "menu.ogg", score.Render(0.7f), serial++)) return false;
  }
  // In the level: the same key, faster as the fire grows; eight bars each
  // (15 to 23 seconds), the script loops them.
  const double tempos[] = {84.0, 96.0, 112.0, 128.0};
  for (int level = 1; level <= 4; ++level) {
    const Piece piece{tempos[level - 1], 8, 50,
                      level <= 2 ? std::vector<std::vector<int>>{{0, 3, 7}, {-2, 2, 5}, {-4, 0, 3}, {-5, -2, 2}}
                                 : std::vector<std::vector<int>>{{0, 3, 7}, {1, 5, 8}, {-2, 2, 5}, {-4, 0, 3}},
                      level <= 2 ? minorScale : pentatonic, level - 1, uint32_t(100 + level)};
    CScore score(piece.bars * 4 * 60.0 / piece.bpm, true);
    Compose(score, piece);
    const std::string name = "ingame" + std::to_string(level) + ".ogg";
    if (!Write(music / name, score.Render(0.55f + 0.05f * float(level)), serial++)) return false;
  }
  if (!Write(music / "win.ogg", Sting(true).Render(0.7f), serial++)) return false;
  if (!Write(music / "lose.ogg", Sting(false).Render(0.6f), serial++)) return false;
  // A tenth of a second: less than a third of a stream buffer.
  CScore spark(0.1, false);
  Note(spark, Voice::kBell, 0.0, 0.05, 81, 0.5f, 0.5f);
  Note(spark, Voice::kBell, 0.0, 0.05, 88, 0.3f, 0.5f);
  return Write(effects / "spark.ogg", spark.Render(0.6f), serial++);
}

}  // namespace vnmake
