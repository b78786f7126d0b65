#pragma once
// One triangle of a static mesh as the level's spatial hierarchy holds it:
// the face of its node (or three free-standing corners), its material record
// and the query and render bits its material gives it. Ray picks meet the
// exact triangle; the path-graph generator walks over the corners.

#include <cstdint>

#include "core/math/3DVector.h"
#include "physics/CollisionObject.h"

class CXFormNode;

// The class bits of collision polygons in the spatial index.
constexpr uint32_t kTerrainPolygonClass = 0x100004;

// Query flags the polygon reads (the mesh picks use the same bits).
namespace terrainquery {
inline constexpr uint32_t kSelfOnly = 0x20;
inline constexpr uint32_t kAlphaTest = 0x80;
inline constexpr uint32_t kKeepFlagged = 0x100;
inline constexpr uint32_t kSurfaceColour = 0x400;
inline constexpr uint32_t kTwoSided = 0x800;
inline constexpr uint32_t kAlphaColour = 0x2000;
}  // namespace terrainquery

class CTerrainPolygon : public CStaticCollisionPrimative {
 public:
  // An element of a polygon array, set up later by Init.
  CTerrainPolygon() { m_Flags = 0; }
  // A free-standing face: corners in winding order, the normal following
  // (p1 - p0) x (p2 - p0), the material by its index.
  CTerrainPolygon(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2, uint32_t material = 0);

  // Takes face `face` of the node with the flags its material gives.
  void Init(CXFormNode* node, int32_t face, CBoundedObject* owner);

  // A ray or beam meets the face; fills the query's hit record.
  bool Intersect(GenericIntersection& query) override;
  // The render pass reached the face's cell: the face is marked for its
  // node's partial drawing this frame.
  void Render(CRenderContext* context) override { AddToPartialRender(context); }
  void AddToPartialRender(CRenderContext* context);

  const C3DVector& GetCorner(int index) const { return m_Corners[index]; }
  const C3DVector& GetNormal() const { return m_Normal; }
  uint32_t GetMaterialIndex() const;
  int32_t GetFaceIndex() const { return m_Face; }
  CXFormNode* GetNode() const { return m_pNode; }
  const CXFormNode* GetCollisionNode() const override { return m_pNode; }

 protected:
  // The start of every set-up: nothing of what the element stood for before
  // survives but the hierarchy's own bit; the material words and record are
  // those given (material 0 without a material).
  void Begin(CXFormNode* node, int32_t index, CBoundedObject* owner, bool hasMaterial, uint32_t materialFlags,
             uint32_t textureFlags);

  CXFormNode* m_pNode = nullptr;
  int32_t m_Face = -1;
  // The face's own material words, read again by the alpha tests of a query.
  bool m_HasMaterial = false;
  uint32_t m_MaterialFlags = 0;
  uint32_t m_TextureFlags = 0;
  C3DVector m_Corners[3];
  C3DVector m_Normal;
};
