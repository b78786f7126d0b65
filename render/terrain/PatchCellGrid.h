#pragma once
// A sparse grid of leaf pointers keyed by signed integer cells, four arrays
// (one per sign quadrant) grown on demand. Lays the linked patches out as a
// regular grid for the balanced rebuild and the grid-info computation.

#include <cstdint>
#include <vector>

class CPatchSquare;

class CPatchCellGrid {
 public:
  struct Quadrant {
    std::vector<std::vector<CPatchSquare*>> columns;  // [folded x][folded y]
    int32_t maxX = -1;
    int32_t maxY = -1;
  };

  void Clear();
  // The cell, created (null) when new.
  CPatchSquare*& At(int32_t x, int32_t y);
  // The cell or null, without growing the grid.
  CPatchSquare* Get(int32_t x, int32_t y) const;
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  int32_t GetMinX() const;
  int32_t GetMinY() const;
  const Quadrant& GetQuadrant(int q) const { return m_Quadrants[q]; }

 private:
  Quadrant m_Quadrants[4];
};
