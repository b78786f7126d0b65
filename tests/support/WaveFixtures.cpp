/*
 * Builds a wave file in memory, field by field from the spec, and writes it out whole.
 */
#include "WaveFixtures.h"

#include "TestSupport.h"

namespace vntest {

std::vector<unsigned char> WaveBytes(const WaveSpec& spec) {
  std::vector<unsigned char> out;
  // Appends the low bytes of v, lowest first, as RIFF wants.
  auto put = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  const uint16_t align = spec.blockAlign != 0 ? spec.blockAlign : uint16_t(spec.channels * spec.bits / 8);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // Counts all after this field: 4 + 24 + 8 header bytes plus data, so 4410 gives 4446.
  put(36 + spec.dataBytes, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(spec.formatTag, 2);
  put(spec.channels, 2);
  put(spec.rate, 4);
  put(spec.rate * align, 4);
  put(align, 2);
  put(spec.bits, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put(spec.dataBytes, 4);
  // The level flips every 64 bytes.
  for (uint32_t i = 0; i < spec.dataBytes; ++i) out.push_back((i / 64) % 2 != 0 ? 0x10 : 0xF0);
  return out;
}

void WriteWave(const std::string& path, const WaveSpec& spec) {
  WriteBytes(path, WaveBytes(spec));
}

}  // namespace vntest
