#pragma once
// An inner node of the terrain's patch tree; the root owns the leaf table
// (every leaf, in an order where each subtree's leaves are one run) and the
// leaves themselves. Builds the tree from a grid of leaves, from loose leaves
// by spatial splitting, or as a balanced quadtree over the linked patches'
// cell grid; links and orients neighbouring patches; smooths patch edges;
// reads and writes the tree.

#include <cstddef>
#include <functional>
#include <memory>
#include <memory_resource>
#include <new>
#include <type_traits>
#include <vector>

#include "render/terrain/PatchSquare.h"

class CPatchCellGrid;
class CPatchCellSums;

// A leaf's box and radius, kept apart from the leaf.
struct PatchLeafBounds {
  CBox box;
  float radius;
};

// Where a tree's leaves live. A tree of thousands of patches walks them in
// table order again and again; made one after another in blocks, they lie
// in that order in memory, and the blocks stay for the next tree (a reload
// of the same terrain asks the heap for nothing).
class CPatchLeafStore {
 public:
  virtual ~CPatchLeafStore() = default;
  // A new leaf; it lives until Clear.
  virtual CPatchSquare* Make() = 0;
  // Makes count leaves, each read from the next record of the stream: leaf
  // k is table[k] (the table is filled first, since a record names
  // neighbours after it as well), parented to root, numbered k, with its
  // box made (by its read); bounds[k] is that box and radius, noted while
  // the leaf is at hand. False at the first record that fails; the leaves made so far
  // live until Clear.
  virtual bool ReadLeaves(CPatchNode* root, CPatchStream& stream, uint32_t count,
                          std::vector<CPatchSquare*>& table, std::vector<PatchLeafBounds>& bounds) = 0;
  // Destroys every leaf made, in the order they were made; the storage
  // stays.
  virtual void Clear() = 0;
  // Hands the leaves over to the next tree without destroying them now:
  // each is destroyed as a new leaf takes its place (while its memory is
  // at hand anyway), and those the next tree does not need at its
  // EndRetired (or Clear). For leaves that own nothing but memory.
  virtual void Retire() = 0;
  virtual void EndRetired() = 0;
};

// The blocks of every leaf store: kept for the process, so that a tree
// made after another (a reload, a new grid) reuses the pages instead of
// faulting in fresh ones. Safe from any thread.
std::pmr::memory_resource* GetPatchLeafBlockPool();

// Leaf is made by its default constructor and read by its own Serialize
// (called directly: the store knows the type), which makes its box.
template <class Leaf>
class TPatchLeafBlocks : public CPatchLeafStore {
 public:
  TPatchLeafBlocks() = default;
  ~TPatchLeafBlocks() override { TPatchLeafBlocks::Clear(); }
  TPatchLeafBlocks(const TPatchLeafBlocks&) = delete;
  TPatchLeafBlocks& operator=(const TPatchLeafBlocks&) = delete;

  CPatchSquare* Make() override {
    Reserve(m_Count + 1);
    return MakeAt(m_Count);
  }
  bool ReadLeaves(CPatchNode* root, CPatchStream& stream, uint32_t count, std::vector<CPatchSquare*>& table,
                  std::vector<PatchLeafBounds>& bounds) override {
    const size_t first = m_Count;
    Reserve(first + count);
    table.clear();
    table.reserve(count);
    for (size_t k = 0; k < count; ++k) table.push_back(Place(first + k));
    bounds.resize(count);
    bool ok = true;
    for (uint32_t k = 0; k < count && ok; ++k) {
      Leaf* leaf = MakeAt(first + k, true);
      leaf->SetParent(root);
      leaf->m_LeafIndex = uint16_t(k);
      ok = leaf->Leaf::Serialize(stream, false);
      if (ok) {
        bounds[k] = {leaf->m_Box, leaf->m_Radius};
        LeafRead(*leaf);
      }
    }
    EndRetired();
    return ok;
  }
  void Clear() override {
    for (size_t k = 0; k < m_Live; ++k) End(k);
    m_Count = m_Live = 0;
  }
  void Retire() override { m_Count = 0; }
  void EndRetired() override {
    for (size_t k = m_Count; k < m_Live; ++k) End(k);
    m_Live = m_Count;
  }

 protected:
  // A leaf just made, before anything reads into it.
  virtual void Adopt(Leaf& /*leaf*/) {}
  // A leaf ReadLeaves has just read, its box made.
  virtual void LeafRead(Leaf& /*leaf*/) {}

 private:
  // A block is at most the pool's largest size.
  static constexpr size_t kBlockLeaves = sizeof(Leaf) < 64 * 1024 ? 64 * 1024 / sizeof(Leaf) : 1;
  struct alignas(Leaf) Slot {
    std::byte bytes[sizeof(Leaf)];
  };
  struct GiveBack {
    void operator()(Slot* block) const {
      std::pmr::polymorphic_allocator<Slot>(GetPatchLeafBlockPool()).deallocate(block, kBlockLeaves);
    }
  };
  using BlockPtr = std::unique_ptr<Slot[], GiveBack>;

  void Reserve(size_t count) {
    while (m_Blocks.size() * kBlockLeaves < count) {
      std::pmr::polymorphic_allocator<Slot> pool(GetPatchLeafBlockPool());
      m_Blocks.push_back(BlockPtr(pool.allocate(kBlockLeaves)));
    }
  }
  std::byte* Bytes(size_t k) const { return m_Blocks[k / kBlockLeaves][k % kBlockLeaves].bytes; }
  // Where leaf k lives or will live.
  CPatchSquare* Place(size_t k) const { return reinterpret_cast<Leaf*>(Bytes(k)); }
  // Leaf k made, in place of a retired one there; k is m_Count. A leaf
  // about to be read is made without clearing what the read fills, where
  // the leaf type offers that.
  Leaf* MakeAt(size_t k, bool readNext = false) {
    if (k < m_Live) End(k);
    Leaf* leaf;
    if constexpr (std::is_constructible_v<Leaf, CPatchSquare::PointsReadNext>) {
      leaf = readNext ? std::construct_at(reinterpret_cast<Leaf*>(Bytes(k)), CPatchSquare::PointsReadNext{})
                      : std::construct_at(reinterpret_cast<Leaf*>(Bytes(k)));
    } else {
      leaf = std::construct_at(reinterpret_cast<Leaf*>(Bytes(k)));
    }
    m_Count = k + 1;
    if (m_Live < m_Count) m_Live = m_Count;
    Adopt(*leaf);
    return leaf;
  }
  void End(size_t k) { std::launder(reinterpret_cast<Leaf*>(Bytes(k)))->Leaf::~Leaf(); }

  std::vector<BlockPtr> m_Blocks;
  // Leaves [0, m_Count) belong to the current tree; [m_Count, m_Live) are
  // retired ones still to be destroyed.
  size_t m_Count = 0;
  size_t m_Live = 0;
};

class CPatchNode : public CPatchChild {
 public:
  // A leaf's number in the file is 16 bits and the top two values mark a
  // node and an empty slot: a tree of more leaves cannot be written.
  static constexpr int32_t kMaxLeaves = 65534;

  CPatchNode();
  ~CPatchNode() override;

  bool Serialize(CPatchStream& stream, bool writing) override;
  void PostLoad() override;
  void RecomputeBounds() override;
  void BoundsChanged() override;

  // Root only, before its first leaf: the store its leaves come from (it
  // must outlive the tree and serve one tree at a time); without one the
  // root keeps plain leaves in a store of its own.
  void SetLeafStore(CPatchLeafStore* store) { m_Store = store; }
  // A new leaf from the root's store, parented here.
  CPatchSquare* CreateLeaf();
  // Root only: drops the tree and hands its leaves to the store retired
  // (see CPatchLeafStore::Retire); the root is left without a store.
  void RetireTree();
  CPatchNode* CreateChildNode(int slot);
  void DeleteChildren();
  void DropInnerNodes();
  void UpdateBounds(bool recurseNodes, bool refreshLeaves);
  using LeafBounds = PatchLeafBounds;
  // Root only: UpdateBounds(true, false), with the box and radius of the
  // leaf at place k of the table taken from bounds[k] (as current as the
  // leaf's own) instead of from the leaf.
  void UpdateBoundsFrom(const std::vector<LeafBounds>& bounds);

  // The root makes columns x rows leaves; another node adopts the slice.
  virtual void BuildGrid(int32_t columns, int32_t rows, CPatchSquare** leaves, int32_t count);
  // Root only: a table of count new leaves under the root, without inner
  // nodes (a build arranges the tree over them next). With fill, fill(k,
  // leaf) sets up the k-th leaf as soon as it is made, while its memory is
  // at hand.
  void CreateLeaves(int32_t count, const std::function<void(int32_t, CPatchSquare*)>& fill = {});
  // Spatial build over the node's box; null keeps the current slice.
  void BuildFromLeaves(CPatchSquare** leaves, int32_t count);
  void FixLeafConnectivity();
  // Over the leaves' boxes as they stand (turning a leaf keeps its box).
  void RebuildBalanced();
  // A leaf as a build made it, not yet linked, and its corners P0, P3, P12
  // and P15: noted while the leaf is at hand, so that the stitching need
  // not fetch it again.
  struct MadeLeaf {
    CPatchSquare* leaf;
    C3DVector corners[4];
    static MadeLeaf Of(CPatchSquare* leaf);
  };
  // FixLeafConnectivity, then RebuildBalanced, then (with smoothEdges)
  // SmoothPatchEdges, with the same results; on a linked grid of patches each
  // leaf is turned, linked, smoothed and boxed in one visit. made: leaves
  // noted as made (their points and links unchanged since), or null.
  // linked, when set, is called once the links are found, before the
  // rebuild. finished, when set, is called with each place k of the table
  // and its leaf as that visit ends (the leaf done, its box final), in no
  // set order; true when every place was, false when the tree was made
  // another way (the calls made then are no account of the leaves).
  bool LinkAndBalance(bool smoothEdges, const std::vector<MadeLeaf>* made = nullptr,
                      const std::function<void()>& linked = {},
                      const std::function<void(int32_t, CPatchSquare*)>& finished = {});
  // Lays every leaf reachable from the start leaf through the links out on
  // the grid; answers the number of leaves placed.
  void BuildCellGrid(CPatchCellGrid& grid);
  // sums: the grid's running sums over an area holding the rectangle.
  // parents: when set, parallel to slice: the node that holds the leaf put
  // at a place of the slice, whose parent is then left for the caller to
  // set (while it visits the leaf anyway).
  void BuildBalanced(int32_t x0, int32_t y0, int32_t w, int32_t h, CPatchCellGrid& grid,
                     const CPatchCellSums& sums, CPatchSquare** slice, int32_t count,
                     CPatchNode** parents = nullptr);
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
  // limit leaves; depth bounds nesting in damaged files. The root reads the
  // leaves and notes their boxes in bounds (by table place), from which
  // every node's box is made.
  bool ReadNode(CPatchStream& stream, int32_t start, int32_t limit, int depth,
                std::vector<LeafBounds>& bounds);
  bool WriteNode(CPatchStream& stream);
  void BuildByIndex(CPatchSquare** slice, int32_t count);
  // The spatial build of BuildFromLeaves over a slice and what the split
  // reads of each of its leaves, moved along with them.
  struct SplitKey;
  void SplitSpatially(CPatchSquare** slice, SplitKey* keys, int32_t count);
  bool HasSmallSlice() const;
  // A node's box and radius from its children's (null: no child in the
  // slot), as UpdateBounds makes them.
  void SetBoundsFromChildren(const CBox* const boxes[4], const float radii[4]);
  // UpdateBoundsFrom over the subtree.
  void UpdateBoundsFrom(const LeafBounds* bounds, CPatchSquare* const* table, int32_t size);
  // The balanced build over the linked patches laid out on grid (occupied
  // cells holding distinct leaves), or the spatial build when they are not
  // every leaf; false for the spatial build, whose boxes are made.
  bool BalanceOverCells(CPatchCellGrid& grid, int32_t occupied, int32_t distinct, CPatchNode** parents);
  // SetChildLeaf, or with parent set, the slot alone (*parent = this).
  void HoldLeaf(int slot, CPatchSquare* leaf, CPatchNode** parent);
  CPatchNode* GetRootNode() { return m_Root != nullptr ? m_Root : this; }
  // The root's store, made on first use.
  CPatchLeafStore* EnsureLeafStore();

  // Inner nodes live in their root's pool: a build makes and drops
  // thousands of them, and a rebuild takes the room back (its blocks come
  // from the leaf blocks' process-wide pool) instead of asking the heap.
  struct NodeDeleter {
    void operator()(CPatchNode* node) const;
  };
  // Root only, declared before the nodes so that it outlives them.
  std::unique_ptr<std::pmr::memory_resource> m_NodePool;
  // The pool this node was made in.
  std::pmr::memory_resource* m_Home = nullptr;
  std::unique_ptr<CPatchNode, NodeDeleter> m_ChildNodes[4];
  // Root only: where every leaf lives, and the table of the subtrees' runs.
  CPatchLeafStore* m_Store = nullptr;
  std::unique_ptr<CPatchLeafStore> m_OwnedStore;
  std::vector<CPatchSquare*> m_Table;
};
