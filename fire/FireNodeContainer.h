#pragma once
// A square block of fire nodes. Its nodes are made only when the fire first
// reaches it, in a slab of the fire's node pool (CFireNodePool) that it hands
// back when it frees them, so a level spends memory only where fire has been.

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"
#include "core/spatial/BoundedObject.h"
#include "fire/FireNode.h"
#include "fire/FireNodePool.h"

class CFireMatrix;

struct CParticleTagSlot;

class CFireNodeContainer : public CBoundedObject {
 public:
  static constexpr uint32_t kBoundedFlags = 0x200 | 0x80000;

  CFireNodeContainer();
  ~CFireNodeContainer() override;

  void SetBounds(const CBox& box, CFireMatrix* owner);
  CFireMatrix* GetOwner() const { return m_Owner; }
  bool IsAllocated() const { return m_Slab.m_Nodes != nullptr; }
  // The ground node at (column, row) of the block; null when not allocated.
  FireNode* GetNode(uint32_t column, uint32_t row);
  // The block's nodes, column after column: the rows of one column are
  // neighbours in memory, as the spread walks them (row after row of one
  // column would lie a whole block row apart and share a few cache sets).
  FireNode* GetNodes() { return m_Slab.m_Nodes; }
  static size_t NodeSlot(uint32_t column, uint32_t row, uint32_t dims) { return size_t(column) * dims + row; }
  // The records beside the block's nodes: one per ground node in node order,
  // then one per canopy place above them in the same order (kept whether or
  // not a canopy node stands there). Null when not allocated.
  FireNodeCold* GetColdRecords() { return m_Slab.m_Cold; }
  // The record beside a ground node of this block or a canopy node above one;
  // null for any other node.
  FireNodeCold* GetCold(const FireNode* node);
  // Where the canopy node above a ground node of this block lives; null for
  // any other node.
  FireNode* GetCanopyPlace(const FireNode* ground);

  // Appends the nodes whose squares fall into the box's node range: per
  // column, per row, the ground node (when asked) then its canopy node (when
  // asked). Nothing without an owner; nodes are created when asked.
  void CollectNodes(const CBox& box, std::vector<FireNode*>& out, bool canopy, bool ground, bool create);
  // The same walk, handing each node to visit instead of a list.
  template <typename Visit>
  void ForEachNode(const CBox& box, bool canopy, bool ground, bool create, Visit&& visit);
  void AllocateNodes();
  void FreeNodes();

  float GetAverageIntensity() const;
  C3DVector GetFireCentroid() const;

  // The visibility hook: the hierarchy calls it when the block is in view.
  void Render(CRenderContext* context) override;

  uint32_t m_VisibleFrame = 0;
  // The fire's particles emitted from this block (their tag slots), drawn
  // only in frames that draw the block.
  CParticleTagSlot* m_TaggedParticles = nullptr;

 private:
  // The node range of a box in this container, clamped; false without nodes.
  bool GetNodeRange(const CBox& box, bool create, int32_t& c0, int32_t& c1, int32_t& r0, int32_t& r1,
                    int32_t& dims);

  // The number of ground nodes; and which of them `node` is, or false.
  uint32_t NodeCount() const;
  bool GroundSlot(const FireNode* node, size_t& slot) const;

  CFireMatrix* m_Owner = nullptr;
  // The nodes and records, from the owner's pool while allocated.
  FireNodeSlab m_Slab;
};

template <typename Visit>
void CFireNodeContainer::ForEachNode(const CBox& box, bool canopy, bool ground, bool create, Visit&& visit) {
  int32_t c0, c1, r0, r1, dims;
  if (!GetNodeRange(box, create, c0, c1, r0, r1, dims)) return;
  for (int32_t c = c0; c <= c1; ++c) {
    for (int32_t r = r0; r <= r1; ++r) {
      FireNode* node = &m_Slab.m_Nodes[size_t(c) * dims + r];
      if (ground) visit(node);
      if (canopy && node->m_Canopy) visit(node->m_Canopy);
    }
  }
}
