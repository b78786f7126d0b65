#pragma once
// A grid of leaf pointers over a rectangle of signed integer cells, in one
// array. Lays the linked patches out as a regular grid for the balanced
// rebuild and the grid-info computation.

#include <cstdint>
#include <vector>

class CPatchSquare;

class CPatchCellGrid {
 public:
  // No cells; the room stays for the next layout.
  void Clear();
  // Covers [x0, x0 + width) x [y0, y0 + height) with empty cells.
  void Reset(int32_t x0, int32_t y0, int32_t width, int32_t height);
  // A cell of the covered rectangle.
  CPatchSquare*& At(int32_t x, int32_t y);
  // The cell, or null outside the covered rectangle.
  CPatchSquare* Get(int32_t x, int32_t y) const;
  int32_t GetWidth() const { return m_Width; }
  int32_t GetHeight() const { return m_Height; }
  int32_t GetMinX() const { return m_X0; }
  int32_t GetMinY() const { return m_Y0; }

 private:
  int32_t m_X0 = 0, m_Y0 = 0, m_Width = 0, m_Height = 0;
  // Row y major.
  std::vector<CPatchSquare*> m_Cells;
};
