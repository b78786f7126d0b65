/*
 * Maps grid coordinates to cells by interleaving the bits of x and y into an index, and grows the
 * storage when a lookup falls beyond it. Lookups also widen the recorded extents, even if the
 * caller only reads the cell.
 */
#include "core/spatial/ZOrderArray.h"

#include <algorithm>

uint32_t SpreadBitsOdd(uint32_t value) {
  uint32_t result = 0;
  // One step per significant bit: small coordinates cost little.
  for (uint32_t i = 0; value != 0 && i < 16; ++i, value >>= 1)
    if ((value & 1u) != 0) result += 2u << (2 * i);
  return result;
}

// Bits of x land on odd positions and bits of y on even ones from 2 up: (3, 1) gives 10 + 2 * 2 =
// 14.
uint32_t CZOrderArray::Key(int32_t x, int32_t y) {
  return SpreadBitsOdd(uint32_t(x)) + 2u * SpreadBitsOdd(uint32_t(y));
}

uint32_t* CZOrderArray::At(int32_t x, int32_t y) {
  m_MaxX = std::max(m_MaxX, x);
  m_MaxY = std::max(m_MaxY, y);
  const uint32_t key = Key(x, y);
  if (key >= m_Cells.size()) m_Cells.resize(size_t(key) + 1, m_Default);
  return &m_Cells[key];
}

// (-3, 5) becomes cell (2, 5) of quadrant 1. Adding 1 before negating keeps the smallest int32_t
// from overflowing.
uint32_t* CQuadZOrderArray::At(int32_t x, int32_t y) {
  const int quadrant = Quadrant(x, y);
  return m_Quadrants[quadrant].At(x < 0 ? -(x + 1) : x, y < 0 ? -(y + 1) : y);
}

int32_t CQuadZOrderArray::NegativeExtentX() const {
  return 1 + std::max(m_Quadrants[1].GetMaxX(), m_Quadrants[3].GetMaxX());
}
int32_t CQuadZOrderArray::PositiveExtentX() const {
  return 1 + std::max(m_Quadrants[0].GetMaxX(), m_Quadrants[2].GetMaxX());
}
int32_t CQuadZOrderArray::NegativeExtentY() const {
  return 1 + std::max(m_Quadrants[2].GetMaxY(), m_Quadrants[3].GetMaxY());
}
int32_t CQuadZOrderArray::PositiveExtentY() const {
  return 1 + std::max(m_Quadrants[0].GetMaxY(), m_Quadrants[1].GetMaxY());
}
