#pragma once
// A two-dimensional array of 4-byte cells kept in Z (Morton) order, so that
// cells near each other on the grid lie near each other in memory. It grows
// on demand as cells are addressed; new cells take the default value.

#include <cstddef>
#include <cstdint>
#include <vector>

// Moves bit i of the argument to bit 2i + 1.
uint64_t SpreadBitsOdd(uint32_t value);

class CZOrderArray {
 public:
  explicit CZOrderArray(uint32_t defaultValue = 0) : m_Default(defaultValue) {}

  // The cell at (x, y), growing the storage to reach it.
  uint32_t& At(uint32_t x, uint32_t y);

  uint32_t GetDefault() const { return m_Default; }
  // The largest x and y addressed so far (-1 while empty).
  int64_t GetMaxX() const { return m_MaxX; }
  int64_t GetMaxY() const { return m_MaxY; }
  size_t GetStorageSize() const { return m_Cells.size(); }

 private:
  std::vector<uint32_t> m_Cells;
  uint32_t m_Default;
  int64_t m_MaxX = -1;
  int64_t m_MaxY = -1;
};
