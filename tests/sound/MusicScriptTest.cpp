// Music scripts: the script text, loading, the current music and its volume,
// the routines' streams with their fades and the hand-over of an intensity
// at a loop point.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "OggFixtures.h"
#include "TestSupport.h"
#include "platform/audio/null/NullAudio.h"
#include "platform/time/Time.h"
#include "sound/DMusicScript.h"
#include "sound/MusicScriptParser.h"
#include "sound/SoundMan.h"
#include "sound/VorbisActiveSound.h"

using namespace vntest;

namespace {

// The good script holds each kind of step once, a comment after a routine's name, a file name with
// a space and a negative start value. The second half feeds one broken script at a time and looks
// for its message.
TEST(MusicScriptParser, ReadsRoutinesAndNamesTheLineOfTheFirstError) {
  MusicScriptData script;
  std::string error;
  ASSERT_TRUE(
      ParseMusicScript("// music\n"
                       "variable volume -300\n"
                       "routine DM_music_menu  // the theme\n"
                       "  play \"menu theme.ogg\" loop intensity 2\n"
                       "  fade 1.5 -10000\n"
                       "  set volume -20\n"
                       "  stop\n"
                       "end\n"
                       "routine DM_volume\nend\n",
                       &script, &error))
      << error;
  ASSERT_EQ(script.variables.size(), 1u);
  EXPECT_EQ(script.variables[0].second, -300);
  ASSERT_EQ(script.routines.size(), 2u);
  // Steps keep the order of the text, which the indexes below rely on.
  const std::vector<MusicScriptStep>& steps = script.routines[0].steps;
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].kind, MusicScriptStep::Play);
  EXPECT_EQ(steps[0].name, "menu theme.ogg");
  EXPECT_TRUE(steps[0].loop);
  EXPECT_EQ(steps[0].intensity, 2);
  EXPECT_EQ(steps[1].kind, MusicScriptStep::Fade);
  EXPECT_FLOAT_EQ(steps[1].seconds, 1.5f);
  EXPECT_EQ(steps[1].value, -10000);
  EXPECT_EQ(steps[2].kind, MusicScriptStep::Set);
  EXPECT_EQ(steps[2].value, -20);
  EXPECT_EQ(steps[3].kind, MusicScriptStep::Stop);
  // A routine without steps is valid; it still needs its end.
  EXPECT_TRUE(script.routines[1].steps.empty());

  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"routine A\n  play \"a.ogg\"\n  jump 3\nend\n", "line 3: unknown step \"jump\""},
      {"routine A\n  play a.ogg\nend\n", "line 2: play needs a file name in quotes"},
      {"routine A\n  play \"a.ogg\nend\n", "line 2: play needs a file name in quotes"},
      {"routine A\n  play \"a.ogg\" intensity -1\nend\n", "line 2: intensity needs a number of 0 or more"},
      {"routine A\n  fade 2 500\nend\n", "line 2: fade needs a level from -10000 to 0"},
      {"routine A\n  fade -1 -10\nend\n", "line 2: fade needs seconds"},
      {"routine A\n  set volume 3\nend\n", "line 2: set of an undeclared variable \"volume\""},
      {"variable v 1\nroutine A\n  set v x\nend\n", "line 3: set needs a whole number"},
      {"variable v 1\nvariable v 2\n", "line 2: variable \"v\" declared twice"},
      {"variable v 99999999999\n", "line 1: variable needs a whole number"},
      {"routine A\nend\nroutine A\nend\n", "line 3: routine \"A\" defined twice"},
      {"routine A\n  stop\n", "routine \"A\" has no end"},
      {"\n\nmusic\n", "line 3: unknown word \"music\""},
  };
  for (const auto& b : bad) {
    // Cleared so that a message left by the row before cannot satisfy this one.
    error.clear();
    EXPECT_FALSE(ParseMusicScript(b.text, &script, &error)) << b.text;
    // Only a part of the message is compared, so text around the expected words does not matter.
    EXPECT_NE(error.find(b.error), std::string::npos) << b.text << " -> " << error;
  }
}

// The variables stopped and touched are probes: the routines set them to 1, which lets a test see
// that the manager or the script called DM_stop_everything or DM_volume. The loops differ in
// intensity, 0 to 2, while the sting has neither a loop nor an intensity.
constexpr const char* kScript =
    "variable volume 0\n"
    "variable stopped 0\n"
    "variable touched 0\n"
    "routine DM_volume\n  set touched 1\nend\n"
    "routine DM_stop_everything\n  set stopped 1\n  stop\nend\n"
    "routine DM_music_menu\n  play \"menu.ogg\" loop intensity 0\nend\n"
    "routine low\n  play \"a.ogg\" loop intensity 1\nend\n"
    "routine high\n  play \"b.ogg\" loop intensity 2\nend\n"
    "routine sting\n  play \"sting.ogg\"\nend\n"
    "routine DM_fade\n  fade 1 -10000\nend\n";

// Writes a small script and its tones to disk, then plays them through a CSoundMan on the null
// device. Two clocks are moved by hand: Tick moves the manager's time, and AdvanceClock on m_Out
// moves the output's.
class MusicScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("data/sounds/music");
    WriteText("data/sounds/music/Test.spt", kScript);
    WriteOgg("data/sounds/music/menu.ogg", ToneOgg(1.0));
    WriteOgg("data/sounds/music/a.ogg", m_A);
    WriteOgg("data/sounds/music/b.ogg", m_B);
    WriteOgg("data/sounds/music/sting.ogg", ToneOgg(0.5));
    // The lambda reads m_Ms through this, so TearDown has to remove it while the fixture still
    // exists.
    plat::time::SetTimeSource([this] { return m_Ms; });
    ASSERT_TRUE(m_Man.Init(nullptr, nullptr, nullptr));
    m_Out = dynamic_cast<plat::audio::NullDevice*>(m_Man.GetAudioDevice());
    ASSERT_NE(m_Out, nullptr);
  }
  void TearDown() override {
    m_Man.StopAllSounds(false);
    plat::time::SetTimeSource(nullptr);
  }
  // The music flag is checked before the cast, as the static_cast itself checks nothing. A handle
  // without an active sound, or with one that is not music, gives null.
  CDMusicScript* Script(SoundHandle handle) {
    CActiveSound* sound = m_Man.GetActiveSound(handle);
    return sound != nullptr && (sound->m_Flags & kActiveSoundMusic) != 0 ? static_cast<CDMusicScript*>(sound)
                                                                         : nullptr;
  }
  // Script's result is used unchecked, so the handle has to belong to a script that is still
  // active.
  long Variable(SoundHandle handle, const char* name) {
    long value = 0;
    EXPECT_TRUE(Script(handle)->GetVariable(name, &value));
    return value;
  }
  // The time source moves first, so that it agrees with the absolute time handed to the manager.
  void Tick(uint32_t ms) {
    m_Ms += ms;
    m_Man.Tick(ms / 1000.0f, nullptr, m_Ms / 1000.0);
  }
  // Levels run from -10000 to 0, so the 1 returned for a missing stream or buffer matches no
  // expected level.
  int32_t StreamVolume(SoundHandle handle, size_t index) {
    plat::audio::NullBufferState state;
    const CVorbisActiveSound* sound = Script(handle)->GetStreamSound(index);
    if (sound == nullptr || !plat::audio::GetNullBufferState(sound->m_Desc.m_Buffer, &state)) return 1;
    return state.volume;
  }

  ScopedTempDir m_Dir;
  LockedLog m_Log;
  // Kept as members because the hand-over test decodes the same bytes to compare them with the
  // output. Different pitches make the two loops tell apart.
  const std::vector<uint8_t> m_A = ToneOgg(0.1, 2, 44100, 300.0);
  const std::vector<uint8_t> m_B = ToneOgg(0.1, 2, 44100, 600.0);
  uint32_t m_Ms = 1000;
  CSoundMan m_Man;
  plat::audio::NullDevice* m_Out = nullptr;
};

TEST_F(MusicScriptTest, AScriptThatDoesNotLoadIsNoSound) {
  WriteText("data/sounds/music/Bad.spt", "variable volume 0\nroutine DM_volume\n  jump\nend\n");
  const struct {
    const char* path;
    const char* line;
  } cases[] = {
      {"data/sounds/music/Missing.spt", "CDMusicScript::LoadScript() - DMUS_E_LOADER_FAILEDOPEN\n"},
      {"data/sounds/music/Bad.spt", "Bad.spt, line 3: unknown step \"jump\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m_Man.PlayMusicScript(c.path, 1, true), -1) << c.path;
    EXPECT_NE(m_Log.Text().find(c.line), std::string::npos) << m_Log.Text();
  }
  // A failed load leaves nothing behind: no active sound, no current music and, as the next check
  // shows, no handle used up.
  EXPECT_EQ(m_Man.GetNumSounds(), 0u);
  EXPECT_EQ(m_Man.m_CurrentMusic, -1);
  // By its name alone, from the music folder; handles count on from 1.
  EXPECT_EQ(m_Man.PlayMusicScript("Test.spt", 1, true), 1);
}

TEST_F(MusicScriptTest, OnlyACategoryOneRequestBecomesTheCurrentMusic) {
  const SoundHandle first = m_Man.PlayMusicScript("data/sounds/music/Test.spt", 1, true);
  ASSERT_NE(first, -1);
  EXPECT_EQ(m_Man.m_CurrentMusic, first);
  EXPECT_EQ(GetCurrentMusicScript(), Script(first)) << "found through the process-wide manager";

  const SoundHandle beside = m_Man.PlayMusicScript("data/sounds/music/Test.spt", 0, true);
  EXPECT_NE(beside, -1);
  EXPECT_EQ(m_Man.m_CurrentMusic, first) << "category 0 replaces nothing";
  // Both scripts are active, though only the first is the current music.
  EXPECT_EQ(m_Man.GetNumSounds(), 2u);

  const SoundHandle second = m_Man.PlayMusicScript("data/sounds/music/Test.spt", 1, true);
  EXPECT_EQ(m_Man.m_CurrentMusic, second);
  EXPECT_EQ(m_Man.GetActiveSound(first), nullptr) << "the old current music went";
  // Still two: the script of category 0 and the new current music, which took the place of the
  // first.
  EXPECT_EQ(m_Man.GetNumSounds(), 2u);

  // Stopped, the script stays loaded and active.
  Script(second)->Stop();
  // The variable is set in DM_stop_everything alone, so Stop has run that routine.
  EXPECT_EQ(Variable(second, "stopped"), 1);
  EXPECT_TRUE(m_Man.IsSoundActive(second));
  // Erased, the current music is none.
  m_Man.StopSound(second);
  EXPECT_EQ(m_Man.m_CurrentMusic, -1);
  EXPECT_EQ(m_Man.GetActiveSound(second), nullptr);
}

TEST_F(MusicScriptTest, TheMusicVolumeReachesTheScriptThroughItsVariableAndRoutine) {
  const SoundHandle music = m_Man.PlayMusicScript("data/sounds/music/Test.spt", 1, true);
  ASSERT_NE(music, -1);
  EXPECT_EQ(Variable(music, "touched"), 0) << "full volume: nothing to send";
  Script(music)->CallRoutine("DM_music_menu");
  ASSERT_EQ(Script(music)->GetStreamCount(), 1u);
  EXPECT_EQ(StreamVolume(music, 0), 0);
  const struct {
    float volume;
    // The level does not follow the volume in a straight line: half volume gives -1250, not -5000.
    // The last row goes back to full volume, which has to be sent this time because it is a
    // change.
    long level;
  } cases[] = {{0.5f, -1250}, {0.0f, -10000}, {1.0f, 0}};
  for (const auto& c : cases) {
    // Reset for each row, or the 1 left by the row before would hide a missing call of DM_volume.
    Script(music)->SetVariable(L"touched", 0);
    m_Man.SetCategoryVolume(1, c.volume);
    // The checks follow an update, which is when the new volume has to have reached the script and
    // its stream.
    Tick(10);
    EXPECT_EQ(Variable(music, "volume"), c.level) << c.volume;
    EXPECT_EQ(Variable(music, "touched"), 1) << "DM_volume called";
    EXPECT_EQ(StreamVolume(music, 0), c.level) << "the stream plays at the variable's level";
  }
  m_Log.Text();
  // kScript declares no such variable, so the call has to be logged.
  Script(music)->SetVariable(L"tempo", 3);
  EXPECT_NE(m_Log.Text().find("CDMusicScript::SetVariable() - The variable does not exist in this script.\n"),
            std::string::npos);
}

TEST_F(MusicScriptTest, AFadeToSilenceEndsTheStreamsAndStopEndsThemAtOnce) {
  const SoundHandle music = m_Man.PlayMusicScript("data/sounds/music/Test.spt", 1, true);
  CDMusicScript* script = Script(music);
  script->CallRoutine("DM_music_menu");
  script->CallRoutine("sting");
  // The sting has no intensity and starts beside the menu loop instead of replacing it.
  ASSERT_EQ(script->GetStreamCount(), 2u);
  // Counted while two streams play, for the comparison after the fade.
  const uint32_t buffers = m_Out->GetBufferCount();
  script->CallRoutine("DM_fade");
  Tick(500);
  // The fade takes 1 second from 0 to -10000 in a straight line, so 500 ms bring it to -5000.
  EXPECT_EQ(StreamVolume(music, 0), -5000) << "half way";
  // A new intensity starts beside the stream that fades out.
  script->CallRoutine("low");
  // The new stream starts at once, without waiting for a loop point of the one that fades out.
  EXPECT_EQ(script->GetStreamCount(), 3u);
  Tick(500);
  EXPECT_EQ(script->GetStreamCount(), 1u) << "faded out and gone";
  EXPECT_EQ(script->GetIntensity(), 1);
  // Two faded streams gave their buffers back and one new stream took one, which makes one less
  // than before.
  EXPECT_EQ(m_Out->GetBufferCount(), buffers - 1);
  script->CallRoutine("DM_stop_everything");
  // No update lies between the call and this check: a stop takes effect inside the routine.
  EXPECT_EQ(script->GetStreamCount(), 0u);
  EXPECT_TRUE(m_Man.IsSoundActive(music));
}

// The music is updated as often as the loop runs while a routine's stream
// starts, again and again: wherever the updates fall in its thread's fills
// (the buffer's playing bit is clear for a moment between a fill and the
// thread's start of the buffer, and while a refill stops it), the stream
// plays on until the script stops it. A stream taken for ended there left
// the music silent for good.
TEST_F(MusicScriptTest, AStreamIsNotTakenForEndedWhileItsThreadFillsIt) {
  const SoundHandle music = m_Man.PlayMusicScript("data/sounds/music/Test.spt", 1, true);
  CDMusicScript* script = Script(music);
  int lost = 0;
  // Where an update meets the thread's work is a matter of timing, so one round proves little;
  // many rounds give the updates many chances to fall into a fill.
  for (int round = 0; round < 400; ++round) {
    script->CallRoutine("low");
    ASSERT_EQ(script->GetStreamCount(), 1u);
    // Points into the stream, so the loop below asks for the stream count first and reads the
    // state only while the stream is still there.
    const VorbisStreamState* state = script->GetStreamSound(0)->GetStream();
    ASSERT_NE(state, nullptr);
    const auto started = std::chrono::steady_clock::now();
    // Updates until the thread rests with its buffer playing (or the
    // stream is gone).
    while (script->GetStreamCount() == 1 && !(state->waiting && !state->refillRequest && !state->filling)) {
      // No time passes, so neither a fade nor the clock can end the stream; only a wrong reading
      // of its state could.
      Tick(0);
      // Keeps a thread that never comes to rest from hanging the test.
      ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "round " << round;
    }
    if (script->GetStreamCount() != 1) ++lost;
    // Ends the stream of this round; otherwise the next call of the same intensity would let it
    // play on instead of starting a new one.
    script->CallRoutine("DM_stop_everything");
  }
  EXPECT_EQ(lost, 0) << "streams dropped while they started";
  // A stream that plays out goes at the next update.
  script->CallRoutine("sting");
  // The sting does not loop, so it has to run out by itself.
  ASSERT_EQ(script->GetStreamCount(), 1u);
  const CVorbisActiveSound* sting = script->GetStreamSound(0);
  ASSERT_TRUE(SettleStream(sting->GetStream()));
  // The stream count is checked before each step, because an update can drop the stream that sting
  // points to. Eight thirds are the limit for the tone of half a second.
  for (int n = 0; n < 8 && script->GetStreamCount() == 1; ++n) {
    const uint32_t written = sting->GetStream()->thirdsWritten;
    m_Out->AdvanceClock(double(kVorbisThird) / (44100.0 * 4.0));
    // The result is ignored on purpose: after its last data the stream may write no further third,
    // and the count at the end decides.
    WaitUntil([&] { return sting->GetStream()->thirdsWritten > written || !sting->GetStream()->waiting; });
    SettleStream(sting->GetStream());
    Tick(10);
  }
  EXPECT_EQ(script->GetStreamCount(), 0u) << "the sting played out";
}

TEST_F(MusicScriptTest, AnotherIntensityTakesOverAtTheLoopPointWithoutAGap) {
  const SoundHandle music = m_Man.PlayMusicScript("data/sounds/music/Test.spt", 1, true);
  CDMusicScript* script = Script(music);
  script->CallRoutine("low");
  script->CallRoutine("low");
  ASSERT_EQ(script->GetStreamCount(), 1u) << "the same intensity plays on";
  const CVorbisActiveSound* sound = script->GetStreamSound(0);
  // The buffer is filled from the low loop before the high one is asked for, so the comparison
  // below starts with low.
  ASSERT_TRUE(SettleStream(sound->GetStream()));
  script->CallRoutine("high");
  EXPECT_EQ(script->GetStreamCount(), 1u);
  // The request is only noted; the running stream keeps its loop and its intensity for now.
  EXPECT_EQ(script->GetIntensity(), 1) << "until the loop point";
  // Two thirds more are written; the second decode passes a loop point.
  plat::audio::NullBufferState state;
  // Fetched once and read again after each fill, so its data has to be the live buffer.
  plat::audio::GetNullBufferState(sound->m_Desc.m_Buffer, &state);
  std::vector<uint8_t> heard(state.data->begin(), state.data->begin() + 2 * kVorbisThird);
  // Three steps add a third each, so five thirds are compared in the end.
  for (int n = 0; n < 3; ++n) {
    const uint32_t written = sound->GetStream()->thirdsWritten;
    m_Out->AdvanceClock(double(kVorbisThird) / (44100.0 * 4.0));
    ASSERT_TRUE(WaitUntil([&] { return sound->GetStream()->thirdsWritten > written; }));
    ASSERT_TRUE(SettleStream(sound->GetStream()));
    const uint32_t third = sound->GetStream()->lastThird;
    heard.insert(heard.end(), state.data->begin() + third * kVorbisThird,
                 state.data->begin() + (third + 1) * kVorbisThird);
  }
  // The intensity is read after an update, once the stream has passed the loop point.
  Tick(10);
  EXPECT_EQ(script->GetIntensity(), 2);
  // Still one stream: the high loop goes on in the same stream and buffer, which is what leaves no
  // gap.
  EXPECT_EQ(script->GetStreamCount(), 1u);
  const std::vector<uint8_t> a = DecodeOgg(m_A), b = DecodeOgg(m_B);
  // Whole copies of the low loop, then the high one, sample for sample.
  size_t at = 0;
  while (at + a.size() <= heard.size() && std::equal(a.begin(), a.end(), heard.begin() + at)) at += a.size();
  // At least one whole copy of the low loop was heard, and the search stopped before the end, so
  // the hand-over lies within the bytes heard.
  ASSERT_GT(at, 0u);
  ASSERT_LT(at, heard.size());
  // The high loop has to begin at its first byte right where the last low copy ends. The remainder
  // wraps at its length: with a loop of 17640 bytes, the byte 17650 after the hand-over is
  // compared with b[10].
  for (size_t i = at; i < heard.size(); ++i)
    ASSERT_EQ(heard[i], b[(i - at) % b.size()]) << "byte " << i << " of the high loop";
}

}  // namespace
