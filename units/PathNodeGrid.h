#pragma once
// A grid over the x and y of a graph's node positions, for the graph
// builders that look up "the first node near a point" once per point: the
// nodes near a point are found among the nine cells around its cell instead
// of in a walk over every node.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/math/3DVector.h"

class CPathNodeGrid {
 public:
  // Empties the grid for searches of the radius.
  void Reset(float radius);
  float GetRadius() const { return m_Radius; }
  // How many nodes were added since the last reset.
  size_t GetCount() const { return m_Count; }
  // Adds the node of that index (each index once, in rising order).
  void Add(int32_t index, const C3DVector& position);
  // The lowest index among the nodes whose position near accepts; -1 when
  // none does. Only nodes within the radius in x and y are offered.
  template <class Near>
  int32_t FindFirst(const C3DVector& point, Near near) const;
  // False for a point the grid cannot place (not finite, or too far out for
  // its cells); such a point is searched the slow way.
  bool CanPlace(const C3DVector& point) const;
  // True once a node was added that the grid could not place.
  bool HasUnplaced() const { return m_Unplaced; }

 private:
  uint64_t KeyOf(int64_t x, int64_t y) const { return uint64_t(x) << 32 ^ (uint64_t(y) & 0xFFFFFFFFu); }
  int64_t CellOf(float v) const;

  float m_Radius = 0.0f;
  size_t m_Count = 0;
  bool m_Unplaced = false;
  std::unordered_map<uint64_t, std::vector<int32_t>> m_Cells;
};

template <class Near>
int32_t CPathNodeGrid::FindFirst(const C3DVector& point, Near near) const {
  const int64_t cx = CellOf(point.x), cy = CellOf(point.y);
  int32_t best = -1;
  for (int64_t x = cx - 1; x <= cx + 1; ++x)
    for (int64_t y = cy - 1; y <= cy + 1; ++y) {
      const auto cell = m_Cells.find(KeyOf(x, y));
      if (cell == m_Cells.end()) continue;
      // A cell's indexes rise: the first accepted one is the cell's lowest.
      for (int32_t index : cell->second) {
        if (best != -1 && index > best) break;
        if (near(index)) {
          best = index;
          break;
        }
      }
    }
  return best;
}
