#include "units/PathNodeGrid.h"

#include <cmath>

namespace {
// Cells stay well inside 32 bits of cell number.
constexpr double kMaxCell = 1.0e9;
}  // namespace

void CPathNodeGrid::Reset(float radius) {
  m_Radius = radius;
  m_Count = 0;
  m_Unplaced = false;
  m_Cells.clear();
}

// Cells twice the radius wide: a point within the radius of another lies in
// its cell or a neighbouring one even after the division's rounding.
int64_t CPathNodeGrid::CellOf(float v) const {
  const double width = 2.0 * double(m_Radius);
  return int64_t(std::floor(double(v) / width));
}

bool CPathNodeGrid::CanPlace(const C3DVector& point) const {
  if (!(m_Radius > 0.0f) || !std::isfinite(point.x) || !std::isfinite(point.y)) return false;
  const double width = 2.0 * double(m_Radius);
  return std::fabs(double(point.x) / width) < kMaxCell && std::fabs(double(point.y) / width) < kMaxCell;
}

void CPathNodeGrid::Add(int32_t index, const C3DVector& position) {
  ++m_Count;
  // A node the grid cannot place is found by no search through it; the
  // graph searches every node whenever such a node exists.
  if (!CanPlace(position)) {
    m_Unplaced = true;
    return;
  }
  m_Cells[KeyOf(CellOf(position.x), CellOf(position.y))].push_back(index);
}
