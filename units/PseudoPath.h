#pragma once
// A connected free region of one grid square, with its trees, and the 16 x 16
// working graphs on which regions plan their local routes. The working
// graphs sit in a process-wide cache of 100 slots reused round-robin; a
// region keeps the slot and the generation of its last use, so a repeated
// plan through the same region finds its graph still prepared.

#include <cstdint>
#include <memory>
#include <vector>

#include "units/3DPath.h"
#include "units/BasePath.h"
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

// 256 nodes at (column, row, 0), each linked to its 8 neighbours.
class CBitMaskedWorkingPath : public C3DPath {
 public:
  std::unique_ptr<PathEdge> AllocEdge() override { return std::make_unique<WorkingEdge>(); }
  void Build();
  // Outside the region links cost 1000 times their length, in trees the
  // request's roughness factor times.
  void ApplyMasks(const PathBlock& region, const PathBlock& trees, float roughness);
  CPathNode* CellNode(int32_t column, int32_t row) const {
    return GetNodeByIndex(m_CellNodes[row * 16 + column]);
  }

  int32_t m_CellNodes[256] = {};
  int32_t m_Width = 16;

 private:
  void Link(int32_t a, int32_t b, float length);
  void ScaleLinks(int32_t cell, float factor);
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
