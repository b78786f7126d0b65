// The textures of the demo particle systems, as uncompressed 32-bit Targa
// files in data/textures/particles: round soft sprites whose alpha falls off
// from the centre. Flames and smoke are short frame sequences
// ("flame0.tga", "flame1.tga", ...) that the definitions name as
// "flame*.tga"; rain, water drops, retardant, sparks, embers and clods are
// single sprites.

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

constexpr uint32_t kSize = 32;

struct SpriteLook {
  const char* name;  // without the number and extension
  uint32_t frames;
  uint8_t red, green, blue;
  // Width over height of the bright core (rain streaks are narrow).
  float aspect;
};

std::vector<uint8_t> BuildSprite(const SpriteLook& look, uint32_t frame) {
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = 2;
  bytes[12] = uint8_t(kSize);
  bytes[14] = uint8_t(kSize);
  bytes[16] = 32;
  bytes[17] = 8;
  // Each frame of a sequence is a little smaller and darker, as a flame
  // or a puff that burns out.
  const float shrink = 1.0f - 0.15f * float(frame);
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      const float dx = ((float(x) + 0.5f) / kSize * 2.0f - 1.0f) / (look.aspect * shrink);
      const float dy = ((float(y) + 0.5f) / kSize * 2.0f - 1.0f) / shrink;
      const float r = std::sqrt(dx * dx + dy * dy);
      const float alpha = std::clamp(1.0f - r, 0.0f, 1.0f);
      const float light = 0.6f + 0.4f * alpha;
      bytes.push_back(uint8_t(float(look.blue) * light * shrink));
      bytes.push_back(uint8_t(float(look.green) * light * shrink));
      bytes.push_back(uint8_t(float(look.red) * light));
      bytes.push_back(uint8_t(std::lround(alpha * alpha * 255.0f)));
    }
  }
  return bytes;
}

}  // namespace

bool WriteParticleTextures(const std::string& dataFolder) {
  const std::filesystem::path folder = std::filesystem::path(dataFolder) / "textures" / "particles";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  const SpriteLook looks[] = {
      {"flame", 4, 255, 150, 40, 1.0f},    {"smoke", 3, 190, 186, 178, 1.0f},
      {"rain", 1, 170, 190, 220, 0.2f},    {"waterdrop", 1, 120, 160, 230, 1.0f},
      {"retardant", 1, 210, 60, 50, 1.0f},  {"spark", 1, 255, 240, 200, 1.0f},
      {"ember", 1, 255, 170, 60, 1.0f},     {"clod", 1, 110, 80, 50, 1.0f},
  };
  bool ok = true;
  for (const SpriteLook& look : looks) {
    for (uint32_t frame = 0; frame < look.frames; ++frame) {
      std::string file = look.name;
      if (look.frames > 1) file += std::to_string(frame);
      file += ".tga";
      const std::vector<uint8_t> bytes = BuildSprite(look, frame);
      std::ofstream out(folder / file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      ok = ok && static_cast<bool>(out);
    }
  }
  return ok;
}

}  // namespace vnmake
