#pragma once
// The owners of the root path's nodes: a free region of a grid square (a
// pseudo path) or a structure's or fire line's graph (a structure path). A
// route through an owner is planned locally, between its entry and exit
// cells, when the follower reaches it.

#include <cstdint>
#include <vector>

#include "core/math/Box.h"

class CRenderContext;
struct NavPoint;

// Cost classes of owners: a path request can weigh each separately.
inline constexpr uint32_t kCostClassGrid = 1;
inline constexpr uint32_t kCostClassStructure = 2;
inline constexpr uint32_t kCostClassFireLine = 64;

class CBasePath {
 public:
  virtual ~CBasePath() = default;

  // Pushes the waypoints from one cell to another (the last one first).
  virtual bool PlanLocalPath(uint32_t fromCell, uint32_t toCell, std::vector<NavPoint>& out) = 0;
  // Improves best (squared distance) and cell when one of the owner's cells
  // lies nearer the point; true when it did.
  virtual bool FindNearestCell(const C3DVector& point, float& best, uint32_t& cell) = 0;
  virtual void CellToPoint(C3DVector& out, uint32_t cell) = 0;
  virtual float GetCellWeight(uint32_t cell) {
    (void)cell;
    return 1.0f;
  }
  virtual void RenderDebug(CRenderContext* context) { (void)context; }

  int32_t m_NodeIndex = -1;
  int32_t m_Tag = -1;
  uint32_t m_CostClass = kCostClassGrid;
  uint32_t m_Kind = 1;
  CBox m_Bounds;
};
