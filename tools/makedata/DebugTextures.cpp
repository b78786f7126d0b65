// The textures of the terrain's debug views: a plain white one that is drawn
// tinted, and an outline (an opaque white frame one texel wide around a
// transparent middle) drawn over a section's extent.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/makedata/DemoWorld.h"

namespace vnmake {

bool WriteDebugTextures(const std::string& dataFolder) {
  constexpr uint32_t kWhiteSize = 8;
  const std::vector<uint32_t> white(size_t(kWhiteSize) * kWhiteSize, PackColour(255, 255, 255));
  constexpr uint32_t kOutlineSize = 64;
  std::vector<uint32_t> outline(size_t(kOutlineSize) * kOutlineSize, PackColour(255, 255, 255, 0));
  for (uint32_t y = 0; y < kOutlineSize; ++y)
    for (uint32_t x = 0; x < kOutlineSize; ++x)
      if (x == 0 || y == 0 || x == kOutlineSize - 1 || y == kOutlineSize - 1)
        outline[size_t(y) * kOutlineSize + x] = PackColour(255, 255, 255);
  const bool wrote = WriteDemoTarga(dataFolder + "/textures/white.tga", kWhiteSize, kWhiteSize, white);
  return WriteDemoTarga(dataFolder + "/textures/outline.tga", kOutlineSize, kOutlineSize, outline) && wrote;
}

}  // namespace vnmake
