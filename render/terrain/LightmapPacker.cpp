/*
 * Chooses texel sizes for charts, packs them as rectangles and rewrites their corners as lightmap
 * coordinates. PackLightmaps cuts the chart list into runs; for each run PackGroup repeats sizing
 * and placing with coarser texels until the run fits, and only then assigns it. PackRectangles
 * follows the same coarsening idea for plain rectangles in one texture. Both paths end in Place,
 * which works on the member arrays m_Rects, m_Grid, m_Candidates and m_Placed; each pass
 * overwrites the results of the last, so they must be copied out before the next.
 */
#include "render/terrain/LightmapPacker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/diag/DebugLog.h"

namespace {

// Bit j of v moves to bit 2j: x and y interleave into one Morton code.
uint64_t Spread(uint32_t v) {
  // Each step halves the groups of bits and opens a gap between them; 3 (binary 11) ends as 5
  // (binary 101).
  uint64_t x = v;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
  x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
  x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | (x << 2)) & 0x3333333333333333ull;
  x = (x | (x << 1)) & 0x5555555555555555ull;
  return x;
}

size_t CellIndex(uint32_t x, uint32_t y) {
  // x takes the even bits and y the odd ones: cell (3, 1) gives 5 | 2 = 7.
  return size_t(Spread(x) | (Spread(y) << 1));
}

// floor(extent / t + 0.5) within 1 .. largest; a size that is not a number
// (an empty extent at a zero texel size) takes one texel.
uint32_t TexelsFor(float extent, float t, float largest) {
  // An extent of 10 at texel size 4 gives 3 texels; an extent of 1 gives 0, which the next line
  // raises to 1.
  const float v = std::floor(extent / t + 0.5f);
  if (!(v >= 1.0f)) return 1;
  if (v > largest) return std::max(1u, uint32_t(largest));
  return uint32_t(v);
}

// A texel size that coarsening can grow: the 5 % steps never leave zero.
float UsableTexelSize(float t) {
  if (!(t > 0.0f) || !std::isfinite(t)) return 1e-6f;
  return t;
}

float Extent(const LightmapChart& chart, int axis) {
  return chart.boxMax[axis] - chart.boxMin[axis];
}

// Tells the coarsening loop when to stop: once each chart is a single texel, a larger texel size
// changes nothing.
bool AllAtOne(LightmapChart* const* charts, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (charts[i]->width > 1 || charts[i]->height > 1) return false;
  return true;
}

}  // namespace

void CLightmapPacker::SizeCharts(LightmapChart* const* charts, uint32_t count, float t, float largestSide) {
  for (uint32_t i = 0; i < count; ++i) {
    LightmapChart& chart = *charts[i];
    chart.width = TexelsFor(Extent(chart, 0), t, largestSide);
    chart.height = TexelsFor(Extent(chart, 1), t, largestSide);
  }
}

// Both corners are included. Cells beyond the end of the grid count as free, because Mark grows
// the grid only as far as it needs.
bool CLightmapPacker::IsFree(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
  for (uint32_t y = y0; y <= y1; ++y)
    for (uint32_t x = x0; x <= x1; ++x) {
      const size_t index = CellIndex(x, y);
      if (index < m_Grid.size() && m_Grid[index] != -1) return false;
    }
  return true;
}

void CLightmapPacker::Mark(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, int32_t value) {
  // The far corner therefore has the largest index of the rectangle, and one resize covers all its
  // cells.
  const size_t last = CellIndex(x1, y1);  // the code grows with x and with y
  if (last >= m_Grid.size()) m_Grid.resize(last + 1, -1);
  for (uint32_t y = y0; y <= y1; ++y)
    for (uint32_t x = x0; x <= x1; ++x) m_Grid[CellIndex(x, y)] = value;
}

bool CLightmapPacker::Place(uint32_t limit, bool skipMisfits, uint32_t& maxX, uint32_t& maxY) {
  const uint32_t count = uint32_t(m_Rects.size());
  m_Order.resize(count);
  for (uint32_t i = 0; i < count; ++i) m_Order[i] = i;
  // Longest side first, then the larger sum of sides. The stable sort keeps equal rectangles in
  // input order, so equal input gives an equal layout.
  std::stable_sort(m_Order.begin(), m_Order.end(), [this](uint32_t a, uint32_t b) {
    const Rect& ra = m_Rects[a];
    const Rect& rb = m_Rects[b];
    const uint32_t ma = std::max(ra.w, ra.h), mb = std::max(rb.w, rb.h);
    if (ma != mb) return ma > mb;
    return ra.w + ra.h > rb.w + rb.h;
  });
  std::fill(m_Grid.begin(), m_Grid.end(), -1);
  // Indexed by input position, not by sorted position, so callers can read results back in their
  // own order.
  m_Placed.assign(count, Placed{0, 0, 0, 0, false});
  m_Candidates.clear();
  m_Candidates.emplace_back(0u, 0u);
  maxX = maxY = 0;

  for (uint32_t index : m_Order) {
    const Rect& r = m_Rects[index];
    uint64_t bestCost = std::numeric_limits<uint64_t>::max();
    Placed best{0, 0, 0, 0, false};
    size_t kept = 0;
    for (size_t k = 0; k < m_Candidates.size(); ++k) {
      const auto [x, y] = m_Candidates[k];
      const size_t cell = CellIndex(x, y);
      // Cells are never freed during a pass, so an occupied corner can be removed from the list,
      // which is compacted in place through kept.
      if (cell < m_Grid.size() && m_Grid[cell] != -1) continue;  // dropped for good
      m_Candidates[kept++] = m_Candidates[k];
      const uint32_t sides[2][2] = {{r.w, r.h}, {r.h, r.w}};
      for (const auto& side : sides) {
        // Adding the full side to an inclusive start takes one cell more than the side: width 2 at
        // x = 0 covers cells 0 to 2, the last being the gutter.
        const uint32_t right = x + side[0], top = y + side[1];
        // The cost is the largest coordinate the layout would reach. After a 4 x 2 rectangle at
        // the origin, a 3 x 2 one costs 5 at (0, 3) and 8 at (5, 0), or 7 there when turned, so it
        // goes to (0, 3).
        const uint64_t cost = std::max(std::max(maxX, right), std::max(maxY, top));
        // The cheap cost test runs before the cell scan. As it is strict, a tie keeps the earlier
        // candidate and the unturned orientation.
        if (cost < bestCost && IsFree(x, y, right, top)) {
          bestCost = cost;
          best = Placed{x, y, right, top, true};
        }
      }
    }
    m_Candidates.resize(kept);
    if (!best.placed) continue;  // cannot happen: the cells right of all are free
    // The end cells include the gutter, so the gutter has to lie inside the texture too.
    if (limit != 0 && (best.x1 >= limit || best.y1 >= limit)) {
      if (!skipMisfits) return false;
      // A rectangle left out marks no cells and adds no corners, so smaller ones after it can
      // still use the space.
      continue;
    }
    m_Placed[index] = best;
    Mark(best.x0, best.y0, best.x1, best.y1, int32_t(index));
    maxX = std::max(maxX, best.x1);
    maxY = std::max(maxY, best.y1);
    // The new candidates are the cell above the upper left corner and the cell to the right of the
    // lower right one.
    m_Candidates.emplace_back(best.x0, best.y1 + 1);
    m_Candidates.emplace_back(best.x1 + 1, best.y0);
  }
  return true;
}

void CLightmapPacker::PackCharts(LightmapChart* const* charts, uint32_t count, uint32_t& maxX,
                                 uint32_t& maxY) {
  m_Rects.resize(count);
  for (uint32_t i = 0; i < count; ++i) m_Rects[i] = Rect{charts[i]->width, charts[i]->height};
  // Without a limit the pass cannot fail; PackGroupAt judges the fit from the returned maxima.
  Place(0, false, maxX, maxY);
  for (uint32_t i = 0; i < count; ++i) {
    const Placed& p = m_Placed[i];
    charts[i]->x0 = p.x0;
    charts[i]->y0 = p.y0;
    charts[i]->x1 = p.x1;
    charts[i]->y1 = p.y1;
  }
}

// Overwrites the triangles' corners in place, so it must run only once per chart, after the final
// placement. The record stores pointers to the caller's charts, which must outlive it.
void CLightmapPacker::AssignChartsToLightmap(LightmapChart* const* charts, uint32_t count, uint32_t size,
                                             std::vector<LightmapRecord>& lightmaps) {
  const int32_t k = int32_t(lightmaps.size());
  const float s = float(size);
  LightmapRecord record;
  record.size = size;
  for (uint32_t i = 0; i < count; ++i) {
    LightmapChart& chart = *charts[i];
    chart.lightmapIndex = k;
    float ex = Extent(chart, 0), ey = Extent(chart, 1);
    const uint32_t w = chart.x1 - chart.x0 + 1, h = chart.y1 - chart.y0 + 1;
    // The placement does not record its orientation, so it is inferred: if the extent is wider
    // than high but the cells are not, or the reverse, u and v trade places.
    const bool turned = (ey < ex) != (w > h);
    if (turned) std::swap(ex, ey);
    // Here w counts the gutter, so w - 1 is the chart's width in texels. An extent below 0.001
    // gets scale 0, which puts its corners on the first texel's centre and avoids dividing by
    // almost nothing.
    const float su = ex >= 0.001f ? float(w - 1) / ex : 0.0f;
    const float sv = ey >= 0.001f ? float(h - 1) / ey : 0.0f;
    const float uLow = (float(chart.x0) + 0.5f) / s, uHigh = (float(chart.x1) + 0.5f) / s;
    const float vLow = (float(chart.y0) + 0.5f) / s, vHigh = (float(chart.y1) + 0.5f) / s;
    for (LightmapTriangle& triangle : chart.triangles) {
      triangle.lightmapIndex = k;
      for (int c = 0; c < 3; ++c) {
        float u = triangle.u[c] - chart.boxMin[0], v = triangle.v[c] - chart.boxMin[1];
        if (turned) std::swap(u, v);
        // The half texel aims at texel centres: x0 = 10 in a lightmap of size 128 starts at 10.5 /
        // 128. The clamp catches rounding beyond the outer centres.
        triangle.u[c] = std::clamp((float(chart.x0) + 0.5f + su * u) / s, uLow, uHigh);
        triangle.v[c] = std::clamp((float(chart.y0) + 0.5f + sv * v) / s, vLow, vHigh);
      }
    }
    record.charts.push_back(&chart);
  }
  lightmaps.push_back(std::move(record));
}

bool CLightmapPacker::PackGroupAt(LightmapChart* const* charts, uint32_t count, float t, uint32_t size) {
  // No side may exceed a quarter of the lightmap: 64 texels at size 256.
  SizeCharts(charts, count, t, float(size) * 0.25f);
  uint32_t maxX = 0, maxY = 0;
  PackCharts(charts, count, maxX, maxY);
  return maxX < size && maxY < size;
}

uint32_t CLightmapPacker::PackGroup(LightmapChart* const* charts, uint32_t count, float t, uint32_t size,
                                    std::vector<LightmapRecord>& lightmaps) {
  t = UsableTexelSize(t);
  while (count > 0) {
    if (PackGroupAt(charts, count, t, size)) {
      AssignChartsToLightmap(charts, count, size, lightmaps);
      return count;
    }
    if (!AllAtOne(charts, count)) {
      // Five percent per round, so 1.0 becomes 1.05 and then 1.1025. The change stays local, and
      // the next lightmap starts again from the caller's texel size.
      t *= 1.05f;
      continue;
    }
    // Coarser texels cannot help any more: the group is too large for one
    // lightmap, and its last chart waits for the next one.
    if (count == 1) break;
    --count;
    DebugPrintf("Lightmap %u is full: chart %u moves to the next lightmap\n", uint32_t(lightmaps.size()),
                count);
  }
  return 0;
}

void CLightmapPacker::PackLightmaps(const std::vector<LightmapChart*>& charts, uint32_t flags,
                                    float texelSize, uint32_t size, std::vector<LightmapRecord>& lightmaps) {
  const uint32_t total = uint32_t(charts.size());
  const uint64_t cells = uint64_t(size) * size;
  LightmapChart* const* all = charts.data();
  uint32_t next = 0;
  // Even a 1 x 1 chart takes 2 x 2 cells with its gutter, so a lightmap holds at most a quarter of
  // its cells in charts: 1024 at size 64.
  if (flags == 0 || total > cells / 4) {
    SizeCharts(all, total, texelSize, float(size) * 0.25f);
    while (next < total) {
      uint64_t sum = 0;
      uint32_t taken = 0;
      while (next + taken < total && taken < cells / 4) {
        const LightmapChart& chart = *all[next + taken];
        const uint64_t area = uint64_t(chart.width) * chart.height;
        // The estimate ignores gutters, so PackGroup may still have to coarsen. The first chart is
        // taken whatever its area, so that an oversized one does not stall the run.
        if (sum + area >= cells && taken > 0) break;
        sum += area;
        ++taken;
      }
      DebugPrintf("Processing Texture %d, Using Groups %d-%d out of %d\n", int(lightmaps.size()), int(next),
                  int(next + taken), int(total));
      const uint32_t placed = PackGroup(all + next, taken, texelSize, size, lightmaps);
      if (placed == 0) {
        DebugPrintf("Lightmap chart %u cannot fit a %u x %u lightmap\n", next, size, size);
        // Skipping the chart keeps the loop moving when nothing could be placed.
        next += 1;
      } else {
        next += placed;
      }
    }
    return;
  }
  double area = 0.0;
  for (const LightmapChart* chart : charts) area += double(Extent(*chart, 0)) * double(Extent(*chart, 1));
  if (!(area > 0.0)) area = 1.0;
  // The texel size at which the total area would just fill the lightmap: area 10000 at size 100
  // gives 1. Gutters and gaps need more room, which PackGroup gains by coarsening.
  const float t = float(std::sqrt(area) / double(size));
  while (next < total) {
    const uint32_t placed = PackGroup(all + next, total - next, t, size, lightmaps);
    if (placed == 0) {
      DebugPrintf("Lightmap chart %u cannot fit a %u x %u lightmap\n", next, size, size);
      next += 1;
    } else {
      next += placed;
    }
  }
}

bool CLightmapPacker::PackRectanglesFixed(uint32_t count, const uint32_t* sizes, uint32_t* out,
                                          uint32_t size) {
  m_Rects.resize(count);
  for (uint32_t i = 0; i < count; ++i) m_Rects[i] = Rect{sizes[2 * i], sizes[2 * i + 1]};
  uint32_t maxX = 0, maxY = 0;
  // On failure out is left unwritten, and m_Rects keeps the sizes that were tried.
  if (!Place(size, false, maxX, maxY)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const Placed& p = m_Placed[i];
    out[4 * i] = p.x0;
    out[4 * i + 1] = p.y0;
    out[4 * i + 2] = p.x1;
    out[4 * i + 3] = p.y1;
  }
  return true;
}

uint32_t CLightmapPacker::PackRectangles(uint32_t count, const float* sizes, uint32_t size, uint32_t* out) {
  double area = 0.0;
  for (uint32_t i = 0; i < count; ++i) area += double(sizes[2 * i]) * double(sizes[2 * i + 1]);
  if (!(area > 0.0)) area = 1.0;
  float t = UsableTexelSize(float(std::sqrt(area) / double(size)));
  m_Sizes.resize(size_t(count) * 2);
  for (;;) {
    bool allAtOne = true;
    for (uint32_t i = 0; i < 2 * count; ++i) {
      // The cap is the full side here, yet a side of size texels never fits beside its gutter. One
      // 100 x 100 rectangle at size 50 starts with t = 2 and 50 texels, fails, and fits at t = 2.1
      // with 48.
      m_Sizes[i] = TexelsFor(sizes[i], t, float(size));
      allAtOne = allAtOne && m_Sizes[i] == 1;
    }
    if (PackRectanglesFixed(count, m_Sizes.data(), out, size)) return count;
    if (!allAtOne) {
      t *= 1.05f;
      continue;
    }
    // Even single texels overflow the texture: place what fits and leave
    // the rest without a cell.
    uint32_t maxX = 0, maxY = 0;
    // Reuses the single-texel m_Rects left by the failed PackRectanglesFixed call.
    Place(size, true, maxX, maxY);
    uint32_t placed = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const Placed& p = m_Placed[i];
      placed += p.placed ? 1 : 0;
      out[4 * i] = p.placed ? p.x0 : kNoPackedCell;
      out[4 * i + 1] = p.placed ? p.y0 : kNoPackedCell;
      out[4 * i + 2] = p.placed ? p.x1 : kNoPackedCell;
      out[4 * i + 3] = p.placed ? p.y1 : kNoPackedCell;
    }
    DebugPrintf("PackRectangles: %u of %u rectangles do not fit a %u x %u texture\n", count - placed, count,
                size, size);
    return placed;
  }
}
