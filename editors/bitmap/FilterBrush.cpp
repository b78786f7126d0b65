/*
 * Smooths pixels by averaging the layer as it stood at the stroke's start. SetGaussianKernel must
 * run first: it fills the kernel, flattens it into m_Weights and sizes m_Window to match.
 * CRadialBrush::Apply then calls ComputePixel for each pixel in its box, which gathers a window of
 * start pixels and passes it to the virtual Filter.
 */
#include "editors/bitmap/FilterBrush.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "render/terrain/BitmapLayerDescriptor.h"

namespace {

// Truncates, so 0.5 gives 127; negative and NaN channels give 0.
uint32_t ToByte(float channel) {
  const float v = channel * 255.0f;
  return v >= 0.0f ? uint32_t(std::min(v, 255.0f)) : 0u;
}

}  // namespace

float CBaseFilterBrush::KernelAt(int32_t x, int32_t y) {
  return std::bit_cast<float>(*m_Kernel.At(x, y));
}

void CBaseFilterBrush::SetGaussianKernel(float sx, float sy) {
  m_Kernel = CQuadZOrderArray(0);
  const int32_t nx = int32_t(std::clamp(3.0f * sx, 0.0f, 256.0f));
  const int32_t ny = int32_t(std::clamp(3.0f * sy, 0.0f, 256.0f));
  for (int32_t x = -nx; x <= nx; ++x)
    for (int32_t y = -ny; y <= ny; ++y) {
      // With sx = 4, x runs from -12 to 12; at x = 12, y = 0 the exponent is 144 / 32 = 4.5 and
      // the weight about 0.011.
      const float e = float(x * x) / (2.0f * sx * sx) + float(y * y) / (2.0f * sy * sy);
      *m_Kernel.At(x, y) = std::bit_cast<uint32_t>(std::exp(-e));
    }
  const int32_t width = KernelWidth(), height = KernelHeight();
  m_Weights.assign(size_t(width) * size_t(height), 0.0f);
  const int32_t negX = m_Kernel.NegativeExtentX(), negY = m_Kernel.NegativeExtentY();
  for (int32_t row = 0; row < height; ++row)
    for (int32_t column = 0; column < width; ++column)
      m_Weights[size_t(row) * size_t(width) + size_t(column)] = KernelAt(column - negX, row - negY);
  m_Window.assign(m_Weights.size(), 0u);
}

uint32_t CBaseFilterBrush::ComputePixel(const float offset[2], uint32_t pixel, float weight, int32_t x,
                                        int32_t y) {
  // Unlike in CRadialBrush, a missing falloff means no change here, not full weight.
  const float w = GetFalloff() != nullptr ? FalloffWeight(offset) : 0.0f;
  int32_t sw = 0, sh = 0;
  const uint32_t* start = TexturePixels32(GetStrokeStartTexture(), sw, sh);
  const int32_t width = KernelWidth(), height = KernelHeight();
  if (start == nullptr || !(w > 0.0f) || width <= 0 || height <= 0) return pixel;
  const int32_t left = x - width / 2, top = y - height / 2;
  for (int32_t row = 0; row < height; ++row) {
    // Rows and columns beyond the border repeat the edge pixel, so the window is always full.
    const int32_t sy = std::clamp(top + row, 0, sh - 1);
    for (int32_t column = 0; column < width; ++column) {
      const int32_t sx = std::clamp(left + column, 0, sw - 1);
      m_Window[size_t(row) * size_t(width) + size_t(column)] = start[size_t(sy) * size_t(sw) + size_t(sx)];
    }
  }
  const uint32_t f = Filter(m_Window.data(), width, height);
  // Taking the larger alpha keeps overlapping segments from adding up; the colour comes from the
  // start copy, so painting a pixel again yields the same one.
  const uint32_t alpha = std::max(ToByte(float(f >> 24) / 255.0f * w * weight), pixel >> 24);
  return (alpha << 24) | (f & 0xFFFFFFu);
}

uint32_t CBaseFilterBrush::Filter(const uint32_t* window, int32_t width, int32_t height) {
  float sum = 0.0f, channels[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (size_t i = 0; i < size_t(width) * size_t(height) && i < m_Weights.size(); ++i) {
    const float k = m_Weights[i];
    sum += k;
    for (int c = 0; c < 4; ++c) channels[c] += float((window[i] >> (8 * c)) & 0xFF) / 255.0f * k;
  }
  if (sum != 0.0f)
    for (float& c : channels) c /= sum;
  return (ToByte(channels[3]) << 24) | (ToByte(channels[2]) << 16) | (ToByte(channels[1]) << 8) |
         ToByte(channels[0]);
}

// Averages the low 24 bits as one number: 0x0000FF and 0x000101 at equal weights give 0x000100,
// where averaging byte by byte would lose the carry. Alpha is always 255, so falloff and weight
// alone set the strength.
uint32_t CTerrainFilterBrush::Filter(const uint32_t* window, int32_t width, int32_t height) {
  double sum = 0.0, weighted = 0.0;
  for (size_t i = 0; i < size_t(width) * size_t(height) && i < m_Weights.size(); ++i) {
    const double k = m_Weights[i];
    sum += k;
    weighted += double(window[i] & 0xFFFFFFu) * k;
  }
  if (sum != 0.0) weighted /= sum;
  // Rounded, not truncated: a flat stretch smoothed again and again keeps
  // its height instead of sinking a step each time.
  const double clamped = std::clamp(weighted, 0.0, 16777215.0);
  return 0xFF000000u | uint32_t(std::lround(clamped));
}
