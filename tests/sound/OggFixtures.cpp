/*
 * Makes Ogg Vorbis data from generated tones, decodes it back to samples, polls for state that
 * another thread changes, and collects debug output. ToneOgg's result can go to DecodeOgg for the
 * expected samples or to WriteOgg for a file. SettleStream builds on WaitUntil, and LockedLog
 * guards its text with one mutex for both the sink and its readers.
 */
#include "OggFixtures.h"

#include <cmath>

#include "TestSupport.h"
#include "sound/VorbisEncoder.h"
#include "sound/VorbisMemoryReader.h"

namespace vntest {

std::vector<uint8_t> ToneOgg(double seconds, uint32_t channels, uint32_t rate, double hertz) {
  const auto frames = uint32_t(seconds * rate);
  std::vector<int16_t> samples(size_t(frames) * channels);
  // Channel c gets c + 1 times the base pitch (441 and 882 Hz by default), so swapped or mixed
  // channels show up in a comparison.
  for (uint32_t i = 0; i < frames; ++i)
    for (uint32_t c = 0; c < channels; ++c)
      samples[size_t(i) * channels + c] =
          int16_t(std::lround(9000.0 * std::sin(2.0 * M_PI * hertz * (c + 1) * i / rate)));
  return EncodeVorbis(samples.data(), frames, channels, rate, 0.3f, 7);
}

std::vector<uint8_t> DecodeOgg(const std::vector<uint8_t>& ogg) {
  std::vector<uint8_t> out;
  VorbisMemoryReader reader{ogg.data(), uint32_t(ogg.size()), 0, nullptr};
  OggVorbis_File decoder;
  if (ov_open_callbacks(&reader, &decoder, nullptr, 0, VorbisMemoryCallbacks()) != 0) return out;
  char chunk[4096];
  int section = 0;
  // ov_read gives 0 only at the end of the stream; a negative answer reports a gap or damaged
  // data, so it is skipped and reading goes on.
  for (long got; (got = ov_read(&decoder, chunk, sizeof chunk, 0, 2, 1, &section)) != 0;)
    if (got > 0) out.insert(out.end(), chunk, chunk + got);
  ov_clear(&decoder);
  return out;
}

void WriteOgg(const std::string& path, const std::vector<uint8_t>& ogg) {
  WriteBytes(path, std::vector<unsigned char>(ogg.begin(), ogg.end()));
}

bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool SettleStream(const VorbisStreamState* state) {
  if (state == nullptr) return false;
  for (int tries = 0; tries < 100; ++tries) {
    if (!WaitUntil([&] { return state->waiting && !state->refillRequest; })) return false;
    // An unchanged count over 25 ms shows that no third was written between the two looks at the
    // flags.
    const uint32_t written = state->thirdsWritten;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (state->waiting && !state->refillRequest && state->thirdsWritten == written) return true;
  }
  return false;
}

LockedLog::LockedLog() {
  m_Id = plat::debug::AddSink([this](std::string_view text) {
    std::lock_guard lock(m_Lock);
    m_Text.append(text);
  });
  plat::debug::SetEchoToStderr(false);
}

LockedLog::~LockedLog() {
  plat::debug::RemoveSink(m_Id);
  plat::debug::SetEchoToStderr(true);
}

std::string LockedLog::Text() const {
  std::lock_guard lock(m_Lock);
  return m_Text;
}

size_t LockedLog::Count(const std::string& needle) const {
  const std::string text = Text();
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
    ++count;
  return count;
}

}  // namespace vntest
