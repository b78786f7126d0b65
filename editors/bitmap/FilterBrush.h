#pragma once
// Brushes that replace pixels by a kernel-weighted average of their
// surroundings in the layer as it was when the stroke began: colours
// (CBaseFilterBrush) or terrain heights in the low 24 bits
// (CTerrainFilterBrush).

#include <cstdint>
#include <vector>

#include "core/spatial/ZOrderArray.h"
#include "editors/bitmap/RadialBrush.h"

class CBaseFilterBrush : public CRadialBrush {
 public:
  CBaseFilterBrush() = default;

  uint32_t ComputePixel(const float offset[2], uint32_t pixel, float weight, int32_t x, int32_t y) override;
  // The kernel-weighted average of a window of 32-bit pixels, window cell
  // (column, row) standing for kernel cell (column - negative x extent,
  // row - negative y extent).
  virtual uint32_t Filter(const uint32_t* window, int32_t width, int32_t height);

  // A Gaussian of deviations (sx, sy) out to three deviations each way.
  void SetGaussianKernel(float sx, float sy);
  float KernelAt(int32_t x, int32_t y);
  // The window the kernel covers.
  int32_t KernelWidth() const { return m_Kernel.NegativeExtentX() + m_Kernel.PositiveExtentX(); }
  int32_t KernelHeight() const { return m_Kernel.NegativeExtentY() + m_Kernel.PositiveExtentY(); }

 protected:
  CQuadZOrderArray m_Kernel{0};
  // The kernel flattened to the window's layout, and the window itself:
  // kept between pixels so painting allocates nothing per pixel.
  std::vector<float> m_Weights;
  std::vector<uint32_t> m_Window;
};

class CTerrainFilterBrush : public CBaseFilterBrush {
 public:
  uint32_t Filter(const uint32_t* window, int32_t width, int32_t height) override;
};
