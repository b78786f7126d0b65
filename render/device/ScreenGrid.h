#pragma once
// The rasterizer's screen grid: a software surface into which screen-space
// points are plotted while no scene is in progress (the particle renderers
// hand their particles to it instead of drawing quads).

#include <cstdint>
#include <vector>

#include "render/device/SurfaceLock.h"

// One point to plot: screen x, y, depth (0 near to 1 far), reciprocal depth
// (carried for the caller, not read by the plotting) and colour 0xAARRGGBB.
struct ParticleScreenRecord {
  float x = 0.0f, y = 0.0f, z = 0.0f, rhw = 0.0f;
  uint32_t colour = 0;
};
static_assert(sizeof(ParticleScreenRecord) == 20);

// Draws every point as a soft 3 x 3 splat into a locked 15- or 16-bit
// surface (m_BitsPerPixel 15: 5-5-5, 16: 5-6-5), blended by the point's
// alpha: the centre takes the full alpha, the four edges three quarters and
// the four corners half of it. A point is drawn only when its whole splat
// lies inside the surface (its truncated position at least one pixel from
// every edge). With a depth buffer (one u16 per pixel, width entries a row)
// a point behind the value at its centre is skipped, and a drawn one stamps
// its depth into its nine cells. Surfaces of other formats are left alone.
// Integer work in place, nothing allocated: meant for many small particles a
// frame.
void SplatPoints16(const CSurfaceLock& surface, uint16_t* depth,
                   const std::vector<ParticleScreenRecord*>& points);

class CScreenGrid {
 public:
  bool IsEnabled() const { return m_Enabled != 0; }
  void SetEnabled(bool on) { m_Enabled = on ? 1u : 0u; }
  // The locked surface the grid plots into (its pixels stay the owner's).
  void SetSurface(const CSurfaceLock& surface) { m_Surface = surface; }
  const CSurfaceLock& GetSurface() const { return m_Surface; }
  // Plots the points into the grid's surface, tested against the depth
  // buffer when one is given.
  void SplatPoints16(uint16_t* depth, const std::vector<ParticleScreenRecord*>& points) {
    ::SplatPoints16(m_Surface, depth, points);
  }

 private:
  uint32_t m_Enabled = 0;
  CSurfaceLock m_Surface;
};
