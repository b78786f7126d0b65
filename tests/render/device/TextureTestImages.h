#pragma once
// Small images for the texture tests.

#include <cstdint>
#include <vector>

namespace texturetest {

// width x height standard ARGB texels with a pattern that differs in every
// channel, alpha as given.
inline std::vector<uint32_t> Pattern(uint32_t width, uint32_t height, uint32_t alpha = 0xFF) {
  std::vector<uint32_t> texels(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t r = (x * 37 + y * 11) & 255, g = (x * 5 + y * 53) & 255, b = (x * y * 7 + 90) & 255;
      texels[size_t(y) * width + x] = alpha << 24 | r << 16 | g << 8 | b;
    }
  }
  return texels;
}

// A smooth image (JPEG keeps it close).
inline std::vector<uint32_t> Gradient(uint32_t width, uint32_t height, uint32_t alpha = 0xFF) {
  std::vector<uint32_t> texels(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t r = x * 255 / (width > 1 ? width - 1 : 1), g = y * 255 / (height > 1 ? height - 1 : 1);
      texels[size_t(y) * width + x] = alpha << 24 | r << 16 | g << 8 | 128;
    }
  }
  return texels;
}

}  // namespace texturetest
