/*
 * Builds a four-level box tree over a sampled surface patch and finds the nearest triangle a query
 * crosses. Build fills the levels from the finest up, since each coarser box is the union of four
 * finished ones. Intersect walks down from the single root box, and Visit carries the best hit so
 * far through the recursion to prune boxes and triangles that cannot beat it. Build must run
 * before Intersect or GetBounds, because the box vectors are empty until then.
 */
#include "physics/PatchCollisionTree.h"

void CPatchCollisionTree::Build(const C3DVector* points) {
  for (uint32_t i = 0; i < kPoints * kPoints; ++i) m_Points[i] = points[i];
  // The finest level: one box per cell.
  const int last = kLevels - 1;
  m_Boxes[last].assign(kCells * kCells, CBox());
  for (uint32_t y = 0; y < kCells; ++y) {
    for (uint32_t x = 0; x < kCells; ++x) {
      CBox box(GetPoint(x, y), GetPoint(x, y));
      box.ExtendToPoint(GetPoint(x + 1, y));
      box.ExtendToPoint(GetPoint(x, y + 1));
      box.ExtendToPoint(GetPoint(x + 1, y + 1));
      m_Boxes[last][y * kCells + x] = box;
    }
  }
  // Each coarser box holds the four below it.
  for (int level = last - 1; level >= 0; --level) {
    const uint32_t side = 1u << level;
    m_Boxes[level].assign(side * side, CBox());
    for (uint32_t y = 0; y < side; ++y) {
      for (uint32_t x = 0; x < side; ++x) {
        const std::vector<CBox>& below = m_Boxes[level + 1];
        const uint32_t belowSide = side * 2;
        // Box (1, 2) of the 4 x 4 level joins entries 34, 35, 42 and 43 of the 8 x 8 level.
        CBox box = below[(2 * y) * belowSide + 2 * x];
        box.Union(below[(2 * y) * belowSide + 2 * x + 1]);
        box.Union(below[(2 * y + 1) * belowSide + 2 * x]);
        box.Union(below[(2 * y + 1) * belowSide + 2 * x + 1]);
        m_Boxes[level][y * side + x] = box;
      }
    }
  }
}

bool CPatchCollisionTree::Intersect(GenericIntersection& query, bool twoSided) const {
  // A hit must be nearer than what the query already holds.
  CIntersectionHit best = query.hit;
  bool found = false;
  Visit(query, 0, 0, 0, best, found, twoSided);
  // Visit uses query.hit as working space, so the saved record is written back on a miss too.
  query.hit = best;
  return found;
}

void CPatchCollisionTree::Visit(GenericIntersection& query, int level, uint32_t x, uint32_t y,
                                CIntersectionHit& best, bool& found, bool twoSided) const {
  const uint32_t side = 1u << level;
  if (!query.TestBox(m_Boxes[level][y * side + x])) return;
  // A query that starts inside the box reports where it leaves: it enters
  // at 0.
  const float entry = query.hit.normal.Dot(query.GetDirection()) < 0.0f ? 0.0f : query.hit.t;
  // Nothing inside a box entered at or beyond the best distance can be nearer. The negated form
  // also drops an entry that is not a number.
  if (!(entry < best.t)) return;
  if (level + 1 < kLevels) {
    for (uint32_t dy = 0; dy < 2; ++dy)
      for (uint32_t dx = 0; dx < 2; ++dx)
        Visit(query, level + 1, 2 * x + dx, 2 * y + dy, best, found, twoSided);
    return;
  }
  const C3DVector& p00 = GetPoint(x, y);
  const C3DVector& p10 = GetPoint(x + 1, y);
  const C3DVector& p01 = GetPoint(x, y + 1);
  const C3DVector& p11 = GetPoint(x + 1, y + 1);
  // Both triangles share the diagonal p00 to p11 and wind the same way, so their normals agree
  // across the cell.
  const C3DVector triangles[2][3] = {{p00, p10, p11}, {p00, p11, p01}};
  for (const auto& t : triangles) {
    const C3DVector cross = CrossProduct(t[1] - t[0], t[2] - t[0]);
    // A collapsed triangle has no normal, and normalising would divide by zero.
    if (cross.LengthSquared() <= 0.0f) continue;
    const C3DVector normal = Normalized(cross);
    // The box tests above have overwritten this distance; the triangle test has to start from the
    // best one.
    query.hit.t = best.t;
    const bool hit = twoSided ? query.TestTriangleTwoSided(t[0], t[1], t[2], normal, false, 0)
                              : query.TestTriangle(t[0], t[1], t[2], normal, false, 0);
    if (hit && query.hit.t < best.t) {
      best = query.hit;
      found = true;
    }
  }
}
