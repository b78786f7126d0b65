#include "render/terrain/PlantSpacingGrid.h"

#include <cmath>

namespace {
// Bucket coordinates stay well inside 32 bits; a shape farther out is kept
// loose and compared always.
constexpr float kMaxCell = 1.0e9f;
// A test that would visit more buckets than this compares every shape
// instead.
constexpr int64_t kMaxCellsVisited = 1024;

bool Overlaps(const PlacedPlantShape& a, const PlacedPlantShape& b) {
  const float reach = a.radius + b.radius;
  return reach * reach > (a.centre - b.centre).LengthSquared();
}
}  // namespace

CPlantSpacingGrid::CPlantSpacingGrid(float cellSize)
    : m_CellSize(std::isfinite(cellSize) && cellSize > 1.0e-3f ? cellSize : 1.0f) {}

bool CPlantSpacingGrid::CellOf(float x, float y, int64_t& cx, int64_t& cy) const {
  const float fx = std::floor(x / m_CellSize), fy = std::floor(y / m_CellSize);
  if (!(std::fabs(fx) < kMaxCell) || !(std::fabs(fy) < kMaxCell)) return false;
  cx = int64_t(fx);
  cy = int64_t(fy);
  return true;
}

uint64_t CPlantSpacingGrid::Key(int64_t cx, int64_t cy) {
  return (uint64_t(uint32_t(int32_t(cx))) << 32) | uint64_t(uint32_t(int32_t(cy)));
}

void CPlantSpacingGrid::Add(const PlacedPlantShape& shape) {
  if (!(shape.radius > 0.0f)) return;
  const uint32_t index = uint32_t(m_Shapes.size());
  m_Shapes.push_back(shape);
  // A radius that is not finite reaches everything: such a shape is loose.
  int64_t cx = 0, cy = 0;
  if (std::isfinite(shape.radius) && CellOf(shape.centre.x, shape.centre.y, cx, cy)) {
    m_Cells[Key(cx, cy)].push_back(index);
    if (shape.radius > m_MaxRadius) m_MaxRadius = shape.radius;
  } else {
    m_Loose.push_back(index);
  }
}

bool CPlantSpacingGrid::PassesAll(const PlacedPlantShape& candidate) const {
  for (const PlacedPlantShape& other : m_Shapes)
    if (Overlaps(candidate, other)) return false;
  return true;
}

bool CPlantSpacingGrid::Passes(const PlacedPlantShape& candidate) const {
  if (!(candidate.radius > 0.0f)) return true;
  for (uint32_t index : m_Loose)
    if (Overlaps(candidate, m_Shapes[index])) return false;
  // Two shapes overlap only within the sum of their radii on the ground; the
  // margin covers the rounding of the bucket bounds.
  const float reach = (candidate.radius + m_MaxRadius) * 1.001f + 1.0e-3f;
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!std::isfinite(reach) || !CellOf(candidate.centre.x - reach, candidate.centre.y - reach, x0, y0) ||
      !CellOf(candidate.centre.x + reach, candidate.centre.y + reach, x1, y1) ||
      (x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCellsVisited)
    return PassesAll(candidate);
  for (int64_t cx = x0; cx <= x1; ++cx)
    for (int64_t cy = y0; cy <= y1; ++cy) {
      const auto found = m_Cells.find(Key(cx, cy));
      if (found == m_Cells.end()) continue;
      for (uint32_t index : found->second)
        if (Overlaps(candidate, m_Shapes[index])) return false;
    }
  return true;
}
