#include "render/terrain/PatchCellGrid.h"

#include <algorithm>

namespace {
int32_t Fold(int32_t v) {
  return v >= 0 ? v : -v - 1;
}
int QuadrantOf(int32_t x, int32_t y) {
  return (x < 0 ? 1 : 0) + (y < 0 ? 2 : 0);
}
}  // namespace

void CPatchCellGrid::Clear() {
  for (Quadrant& q : m_Quadrants) q = Quadrant();
}

CPatchSquare*& CPatchCellGrid::At(int32_t x, int32_t y) {
  Quadrant& q = m_Quadrants[QuadrantOf(x, y)];
  const int32_t fx = Fold(x), fy = Fold(y);
  if (size_t(fx) >= q.columns.size()) q.columns.resize(size_t(fx) + 1);
  std::vector<CPatchSquare*>& column = q.columns[size_t(fx)];
  if (size_t(fy) >= column.size()) column.resize(size_t(fy) + 1, nullptr);
  q.maxX = std::max(q.maxX, fx);
  q.maxY = std::max(q.maxY, fy);
  return column[size_t(fy)];
}

CPatchSquare* CPatchCellGrid::Get(int32_t x, int32_t y) const {
  const Quadrant& q = m_Quadrants[QuadrantOf(x, y)];
  const int32_t fx = Fold(x), fy = Fold(y);
  if (size_t(fx) >= q.columns.size()) return nullptr;
  const std::vector<CPatchSquare*>& column = q.columns[size_t(fx)];
  return size_t(fy) < column.size() ? column[size_t(fy)] : nullptr;
}

int32_t CPatchCellGrid::GetWidth() const {
  return std::max(m_Quadrants[0].maxX, m_Quadrants[2].maxX) + 1 +
         std::max(m_Quadrants[1].maxX, m_Quadrants[3].maxX) + 1;
}

int32_t CPatchCellGrid::GetHeight() const {
  return std::max(m_Quadrants[0].maxY, m_Quadrants[1].maxY) + 1 +
         std::max(m_Quadrants[2].maxY, m_Quadrants[3].maxY) + 1;
}

int32_t CPatchCellGrid::GetMinX() const {
  return -(std::max(m_Quadrants[1].maxX, m_Quadrants[3].maxX) + 1);
}

int32_t CPatchCellGrid::GetMinY() const {
  return -(std::max(m_Quadrants[2].maxY, m_Quadrants[3].maxY) + 1);
}
