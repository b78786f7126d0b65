#pragma once
// One triangle of a terrain collision mesh as the spatial index holds it:
// three corners, the face normal, its box and the kind of its ground
// material. The path-graph generator walks over these.

#include <cstdint>

#include "core/math/3DVector.h"
#include "core/spatial/BoundedObject.h"

// The class bits of collision polygons in the spatial index.
constexpr uint32_t kTerrainPolygonClass = 0x100004;
// A ground material of this kind is never walked on.
constexpr int32_t kMaterialKindNoWalk = 16;

class CTerrainPolygon : public CBoundedObject {
 public:
  // Corners in the mesh's winding; the normal follows it (p1 - p0) x (p2 - p0).
  CTerrainPolygon(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2, int32_t materialKind = 0);

  // A ray or beam meets the face (segments travelling against the normal).
  bool Intersect(GenericIntersection& query) override;

  const C3DVector& GetCorner(int index) const { return m_Corners[index]; }
  const C3DVector& GetNormal() const { return m_Normal; }
  int32_t GetMaterialKind() const { return m_MaterialKind; }

 private:
  C3DVector m_Corners[3];
  C3DVector m_Normal;
  int32_t m_MaterialKind;
};
