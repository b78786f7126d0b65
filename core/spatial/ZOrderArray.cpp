#include "core/spatial/ZOrderArray.h"

#include <algorithm>

uint64_t SpreadBitsOdd(uint32_t value) {
  uint64_t v = value;
  v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
  v = (v | (v << 8)) & 0x00FF00FF00FF00FFull;
  v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0Full;
  v = (v | (v << 2)) & 0x3333333333333333ull;
  v = (v | (v << 1)) & 0x5555555555555555ull;
  return v << 1;
}

uint32_t& CZOrderArray::At(uint32_t x, uint32_t y) {
  const uint64_t key = SpreadBitsOdd(x) + 2 * SpreadBitsOdd(y);
  if (key >= m_Cells.size()) m_Cells.resize(size_t(key) + 1, m_Default);
  m_MaxX = std::max<int64_t>(m_MaxX, x);
  m_MaxY = std::max<int64_t>(m_MaxY, y);
  return m_Cells[size_t(key)];
}
