// The sound manager on the null output: handles and refusals, buffer kinds,
// parking and reuse, distance rules, persistent loops, stopping many, lost
// buffers, and what the output receives.

#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "WaveFixtures.h"
#include "core/math/Camera.h"
#include "core/resources/ResourceTable.h"
#include "platform/audio/null/NullAudio.h"
#include "sound/SoundMan.h"
#include "sound/SoundResources.h"
#include "sound/WaveFile.h"

using namespace vntest;
using plat::audio::AudioCall;
using plat::audio::NullBufferState;

namespace {

// Runs a real manager on the null device, with two registered waves that differ in channel count:
// mono.wav can get a 3D buffer, stereo.wav cannot. Time passes only when a test moves it, through
// the device's clock for playback and through Tick for the manager, so a sound that has ended
// stays listed until the next Tick.
class SoundManTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterSoundResources();
    WriteWave("mono.wav");
    WriteWave("stereo.wav", {.channels = 2});
    ASSERT_TRUE(m_Man.Init(&m_Table, nullptr, nullptr));
    // The null device is what makes buffer states and calls visible; the cast gives null if the
    // manager opened another kind of output.
    m_Out = dynamic_cast<plat::audio::NullDevice*>(m_Man.GetAudioDevice());
    ASSERT_NE(m_Out, nullptr);
    m_Mono = m_Table.Register("mono.wav");
    m_Stereo = m_Table.Register("stereo.wav");
  }
  void TearDown() override { m_Man.StopAllSounds(false); }

  // Reads the state of the buffer behind a handle. A handle that is no longer active fails the
  // test and yields a default state, so the caller does not go through a null sound.
  NullBufferState State(SoundHandle handle) {
    NullBufferState state;
    CActiveSound* sound = m_Man.GetActiveSound(handle);
    EXPECT_NE(sound, nullptr);
    if (sound != nullptr) plat::audio::GetNullBufferState(sound->m_Desc.m_Buffer, &state);
    return state;
  }
  // A positional request at a world point.
  static ActiveSoundDesc At(const C3DVector& where, float maxDistance = 50.0f) {
    ActiveSoundDesc request;
    request.SetPosition(where);
    request.SetDistanceRange(maxDistance, -1.0f);
    return request;
  }
  // The flags of the last buffer the output created.
  uint32_t LastCreatedFlags() const {
    // Calls are listed oldest first, so the last match wins; 0 means that no buffer was created.
    uint32_t flags = 0;
    for (const AudioCall& call : m_Out->GetCalls())
      if (call.kind == AudioCall::CreateBuffer) flags = call.flags;
    return flags;
  }
  // The listener at a point, looking along world +x.
  void ListenAt(const C3DVector& where) {
    m_Camera.m_Orientation.position = where;
    // Each move takes a tenth of a second, so the manager has a usable time step between two
    // listener positions.
    m_Time += 0.1;
    m_Man.Tick(0.1f, &m_Camera, m_Time);
  }

  ScopedTempDir m_Dir;
  LogCapture m_Log;
  // Declared before the manager, so the table outlives it: members are destroyed in reverse order.
  CResourceTable m_Table;
  CSoundMan m_Man;
  plat::audio::NullDevice* m_Out = nullptr;
  SoundId m_Mono = -1;
  SoundId m_Stereo = -1;
  CCamera m_Camera;
  double m_Time = 0.0;
};

}  // namespace

// A handle is spent only on a sound that really starts. A bad id, a silent category and a variant
// outside the range all give -1, while variant -1 is accepted, as the first two plays show.
TEST_F(SoundManTest, HandlesCountFromOneAndRefusalsSpendNone) {
  EXPECT_EQ(m_Man.PlaySound(m_Mono, 0, false, 1.0f, -1), 1);
  EXPECT_EQ(m_Man.PlaySound(m_Mono, 0, false, 1.0f, -1), 2);

  EXPECT_EQ(m_Man.PlaySound(-1, 0, false, 1.0f, -1), -1);
  m_Man.SetCategoryVolume(2, 0.0f);
  EXPECT_EQ(m_Man.PlaySound(m_Mono, 2, false, 1.0f, -1), -1);
  EXPECT_EQ(m_Man.PlaySound(m_Mono, 0, false, 1.0f, 1), -1) << "variant = count";
  EXPECT_EQ(m_Man.PlaySound(m_Mono, 0, false, 1.0f, -2), -1);
  EXPECT_EQ(m_Man.GetNumSounds(), 2u);

  // Stopping a handle that was never given out changes nothing.
  m_Man.StopSound(-1);
  m_Man.StopSound(77);
  EXPECT_EQ(m_Man.GetNumSounds(), 2u);
  EXPECT_EQ(m_Man.PlaySound(m_Mono, 0, false, 1.0f, 0), 3) << "the refusals used no handle";
  m_Man.StopSound(1);
  EXPECT_EQ(m_Man.GetActiveSound(1), nullptr);
  EXPECT_FALSE(m_Man.IsSoundActive(1));
  EXPECT_TRUE(m_Man.IsSoundActive(2));

  // Without a device everything is refused.
  CSoundMan bare;
  EXPECT_EQ(bare.PlaySound(m_Mono, 0, false, 1.0f, -1), -1);
}

// The expected values fit -5000 * (1 - volume)^2: 0.5 gives -5000 * 0.25 = -1250, and a volume
// just above 0 comes to about -5000. Zero and below jump to the floor of -10000, and volumes above
// 1 are held at 0.
TEST_F(SoundManTest, VolumeCurve) {
  const struct {
    float volume;
    int32_t expected;
  } cases[] = {{1.0f, 0}, {0.5f, -1250}, {0.0f, -10000}, {-0.5f, -10000}, {1.5f, 0}, {2.0f, 0}};
  for (const auto& c : cases) EXPECT_EQ(SoundVolumeCurve(c.volume), c.expected) << c.volume;
  EXPECT_NEAR(SoundVolumeCurve(1e-6f), -5000, 1);
}

// The pans fit a power of two whose exponent is 13 times the ratio's size, cut to a whole number:
// 0.5 gives 6.5, cut to 6, so 64. Ratio 0 therefore gives 1 and not 0, and ratios beyond 1 either
// way are held at 8192.
TEST_F(SoundManTest, PanLaw) {
  const struct {
    float ratio;
    int32_t pan;
  } cases[] = {{0.0f, 1},      {0.5f, 64},      {-0.5f, -64}, {1.0f, 8192},
               {-1.0f, -8192}, {-1.01f, -8192}, {3.0f, 8192}};
  for (const auto& c : cases) EXPECT_EQ(SoundPanOfRatio(c.ratio), c.pan) << c.ratio;

  // On a plain buffer: a sound within a unit of the listener sits in the
  // middle; one off to the listener's right (world -y) pans right.
  m_Man.SetNo3DBuffers(true);
  m_Camera.SetFov(1.5707964f);  // tan(fov/2) = 1
  ListenAt(C3DVector());
  // Each axis offset is below 1, though the straight distance is about 1.03, so a plain test of
  // distance below 1 would not put this sound in the middle.
  ActiveSoundDesc near = At(C3DVector(0.5f, 0.9f, 0.0f));
  const SoundHandle a = m_Man.Play(m_Mono, near, -1);
  ActiveSoundDesc right = At(C3DVector(0.0f, -10.0f, 0.0f));
  const SoundHandle b = m_Man.Play(m_Mono, right, -1);
  EXPECT_EQ(State(a).pan, 1);
  EXPECT_EQ(State(b).pan, 8192) << "p = 10 / 10 = 1";
}

TEST_F(SoundManTest, FrequencyIsHeldToTheBufferRange) {
  const struct { uint32_t asked, sent; } cases[] = {{50, 100}, {200000, 100000}, {30000, 30000}};
  for (const auto& c : cases) {
    // The fifth argument is the frequency and the eighth switches frequency control on.
    ActiveSoundDesc request(nullptr, nullptr, false, 50.0f, c.asked, 1.0f, 0, true, false);
    const SoundHandle handle = m_Man.Play(m_Mono, request, -1);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(State(handle).frequency, c.sent) << c.asked;
  }
  // Without frequency control the file's rate stays.
  ActiveSoundDesc plain;
  const SoundHandle handle = m_Man.Play(m_Mono, plain, -1);
  // Play writes into the request it is given, so a caller that uses the request again finds the
  // rate filled in.
  EXPECT_EQ(plain.m_Frequency, 22050u) << "0 became the file's rate";
  EXPECT_EQ(State(handle).frequency, 22050u);
}

// Each spec breaks one rule and keeps the rest consistent. Three channels of 16 bits do need a
// block of 6 bytes, for example, so that case is refused for its channel count and not for its
// block size.
TEST_F(SoundManTest, UnplayableFormatsGiveNoBuffer) {
  const struct {
    const char* name;
    WaveSpec spec;
  } cases[] = {
      {"three channels", {.channels = 3, .blockAlign = 6}},
      {"24 bits", {.bits = 24, .blockAlign = 3, .dataBytes = 4410}},
      {"wrong block align", {.blockAlign = 4}},
      {"50 Hz", {.rate = 50}},
      {"not PCM", {.formatTag = 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the message of an earlier case would satisfy the check of a later one.
    m_Log.Clear();
    const std::string file = std::string(c.name) + ".wav";
    WriteWave(file, c.spec);
    EXPECT_EQ(m_Man.PlaySound(m_Table.Register(file.c_str()), 0, false, 1.0f, -1), -1);
    EXPECT_TRUE(m_Log.Contains("Failed to create sound buffer.\n"));
  }
  EXPECT_EQ(m_Man.GetNumSounds(), 0u);
  // The first handle is still 1: none of the failed plays used one up.
  EXPECT_EQ(m_Man.PlaySound(m_Mono, 0, false, 1.0f, -1), 1);
}

// The size is limited first by what the file holds and then cut to whole blocks of 2 bytes: 1001
// bytes give 1000, and 101 bytes left after the header give 100.
TEST_F(SoundManTest, WaveDataIsHeldToTheFileAndCutToWholeBlocks) {
  std::vector<unsigned char> odd = WaveBytes({.dataBytes = 1001});
  CWaveFile wave;
  ASSERT_TRUE(wave.Load(odd.data(), uint32_t(odd.size())));
  EXPECT_EQ(wave.GetDataSize(), 1000u);

  // The header claims more than the file holds.
  std::vector<unsigned char> cut = WaveBytes({.dataBytes = 400});
  // Keeps the 44-byte header, which still claims 400 bytes, and 101 bytes of samples.
  cut.resize(44 + 101);
  ASSERT_TRUE(wave.Load(cut.data(), uint32_t(cut.size())));
  EXPECT_EQ(wave.GetDataSize(), 100u);

  // One byte less than a header: the load fails and also clears the size left by the load before
  // it.
  EXPECT_FALSE(wave.Load(cut.data(), 43));
  EXPECT_EQ(wave.GetDataSize(), 0u);

  WriteWave("odd.wav", {.dataBytes = 1001});
  const SoundHandle handle = m_Man.PlaySound(m_Table.Register("odd.wav"), 0, false, 1.0f, -1);
  ASSERT_NE(handle, -1);
  const NullBufferState state = State(handle);
  ASSERT_EQ(state.data->size(), 1000u);
  EXPECT_EQ((*state.data)[999], odd[44 + 999]) << "the samples were copied in";
}

// Only a mono, positional request with 3D buffers allowed gets a 3D buffer; the others get one
// with 0xC8. Frequency control adds 0x20 to either kind: 0x20098 becomes 0x200B8, and 0xC8 becomes
// 0xE8.
TEST_F(SoundManTest, BufferKindFollowsChannelsPositionAndSwitches) {
  const struct {
    const char* name;
    bool stereo, positional, frequency, no3D;
    uint32_t flags;
  } cases[] = {
      {"mono positional", false, true, false, false, 0x20098},
      {"mono positional with frequency", false, true, true, false, 0x200B8},
      {"stereo positional", true, true, false, false, 0xC8},
      {"mono plain", false, false, false, false, 0xC8},
      {"mono positional, no 3D buffers", false, true, false, true, 0xC8},
      {"plain with frequency", false, false, true, false, 0xE8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_Man.SetNo3DBuffers(c.no3D);
    ActiveSoundDesc request(nullptr, nullptr, false, 50.0f, 0, 1.0f, 0, c.frequency, false);
    if (c.positional) request.SetPosition(C3DVector(1, 2, 0));
    const SoundHandle handle = m_Man.Play(c.stereo ? m_Stereo : m_Mono, request, -1);
    ASSERT_NE(handle, -1);
    // Reading the last created buffer works because the earlier sounds are neither stopped nor
    // ticked away, so none is parked for reuse and each case creates its own.
    EXPECT_EQ(LastCreatedFlags(), c.flags);
    // Bit 0x10 is the one that goes with a 3D buffer.
    EXPECT_EQ(m_Man.GetActiveSound(handle)->Is3D(), (c.flags & 0x10) != 0);
  }
}

TEST_F(SoundManTest, FinishedSoundsAreParkedAndServeOnlyTheirKind) {
  // Two overlapping plays take two buffers.
  const SoundHandle first = m_Man.PlaySound(m_Mono, 0, false, 1.0f, -1);
  const SoundHandle second = m_Man.PlaySound(m_Mono, 0, false, 1.0f, -1);
  const uint32_t firstBuffer = State(first).id;
  EXPECT_NE(State(second).id, firstBuffer);
  EXPECT_EQ(m_Out->CountCalls(AudioCall::CreateBuffer), 2u);

  // Both end; the next play takes the first one again.
  m_Out->AdvanceClock(1.0);
  // The end is noticed here: Tick moves finished sounds from the active list to the parked ones.
  m_Man.Tick(0.1f, nullptr, 0.0);
  EXPECT_EQ(m_Man.GetNumSounds(), 0u);
  EXPECT_EQ(m_Man.GetNumParked(), 2u);
  const SoundHandle third = m_Man.PlaySound(m_Mono, 0, false, 1.0f, -1);
  EXPECT_EQ(third, 3);
  // Of two parked sounds that fit, the one started first is taken first.
  EXPECT_EQ(State(third).id, firstBuffer);
  EXPECT_TRUE(State(third).playing);
  EXPECT_EQ(State(third).playCursor, 0u);
  EXPECT_EQ(m_Out->CountCalls(AudioCall::CreateBuffer), 2u) << "nothing new was made";
  EXPECT_EQ(m_Man.GetNumParked(), 1u);

  // A positional or frequency-controlled request does not take a plain one.
  ActiveSoundDesc positional = At(C3DVector(3, 0, 0));
  m_Man.Play(m_Mono, positional, -1);
  ActiveSoundDesc pitched(nullptr, nullptr, false, 50.0f, 0, 1.0f, 0, true, false);
  m_Man.Play(m_Mono, pitched, -1);
  // Two buffers from the overlapping plays and one each for the positional and the pitched
  // request; the plain one stays parked throughout.
  EXPECT_EQ(m_Out->CountCalls(AudioCall::CreateBuffer), 4u);
  EXPECT_EQ(m_Man.GetNumParked(), 1u);
}

// A prepared sound waits parked: its first plain play in the category
// takes that instance (no file read, no new buffer), from the start; a
// sound that cannot be made prepares nothing.
TEST_F(SoundManTest, APreparedSoundsFirstPlayTakesItsParkedInstance) {
  ASSERT_TRUE(m_Man.Prepare(m_Mono, 0));
  EXPECT_TRUE(m_Table.IsLoaded(m_Mono));
  EXPECT_EQ(m_Man.GetNumParked(), 1u);
  EXPECT_EQ(m_Man.GetNumSounds(), 0u);
  EXPECT_EQ(m_Out->CountCalls(AudioCall::CreateBuffer), 1u);
  const SoundHandle played = m_Man.PlaySound(m_Mono, 0, false, 1.0f, -1);
  ASSERT_NE(played, -1);
  EXPECT_EQ(m_Out->CountCalls(AudioCall::CreateBuffer), 1u) << "nothing new was made";
  EXPECT_EQ(m_Man.GetNumParked(), 0u);
  EXPECT_TRUE(State(played).playing);
  EXPECT_EQ(State(played).playCursor, 0u);

  // A bad id and a missing file both fail, and neither leaves a half-made sound parked.
  EXPECT_FALSE(m_Man.Prepare(-1, 0));
  EXPECT_FALSE(m_Man.Prepare(m_Table.Register("missing.wav"), 0));
  EXPECT_EQ(m_Man.GetNumParked(), 0u);
}

// The two kinds differ exactly at the limit. The mono sound gets a handle but is silent and
// stopped, and the next Tick removes it; the stereo sound, on a plain buffer, keeps playing.
TEST_F(SoundManTest, AtItsMaximumDistanceA3DSoundStopsAndAPanSoundPlaysOn) {
  // 50 units out along x, maximum 50: accepted by both.
  ActiveSoundDesc on3D = At(C3DVector(50, 0, 0));
  ActiveSoundDesc onPan = At(C3DVector(50, 0, 0));
  const SoundHandle a = m_Man.Play(m_Mono, on3D, -1);
  const SoundHandle b = m_Man.Play(m_Stereo, onPan, -1);
  ASSERT_NE(a, -1);
  ASSERT_NE(b, -1);
  EXPECT_FALSE(State(a).playing);
  EXPECT_EQ(State(a).volume, -10000);
  EXPECT_TRUE(State(b).playing);
  m_Man.Tick(0.1f, nullptr, 0.0);
  EXPECT_EQ(m_Man.GetActiveSound(a), nullptr);
  EXPECT_NE(m_Man.GetActiveSound(b), nullptr);

  // A step beyond is refused before anything is made.
  ActiveSoundDesc beyond = At(C3DVector(50.01f, 0, 0));
  EXPECT_EQ(m_Man.Play(m_Mono, beyond, -1), -1);

  // Between minimum and maximum the 3D volume falls with the square law.
  ActiveSoundDesc mid = At(C3DVector(30, 0, 0));
  mid.SetDistanceRange(50.0f, 10.0f);
  // The sound is 30 units away, halfway from 10 to 50: (20 / 40)^2 = 0.25 is taken off the full
  // volume before the curve is applied.
  const SoundHandle c = m_Man.Play(m_Mono, mid, -1);
  EXPECT_EQ(State(c).volume, SoundVolumeCurve(1.0f - 0.25f));
}

// A persistent loop is the exception to both distance rules: it is not refused when started out of
// range, and going out of range silences it without ending it.
TEST_F(SoundManTest, APersistentLoopOutOfRangeStaysAndRestartsFromTheStart) {
  ListenAt(C3DVector());
  ActiveSoundDesc request = At(C3DVector(10, 0, 0));
  request.m_Loop = request.m_PersistentLoop = true;
  const SoundHandle handle = m_Man.Play(m_Mono, request, -1);
  ASSERT_NE(handle, -1);
  // Half the wave's 0.1 s, so the cursor is away from 0 and the restart from the beginning can be
  // seen later.
  m_Out->AdvanceClock(0.05);
  EXPECT_GT(State(handle).playCursor, 0u);

  ListenAt(C3DVector(200, 0, 0));
  EXPECT_FALSE(State(handle).playing);
  // The first update out of range stops the buffer; this second one finds it already stopped,
  // which would end an ordinary sound.
  ListenAt(C3DVector(200, 0, 0));
  EXPECT_NE(m_Man.GetActiveSound(handle), nullptr) << "kept while silent";
  EXPECT_FALSE(State(handle).playing);

  // Now 10 units from the sound at x = 10, well inside its range of 50.
  ListenAt(C3DVector(20, 0, 0));
  EXPECT_TRUE(State(handle).playing);
  EXPECT_EQ(State(handle).playCursor, 0u);

  // A plain loop beyond its range is refused at once and, out of range
  // later, ends.
  ActiveSoundDesc plain = At(C3DVector(200, 0, 0));
  plain.m_Loop = true;
  EXPECT_EQ(m_Man.Play(m_Mono, plain, -1), -1);
  ActiveSoundDesc persistent = At(C3DVector(200, 0, 0));
  persistent.m_Loop = persistent.m_PersistentLoop = true;
  EXPECT_NE(m_Man.Play(m_Mono, persistent, -1), -1) << "never refused for distance";
}

TEST_F(SoundManTest, SilentCategorySoundsStayAtTheFloor) {
  // Started before the category is silenced, since a play in a silent category is refused.
  const SoundHandle handle = m_Man.PlaySound(m_Mono, 2, true, 1.0f, -1);
  m_Man.SetCategoryVolume(2, 0.0f);
  m_Man.Tick(0.1f, nullptr, 0.0);
  ASSERT_NE(m_Man.GetActiveSound(handle), nullptr);
  EXPECT_EQ(State(handle).volume, -10000);
  // The fire asks for more than full volume: heard at full volume.
  const SoundHandle loud = m_Man.PlaySound(m_Mono, 0, true, 2.0f, -1);
  EXPECT_EQ(State(loud).volume, 0);
}

// The flag decides what a persistent resource may keep: with true its sound plays on and its data
// stays loaded, with false everything goes. Parked sounds are dropped in both cases.
TEST_F(SoundManTest, StoppingManyKeepsOrUnloadsPersistentResources) {
  WriteWave("keep.wav");
  const SoundId keep = m_Table.Register("keep.wav");
  m_Table.SetPersistent(keep, true);
  const SoundHandle kept = m_Man.PlaySound(keep, 0, true, 1.0f, -1);
  const SoundHandle gone = m_Man.PlaySound(m_Mono, 0, true, 1.0f, -1);
  m_Man.PlaySound(m_Mono, 0, false, 1.0f, -1);
  // Leaves a parked instance beside the one still playing, so the mass stop has both kinds to
  // clear.
  m_Man.StopSound(gone);
  ASSERT_EQ(m_Man.GetNumParked(), 1u);

  m_Man.StopAllSounds(true);
  EXPECT_NE(m_Man.GetActiveSound(kept), nullptr);
  EXPECT_EQ(m_Man.GetNumSounds(), 1u);
  EXPECT_EQ(m_Man.GetNumParked(), 0u);
  EXPECT_TRUE(m_Table.IsLoaded(keep));
  EXPECT_FALSE(m_Table.IsLoaded(m_Mono));

  m_Man.StopAllSounds(false);
  EXPECT_EQ(m_Man.GetNumSounds(), 0u);
  EXPECT_FALSE(m_Table.IsLoaded(keep));
  // Counts the parked buffers too, so a sound left in either list would show here.
  EXPECT_EQ(m_Out->GetBufferCount(), 0u) << "every buffer released";
}

// Both sounds use the same wave, so only the category can decide which one stays.
TEST_F(SoundManTest, ExceptCategory1LeavesTheMusicCategory) {
  const SoundHandle music = m_Man.PlaySound(m_Mono, 1, true, 1.0f, -1);
  const SoundHandle effect = m_Man.PlaySound(m_Mono, 0, true, 1.0f, -1);
  m_Man.StopSoundsExceptCategory1();
  EXPECT_NE(m_Man.GetActiveSound(music), nullptr);
  EXPECT_EQ(m_Man.GetActiveSound(effect), nullptr);
}

TEST_F(SoundManTest, ALostBufferIsRestoredAndRefilled) {
  const SoundHandle handle = m_Man.PlaySound(m_Mono, 0, true, 1.0f, -1);
  CActiveSound* sound = m_Man.GetActiveSound(handle);
  // A copy of the samples, taken before the loss, to compare with the refilled buffer.
  const std::vector<uint8_t> before = *State(handle).data;
  plat::audio::NullDevice::MarkLost(sound->m_Desc.m_Buffer);
  EXPECT_TRUE(sound->IsBufferLost());
  m_Man.Tick(0.1f, nullptr, 0.0);
  // Lost also reads as not playing: a looping, non-persistent sound ends;
  // its parked buffer is restored when it is handed out again.
  const SoundHandle again = m_Man.PlaySound(m_Mono, 0, true, 1.0f, -1);
  ASSERT_NE(again, -1);
  // One restore and still one created buffer: the parked buffer was repaired and not replaced.
  EXPECT_EQ(m_Out->CountCalls(AudioCall::Restore), 1u);
  EXPECT_FALSE(State(again).lost);
  EXPECT_EQ(*State(again).data, before) << "refilled from the file";
  EXPECT_EQ(m_Out->CountCalls(AudioCall::CreateBuffer), 1u);
}

TEST_F(SoundManTest, FreeFunctionsReachTheProcessWideManager) {
  ASSERT_EQ(GetSoundMan(), &m_Man);
  const SoundHandle handle = PlaySimpleSound(m_Mono, true);
  EXPECT_TRUE(IsSoundIdPlaying(m_Mono));
  EXPECT_TRUE(IsSoundIdLooping(m_Mono));
  // Stops by resource id and not by handle; the handle stays valid, as the last check on it shows.
  StopSoundById(m_Mono);
  EXPECT_FALSE(IsSoundIdPlaying(m_Mono));
  EXPECT_NE(m_Man.GetActiveSound(handle), nullptr) << "stopped, not erased";
  EXPECT_FALSE(IsSoundIdPlaying(m_Stereo));
}

TEST_F(SoundManTest, ErrorTexts) {
  EXPECT_STREQ(DirectSoundErrorText(0), " The request completed successfully. \n");
  EXPECT_STREQ(DirectSoundErrorText(plat::audio::kErrBufferLost),
               " The buffer memory has been lost and must be restored. \n");
  // A code without a text of its own gets the fallback and not a null pointer.
  EXPECT_STREQ(DirectSoundErrorText(0x12345678), " No error found.\n");
}

// A damaged wave file is named with what is wrong: one too short for its
// header is silent; one whose header claims more samples than it holds
// (cut short, or a size of 0xFFFFFFF0) plays what it holds.
TEST(WaveFiles, ADamagedWaveIsNamedWithWhatIsWrong) {
  ScopedTempDir dir;
  RegisterSoundResources();
  const std::vector<unsigned char> whole = WaveBytes(WaveSpec());
  std::vector<unsigned char> huge = whole;
  // The last four header bytes hold the sample size, low byte first: F0 FF FF FF reads as
  // 0xFFFFFFF0, or 4294967280.
  huge[40] = 0xF0;
  huge[41] = huge[42] = huge[43] = 0xFF;
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
    const char* line;
    bool plays;
  } cases[] = {
      {"cut in its header", std::vector<unsigned char>(whole.begin(), whole.begin() + 30),
       "Wave file 'bad.wav' is 30 bytes, shorter than its 44-byte header; it is silent.", false},
      {"cut in its samples", std::vector<unsigned char>(whole.begin(), whole.end() - 10),
       "Wave file 'bad.wav' says it holds 4410 bytes of samples but has 4400; those are played.", true},
      {"a size of 0xFFFFFFF0", huge,
       "Wave file 'bad.wav' says it holds 4294967280 bytes of samples but has 4410; those are played.", true},
  };
  for (const auto& c : cases) {
    WriteBytes("bad.wav", c.bytes);
    // Made anew for each case and before the load, so it holds only the messages of this file.
    LogCapture log;
    CResourceTable table;
    auto* sound = static_cast<CWaveFile*>(table.Get(table.Register("bad.wav")));
    // Even the file cut in its header gives a resource; it merely holds no samples, so callers
    // cannot take a non-null result as a sign of sound.
    ASSERT_NE(sound, nullptr) << c.name;
    EXPECT_EQ(sound->GetDataSize() != 0, c.plays) << c.name;
    EXPECT_TRUE(log.Contains(c.line)) << c.name << ": " << log.Text();
  }
  // The counter-check: an undamaged file must load without any such message.
  WriteBytes("good.wav", whole);
  LogCapture log;
  CResourceTable table;
  EXPECT_NE(table.Get(table.Register("good.wav")), nullptr);
  EXPECT_FALSE(log.Contains("Wave file")) << log.Text();
}
