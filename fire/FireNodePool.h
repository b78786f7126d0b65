#pragma once
// Storage for the nodes of the fire's blocks. A block takes one slab when the
// fire first reaches it: its ground nodes, a place for a canopy node above
// each of them, and the records kept beside both. Slabs come from large
// chunks the pool owns; a block that frees its nodes hands its slab back and
// the next block to be reached takes it, so a fight that keeps reaching new
// blocks allocates only when the pool has to grow, a chunk at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fire/FireNode.h"

struct FireNodeSlab {
  // 2 x count nodes: the ground nodes, then the canopy places in the same
  // order; and 2 x count records beside them, in the same layout.
  FireNode* m_Nodes = nullptr;
  FireNodeCold* m_Cold = nullptr;
};

class CFireNodePool {
 public:
  CFireNodePool() = default;
  CFireNodePool(const CFireNodePool&) = delete;
  CFireNodePool& operator=(const CFireNodePool&) = delete;

  // Sets the nodes a block holds, makes `reserve` slabs now, and caps the
  // pool's steps at `most` slabs in all (the blocks that could ever hold
  // nodes). Only an empty pool takes a new shape.
  void Prepare(uint32_t nodesPerBlock, uint32_t reserve, uint32_t most);

  // A slab of fresh nodes (all zero, fuel type -1, no links, no canopy
  // node) and zeroed records; the slab handed back last comes first.
  FireNodeSlab Take();
  // Takes a slab back; its nodes must be off the active list.
  void Give(const FireNodeSlab& slab);

  uint32_t GetNodesPerBlock() const { return m_NodesPerBlock; }
  uint32_t GetSlabCount() const { return m_SlabCount; }
  uint32_t GetFreeCount() const { return uint32_t(m_Free.size()); }
  uint32_t GetChunkCount() const { return uint32_t(m_NodeChunks.size()); }

 private:
  void Grow(uint32_t slabs);

  uint32_t m_NodesPerBlock = 0;
  uint32_t m_Reserve = 0;
  uint32_t m_Most = 0;
  uint32_t m_SlabCount = 0;
  std::vector<std::unique_ptr<FireNode[]>> m_NodeChunks;
  std::vector<std::unique_ptr<FireNodeCold[]>> m_ColdChunks;
  // Slabs not held by a block; room for every slab is kept, so handing one
  // back never allocates.
  std::vector<FireNodeSlab> m_Free;
};
