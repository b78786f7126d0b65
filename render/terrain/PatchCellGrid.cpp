/*
 * Maps signed cell coordinates to slots of one row-major array, with a direct accessor for cells
 * known to be covered and a range-checked lookup.
 */
#include "render/terrain/PatchCellGrid.h"

#include <algorithm>

void CPatchCellGrid::Clear() {
  Reset(0, 0, 0, 0);
}

void CPatchCellGrid::Reset(int32_t x0, int32_t y0, int32_t width, int32_t height) {
  m_X0 = x0;
  m_Y0 = y0;
  m_Width = std::max(width, 0);
  m_Height = std::max(height, 0);
  m_Cells.assign(size_t(m_Width) * size_t(m_Height), nullptr);
}

CPatchSquare*& CPatchCellGrid::At(int32_t x, int32_t y) {
  return m_Cells[size_t(y - m_Y0) * size_t(m_Width) + size_t(x - m_X0)];
}

CPatchSquare* CPatchCellGrid::Get(int32_t x, int32_t y) const {
  // Widened first, since the difference of two int32_t values can overflow 32 bits.
  const int64_t dx = int64_t(x) - m_X0, dy = int64_t(y) - m_Y0;
  if (dx < 0 || dy < 0 || dx >= m_Width || dy >= m_Height) return nullptr;
  return m_Cells[size_t(dy) * size_t(m_Width) + size_t(dx)];
}
