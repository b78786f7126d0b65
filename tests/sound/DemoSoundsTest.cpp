// The shipped music and level sounds played through the sound manager onto
// the null output and taken from its buffers as the output would hear them:
// the music script's menu piece and its in-level loops, calm and intense,
// and the fire, engine, rotor and water sounds and a crew's voice. Each
// must spread its energy over low (below 250 Hz), middle and high (above
// 1 kHz) bands (not one tone) and, for the music, change from second to
// second.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "OggFixtures.h"
#include "TestSupport.h"
#include "core/resources/ResourceTable.h"
#include "platform/audio/null/NullAudio.h"
#include "platform/time/Time.h"
#include "sound/DMusicScript.h"
#include "sound/SoundMan.h"
#include "sound/SoundResources.h"
#include "sound/VorbisActiveSound.h"

using namespace vntest;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The power at log-spaced frequencies from 60 Hz to 8 kHz (Goertzel).
constexpr int kBins = 40;
// The exponent runs from 0 to 1 over kBins - 1 steps, so the first bin falls on 60 Hz and the last
// on 8 kHz. Neighbouring bins stand about 13 percent apart: bins 0 to 11 lie below 250 Hz, 12 to
// 22 below 1 kHz and 23 to 39 above it.
double BinHz(int bin) {
  return 60.0 * std::pow(8000.0 / 60.0, double(bin) / (kBins - 1));
}
// Averaged over Hann-windowed pieces of 4096 samples, so that each bin
// hears a band about 20 Hz wide.
std::vector<double> Spectrum(const std::vector<float>& samples, size_t first, size_t count, double rate) {
  constexpr size_t kWindow = 4096;
  std::vector<double> power(kBins, 0.0);
  std::vector<double> window(kWindow);
  // The window falls to zero at the ends of a piece; without it the cut edges would smear a tone's
  // power over distant bins.
  for (size_t i = 0; i < kWindow; ++i) window[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(kWindow));
  const size_t end = std::min(first + count, samples.size());
  int pieces = 0;
  // Pieces lie end to end, and a rest shorter than the window is left out: 44100 samples give 10
  // pieces and leave the last 3140 samples unread.
  for (size_t at = first; at + kWindow <= end; at += kWindow, ++pieces) {
    for (int bin = 0; bin < kBins; ++bin) {
      // The recurrence needs this one coefficient per frequency, which need not be a multiple of
      // rate / 4096. The bins reach 8 kHz, so they all stay within half the rate only from 16 kHz
      // up.
      const double coefficient = 2.0 * std::cos(2.0 * kPi * BinHz(bin) / rate);
      double s1 = 0.0, s2 = 0.0;
      for (size_t i = 0; i < kWindow; ++i) {
        const double s = samples[at + i] * window[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
      }
      // The squared magnitude comes from the last two states alone. It is not scaled by the
      // window's length, so only ratios between bins carry meaning.
      power[size_t(bin)] += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    }
  }
  // With fewer than 4096 samples no piece was added, and dividing by 1 keeps the zeros from
  // turning into NaN.
  for (double& p : power) p /= double(std::max(pieces, 1));
  return power;
}

struct Bands {
  double low = 0.0, middle = 0.0, high = 0.0;  // shares of the whole
  int lit = 0;                                // bins within 20 dB of the loudest
};
// The shares need the total and the lit bins need the loudest one, so a first pass gathers both
// before either is used.
Bands Measure(const std::vector<double>& power) {
  Bands bands;
  double total = 0.0, loudest = 0.0;
  for (int bin = 0; bin < kBins; ++bin) {
    const double p = power[size_t(bin)];
    total += p;
    loudest = std::max(loudest, p);
    if (BinHz(bin) < 250.0) {
      bands.low += p;
    } else if (BinHz(bin) < 1000.0) {
      bands.middle += p;
    } else {
      bands.high += p;
    }
  }
  // Silence, or a spectrum of too few samples, has no shares: all fields stay 0, and the tests'
  // minimum of lit bins then fails it.
  if (total <= 0.0) return bands;
  bands.low /= total, bands.middle /= total, bands.high /= total;
  // A hundredth of the loudest power is 20 dB down. The loudest bin counts itself, so a pure tone
  // still gives at least 1.
  for (double p : power) bands.lit += p >= loudest * 0.01 ? 1 : 0;
  return bands;
}

// The sum is divided by count even where the samples run out first, so the part past the end
// weighs as silence. A count of 0 gives 0.
double Rms(const std::vector<float>& samples, size_t first, size_t count) {
  double sum = 0.0;
  for (size_t i = first; i < first + count && i < samples.size(); ++i) sum += double(samples[i]) * samples[i];
  return std::sqrt(sum / double(std::max<size_t>(count, 1)));
}

// 16-bit little-endian frames of the channels, mixed to one channel.
std::vector<float> ToMono(const uint8_t* bytes, size_t size, uint32_t channels) {
  std::vector<float> out;
  const size_t frameBytes = 2 * size_t(channels);
  // An incomplete frame at the end is dropped.
  for (size_t at = 0; at + frameBytes <= size; at += frameBytes) {
    float sum = 0.0f;
    for (uint32_t c = 0; c < channels; ++c) {
      int16_t v;
      // Copied instead of cast, because a byte pointer need not be aligned for int16_t. The host
      // has to be little-endian as well for the value to come out right.
      std::memcpy(&v, bytes + at + 2 * c, 2);
      sum += float(v) / 32768.0f;
    }
    // The mean keeps the result between -1 and 1, but channels of opposite phase cancel each
    // other.
    out.push_back(sum / float(channels));
  }
  return out;
}

// Runs a CSoundMan on the null device over a copy of the built sounds, under the relative paths
// the tests play. m_Man is declared after m_Table, so it is destroyed before the table it was
// given.
class DemoSounds : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recursive copy creates data/sounds itself but not its parent, so data has to exist
    // first.
    std::filesystem::create_directories("data");
    std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data/sounds", "data/sounds",
                          std::filesystem::copy_options::recursive);
    RegisterSoundResources();
    // The lambda holds this, so TearDown has to take it out again before the fixture goes. Time
    // stands still until a test raises m_Ms.
    plat::time::SetTimeSource([this] { return m_Ms; });
    ASSERT_TRUE(m_Man.Init(&m_Table, nullptr, nullptr));
    m_Out = dynamic_cast<plat::audio::NullDevice*>(m_Man.GetAudioDevice());
    ASSERT_NE(m_Out, nullptr);
  }
  void TearDown() override {
    m_Man.StopAllSounds(false);
    plat::time::SetTimeSource(nullptr);
  }

  // About `seconds` of what the script's stream writes after the routine
  // starts it, one channel.
  std::vector<float> HearMusic(const char* routine, double seconds) {
    const SoundHandle music = m_Man.PlayMusicScript("data/sounds/music/Varnholt.spt", 1, true);
    CActiveSound* active = m_Man.GetActiveSound(music);
    // ASSERT macros need a void function, so a failure here is recorded and an empty result
    // returned; the caller's check of the size then ends the test.
    EXPECT_NE(active, nullptr);
    if (active == nullptr) return {};
    auto* script = static_cast<CDMusicScript*>(active);
    script->CallRoutine(routine);
    EXPECT_EQ(script->GetStreamCount(), 1u) << routine;
    if (script->GetStreamCount() != 1) return {};
    const CVorbisActiveSound* sound = script->GetStreamSound(0);
    EXPECT_TRUE(SettleStream(sound->GetStream()));
    plat::audio::NullBufferState state;
    plat::audio::GetNullBufferState(sound->m_Desc.m_Buffer, &state);
    // The first two thirds of the buffer are taken as the start left them; the loop below adds one
    // third a step.
    std::vector<uint8_t> heard(state.data->begin(), state.data->begin() + 2 * kVorbisThird);
    // A second is 44100 frames of 4 bytes, so 10 seconds ask for 1,764,000 bytes, cut down to
    // whole thirds. The two thirds above come on top.
    const int thirds = int(seconds * 44100.0 * 4.0 / kVorbisThird);
    for (int n = 0; n < thirds; ++n) {
      // Read before the clock moves: a fill that finished before a later read would already be
      // counted, and the wait would miss it.
      const uint32_t written = sound->GetStream()->thirdsWritten;
      m_Out->AdvanceClock(double(kVorbisThird) / (44100.0 * 4.0));
      EXPECT_TRUE(WaitUntil([&] { return sound->GetStream()->thirdsWritten > written; }));
      EXPECT_TRUE(SettleStream(sound->GetStream()));
      // The third's number gives its offset in the buffer. The state was fetched once, before the
      // loop, so this relies on its data showing the live buffer.
      const uint32_t third = sound->GetStream()->lastThird;
      heard.insert(heard.end(), state.data->begin() + third * kVorbisThird,
                   state.data->begin() + (third + 1) * kVorbisThird);
    }
    // Comes after the last copy, since stopping can take away the stream that sound and state
    // refer to.
    script->CallRoutine("DM_stop_everything");
    m_Man.StopAllSounds(false);
    return ToMono(heard.data(), heard.size(), 2);
  }

  // The whole of a sound file as the output's buffer holds it.
  std::vector<float> HearSound(const char* path, uint32_t* rate) {
    const SoundId id = m_Table.Register(path);
    const SoundHandle handle = m_Man.PlaySound(id, 0, true, 1.0f, -1);
    CActiveSound* sound = m_Man.GetActiveSound(handle);
    EXPECT_NE(sound, nullptr) << path;
    // The caller's rate stays untouched on this path.
    if (sound == nullptr) return {};
    plat::audio::NullBufferState state;
    EXPECT_TRUE(plat::audio::GetNullBufferState(sound->m_Desc.m_Buffer, &state));
    // Copied out before StopAllSounds ends the sound whose buffer this is. The minimum of one
    // channel keeps the frame size above zero.
    std::vector<float> out =
        ToMono(state.data->data(), state.data->size(), std::max<uint32_t>(state.format.channels, 1));
    *rate = state.format.samplesPerSec;
    m_Man.StopAllSounds(false);
    return out;
  }

  ScopedTempDir m_Dir;
  LockedLog m_Log;
  CResourceTable m_Table;
  CSoundMan m_Man;
  plat::audio::NullDevice* m_Out = nullptr;
  uint32_t m_Ms = 1000;
};

TEST_F(DemoSounds, TheMenuAndLevelMusicSpreadOverTheBandsAndChangeFromSecondToSecond) {
  for (const char* routine : {"DM_music_menu", "DM_ingame_1", "DM_ingame_4"}) {
    const std::vector<float> heard = HearMusic(routine, 10.0);
    // Ten seconds are asked for and more than eight demanded, which leaves room for the cut to
    // whole thirds.
    ASSERT_GT(heard.size(), size_t(44100 * 8)) << routine;
    const Bands whole = Measure(Spectrum(heard, 0, heard.size(), 44100.0));
    EXPECT_GT(whole.low, 0.05) << routine;
    EXPECT_GT(whole.middle, 0.1) << routine;
    EXPECT_GT(whole.high, 0.005) << routine;
    // 12 of the 40 bins have to be lit; a single tone lights only the few around it.
    EXPECT_GE(whole.lit, 12) << routine << ": a few tones only";
    EXPECT_GT(Rms(heard, 0, heard.size()), 0.05) << routine;
    // Second by second the spectrum moves: the mean distance between the
    // shares of neighbouring seconds.
    std::vector<std::vector<double>> seconds;
    for (size_t at = 0; at + 44100 <= heard.size(); at += 44100) {
      std::vector<double> power = Spectrum(heard, at, 44100, 44100.0);
      double total = 0.0;
      for (double p : power) total += p;
      // Shares instead of powers, so that a louder second with the same spectrum counts as no
      // change. The floor keeps a silent second at zeros.
      for (double& p : power) p /= std::max(total, 1e-12);
      seconds.push_back(power);
    }
    double change = 0.0;
    for (size_t s = 1; s < seconds.size(); ++s) {
      // Equal seconds add 0, and seconds with no bin in common add 2, the most possible. Shares of
      // 0.7 and 0.3 that become 0.5 and 0.5 add 0.4.
      for (int bin = 0; bin < kBins; ++bin) change += std::fabs(seconds[s][size_t(bin)] - seconds[s - 1][size_t(bin)]);
    }
    change /= double(std::max<size_t>(seconds.size() - 1, 1));
    EXPECT_GT(change, 0.2) << routine << ": the music stays the same";
  }
}

// The results' sting never leaves silence behind: played on, the level's
// calm loop follows it; back in the menus, the menu theme does.
TEST_F(DemoSounds, AfterTheResultsStingTheMusicGoesOn) {
  // A null second routine means that nothing is called after the sting, so the script has to go on
  // by itself. File and intensity are what must play at the end.
  const struct {
    const char* sting;
    const char* then;
    const char* file;
    int32_t intensity;
  } cases[] = {{"DM_Win_Level", nullptr, "ingame1.ogg", 1},
               {"DM_Lose_Level", "DM_music_menu", "menu.ogg", 0}};
  for (const auto& c : cases) {
    const SoundHandle music = m_Man.PlayMusicScript("data/sounds/music/Varnholt.spt", 1, true);
    auto* script = static_cast<CDMusicScript*>(m_Man.GetActiveSound(music));
    ASSERT_NE(script, nullptr);
    script->CallRoutine("DM_ingame_3");
    script->CallRoutine(c.sting);
    if (c.then != nullptr) script->CallRoutine(c.then);
    // Ten seconds of output: the sting is over.
    for (int n = 0; n < int(10.0 * 44100.0 * 4.0 / kVorbisThird); ++n) {
      m_Ms += 1000 * kVorbisThird / (44100 * 4);
      // The counts are noted before the clock moves, so that the wait can tell a new fill from an
      // old one.
      std::vector<std::pair<const VorbisStreamState*, uint32_t>> streams;
      for (size_t i = 0; i < script->GetStreamCount(); ++i) {
        const VorbisStreamState* state = script->GetStreamSound(i)->GetStream();
        if (!state->ended) streams.emplace_back(state, state->thirdsWritten);
      }
      m_Out->AdvanceClock(double(kVorbisThird) / (44100.0 * 4.0));
      for (const auto& [state, written] : streams) {
        // The sting may run out in this step instead of writing again, so its end satisfies the
        // wait too.
        ASSERT_TRUE(WaitUntil([&] { return state->thirdsWritten > written || state->ended; })) << c.sting;
        ASSERT_TRUE(SettleStream(state));
      }
      // The update comes last: it can drop an ended stream, and the list above still points at the
      // streams' states.
      m_Man.Tick(0.01f, nullptr, m_Ms / 1000.0);
    }
    ASSERT_EQ(script->GetStreamCount(), 1u) << c.sting << ": the music stopped";
    EXPECT_NE(std::string(script->GetStreamFile(0)).find(c.file), std::string::npos)
        << c.sting << " plays " << script->GetStreamFile(0);
    EXPECT_EQ(script->GetIntensity(), c.intensity) << c.sting;
    // A stream that ended but was not dropped yet would pass the count above.
    EXPECT_FALSE(script->GetStreamSound(0)->GetStream()->ended) << c.sting;
    script->CallRoutine("DM_stop_everything");
    m_Man.StopAllSounds(false);
  }
}

TEST_F(DemoSounds, TheLevelsLoopsAreNoisesOfTheirOwnNotTones) {
  // The least share of the power for each band. A minimum of 0.0 asks nothing, as no share is
  // negative: the engines and the rotor need no high part, the pump's water and the voice no low
  // one.
  const struct {
    const char* path;
    double minLow, minMiddle, minHigh;
  } loops[] = {
      {"data/sounds/ambience/fire/fire_trees.wav", 0.05, 0.05, 0.001},
      {"data/sounds/ambience/fire/fire_brush.wav", 0.02, 0.05, 0.005},
      {"data/sounds/ambience/fire/fire_grass.wav", 0.01, 0.05, 0.01},
      {"data/sounds/vehicles/pumptruck_engine.wav", 0.05, 0.02, 0.0},
      {"data/sounds/vehicles/pumptruck_water.wav", 0.0, 0.05, 0.01},
      {"data/sounds/vehicles/bulldozer_engine.wav", 0.05, 0.02, 0.0},
      {"data/sounds/vehicles/helicopter_rotor.wav", 0.05, 0.01, 0.0},
      {"data/sounds/vehicles/water_drop.wav", 0.02, 0.05, 0.005},
      {"data/sounds/peeps/crew/select_1.wav", 0.0, 0.08, 0.005},
  };
  for (const auto& loop : loops) {
    uint32_t rate = 0;
    const std::vector<float> heard = HearSound(loop.path, &rate);
    // More than a quarter of a second. A sound that did not play leaves both sides at 0 and fails
    // here as well.
    ASSERT_GT(heard.size(), size_t(rate / 4)) << loop.path;
    const Bands bands = Measure(Spectrum(heard, 0, heard.size(), double(rate)));
    EXPECT_GE(bands.low, loop.minLow) << loop.path;
    EXPECT_GE(bands.middle, loop.minMiddle) << loop.path;
    EXPECT_GE(bands.high, loop.minHigh) << loop.path;
    EXPECT_GE(bands.lit, 8) << loop.path << ": a few tones only";
    EXPECT_GT(Rms(heard, 0, heard.size()), 0.03) << loop.path;
  }
  // A fire crackles: its loudness in tenths of a second jumps about.
  uint32_t rate = 0;
  const std::vector<float> fire = HearSound("data/sounds/ambience/fire/fire_brush.wav", &rate);
  // No RMS of these samples exceeds 1.0, so the first piece sets the quietest level.
  double quietest = 1.0, loudest = 0.0;
  // The pieces are rate / 20 samples long, a twentieth of a second each, and lie end to end.
  for (size_t at = 0; at + rate / 20 <= fire.size(); at += rate / 20) {
    const double level = Rms(fire, at, rate / 20);
    quietest = std::min(quietest, level);
    loudest = std::max(loudest, level);
  }
  // A factor of 1.6 is about 4 dB: levels of 0.05 and 0.09 pass, 0.05 and 0.07 do not. Without a
  // single piece the loudest stays 0 and the check fails.
  EXPECT_GT(loudest, quietest * 1.6) << "the fire hisses evenly";
}

}  // namespace
