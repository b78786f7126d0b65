/*
 * Turns a (u, v) position on a height picture into an interpolated height and a surface slope.
 * SampleHeight checks the bitmap and blends four Texel reads; SampleHeightAndNormal calls it once
 * for the height and up to four more times for the gradient. Nothing is kept between calls.
 */
#include "render/terrain/HeightLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"

namespace {

// Reads without any check and relies on little-endian order; the caller must have proved x, y and
// the level size.
float Texel(const uint8_t* data, uint32_t bytes, uint32_t width, uint32_t x, uint32_t y) {
  uint32_t value = 0;
  std::memcpy(&value, data + (size_t(y) * width + x) * bytes, std::min<uint32_t>(bytes, 3));
  return float(value & 0xFFFFFFu) / 16777215.0f;
}

}  // namespace

float SampleHeight(const CTexture* texture, float u, float v) {
  const CTextureBitmap* bitmap = texture != nullptr ? texture->GetBitmap() : nullptr;
  if (bitmap == nullptr || !bitmap->HasTexels()) return 0.0f;
  const uint32_t w = bitmap->GetLevelWidth(0), h = bitmap->GetLevelHeight(0);
  const uint32_t bytes = bitmap->GetDesc().m_BytesPerTexel;
  const uint8_t* data = bitmap->GetLevelData(0);
  // Texel assumes rows without padding, so the level must hold at least w x h x bytes.
  if (w == 0 || h == 0 || bytes < 3 || data == nullptr || bitmap->GetLevelSize(0) < size_t(w) * h * bytes)
    return 0.0f;
  const float x = u * float(w - 1), y = v * float(h - 1);
  auto clampIndex = [](float f, uint32_t n) {
    // The negated test also sends NaN to index 0.
    if (!(f > 0.0f)) return 0u;
    return std::min(uint32_t(f), n - 1);
  };
  // With w = 5 and u = 0.3, x is 1.2: columns 1 and 2 blend with fx = 0.2.
  const uint32_t x0 = clampIndex(std::floor(x), w), x1 = clampIndex(std::ceil(x), w);
  const uint32_t y0 = clampIndex(std::floor(y), h), y1 = clampIndex(std::ceil(y), h);
  const float fx = std::clamp(x - float(x0), 0.0f, 1.0f), fy = std::clamp(y - float(y0), 0.0f, 1.0f);
  const float a = Texel(data, bytes, w, x0, y0), b = Texel(data, bytes, w, x1, y0);
  const float c = Texel(data, bytes, w, x0, y1), d = Texel(data, bytes, w, x1, y1);
  return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

void SampleHeightAndNormal(const CTexture* texture, float u, float v, float du, float dv,
                           const float dimensions[3], float& height, C3DVector& normal) {
  height = SampleHeight(texture, u, v) * dimensions[2];
  const float dx = du / 3.0f, dy = dv / 3.0f;
  float gx = 0.0f, gy = 0.0f;
  // A zero step or dimension leaves this slope at 0 instead of dividing by zero.
  if (dx != 0.0f && dimensions[0] != 0.0f)
    gx = (SampleHeight(texture, u + dx, v) - SampleHeight(texture, u - dx, v)) * dimensions[2] /
         (2.0f * dimensions[0] * dx);
  if (dy != 0.0f && dimensions[1] != 0.0f)
    gy = (SampleHeight(texture, u, v + dy) - SampleHeight(texture, u, v - dy)) * dimensions[2] /
         (2.0f * dimensions[1] * dy);
  normal.Set(-gx, -gy, 1.0f);
}
