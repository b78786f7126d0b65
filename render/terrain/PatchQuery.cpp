/*
 * Answers the yes-or-no questions that a walk of the patch tree asks: whether a child is worth
 * entering, and whether a decoration's sphere counts. The box queries share one overlap test for
 * nodes and one sphere lookup for items. Node tests mostly read the child's stored box, so it must
 * be current before a walk.
 */
#include "render/terrain/PatchQuery.h"

#include <algorithm>

#include "core/math/Geometry.h"
#include "render/scene/MeshInstance.h"
#include "render/terrain/DecorationGDI.h"
#include "render/terrain/PatchSquare.h"
#include "render/terrain/TerrainDecorationInfo.h"

bool CPatchXYQuery::TestNode(const CPatchChild* child) {
  const CBox& b = child->m_Box;
  // Takes the two ends in either order, edges included: a box running from 5 to 2 still holds 3.
  auto within = [](float v, float a, float c) { return (v >= a && v <= c) || (v >= c && v <= a); };
  return within(m_Point.x, b.min.x, b.max.x) && within(m_Point.y, b.min.y, b.max.y);
}

bool PatchBoxesOverlap(const CBox& child, const CBox& query, int32_t mode, bool twoD) {
  const int axes = twoD ? 2 : 3;
  // The comparisons are strict, so boxes that merely touch (child max 5, query min 5) overlap.
  for (int i = 0; i < axes; ++i)
    if (child.min[i] > query.max[i] || child.max[i] < query.min[i]) return false;
  (void)mode;
  return true;
}

bool CPatchBoxQuery::TestNode(const CPatchChild* child) {
  CBox box = m_Box;
  // Only this copy grows; TestItem measures against m_Box itself. For a child starting at x = 11
  // and a query ending at 10, mode 0 rejects and mode 1 reaches 12 and accepts.
  if (m_Mode != 0) box.Grow(2.0f);
  return PatchBoxesOverlap(child->m_Box, box, m_Mode, m_2D != 0);
}

bool CPatchComplexBoundsQuery::TestNode(const CPatchChild* child) {
  if (m_Bounds == nullptr) return false;
  // Growing the child once does for the whole list, since a gap closes equally from either side.
  CBox grown = child->m_Box;
  if (m_Mode != 0) grown.Grow(2.0f);
  for (const CBox& box : *m_Bounds)
    if (PatchBoxesOverlap(grown, box, m_Mode, m_2D != 0)) return true;
  return false;
}

bool GetDecorationQuerySphere(const CTerrainDecoration* item, int32_t mode, C3DVector& centre,
                              float& radius) {
  if (item == nullptr || item->m_Instance == nullptr) return false;
  const COrientation& transform = item->m_Instance->GetLocalTransform();
  const CTerrainDecorationInfo* info = item->m_Info;
  // The radius stays 0 for mode 0 or missing info, which reduces the sphere to a point.
  radius = 0.0f;
  if (info != nullptr && mode == 1) radius = info->m_WalkRadius * item->m_Size;
  if (info != nullptr && mode == 2) radius = info->m_PlacementRadius * item->m_Size;
  if (info == nullptr || mode < 0 || mode > 2)
    centre = transform.position;
  else
    centre = transform.TransformPoint(mode == 2 ? info->m_PlacementCentre : info->m_WalkCentre);
  return true;
}

bool CPatchBoxQuery::TestItem(const CTerrainDecoration* item) {
  C3DVector centre;
  float radius = 0.0f;
  if (!GetDecorationQuerySphere(item, m_Mode, centre, radius)) return false;
  return SphereIntersectsBox(centre, radius, m_Box, m_2D != 0 ? 2 : 3);
}

bool CPatchComplexBoundsQuery::TestItem(const CTerrainDecoration* item) {
  C3DVector centre;
  float radius = 0.0f;
  if (m_Bounds == nullptr || !GetDecorationQuerySphere(item, m_Mode, centre, radius)) return false;
  for (const CBox& box : *m_Bounds)
    if (SphereIntersectsBox(centre, radius, box, m_2D != 0 ? 2 : 3)) return true;
  return false;
}

CPatchConerPointQuery::CPatchConerPointQuery(const C3DVector& point, float radius,
                                             const CPatchSquare* excluded)
    : m_Point(point), m_RadiusSquared(radius * radius), m_Excluded(excluded) {
  const float h = radius * 0.5f;
  m_Box = CBox(point - C3DVector(h, h, h), point + C3DVector(h, h, h));
}

bool CPatchConerPointQuery::TestNode(const CPatchChild* child) {
  if (child->IsLeaf()) {
    const auto* leaf = static_cast<const CPatchSquare*>(child);
    if (leaf == m_Excluded) return false;
    // Corners of the 4 by 4 control grid. Distances are compared squared: radius 2 admits up to 4,
    // inclusive.
    for (int k : {0, 3, 12, 15})
      if ((leaf->m_ControlPoints[k].Position() - m_Point).LengthSquared() <= m_RadiusSquared) return true;
    return false;
  }
  return PatchBoxesOverlap(child->m_Box, m_Box, 0, false);
}
