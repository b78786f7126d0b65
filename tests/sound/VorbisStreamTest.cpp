// Streamed Ogg Vorbis sounds on the null output, whose clock the tests step
// one third of the buffer at a time: the memory reader, the first fill, the
// thirds written one ahead of the cursor, the end of a short stream, loops
// without a gap, pausing, restarting, files that are not Ogg Vorbis, and
// many streams started and let go at once.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "OggFixtures.h"
#include "TestSupport.h"
#include "core/resources/ResourceTable.h"
#include "platform/audio/null/NullAudio.h"
#include "sound/OggFile.h"
#include "sound/SoundMan.h"
#include "sound/SoundResources.h"
#include "sound/VorbisActiveSound.h"
#include "sound/VorbisMemoryReader.h"

using namespace vntest;
using plat::audio::AudioCall;
using plat::audio::NullBufferState;

namespace {

TEST(VorbisMemoryReader, SeeksAnywhereButReadsOnlyInsideTheFile) {
  const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::atomic<bool> abort{false};
  const struct {
    int whence;
    int64_t offset;
    int answer;
    int64_t position;
    size_t readSize, readCount;  // a read after the seek
    size_t got;                  // its answer
    uint8_t first;               // the first byte it copied (0xEE: none)
  } cases[] = {
      {SEEK_END, 0, 0, 10, 1, 4, 0, 0xEE},                   // at the end: tell is the length, nothing left
      {SEEK_SET, 7, 0, 7, 1, 8, 3, 7},                       // cut to the bytes left
      {SEEK_SET, 7, 0, 7, 2, 4, 1, 7},                       // whole elements only
      {SEEK_SET, 9, 0, 9, 2, 1, 0, 0xEE},                    // less than one element left
      {SEEK_SET, -1, -1, -1, 1, 4, 0, 0xEE},                 // before the start
      {SEEK_SET, 11, 1, 11, 1, 4, 0, 0xEE},                  // beyond the end
      {SEEK_CUR, -3, 0, 1, 1, 2, 2, 1},                      // from 4 (set below)
      {SEEK_END, -12, -1, -2, 1, 1, 0, 0xEE},                // below 0 from the end
      {SEEK_SET, (int64_t(1) << 32) + 5, 0, 5, 1, 1, 1, 5},  // the low 32 bits
      {SEEK_SET, 2, 0, 2, 0, 5, 0, 0xEE},                    // size 0
  };
  for (const auto& c : cases) {
    VorbisMemoryReader reader{bytes, 10, c.whence == SEEK_CUR ? 4 : 0, &abort};
    EXPECT_EQ(VorbisMemorySeek(&reader, c.offset, c.whence), c.answer) << c.whence << " " << c.offset;
    EXPECT_EQ(VorbisMemoryTell(&reader), c.position) << c.whence << " " << c.offset;
    uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(VorbisMemoryRead(out, c.readSize, c.readCount, &reader), c.got) << c.whence << " " << c.offset;
    EXPECT_EQ(out[0], c.first) << c.whence << " " << c.offset;
  }
  VorbisMemoryReader reader{bytes, 10, 0, &abort};
  abort = true;
  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(VorbisMemoryRead(out, 1, 4, &reader), std::numeric_limits<size_t>::max()) << "aborted";
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(VorbisMemoryTell(&reader), 0);
}

constexpr double kThirdSeconds = double(kVorbisThird) / (44100.0 * 4.0);

class VorbisStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterSoundResources();
    ASSERT_TRUE(m_Man.Init(&m_Table, nullptr, nullptr));
    m_Out = dynamic_cast<plat::audio::NullDevice*>(m_Man.GetAudioDevice());
    ASSERT_NE(m_Out, nullptr);
  }
  void TearDown() override { m_Man.StopAllSounds(false); }

  SoundId Register(const char* name, const std::vector<uint8_t>& ogg) {
    WriteOgg(name, ogg);
    return m_Table.Register(name);
  }
  CVorbisActiveSound* Sound(SoundHandle handle) {
    return dynamic_cast<CVorbisActiveSound*>(m_Man.GetActiveSound(handle));
  }
  NullBufferState Buffer(SoundHandle handle) {
    NullBufferState state;
    CActiveSound* sound = m_Man.GetActiveSound(handle);
    if (sound != nullptr) plat::audio::GetNullBufferState(sound->m_Desc.m_Buffer, &state);
    return state;
  }
  size_t Unlocks() const { return m_Out->CountCalls(AudioCall::Unlock); }
  bool Settle(SoundHandle handle) { return SettleStream(Sound(handle)->GetStream()); }
  // The third the stream wrote last.
  std::vector<uint8_t> LastThird(SoundHandle handle) {
    const uint32_t third = Sound(handle)->GetStream()->lastThird;
    const std::vector<uint8_t>& data = *Buffer(handle).data;
    return {data.begin() + third * kVorbisThird, data.begin() + (third + 1) * kVorbisThird};
  }
  std::vector<uint8_t> Third(SoundHandle handle, uint32_t third) {
    const std::vector<uint8_t>& data = *Buffer(handle).data;
    return {data.begin() + third * kVorbisThird, data.begin() + (third + 1) * kVorbisThird};
  }
  // One third's time on the clock: the cursor enters the next third and the
  // thread writes the one after it.
  std::vector<uint8_t> Step(SoundHandle handle) {
    const VorbisStreamState* state = Sound(handle)->GetStream();
    const uint32_t written = state->thirdsWritten;
    m_Out->AdvanceClock(kThirdSeconds);
    EXPECT_TRUE(WaitUntil([&] { return state->thirdsWritten > written; }));
    EXPECT_TRUE(Settle(handle));
    return LastThird(handle);
  }

  ScopedTempDir m_Dir;
  LockedLog m_Log;
  CResourceTable m_Table;
  CSoundMan m_Man;
  plat::audio::NullDevice* m_Out = nullptr;
};

TEST_F(VorbisStreamTest, AStreamShorterThanAThirdPlaysOnceAndIsErasedAfterItsThirdComesRound) {
  const std::vector<uint8_t> ogg = ToneOgg(0.05);
  const std::vector<uint8_t> pcm = DecodeOgg(ogg);
  ASSERT_LT(pcm.size(), kVorbisThird);
  const SoundId id = Register("short.ogg", ogg);
  const SoundHandle handle = m_Man.PlaySound(id, 0, false, 1.0f, -1);
  ASSERT_NE(handle, -1);
  EXPECT_EQ(m_Out->CountCalls(AudioCall::CreateBuffer), 1u);
  EXPECT_EQ(Buffer(handle).flags & plat::audio::kCapsPositionNotify, plat::audio::kCapsPositionNotify);

  // The first fill and, at once, the third after it (the cursor entered
  // third 0 as the buffer started).
  ASSERT_TRUE(Settle(handle));
  EXPECT_EQ(Sound(handle)->GetStream()->lastThird, 1u);
  EXPECT_TRUE(Buffer(handle).playing);
  const std::vector<uint8_t> first = Third(handle, 0);
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), first.begin())) << "the whole stream in the first third";
  EXPECT_TRUE(std::all_of(first.begin() + pcm.size(), first.end(), [](uint8_t b) { return b == 0; }));
  // Third 1 plays and third 2 is written with silence; then third 0 is due
  // to be written again: it has played, and the buffer stops.
  const std::vector<uint8_t> silence = Step(handle);
  EXPECT_TRUE(std::all_of(silence.begin(), silence.end(), [](uint8_t b) { return b == 0; }));
  ASSERT_TRUE(WaitUntil([&] { return !Buffer(handle).playing; }));
  EXPECT_EQ(Buffer(handle).playCursor, kVorbisThird) << "stopped as third 1 began";
  EXPECT_FALSE(Sound(handle)->IsPlaying());
  EXPECT_NE(m_Man.GetActiveSound(handle), nullptr);
  m_Man.Tick(0.0f, nullptr, 0.0);
  EXPECT_EQ(m_Man.GetActiveSound(handle), nullptr) << "erased at the next update";
  EXPECT_EQ(m_Out->GetBufferCount(), 0u);
}

TEST_F(VorbisStreamTest, ALoopingStreamRunsOnWithoutAGapAndSaysSoAtEachRewind) {
  // 1.6 thirds long, so that the rewinds fall inside thirds.
  const std::vector<uint8_t> ogg = ToneOgg(0.3);
  const std::vector<uint8_t> pcm = DecodeOgg(ogg);
  const SoundId id = Register("loop.ogg", ogg);
  const SoundHandle handle = m_Man.PlaySound(id, 0, true, 1.0f, -1);
  ASSERT_NE(handle, -1);
  ASSERT_TRUE(Settle(handle));
  std::vector<uint8_t> heard = Third(handle, 0);
  const std::vector<uint8_t> second = Third(handle, 1);
  heard.insert(heard.end(), second.begin(), second.end());
  for (int n = 0; n < 6; ++n) {
    const std::vector<uint8_t> third = Step(handle);
    heard.insert(heard.end(), third.begin(), third.end());
  }
  std::vector<uint8_t> expected;
  while (expected.size() < heard.size()) expected.insert(expected.end(), pcm.begin(), pcm.end());
  expected.resize(heard.size());
  EXPECT_TRUE(heard == expected) << "the loop joins itself sample for sample";
  EXPECT_TRUE(Buffer(handle).playing);
  // Decoding runs one third ahead of the last write; a first fill that the
  // start's own refill cut short may have rewound once more.
  const size_t rewinds = (heard.size() + kVorbisThird) / pcm.size();
  EXPECT_GE(m_Log.Count("Looping: 0 loops left\n"), rewinds);
  EXPECT_LE(m_Log.Count("Looping: 0 loops left\n"), rewinds + 1);
  EXPECT_EQ(m_Log.Count("Uh oh."), 0u) << m_Log.Text();
}

TEST_F(VorbisStreamTest, ALoopThatYieldsNothingStopsLoopingAndEnds) {
  const SoundId id = Register("empty.ogg", ToneOgg(0.0));
  const SoundHandle handle = m_Man.PlaySound(id, 0, true, 1.0f, -1);
  ASSERT_NE(handle, -1);
  ASSERT_TRUE(Settle(handle));
  Step(handle);
  ASSERT_TRUE(WaitUntil([&] { return !Sound(handle)->IsPlaying(); }));
  // The first rewind finds nothing since the start: looping ends there.
  EXPECT_EQ(m_Log.Count("Looping: 0 loops left\n"), 2u);
  m_Man.Tick(0.0f, nullptr, 0.0);
  EXPECT_EQ(m_Man.GetActiveSound(handle), nullptr);
}

TEST_F(VorbisStreamTest, PausedDuringTheFirstFillTheBufferNeverStarts) {
  WriteOgg("tone.ogg", ToneOgg(1.0));
  COggFile file;
  ASSERT_TRUE(file.Load("tone.ogg", 0));
  // The thread may finish its first fill before the two calls; then the
  // case is tried again.
  for (int attempt = 0; attempt < 20; ++attempt) {
    m_Out->ClearCalls();
    ActiveSoundDesc request;
    std::unique_ptr<CActiveSound> made = file.CreateActiveSound(request, &m_Man);
    auto* sound = dynamic_cast<CVorbisActiveSound*>(made.get());
    ASSERT_NE(sound, nullptr);
    sound->Play();
    sound->Pause();
    const bool wasFilling = sound->GetStream()->filling;
    ASSERT_TRUE(WaitUntil([&] { return !sound->GetStream()->filling; }));
    if (!wasFilling) continue;
    EXPECT_TRUE(sound->IsPaused());
    EXPECT_FALSE(sound->GetStream()->wantPlaying);
    EXPECT_FALSE(sound->IsPlaying());
    NullBufferState state;
    plat::audio::GetNullBufferState(sound->m_Desc.m_Buffer, &state);
    EXPECT_FALSE(state.playing);
    EXPECT_EQ(m_Out->CountCalls(AudioCall::Play), 0u);
    // Resumed, it plays.
    sound->Resume();
    plat::audio::GetNullBufferState(sound->m_Desc.m_Buffer, &state);
    EXPECT_TRUE(state.playing);
    return;
  }
  FAIL() << "the first fill always ended before the pause";
}

TEST_F(VorbisStreamTest, PlayOnAPlayingStreamRefillsFromTheStartAndPlaysOn) {
  const std::vector<uint8_t> ogg = ToneOgg(2.0);
  const std::vector<uint8_t> pcm = DecodeOgg(ogg);
  const SoundId id = Register("long.ogg", ogg);
  const SoundHandle handle = m_Man.PlaySound(id, 0, false, 1.0f, -1);
  ASSERT_NE(handle, -1);
  ASSERT_TRUE(Settle(handle));
  // Thirds 2 and 0 follow, so that the next third to be written is not 0.
  const std::vector<uint8_t> third = Step(handle);
  EXPECT_TRUE(std::equal(third.begin(), third.end(), pcm.begin() + 2 * kVorbisThird));
  const std::vector<uint8_t> fourth = Step(handle);
  EXPECT_TRUE(std::equal(fourth.begin(), fourth.end(), pcm.begin() + 3 * kVorbisThird));
  m_Out->AdvanceClock(kThirdSeconds / 2);

  Sound(handle)->Play();
  EXPECT_TRUE(Sound(handle)->IsPlaying()) << "playing on through the refill";
  // The refill writes the start at third 0, the cursor starts there, and
  // the next third follows.
  ASSERT_TRUE(Settle(handle));
  const std::vector<uint8_t> again = Third(handle, 0);
  EXPECT_TRUE(std::equal(again.begin(), again.end(), pcm.begin()));
  const std::vector<uint8_t> next = Third(handle, 1);
  EXPECT_TRUE(std::equal(next.begin(), next.end(), pcm.begin() + kVorbisThird));
  EXPECT_TRUE(Buffer(handle).playing);
  EXPECT_LT(Buffer(handle).playCursor, kVorbisThird);
  EXPECT_EQ(m_Log.Count("Uh oh."), 0u) << m_Log.Text();
  m_Man.Tick(0.0f, nullptr, 0.0);
  EXPECT_NE(m_Man.GetActiveSound(handle), nullptr);
}

TEST_F(VorbisStreamTest, BytesThatAreNotOggVorbisGiveNoSound) {
  WriteText("noise.ogg", std::string(50000, 'x'));
  WriteOgg("six.ogg", {});
  const struct {
    const char* name;
    const char* line;
  } files[] = {
      {"noise.ogg", "COggFile: noise.ogg is not an Ogg Vorbis stream"},
      {"missing.ogg", "COggFile: could not map missing.ogg"},
  };
  for (const auto& f : files) {
    COggFile file;
    EXPECT_FALSE(file.Load(f.name, 0));
    EXPECT_NE(m_Log.Text().find(f.line), std::string::npos) << m_Log.Text();
    const SoundId id = m_Table.Register(f.name);
    EXPECT_EQ(m_Man.PlaySound(id, 0, false, 1.0f, -1), -1) << f.name;
  }
  EXPECT_NE(m_Log.Text().find("Failed to create sound buffer\n"), std::string::npos);
  EXPECT_EQ(m_Out->GetBufferCount(), 0u);

  // A stream over such bytes ends at once without starting its buffer.
  plat::audio::WaveFormat format{plat::audio::kFormatPcm, 2, 44100, 176400, 4, 16, 0};
  plat::audio::BufferDesc desc;
  desc.flags = plat::audio::kCapsPositionNotify | plat::audio::kCapsVolume;
  desc.bufferBytes = kVorbisBufferSize;
  desc.format = &format;
  std::unique_ptr<plat::audio::Buffer> buffer;
  ASSERT_FALSE(plat::audio::Failed(m_Out->CreateBuffer(desc, &buffer)));
  ActiveSoundDesc request;
  CVorbisActiveSound sound(request, std::move(buffer));
  const std::string noise(5000, 'x');
  sound.StartStream(noise.data(), uint32_t(noise.size()));
  sound.Play();
  ASSERT_TRUE(WaitUntil([&] { return sound.GetStream()->ended.load(); }));
  EXPECT_FALSE(sound.IsPlaying());
  EXPECT_EQ(m_Out->CountCalls(AudioCall::Unlock), 0u);
}

TEST_F(VorbisStreamTest, AThousandStreamsStartedAndLetGo) {
  WriteOgg("tone.ogg", ToneOgg(0.5));
  COggFile file;
  ASSERT_TRUE(file.Load("tone.ogg", 0));
  for (int i = 0; i < 1000; ++i) {
    ActiveSoundDesc request;
    request.m_Loop = (i % 2) == 0;
    std::unique_ptr<CActiveSound> sound = file.CreateActiveSound(request, &m_Man);
    ASSERT_NE(sound, nullptr);
    if (i % 3 == 0) sound->Play();
    if (i % 5 == 0) m_Out->AdvanceClock(kThirdSeconds);
    if (i % 7 == 0) sound->Release();
  }
  EXPECT_EQ(m_Out->GetBufferCount(), 0u);
}

}  // namespace
