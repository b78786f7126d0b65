// Ogg files as the streamed sounds read them from their mapping: the format
// probe, then the decoder over the memory reader as the stream thread drives
// it (a few thirds, rewinding at the end as a looping stream does, a seek to
// a start time as a refill does), with the reader's bounds checked.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sound/OggFile.h"
#include "sound/VorbisActiveSound.h"
#include "sound/VorbisMemoryReader.h"

// The installed vorbisfile keeps a damaged stream's serial number list when
// its open fails inside the library; the shared leak list
// (tests/sanitizer/LeakSuppressions.cpp) names it.

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  plat::audio::WaveFormat format;
  const bool playable = ReadVorbisFormat(data, uint32_t(size), &format);
  if (playable && (format.channels < 1 || format.channels > 2 || format.blockAlign != 2 * format.channels))
    std::abort();

  std::atomic<bool> abort{false};
  VorbisMemoryReader reader{data, uint32_t(size), 0, &abort};
  OggVorbis_File decoder;
  if (ov_open_callbacks(&reader, &decoder, nullptr, 0, VorbisMemoryCallbacks()) != 0) return 0;
  const vorbis_info* info = ov_info(&decoder, -1);
  (void)info;
  std::vector<char> third(kVorbisThird);
  int rewinds = 0;
  for (int pass = 0; pass < 4; ++pass) {
    if (pass == 2) ov_time_seek(&decoder, 0.25);
    uint32_t filled = 0;
    int failed = 0;
    while (filled < kVorbisThird && failed < 64 && rewinds < 8) {
      int section = 0;
      const long got =
          ov_read(&decoder, third.data() + filled, int(kVorbisThird - filled), 0, 2, 1, &section);
      if (got > 0) {
        if (uint32_t(got) > kVorbisThird - filled) std::abort();
        filled += uint32_t(got);
      } else if (got == 0) {
        ++rewinds;
        if (ov_pcm_seek(&decoder, 0) != 0) break;
      } else {
        ++failed;
      }
      if (reader.position > int64_t(size) && reader.position >= 0) {
        // The reader may stand beyond the end after a seek; reads there copy
        // nothing, which the next read checks.
        char probe = 0;
        if (VorbisMemoryRead(&probe, 1, 1, &reader) != 0) std::abort();
      }
    }
  }
  ov_clear(&decoder);
  return 0;
}
