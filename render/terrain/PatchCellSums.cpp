/*
 * Builds four summed-area tables over one rectangle of the grid, then answers each count from four
 * entries per table. Build has to run before the counting methods, which take grid coordinates and
 * subtract the built origin themselves.
 */
#include "render/terrain/PatchCellSums.h"

#include <algorithm>

#include "render/terrain/PatchCellGrid.h"

void CPatchCellSums::Build(const CPatchCellGrid& grid, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  m_X0 = x0;
  m_Y0 = y0;
  m_W = std::max(w, 0);
  m_H = std::max(h, 0);
  const size_t stride = size_t(m_W) + 1;
  // Row 0 and column 0 stay zero, so the recurrence below needs no border case.
  for (std::vector<int32_t>& sums : m_Sums) sums.assign(stride * (size_t(m_H) + 1), 0);
  auto occupied = [&](int32_t x, int32_t y) { return grid.Get(x0 + x, y0 + y) != nullptr; };
  for (int32_t y = 0; y < m_H; ++y)
    for (int32_t x = 0; x < m_W; ++x) {
      const bool here = occupied(x, y);
      const bool left = here && x > 0 && occupied(x - 1, y);
      const bool lower = here && y > 0 && occupied(x, y - 1);
      const int32_t values[kTables] = {here ? 1 : 0, left ? 1 : 0, lower ? 1 : 0, left && lower ? 1 : 0};
      const size_t at = (size_t(y) + 1) * stride + size_t(x) + 1;
      for (int t = 0; t < kTables; ++t) {
        std::vector<int32_t>& s = m_Sums[t];
        // The sums to the left and below both contain the diagonal one, so it is taken off once.
        s[at] = values[t] + s[at - 1] + s[at - stride] - s[at - stride - 1];
      }
    }
}

int64_t CPatchCellSums::Sum(int table, int32_t x, int32_t y, int32_t w, int32_t h) const {
  if (w <= 0 || h <= 0) return 0;
  const size_t stride = size_t(m_W) + 1;
  const std::vector<int32_t>& s = m_Sums[table];
  const size_t x1 = size_t(x), y1 = size_t(y), x2 = size_t(x + w), y2 = size_t(y + h);
  return int64_t(s[y2 * stride + x2]) - s[y1 * stride + x2] - s[y2 * stride + x1] + s[y1 * stride + x1];
}

int64_t CPatchCellSums::Occupied(int32_t x, int32_t y, int32_t w, int32_t h) const {
  return Sum(kOccupied, x - m_X0, y - m_Y0, w, h);
}

// A full 2 x 2 block gives 2 from kLeft and 2 from kLower, so 4 edges, and InnerCorners gives 1.
int64_t CPatchCellSums::InnerEdges(int32_t x, int32_t y, int32_t w, int32_t h) const {
  // A pair counts at its right or upper patch, when its partner lies inside.
  return Sum(kLeft, x - m_X0 + 1, y - m_Y0, w - 1, h) + Sum(kLower, x - m_X0, y - m_Y0 + 1, w, h - 1);
}

int64_t CPatchCellSums::InnerCorners(int32_t x, int32_t y, int32_t w, int32_t h) const {
  return Sum(kCorner, x - m_X0 + 1, y - m_Y0 + 1, w - 1, h - 1);
}
