#pragma once
// A connected free region of one grid square, with its trees, and the 16 x 16
// working graphs on which regions plan their local routes. The working
// graphs sit in a process-wide cache of 100 slots reused round-robin; a
// region keeps the slot and the generation of its last use, so a repeated
// plan through the same region finds its graph still prepared.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "units/3DPath.h"
#include "units/BasePath.h"
#include "units/DirectedGraph.h"
#include "units/PathBitMask.h"

class CPathGrid;

class CPseudoPath : public CBasePath {
 public:
  CPseudoPath();

  bool PlanLocalPath(uint32_t fromCell, uint32_t toCell, std::vector<NavPoint>& out) override;
  bool FindNearestCell(const C3DVector& point, float& best, uint32_t& cell) override;
  void CellToPoint(C3DVector& out, uint32_t cell) override;
  void RenderDebug(CRenderContext* context) override;

  // Marks the trees of the terrain's decorations in the square; answers the
  // tree cost, (sum of trunk radii squared / 256) squared.
  float ComputeTreeMask(CPathGrid* grid);
  bool InRegion(int32_t x, int32_t y) const { return !m_RegionMask.Test(x, y); }
  bool InTrees(int32_t x, int32_t y) const { return m_TreeMask.Test(x, y); }

  // Clear bits: the region's cells.
  PathBlock m_RegionMask;
  // Set bits: cells with a tree.
  PathBlock m_TreeMask;
  C3DVector m_Corner;
  CPathGrid* m_Grid = nullptr;
  uint32_t m_CacheSlot = 0xFFFFFFFFu;
  uint32_t m_CacheGeneration = 0xFFFFFFFFu;
};

// The cells of this region that face the other's across their common border
// (this side's cells column by column), with their partners.
bool FindPortal(const CPseudoPath& self, const CPseudoPath& other, std::vector<uint32_t>& selfCells,
                std::vector<uint32_t>& otherCells);

struct WorkingEdge : PathEdge {
  float baseLength = 0.0f;
};

// 256 nodes at (column, row, 0), each linked to its 8 neighbours. Its nodes
// and edges live in storage of its own, so building and re-weighting it
// allocates nothing per node.
class CBitMaskedWorkingPath : public CDirectedGraph {
 public:
  static constexpr int32_t kNodes = 256;
  // Four links from each cell of the first 15 rows and columns, one along
  // the last column and one along the last row from each of their first 15
  // cells; an edge each way per link.
  static constexpr int32_t kEdges = 2 * (15 * 15 * 4 + 15 + 15);

  void GetNeighbours(CPathNode* node, std::vector<PathStep>& out) override;
  float EdgeCost(CPathNode* from, CPathNode* to, PathEdge* edge) override;
  float Heuristic(CPathNode* node, CPathNode* goal) override;

  void Build();
  // Outside the region links cost 1000 times their length, in trees the
  // request's roughness factor times.
  void ApplyMasks(const PathBlock& region, const PathBlock& trees, float roughness);
  CPathNode* CellNode(int32_t column, int32_t row) { return &m_Nodes[size_t(row * 16 + column)]; }
  int32_t GetNumNodes() const { return m_NumNodes; }
  int32_t GetNumEdges() const { return m_NumEdges; }
  // The edge from one cell (row * 16 + column) to another, -1 when none.
  int32_t FindEdge(int32_t fromCell, int32_t toCell) const;
  const WorkingEdge& GetEdge(int32_t index) const { return m_Edges[size_t(index)]; }

 private:
  void Link(int32_t a, int32_t b, float length);
  void AddEdge(int32_t from, int32_t to, float length, int32_t twin);
  void ScaleLinks(int32_t cell, float factor);
  // Calls visit(edge) for the cell's outgoing edges in search order.
  template <typename Visit>
  void ForEachOut(int32_t cell, Visit&& visit);

  std::array<CPathNode, kNodes> m_Nodes;
  std::array<WorkingEdge, kEdges> m_Edges;
  // Each cell's outgoing edges in the order they were added.
  std::array<std::array<int16_t, 8>, kNodes> m_Out{};
  std::array<uint8_t, kNodes> m_OutCount{};
  int32_t m_NumNodes = 0;
  int32_t m_NumEdges = 0;
};

struct WorkingPathCacheStats {
  uint32_t misses = 0;
  uint32_t hits = 0;
  uint32_t nextSlot = 0;
  uint32_t generation = 1;
};
const WorkingPathCacheStats& GetWorkingPathCacheStats();
// Deletes every cached graph (the root path does so when it dies).
void ClearWorkingPathCache();
