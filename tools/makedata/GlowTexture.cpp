// The halo that glow markers draw ("data/textures/glow.tga"): a white
// 32-bit Targa whose alpha falls off softly from a bright core, so that the
// marker's colour tints it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/makedata/Generators.h"

namespace vnmake {

bool WriteGlowTexture(const std::string& dataFolder) {
  constexpr uint32_t kSize = 64;
  const std::filesystem::path folder = std::filesystem::path(dataFolder) / "textures";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = 2;
  bytes[12] = uint8_t(kSize);
  bytes[14] = uint8_t(kSize);
  bytes[16] = 32;
  bytes[17] = 8;
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      const float dx = (float(x) + 0.5f) / kSize * 2.0f - 1.0f;
      const float dy = (float(y) + 0.5f) / kSize * 2.0f - 1.0f;
      const float r = std::sqrt(dx * dx + dy * dy);
      // A core that holds its brightness, then a long soft falloff.
      const float core = std::clamp(1.0f - r * 4.0f, 0.0f, 1.0f);
      const float fall = std::clamp(1.0f - r, 0.0f, 1.0f);
      const float alpha = std::clamp(core + fall * fall * fall * 0.8f, 0.0f, 1.0f);
      bytes.insert(bytes.end(), {255, 255, 255, uint8_t(std::lround(alpha * 255.0f))});
    }
  }
  std::ofstream out(folder / "glow.tga", std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace vnmake
