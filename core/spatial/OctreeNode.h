#pragma once
// One cell of the octree: its box, up to eight children (child i takes the
// upper half of x for bit 4, of y for bit 2, of z for bit 1) and the objects
// listed in it. A node owns its children and its list entries, never the
// objects.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"
#include "core/spatial/BoundedObject.h"

class COctree;
class CSpacialQuery;

enum OctreeNodeFlags : uint32_t {
  kOctreeDepthMask = 0xFF,
  kOctreeLeaf = 0x1000,
  kOctreeHasRenderables = 0x20000,
};

class CMeshInstance;

// The name of the mesh a render instance shows, for the log lines of the
// octree. The scene code hands its reader over at start-up; without one the
// name reads as "?".
using RenderInstanceNamer = const char* (*)(const CMeshInstance* instance);
void SetRenderInstanceNamer(RenderInstanceNamer namer);
RenderInstanceNamer GetRenderInstanceNamer();

class COctreeNode {
 public:
  COctreeNode(const CBox& box, COctreeNode* parent);
  ~COctreeNode();
  COctreeNode(const COctreeNode&) = delete;
  COctreeNode& operator=(const COctreeNode&) = delete;

  uint32_t GetDepth() const { return m_Flags & kOctreeDepthMask; }
  bool IsLeaf() const { return (m_Flags & kOctreeLeaf) != 0; }
  const CBox& GetBox() const { return m_Bounds.m_Bounds; }
  COctreeNode* GetChild(int i) const { return m_Children[i]; }
  COctreeNode* GetParent() const { return m_Parent; }
  bool HasChildren() const;

  COctreeNode* CreateChild(int i);
  uint32_t GetChildMask(const CBox& box) const;
  CBox GetChildBox(int i) const;

  void AddHere(CBoundedObject* object);
  // The static rule: copies the object into every overlapped cell down to
  // depth max(5, budget).
  void Insert(CBoundedObject* object, int budget);
  // The dynamic rule: creates cells down to minDepth, follows existing ones
  // below it, stops at target.
  void InsertToDepth(CBoundedObject* object, uint32_t target, uint32_t minDepth);
  // Deletes child (when it is one of ours), then climbs while nodes are empty.
  void Prune(COctreeNode* child);
  void Optimize(uint32_t threshold);

  void MarkRenderablesUp();
  void ClearRenderablesUp();
  void CollectNodesInBox(std::vector<COctreeNode*>& out, const CBox& box);
  void CollectSubtree(std::vector<COctreeNode*>& out);
  void Clear();

  // Removes every entry of the object from both lists; true when the
  // renderables list was left empty by it.
  bool EraseObject(CBoundedObject* object);
  // List entries go through these: a taken entry waits in a spare list to be
  // reused, so an object that moves every frame is relisted without
  // touching the heap. Entries are spliced, never copied: every other entry
  // (and the links that name them) stays valid.
  static void PushEntry(OctreeEntryList& list, CBoundedObject* object);
  // A moving object, when it is first placed, puts the entries it can take
  // at most into the spare list, and takes as many out when it dies: the
  // cells it crosses in play find their entries waiting.
  static void ReserveEntries(size_t count);
  static void ReleaseEntries(size_t count);
  static size_t GetSpareEntryCount();
  // Cells come from and go back to a list of spare ones: an object moving
  // through empty space makes and prunes its cells every frame.
  static COctreeNode* MakeNode(const CBox& box, COctreeNode* parent);
  static void RecycleNode(COctreeNode* node);
  static void ReleaseSpareNodes();
  static size_t GetSpareNodeCount();
  static void DropEntry(OctreeEntryList& list, OctreeEntryList::iterator entry);
  // Drops every entry of the object; true when one was dropped.
  static bool DropEntries(OctreeEntryList& list, const CBoundedObject* object);

  // Walks behind the queries.
  void CollectAll(BoundedObjectList& out, uint32_t stamp, uint32_t required, bool recursive, bool noExpand);
  void QueryBox(BoundedObjectList& out, const CBox& box, uint32_t stamp, uint32_t required,
                uint32_t excluded);
  void QueryExpression(BoundedObjectList& out, CSpacialQuery& query, uint32_t stamp, uint32_t required);
  void CollectMatching(BoundedObjectList& out, CSpacialQuery& query, uint32_t stamp, uint32_t required);
  void RayWalk(COctree& octree);

  CBoundedBase m_Bounds;
  C3DVector m_Centre;
  COctreeNode* m_Children[8] = {};
  COctreeNode* m_Parent = nullptr;
  OctreeEntryList m_Objects;
  OctreeEntryList m_Renderables;
  uint32_t m_Stamp = 0;
  uint32_t m_Flags = 0;

 private:
  // The state of a new cell of the box under the parent.
  void Reset(const CBox& box, COctreeNode* parent);
  void MoveObjectUp(CBoundedObject* object);
  bool SkipForRenderables(uint32_t required) const {
    return (required & kBoundedRenderable) && !(m_Flags & kOctreeHasRenderables);
  }
};
