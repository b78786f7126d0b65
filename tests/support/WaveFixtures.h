#pragma once
// Wave files for the sound tests.

#include <cstdint>
#include <string>
#include <vector>

namespace vntest {

// A canonical 44-byte-header PCM wave file: the header as given, then
// dataBytes of a quiet square wave (header data size = dataBytes).
struct WaveSpec {
  uint16_t formatTag = 1;
  uint16_t channels = 1;
  uint32_t rate = 22050;
  uint16_t bits = 16;
  // 0: channels x bits / 8.
  uint16_t blockAlign = 0;
  uint32_t dataBytes = 4410;
};
std::vector<unsigned char> WaveBytes(const WaveSpec& spec);
void WriteWave(const std::string& path, const WaveSpec& spec = WaveSpec());

}  // namespace vntest
