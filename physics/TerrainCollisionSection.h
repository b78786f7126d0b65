#pragma once
// 128 faces of a static mesh node as one container of the level's spatial
// hierarchy. The section keeps no polygons: a query or a collection borrows a
// slot of the process-wide section cache, which sets up the faces' polygons
// and a box tree over them, and searches the tree.

#include <cstdint>

#include "core/spatial/BoundedObject.h"

class CXFormNode;
class CTerrainPolygon;
class SectionCacheSlot;

class CTerrainCollisionSection : public CBoundedObject {
 public:
  // Covers the node's faces from section x 128, at most 128 of them.
  CTerrainCollisionSection(CXFormNode* node, uint32_t section, CBoundedObject* owner);
  ~CTerrainCollisionSection() override;
  CTerrainCollisionSection(const CTerrainCollisionSection&) = delete;
  CTerrainCollisionSection& operator=(const CTerrainCollisionSection&) = delete;

  // Holds a slot (filling one when it has none) and marks it just used.
  SectionCacheSlot& Acquire();
  // Gives the slot back; it stays in the use list, free.
  void Release();

  // The section answers through its container operations only.
  bool Intersect(GenericIntersection&) override { return false; }
  // A visible section shows its bounds: dark red while it holds a cache
  // slot, red while it does not.
  void Render(CRenderContext* context) override { DrawDebugBounds(context); }
  void DrawDebugBounds(CRenderContext* context);
  // Every polygon whose flags hold the mask.
  void ContainerCollect(BoundedObjectList& out, uint32_t mask) override;
  void ContainerQueryBox(const CBox& box, BoundedObjectList& out, uint32_t required,
                         uint32_t excluded) override;
  void ContainerQueryExpression(CSpacialQuery& query, BoundedObjectList& out, uint32_t mask) override;
  bool ContainerRayPick(GenericIntersection& query, CBoundedObject** hitObject, uint32_t required,
                        bool firstHit, uint32_t excluded) override;

  // Best-first search of the box tree. A hit must be nearer than the
  // distance the query holds on entry; without `nearest` the first hit
  // ends the search. True with a polygon hit within the ray's length.
  bool TestQuery(GenericIntersection& query, CTerrainPolygon** hit, uint32_t required, bool nearest,
                 uint32_t excluded);

  CXFormNode* GetNode() const { return m_pNode; }
  const CXFormNode* GetCollisionNode() const override { return m_pNode; }
  uint32_t GetFirstFace() const { return m_FirstFace; }
  uint32_t GetFaceCount() const { return m_FaceCount; }
  CBoundedObject* GetOwner() const { return m_pOwner; }
  int32_t GetSlot() const { return m_Slot; }

 private:
  friend class SectionCacheSlot;

  // A tree node exists when its first leaf is one of the section's faces.
  bool Exists(const SectionCacheSlot& slot, uint32_t level, uint32_t index) const;
  void CollectAllBelow(const SectionCacheSlot& slot, uint32_t level, uint32_t index, BoundedObjectList& out,
                       uint32_t mask) const;
  void CollectByQuery(const SectionCacheSlot& slot, uint32_t level, uint32_t index, CSpacialQuery& query,
                      BoundedObjectList& out, uint32_t mask) const;

  CXFormNode* m_pNode;
  uint32_t m_FirstFace;
  uint32_t m_FaceCount;
  CBoundedObject* m_pOwner;
  int32_t m_Slot = -1;
};
