#pragma once
// A structure's or fire-line section's part in route finding: one node of
// the root path whose local route is its own small graph, linked to other
// connectable graphs whose connectors meet its own and to the grid regions
// under its footprint.

#include <cstdint>
#include <memory>
#include <vector>

#include "units/Footprint.h"
#include "units/BasePath.h"

class CConnectable3DPath;
class CPathGrid;

class CStructurePath : public CBasePath {
 public:
  CStructurePath();
  ~CStructurePath() override;

  bool PlanLocalPath(uint32_t fromCell, uint32_t toCell, std::vector<NavPoint>& out) override;
  bool FindNearestCell(const C3DVector& point, float& best, uint32_t& cell) override;
  void CellToPoint(C3DVector& out, uint32_t cell) override;
  void RenderDebug(CRenderContext* context) override;

  // Replaces the graph (the old one leaves the spatial hierarchy and is
  // deleted) and enters the new one there.
  void SetGraph(std::unique_ptr<CConnectable3DPath> graph, int32_t tag, uint32_t costClass);
  CConnectable3DPath* GetGraph() const { return m_Graph.get(); }
  // Joins the route network: a new root-path node, links to other graphs,
  // and the squares under the footprint rebuilt.
  void Register(CPathGrid* grid, float costScalar);
  void AddPathToWorld(CPathGrid* grid, float costScalar);

  CFootprint m_FootPrint;

 private:
  std::unique_ptr<CConnectable3DPath> m_Graph;
  CPathGrid* m_Grid = nullptr;
};

// The connector pairs of two graphs closer than 0.5 (squared distance);
// true when any.
bool LinkStructureToConnectable(const CConnectable3DPath& own, const CConnectable3DPath& other,
                                std::vector<uint32_t>& ownConnectors, std::vector<uint32_t>& otherConnectors);
