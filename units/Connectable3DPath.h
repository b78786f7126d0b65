#pragma once
// The route graph of a structure or a fire-line section: a path graph with
// connector nodes through which it links to the grid's regions and to other
// connectable graphs. It is found in the spatial hierarchy by the path
// graphs' class bit; its owner's footprint is tested when structures are
// placed.

#include <cstdint>
#include <vector>

#include "units/3DPath.h"

class CFootprint;
class CStructurePath;

class CConnectable3DPath : public C3DPath {
 public:
  void GetNeighbours(CPathNode* node, std::vector<PathStep>& out) override;

  // Resamples the polyline (segments longer than spacing get evenly spaced
  // points), joins consecutive nodes (both ways unless oneWay) and takes the
  // first new node and every interval-th one as connectors, and the last.
  void BuildFromPolyline(const std::vector<C3DVector>& points, uint32_t connectorInterval, bool oneWay,
                         float spacing);
  // Every node onto the terrain under it (height and normal).
  void DropToGround();
  // The box of the nodes, joined with the owner's footprint bounds.
  void GetBounds(CBox& out) const;
  // The owner's footprint, null without an owner.
  CFootprint* GetFootprint() const;

  CStructurePath* m_Owner = nullptr;
  std::vector<int32_t> m_Connectors;
  // When not -1, only edges of this label are followed.
  int32_t m_LabelFilter = -1;
};
