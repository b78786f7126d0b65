#pragma once
// The search half of every path graph: the bookkeeping fields of nodes and
// edges and the A* search over them. Graphs say what a node's neighbours are
// and what an edge costs; the search itself never allocates per node (the
// queue and the neighbour list keep their storage between searches).
//
// Searches share one open queue and the graph's stamps, so they are not
// re-entrant: never start a search from inside a neighbour, cost or heuristic
// operation of another.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/math/3DVector.h"
#include "core/spatial/PriorityQueue.h"

struct PathEdge;

// Search fields of a node.
class CGraphNode {
 public:
  float g = 0.0f;
  float h = 0.0f;
  float f = 0.0f;
  // The stamp of the search that closed the node (or of a stamped query that
  // excluded it).
  uint32_t m_VisitStamp = 0;
  // Nodes with one key share one debug colour.
  uint32_t m_ColourKey = 0xFFFFFFFFu;
  class CPathNode* m_Parent = nullptr;
  PathEdge* m_EdgeIn = nullptr;
};

// A positioned node of a path graph; it can wait in the open queue.
class CPathNode : public CGraphNode, public CQueueableObject {
 public:
  // Ranks by f, strictly lower first.
  bool Compare(const CQueueableObject& other) const override {
    return f < static_cast<const CPathNode&>(other).f;
  }

  // One of the node's outgoing edges (the entry into their ring), -1 when it
  // has none.
  int32_t m_FirstEdge = -1;
  C3DVector position;
  C3DVector normal{0.0f, 0.0f, 1.0f};
};

// An edge: 32 bytes in the ".path" file. The outgoing edges of a node form a
// circular ring through next and previous; a dead edge has from -1.
struct PathEdge {
  virtual ~PathEdge() = default;

  // The excluded-edge mark of stamped queries.
  uint32_t stamp = 0;
  int32_t from = -1;
  int32_t to = -1;
  // The edge running the other way between the same nodes, -1 when none.
  int32_t twin = -1;
  int32_t next = -1;
  int32_t previous = -1;
  int32_t label = -1;
  float length = 0.0f;
};

// A node reached by a search and the edge it was reached through.
using PathStep = std::pair<CPathNode*, PathEdge*>;

class CDirectedGraph {
 public:
  CDirectedGraph() = default;
  virtual ~CDirectedGraph() = default;
  CDirectedGraph(const CDirectedGraph&) = delete;
  CDirectedGraph& operator=(const CDirectedGraph&) = delete;

  // Appends the reachable neighbours of a node with the edges leading there.
  virtual void GetNeighbours(CPathNode* node, std::vector<PathStep>& out) { (void)node, (void)out; }
  virtual float EdgeCost(CPathNode* from, CPathNode* to, PathEdge* edge) {
    (void)from, (void)to, (void)edge;
    return 1.0f;
  }
  virtual float Heuristic(CPathNode* node, CPathNode* goal) {
    (void)node, (void)goal;
    return 0.0f;
  }
  // A* from start to goal. True with the path (goal first, back to the start,
  // whose edge is null) when the goal is reached within the limits. A search
  // that passes maxCost or maxExpansions answers false; with acceptClosest it
  // still writes the path to the queued node of lowest heuristic.
  virtual bool Search(CPathNode* start, CPathNode* goal, std::vector<PathStep>* out, float maxCost,
                      uint32_t maxExpansions, bool acceptClosest);

  uint32_t GetExpansionCount() const { return m_ExpansionCount; }
  uint32_t GetLastSearch() const { return m_LastSearch; }

 protected:
  static void WritePath(CPathNode* node, std::vector<PathStep>& out);

  uint32_t m_SearchStamp = 0;
  uint32_t m_LastSearch = 0xFFFFFFFFu;
  uint32_t m_ExpansionCount = 0;
  // Scratch storage of the search and of the graphs built on it.
  std::vector<PathStep> m_Neighbours;
  std::vector<int32_t> m_ScratchA;
  std::vector<int32_t> m_ScratchB;
};

// The one open queue that every path search uses.
CPriorityQueue& GetPathSearchQueue();
