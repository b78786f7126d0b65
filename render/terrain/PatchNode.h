#pragma once
// An inner node of the terrain's patch tree; the root owns the leaf table
// (every leaf, in an order where each subtree's leaves are one run) and the
// leaves themselves. Builds the tree from a grid of leaves, from loose leaves
// by spatial splitting, or as a balanced quadtree over the linked patches'
// cell grid; links and orients neighbouring patches; smooths patch edges;
// reads and writes the tree.

#include <functional>
#include <memory>

#include "render/terrain/PatchSquare.h"

class CPatchCellGrid;
class CPatchCellSums;

class CPatchNode : public CPatchChild {
 public:
  using LeafFactory = std::function<std::unique_ptr<CPatchSquare>()>;

  // A leaf's number in the file is 16 bits and the top two values mark a
  // node and an empty slot: a tree of more leaves cannot be written.
  static constexpr int32_t kMaxLeaves = 65534;

  CPatchNode();
  ~CPatchNode() override;

  bool Serialize(CPatchStream& stream, bool writing) override;
  void PostLoad() override;
  void RecomputeBounds() override;
  void BoundsChanged() override;

  void SetLeafFactory(LeafFactory factory) { m_LeafFactory = std::move(factory); }
  // A new leaf from the factory, parented here and kept by the root.
  CPatchSquare* CreateLeaf();
  CPatchNode* CreateChildNode(int slot);
  void DeleteChildren();
  void DropInnerNodes();
  void UpdateBounds(bool recurseNodes, bool refreshLeaves);

  // The root makes columns x rows leaves; another node adopts the slice.
  virtual void BuildGrid(int32_t columns, int32_t rows, CPatchSquare** leaves, int32_t count);
  // Spatial build over the node's box; null keeps the current slice.
  void BuildFromLeaves(CPatchSquare** leaves, int32_t count);
  void FixLeafConnectivity();
  void RebuildBalanced();
  // Lays every leaf reachable from the start leaf through the links out on
  // the grid; answers the number of leaves placed.
  void BuildCellGrid(CPatchCellGrid& grid);
  // sums: the grid's running sums over an area holding the rectangle.
  void BuildBalanced(int32_t x0, int32_t y0, int32_t w, int32_t h, CPatchCellGrid& grid,
                     const CPatchCellSums& sums, CPatchSquare** slice, int32_t count);
  void SmoothPatchEdges();
  void GetPatchesNearPoint(const C3DVector& point, float radius, std::vector<CPatchSquare*>& out,
                           const CPatchSquare* excluded);

  CPatchChild* GetChild(int slot) const { return m_Children[slot]; }
  CPatchSquare** GetLeaves() const { return m_Leaves; }
  int32_t GetNumLeafs() const { return m_NumLeafs; }
  // The root's leaf table.
  const std::vector<CPatchSquare*>& GetLeafTable() const { return m_Table; }
  // Puts a child (leaf or node) into a slot; a node passed here is owned.
  void SetChildLeaf(int slot, CPatchSquare* leaf);

  CPatchChild* m_Children[4] = {nullptr, nullptr, nullptr, nullptr};
  CPatchSquare** m_Leaves = nullptr;
  int32_t m_NumLeafs = -1;

 private:
  // Reads a node record whose slice starts at start and may hold at most
  // limit leaves; depth bounds nesting in damaged files.
  bool ReadNode(CPatchStream& stream, int32_t start, int32_t limit, int depth);
  bool WriteNode(CPatchStream& stream);
  void BuildByIndex(CPatchSquare** slice, int32_t count);
  bool HasSmallSlice() const;
  CPatchNode* GetRootNode() { return m_Root != nullptr ? m_Root : this; }

  LeafFactory m_LeafFactory;
  std::unique_ptr<CPatchNode> m_ChildNodes[4];
  // Root only: every leaf, and the table of the subtrees' runs.
  std::vector<std::unique_ptr<CPatchSquare>> m_OwnedLeaves;
  std::vector<CPatchSquare*> m_Table;
};
