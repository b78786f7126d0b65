#pragma once
// Two-dimensional arrays of 4-byte cells kept in Z (Morton) order, so that
// cells near each other on the grid lie near each other in memory and the
// array grows in both directions without being resized as a rectangle. The
// terrain's bitmap layers keep per-cell data in them and the filter brushes
// keep their kernels in the signed, four-quadrant form.

#include <cstddef>
#include <cstdint>
#include <vector>

// Moves bit i of the argument to bit 2i + 1 (0 for 0). Bits above 15 fall
// outside the 32-bit result.
uint32_t SpreadBitsOdd(uint32_t value);

// Cells of x, y >= 0. The key of (x, y) is SpreadBitsOdd(x) + 2 SpreadBitsOdd(y),
// a 32-bit number: x below 65536 and y below 32768 keep every bit of it, and
// callers keep their coordinates below that. Bit 0 of every key is 0, so the
// odd positions of the storage only ever hold the default value.
class CZOrderArray {
 public:
  explicit CZOrderArray(uint32_t defaultValue = 0) : m_Default(defaultValue) {}

  // The cell at (x, y), growing the storage to key + 1 cells (new cells take
  // the default) when the key lies beyond it. The address stays valid until
  // the next lookup that grows the array.
  uint32_t* At(int32_t x, int32_t y);

  // The cell key of (x, y).
  static uint32_t Key(int32_t x, int32_t y);

  uint32_t GetDefault() const { return m_Default; }
  // The largest x and y addressed so far (-1 while empty).
  int32_t GetMaxX() const { return m_MaxX; }
  int32_t GetMaxY() const { return m_MaxY; }
  size_t GetStorageSize() const { return m_Cells.size(); }

 private:
  std::vector<uint32_t> m_Cells;
  uint32_t m_Default;
  int32_t m_MaxX = -1;
  int32_t m_MaxY = -1;
};

// Cells of any sign, one CZOrderArray per sign quadrant: 0 for x >= 0 and
// y >= 0, 1 for x < 0 and y >= 0, 2 for x >= 0 and y < 0, 3 for both
// negative. A negative coordinate c is stored as -c - 1, so -1 lands on 0.
class CQuadZOrderArray {
 public:
  explicit CQuadZOrderArray(uint32_t defaultValue = 0)
      : m_Quadrants{CZOrderArray(defaultValue), CZOrderArray(defaultValue), CZOrderArray(defaultValue),
                    CZOrderArray(defaultValue)} {}

  uint32_t* At(int32_t x, int32_t y);

  static int Quadrant(int32_t x, int32_t y) { return (x < 0 ? 1 : 0) + (y < 0 ? 2 : 0); }
  const CZOrderArray& GetQuadrant(int index) const { return m_Quadrants[index]; }

  // The extents on each side: 1 + the largest stored coordinate over the two
  // quadrants of that side (0 when nothing was stored there).
  int32_t NegativeExtentX() const;
  int32_t PositiveExtentX() const;
  int32_t NegativeExtentY() const;
  int32_t PositiveExtentY() const;

 private:
  CZOrderArray m_Quadrants[4];
};
