// The null sound device: formats it takes, play positions on its clock,
// lost buffers, and wrapped locks.

#include <gtest/gtest.h>

#include <memory>

#include "platform/audio/null/NullAudio.h"

using namespace plat::audio;

namespace {

// The block size and byte rate follow from the other values: 2 channels of 16 bits make 4-byte
// blocks, and at 22,050 Hz that is 88,200 bytes a second. With 12 bits in mono the division rounds
// down to 1.
WaveFormat Pcm(uint16_t channels, uint16_t bits, uint32_t rate) {
  WaveFormat format;
  format.formatTag = kFormatPcm;
  format.channels = channels;
  format.bitsPerSample = bits;
  format.samplesPerSec = rate;
  format.blockAlign = uint16_t(channels * bits / 8);
  format.avgBytesPerSec = rate * format.blockAlign;
  return format;
}

// The result of CreateBuffer is dropped; a refused description shows as a null pointer.
std::unique_ptr<Buffer> Make(NullDevice& device, const WaveFormat& format, uint32_t bytes, uint32_t flags) {
  BufferDesc desc;
  desc.flags = flags;
  desc.format = &format;
  desc.bufferBytes = bytes;
  std::unique_ptr<Buffer> buffer;
  device.CreateBuffer(desc, &buffer);
  return buffer;
}

}  // namespace

TEST(NullAudio, FormatsAndFlagsItTakes) {
  // Each refused case breaks one rule. 102 bytes are 17 whole blocks of 6 for 3 channels, so only
  // the channel count is wrong there, but they do not divide into the 4-byte blocks of 16-bit
  // stereo. The rates refused lie just outside the range, 100,000 Hz being still accepted.
  const struct {
    const char* name;
    WaveFormat format;
    uint32_t bytes, flags;
    Result expected;
  } cases[] = {
      {"mono 16", Pcm(1, 16, 22050), 100, kCapsVolume, kOk},
      {"stereo 8", Pcm(2, 8, 100000), 100, kCapsPan, kOk},
      {"99 Hz", Pcm(1, 16, 99), 100, 0, kErrBadFormat},
      {"100,001 Hz", Pcm(1, 16, 100001), 100, 0, kErrBadFormat},
      {"3 channels", Pcm(3, 16, 22050), 102, 0, kErrBadFormat},
      {"12 bits", Pcm(1, 12, 22050), 100, 0, kErrBadFormat},
      {"a part block", Pcm(2, 16, 22050), 102, 0, kErrInvalidParam},
      {"stereo 3D", Pcm(2, 16, 22050), 100, kCaps3D, kErrInvalidParam},
      {"3D with pan", Pcm(1, 16, 22050), 100, kCaps3D | kCapsPan, kErrInvalidParam},
  };
  for (const auto& c : cases) {
    NullDevice device;
    BufferDesc desc;
    desc.flags = c.flags;
    desc.format = &c.format;
    desc.bufferBytes = c.bytes;
    std::unique_ptr<Buffer> buffer;
    EXPECT_EQ(device.CreateBuffer(desc, &buffer), c.expected) << c.name;
    EXPECT_EQ(buffer != nullptr, c.expected == kOk) << c.name;
  }
  WaveFormat odd = Pcm(1, 16, 22050);
  // 16-bit mono has 2-byte blocks, so a block size of 4 contradicts the other fields.
  odd.blockAlign = 4;
  EXPECT_FALSE(IsPlayableFormat(odd));
}

TEST(NullAudio, PlayPositionsMoveOnTheClock) {
  NullDevice device;
  // One second of 16-bit mono at 1,000 Hz: 2,000 bytes.
  auto once = Make(device, Pcm(1, 16, 1000), 2000, kCapsVolume | kCapsFrequency);
  auto loop = Make(device, Pcm(1, 16, 1000), 2000, kCapsVolume);
  ASSERT_NE(once, nullptr);
  once->Play(0, 0);
  loop->Play(0, kPlayLooping);
  // A quarter of a second at 2,000 bytes a second puts both buffers at byte 500.
  device.AdvanceClock(0.25);
  uint32_t play = 0, status = 0;
  once->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 500u);
  // The 1,500 bytes left now play at 4,000 a second and take 0.375 seconds, less than the next
  // step of the clock.
  once->SetFrequency(2000);
  device.AdvanceClock(0.5);
  once->GetStatus(&status);
  EXPECT_EQ(status & kStatusPlaying, 0u) << "twice as fast: ended";
  device.AdvanceClock(1.0);
  // 1.75 seconds in all make 3,500 bytes, which is 1,500 past the one wrap at 2,000.
  loop->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 1500u) << "wrapped";
  loop->GetStatus(&status);
  EXPECT_EQ(status, kStatusPlaying | kStatusLooping);
  EXPECT_EQ(device.CountCalls(AudioCall::Play), 2u);
}

TEST(NullAudio, LostBuffersRefuseUntilRestored) {
  NullDevice device;
  auto buffer = Make(device, Pcm(1, 8, 8000), 64, kCapsVolume);
  void* first = nullptr;
  uint32_t bytes = 0;
  ASSERT_EQ(buffer->Lock(0, 0, &first, &bytes, nullptr, nullptr), kOk);
  // A mark other than zero, so that its loss after Restore can be seen.
  static_cast<uint8_t*>(first)[0] = 7;
  buffer->Unlock(first, bytes, nullptr, 0);
  buffer->Play(0, 0);
  NullDevice::MarkLost(buffer.get());
  uint32_t status = 0;
  buffer->GetStatus(&status);
  // The whole status is compared: the loss has also cleared the playing flag set by Play.
  EXPECT_EQ(status, kStatusBufferLost);
  EXPECT_EQ(buffer->Play(0, 0), kErrBufferLost);
  EXPECT_EQ(buffer->Lock(0, 0, &first, &bytes, nullptr, nullptr), kErrBufferLost);
  EXPECT_EQ(buffer->Restore(), kOk);
  NullBufferState state;
  ASSERT_TRUE(GetNullBufferState(buffer.get(), &state));
  EXPECT_EQ((*state.data)[0], 0) << "its contents are gone";
  EXPECT_EQ(buffer->Play(0, 0), kOk);
}

TEST(NullAudio, ALockPastTheEndWrapsIntoASecondRegion) {
  NullDevice device;
  auto buffer = Make(device, Pcm(1, 8, 8000), 100, kCapsVolume);
  void *first = nullptr, *second = nullptr;
  uint32_t firstBytes = 0, secondBytes = 0;
  // Byte 80 plus 50 runs 30 past the end of 100, so the first region has the last 20 bytes and the
  // second has 30 from the start of the buffer.
  ASSERT_EQ(buffer->Lock(80, 50, &first, &firstBytes, &second, &secondBytes), kOk);
  EXPECT_EQ(firstBytes, 20u);
  EXPECT_EQ(secondBytes, 30u);
  NullBufferState state;
  GetNullBufferState(buffer.get(), &state);
  EXPECT_EQ(second, static_cast<const void*>(state.data->data()));
  EXPECT_EQ(buffer->SetPan(0), kErrControlUnavailable) << "made without pan";
  // This buffer does have volume control, so the refusal is for the value: 1 is above the range.
  EXPECT_EQ(buffer->SetVolume(1), kErrInvalidParam);
}
