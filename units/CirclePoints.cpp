/*
 * Spreads points by equal angle steps: a count of 4 and radius 2 give offsets of about (2, 0), (0,
 * 2), (-2, 0) and (0, -2).
 */
#include "units/CirclePoints.h"

#include <cmath>

void MakeCirclePoints(const C3DVector& centre, float radius, int32_t count, std::vector<C3DVector>& out) {
  if (count <= 0) return;
  const float step = 6.2831855f / float(count);
  for (int32_t k = 0; k < count; ++k) {
    const float angle = float(k) * step;
    out.emplace_back(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), centre.z);
  }
}
