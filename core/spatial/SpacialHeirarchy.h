#pragma once
// The level's spatial index as the rest of the game sees it. Its one
// implementation is the octree; the current index is named process-wide so
// that a bounded object can tell it about a move or its death without knowing
// who owns it.

#include <cstdint>

#include "core/spatial/BoundedObject.h"

class COctreeNode;
class CSpacialQuery;
class GenericIntersection;
class CMeshInstance;

class CSpacialHeirarchy {
 public:
  CSpacialHeirarchy();
  virtual ~CSpacialHeirarchy();
  CSpacialHeirarchy(const CSpacialHeirarchy&) = delete;
  CSpacialHeirarchy& operator=(const CSpacialHeirarchy&) = delete;

  virtual COctreeNode* GetRoot() = 0;
  virtual void Add(CBoundedObject* object, bool dynamic) = 0;
  virtual void Update(CBoundedObject* object, const CBox& box) = 0;
  virtual void Optimize() = 0;
  virtual void Remove(CBoundedObject* object) = 0;
  // A null result list selects the hierarchy's own list, emptied first; a
  // caller's list is appended to.
  virtual void CollectAll(BoundedObjectList* out, uint32_t required, bool noExpand) = 0;
  virtual void QueryBox(const CBox& box, BoundedObjectList* out, uint32_t required, uint32_t excluded) = 0;
  virtual void QueryExpression(CSpacialQuery& query, BoundedObjectList* out, uint32_t required) = 0;
  virtual bool RayPick(GenericIntersection& query, CBoundedObject** out, uint32_t required, bool firstHit,
                       uint32_t excluded) = 0;

  // The nearest object whose own test the query hits among the objects of its
  // box (refresh) or of the previous query's results (no refresh).
  bool PickClosest(GenericIntersection& query, CBoundedObject** out, uint32_t mask, bool refresh);
  bool RayPickDirect(GenericIntersection& query, CBoundedObject** out, uint32_t required, bool firstHit,
                     uint32_t excluded) {
    return RayPick(query, out, required, firstHit, excluded);
  }

  const BoundedObjectList& GetResults() const { return m_Results; }

  // The ray pick skips every object drawn by this instance.
  CMeshInstance* m_IgnoredInstance = nullptr;
  // ... and every object that stands for this node's own faces (its static
  // collision geometry): a mesh does not shadow itself.
  const CXFormNode* m_IgnoredNode = nullptr;
  uint32_t m_Stamp = 0;
  BoundedObjectList m_Results;
};

extern CSpacialHeirarchy* g_SpacialHeirarchy;
