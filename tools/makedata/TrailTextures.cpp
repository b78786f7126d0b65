// The textures of the demo trails: one for each fire-line type and the
// texture of a planned, not yet dug line, as uncompressed 32-bit Targa
// files. A trail texture runs along the line (u) and across it (v): dug
// earth in the middle, fading out towards the edges.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/makedata/Generators.h"

namespace vnmake {

namespace {

constexpr uint32_t kSize = 64;

struct TrailLook {
  const char* file;
  uint8_t red, green, blue;
  // The share of the width that is opaque before the edges fade.
  float core;
  // Dashes along the line (a planned line is drawn dashed); 0 for none.
  uint32_t dashes;
};

std::vector<uint8_t> BuildTarga(const TrailLook& look) {
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = 2;  // uncompressed true colour
  bytes[12] = uint8_t(kSize & 0xFF);
  bytes[13] = uint8_t(kSize >> 8);
  bytes[14] = uint8_t(kSize & 0xFF);
  bytes[15] = uint8_t(kSize >> 8);
  bytes[16] = 32;
  bytes[17] = 8;  // 8 alpha bits, rows from the bottom
  for (uint32_t y = 0; y < kSize; ++y) {
    const float across = std::fabs((float(y) + 0.5f) / float(kSize) * 2.0f - 1.0f);
    const float edge =
        across <= look.core ? 1.0f : std::max(0.0f, 1.0f - (across - look.core) / (1.0f - look.core));
    for (uint32_t x = 0; x < kSize; ++x) {
      float alpha = edge;
      if (look.dashes != 0 && (x * look.dashes * 2 / kSize) % 2 == 1) alpha = 0.0f;
      // A little grain so that the strip does not look painted.
      const int grain = int((x * 37 + y * 91) % 17) - 8;
      auto channel = [grain](uint8_t v) { return uint8_t(std::clamp(int(v) + grain, 0, 255)); };
      bytes.push_back(channel(look.blue));
      bytes.push_back(channel(look.green));
      bytes.push_back(channel(look.red));
      bytes.push_back(uint8_t(std::lround(alpha * 255.0f)));
    }
  }
  return bytes;
}

}  // namespace

bool WriteTrailTextures(const std::string& dataFolder) {
  const std::filesystem::path folder = std::filesystem::path(dataFolder) / "textures" / "trails";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  const TrailLook looks[] = {
      {"fireline_narrow.tga", 110, 84, 58, 0.5f, 0},   {"fireline_medium.tga", 104, 80, 56, 0.6f, 0},
      {"fireline_wide.tga", 98, 76, 54, 0.7f, 0},      {"fireline_vehicle.tga", 92, 80, 66, 0.8f, 0},
      {"fireline_pending.tga", 230, 200, 40, 0.3f, 4},
  };
  bool ok = true;
  for (const TrailLook& look : looks) {
    const std::vector<uint8_t> bytes = BuildTarga(look);
    std::ofstream out(folder / look.file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ok = ok && static_cast<bool>(out);
  }
  return ok;
}

}  // namespace vnmake
