#pragma once
// The collision tree of one patch of a patch surface: the surface sampled on
// a grid of 9 x 9 points into 8 x 8 cells of two triangles each, under a
// tree of boxes in which every level halves the cells in both directions.
// A query meets the nearest triangle it crosses.

#include <array>
#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "core/math/Intersection.h"

class CPatchCollisionTree {
 public:
  static constexpr uint32_t kCells = 8;
  static constexpr uint32_t kPoints = kCells + 1;
  static constexpr int kLevels = 4;  // 1, 2 x 2, 4 x 4 and 8 x 8 boxes

  // From the surface's points, row by row (v), each row along u. The cell
  // triangles face along (dP/du) x (dP/dv).
  void Build(const C3DVector* points);

  // The nearest triangle hit nearer than the query's current distance;
  // true with it in the query's record (which is left as it was otherwise).
  // Two-sided tests meet a triangle from either side.
  bool Intersect(GenericIntersection& query, bool twoSided) const;

  const CBox& GetBounds() const { return m_Boxes[0][0]; }
  const C3DVector& GetPoint(uint32_t column, uint32_t row) const { return m_Points[row * kPoints + column]; }

 private:
  void Visit(GenericIntersection& query, int level, uint32_t x, uint32_t y, CIntersectionHit& best,
             bool& found, bool twoSided) const;

  std::array<C3DVector, kPoints * kPoints> m_Points{};
  std::array<std::vector<CBox>, kLevels> m_Boxes;
};
