#include "render/device/ScreenGrid.h"

#include <cmath>

namespace {

// Depth values stamped a little nearer than the point itself, so that the
// neighbouring particles of one cloud still pass over each other.
constexpr uint32_t kDepthBias = 64;

// One pixel moved toward the point's colour by w/255. Each channel goes to
// 8 bits (its top bits in bits 3-7), mixes as a 16-bit sum and comes back
// from that sum's top bits.
template <bool kFormat16>
inline uint16_t Blend(uint16_t pixel, uint32_t red, uint32_t green, uint32_t blue, uint32_t w) {
  const uint32_t keep = 255 - w;
  uint32_t r, g, b;
  if constexpr (kFormat16) {
    r = (pixel >> 8) & 0xF8;
    g = (pixel >> 3) & 0xF8;  // the 6-bit green loses its lowest bit
    b = (pixel << 3) & 0xF8;
  } else {
    r = (pixel >> 7) & 0xF8;
    g = (pixel >> 2) & 0xF8;
    b = (pixel << 3) & 0xF8;
  }
  r = r * keep + red * w;
  g = g * keep + green * w;
  b = b * keep + blue * w;
  if constexpr (kFormat16) return uint16_t((r & 0xF800) | ((g >> 5) & 0x07E0) | (b >> 11));
  return uint16_t(((r >> 1) & 0x7C00) | ((g >> 6) & 0x03E0) | (b >> 11));
}

// The depth a point stamps: its depth in 16 bits less the bias. Depths
// outside 0..1 are held to the nearest end (a point on the far plane would
// otherwise wrap to the nearest value), and the bias stops at 0 rather than
// wrapping a near point to the far end.
inline uint16_t StampDepth(float depth) {
  const float scaled = depth * 65536.0f;
  const uint32_t z = scaled >= 65535.0f ? 65535u : scaled > 0.0f ? uint32_t(scaled) : 0u;
  return uint16_t(z > kDepthBias ? z - kDepthBias : 0u);
}

template <bool kFormat16>
void Splat(const CSurfaceLock& surface, uint16_t* depth, const std::vector<ParticleScreenRecord*>& points) {
  auto* bits = static_cast<uint8_t*>(surface.m_Pixels);
  const size_t pitch = size_t(surface.m_Pitch);
  const size_t width = size_t(surface.m_Width);
  // Positions are tested as floats, so that a point far off the surface (or
  // not a number) is refused before it is turned into an integer.
  const float right = float(surface.m_Width - 1), bottom = float(surface.m_Height - 1);
  for (const ParticleScreenRecord* point : points) {
    if (point == nullptr) continue;
    if (!(point->x >= 1.0f && point->x < right && point->y >= 1.0f && point->y < bottom)) continue;
    const size_t ix = size_t(point->x), iy = size_t(point->y);
    if (depth != nullptr) {
      if (std::isnan(point->z)) continue;
      const uint16_t zs = StampDepth(point->z);
      if (depth[iy * width + ix] < zs) continue;
      for (size_t row = 0; row < 3; ++row) {
        uint16_t* cell = depth + (iy + row - 1) * width + ix - 1;
        for (size_t column = 0; column < 3; ++column)
          if (cell[column] > zs) cell[column] = zs;
      }
    }
    const uint32_t alpha = point->colour >> 24;
    const uint32_t red = (point->colour >> 16) & 0xFF, green = (point->colour >> 8) & 0xFF,
                   blue = point->colour & 0xFF;
    const uint32_t corner = alpha / 2, edge = alpha / 2 + alpha / 4;
    const uint32_t weights[9] = {corner, edge, corner, edge, alpha, edge, corner, edge, corner};
    for (size_t row = 0; row < 3; ++row) {
      auto* pixels = reinterpret_cast<uint16_t*>(bits + (iy + row - 1) * pitch) + ix - 1;
      for (size_t column = 0; column < 3; ++column) {
        // A weight of 0 leaves the pixel as it is: the mix scales the old
        // colour by 255/256, which would darken it by one step.
        const uint32_t w = weights[row * 3 + column];
        if (w != 0) pixels[column] = Blend<kFormat16>(pixels[column], red, green, blue, w);
      }
    }
  }
}

}  // namespace

void SplatPoints16(const CSurfaceLock& surface, uint16_t* depth,
                   const std::vector<ParticleScreenRecord*>& points) {
  if (surface.m_Pixels == nullptr || surface.m_Width < 3 || surface.m_Height < 3 ||
      surface.m_Pitch < surface.m_Width * 2)
    return;
  if (surface.m_BitsPerPixel == 16)
    Splat<true>(surface, depth, points);
  else if (surface.m_BitsPerPixel == 15)
    Splat<false>(surface, depth, points);
}
