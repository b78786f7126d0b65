#pragma once
// The rasterizer's screen grid: a software surface into which screen-space
// points are plotted while no scene is in progress (the particle renderers
// hand their particles to it instead of drawing quads).

#include <cstdint>
#include <vector>

// One point to plot: screen x, y, depth, reciprocal depth and colour.
struct ParticleScreenRecord {
  float x = 0.0f, y = 0.0f, z = 0.0f, rhw = 0.0f;
  uint32_t colour = 0;
};
static_assert(sizeof(ParticleScreenRecord) == 20);

class CScreenGrid {
 public:
  bool IsEnabled() const { return m_Enabled != 0; }
  void SetEnabled(bool on) { m_Enabled = on ? 1u : 0u; }
  // Plots the points into the grid's surface, tested against the depth
  // buffer when one is given.
  //
  // Stand-in until the point splats are written: it only counts the points
  // it was handed.
  void SplatPoints16(const void* depth, const std::vector<ParticleScreenRecord*>& points);
  uint64_t GetPointsPlotted() const { return m_PointsPlotted; }

 private:
  uint32_t m_Enabled = 0;
  uint64_t m_PointsPlotted = 0;
};
