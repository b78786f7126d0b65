#include "physics/TerrainPolygon.h"

#include "core/math/Intersection.h"

CTerrainPolygon::CTerrainPolygon(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2,
                                 int32_t materialKind)
    : m_Corners{p0, p1, p2}, m_MaterialKind(materialKind) {
  m_Normal = Normalized(CrossProduct(p1 - p0, p2 - p0));
  m_Bounds.SetFromTriangle(p0, p1, p2);
  m_Flags |= kTerrainPolygonClass;
}

bool CTerrainPolygon::Intersect(GenericIntersection& query) {
  return query.TestTriangle(m_Corners[0], m_Corners[1], m_Corners[2], m_Normal, false, 0);
}
