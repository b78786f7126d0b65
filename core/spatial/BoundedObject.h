#pragma once
// Everything of the world that has a place in space: an axis-aligned box, a
// flags word and, while it is registered, its entries in the level's spatial
// hierarchy. A bounded object never changes its box behind the hierarchy's
// back: NotifyHierarchy is the one way to move it.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "core/math/Box.h"

class COctreeNode;
class CBoundedObject;
class CSpacialQuery;
class GenericIntersection;
class CMeshInstance;
class CXFormNode;
class CRenderContext;

// Flags of a bounded object that the hierarchy itself reads or writes.
enum BoundedObjectFlags : uint32_t {
  kBoundedRegistered = 0x1,
  kBoundedStatic = 0x2,
  kBoundedRenderable = 0x200,
  kBoundedDrawFlag400 = 0x400,
  kBoundedDrawFlag800 = 0x800,
  kBoundedDrawFlag1000 = 0x1000,
  kBoundedDrawFlag2000 = 0x2000,
  kBoundedRayNoBoxTest = 0x100000,
  kBoundedContainer = 0x800000,
  kBoundedDrawFlag10000000 = 0x10000000,
};

// The cells a moving object is placed in: the placement stops a level above
// the one where it would span more than 15.
constexpr size_t kDynamicLinksReserved = 16;
// The list entries those cells take: one in each cell's objects and one in
// its renderables.
constexpr size_t kDynamicEntriesReserved = 2 * kDynamicLinksReserved;

using BoundedObjectList = std::vector<CBoundedObject*>;
using OctreeEntryList = std::list<CBoundedObject*>;

// A box and the per-volume plane cache that the expression queries use.
class CBoundedBase {
 public:
  CBox m_Bounds;
  // One byte per query slot 0 to 7: the plane that decided the last
  // polyhedron test of that slot for this box, tried first next time.
  uint8_t m_PlaneCache[8] = {0, 0, 0, 0, 0, 0, 0, 0};

  const CBox& GetBounds() const { return m_Bounds; }
};

// One octree node listing a dynamic object, and where in that node's list.
struct CHierarchyLink {
  COctreeNode* node = nullptr;
  OctreeEntryList::iterator entry;
};

// An entry that another component hangs on a bounded object. The object
// unlinks every entry when it dies, so the owner can tell it is gone.
struct CBoundedAttachment {
  CBoundedAttachment* next = nullptr;
  CBoundedAttachment** back = nullptr;
  int32_t index = -1;

  // Links the entry at the front of the object's chain.
  void LinkTo(CBoundedObject& object);
  void Unlink();
};

class CBoundedObject : public CBoundedBase {
 public:
  CBoundedObject() = default;
  virtual ~CBoundedObject();
  CBoundedObject(const CBoundedObject&) = delete;
  CBoundedObject& operator=(const CBoundedObject&) = delete;

  // The query's box test with this object's bounds; drawable and collidable
  // classes answer with their own geometry.
  virtual bool Intersect(GenericIntersection& query);
  virtual void Render(CRenderContext* context) { (void)context; }

  // Operations of containers (flag 0x800000): the hierarchy calls them in
  // place of reporting the container itself. The base holds nothing.
  virtual void ContainerCollect(BoundedObjectList& out, uint32_t required);
  virtual void ContainerQueryBox(const CBox& box, BoundedObjectList& out, uint32_t required,
                                 uint32_t excluded);
  virtual void ContainerQueryExpression(CSpacialQuery& query, BoundedObjectList& out, uint32_t required);
  virtual bool ContainerRayPick(GenericIntersection& query, CBoundedObject** hitObject, uint32_t required,
                                bool firstHit, uint32_t excluded);
  // The mesh node whose own faces this object stands for in the hierarchy
  // (a static face, patch or section of them); null for any other object.
  virtual const CXFormNode* GetCollisionNode() const { return nullptr; }

  // The one way to change the box: a registered object is moved in the
  // current hierarchy, any other simply takes the box.
  void NotifyHierarchy(const CBox& box);
  void SetDynamic(bool dynamic);
  // Sets or clears 0x200, 0x2000, 0x400 and 0x1000 in that order; the fifth
  // chooses between 0x800 (true) and 0x10000000 (false).
  void SetFlags(bool renderable, bool flag2000, bool flag400, bool flag1000, bool flag800);

  uint32_t GetFlags() const { return m_Flags; }
  bool Qualifies(uint32_t required, uint32_t excluded) const {
    return (m_Flags & required) == required && (m_Flags & excluded) == 0;
  }

  // Octree nodes listing this object; kept for dynamic placements only.
  std::unique_ptr<std::vector<CHierarchyLink>> m_Links;
  uint32_t m_QueryStamp = 0;
  uint32_t m_Flags = 0;
  CBoundedAttachment* m_Attachments = nullptr;
  CMeshInstance* m_RenderInstance = nullptr;
};
