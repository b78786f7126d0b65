#pragma once
// Running sums over a rectangle of a patch cell grid, so that the balanced
// tree's build asks of any rectangle in constant time how many cells hold a
// patch, how many pairs of side-by-side patches it holds, and at how many
// patches a left and a lower neighbour inside it meet. Counting those by
// walking every rectangle at every level of the tree made the build grow
// faster than the terrain.

#include <cstdint>
#include <vector>

class CPatchCellGrid;

class CPatchCellSums {
 public:
  // Sums over the cells [x0, x0 + w) x [y0, y0 + h) of grid.
  void Build(const CPatchCellGrid& grid, int32_t x0, int32_t y0, int32_t w, int32_t h);

  // Cells holding a patch in [x, x + w) x [y, y + h) (inside the built area).
  int64_t Occupied(int32_t x, int32_t y, int32_t w, int32_t h) const;
  // Pairs of patches in the rectangle that share a side.
  int64_t InnerEdges(int32_t x, int32_t y, int32_t w, int32_t h) const;
  // Patches of the rectangle whose left and lower neighbours (x - 1 and
  // y - 1) are both patches of the rectangle.
  int64_t InnerCorners(int32_t x, int32_t y, int32_t w, int32_t h) const;

 private:
  enum Table { kOccupied, kLeft, kLower, kCorner, kTables };
  // The sum of a table over cells [x, x + w) x [y, y + h) (built-area
  // coordinates); empty rectangles sum to 0.
  int64_t Sum(int table, int32_t x, int32_t y, int32_t w, int32_t h) const;

  int32_t m_X0 = 0, m_Y0 = 0, m_W = 0, m_H = 0;
  // (w + 1) x (h + 1) running sums per table, row y major.
  std::vector<int32_t> m_Sums[kTables];
};
