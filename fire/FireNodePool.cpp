#include "fire/FireNodePool.h"

#include <algorithm>

void CFireNodePool::Prepare(uint32_t nodesPerBlock, uint32_t reserve, uint32_t most) {
  if (m_SlabCount != 0) return;
  m_NodesPerBlock = nodesPerBlock;
  m_Most = most;
  m_Reserve = std::min(reserve, most);
  if (m_NodesPerBlock != 0 && m_Reserve != 0) Grow(m_Reserve);
}

void CFireNodePool::Grow(uint32_t slabs) {
  const size_t perSlab = 2 * size_t(m_NodesPerBlock);
  m_NodeChunks.push_back(std::make_unique<FireNode[]>(perSlab * slabs));
  m_ColdChunks.push_back(std::make_unique<FireNodeCold[]>(perSlab * slabs));
  FireNode* nodes = m_NodeChunks.back().get();
  FireNodeCold* cold = m_ColdChunks.back().get();
  m_SlabCount += slabs;
  m_Free.reserve(m_SlabCount);
  // Taken from the back: the chunk's first slab goes out first.
  for (uint32_t s = slabs; s-- > 0;) m_Free.push_back({nodes + s * perSlab, cold + s * perSlab});
}

FireNodeSlab CFireNodePool::Take() {
  if (m_NodesPerBlock == 0) return {};
  if (m_Free.empty()) {
    // Half again of what the fire holds, at least the first reserve: the
    // pool grows seldom, in large steps, and no further than the level's
    // blocks could ever hold.
    uint32_t more = std::max({m_Reserve, m_SlabCount / 2, 1u});
    if (m_Most > m_SlabCount) more = std::min(more, m_Most - m_SlabCount);
    Grow(more);
  }
  const FireNodeSlab slab = m_Free.back();
  m_Free.pop_back();
  const size_t perSlab = 2 * size_t(m_NodesPerBlock);
  for (size_t n = 0; n < perSlab; ++n) {
    std::destroy_at(slab.m_Nodes + n);
    std::construct_at(slab.m_Nodes + n);
  }
  std::fill(slab.m_Cold, slab.m_Cold + perSlab, FireNodeCold{});
  return slab;
}

void CFireNodePool::Give(const FireNodeSlab& slab) {
  if (slab.m_Nodes == nullptr) return;
  m_Free.push_back(slab);
}
