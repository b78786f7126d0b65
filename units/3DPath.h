#pragma once
// A directed graph of positioned nodes and labelled edges weighted by their
// length: the authored paths of a level (".path" files, written by the path
// editor), the level's root path graph and the small working graphs of
// structures and regions. Nodes and edges are named by their index; a
// removed edge stays in the list (dead, from -1) until Compact.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/spatial/BoundedObject.h"
#include "units/DirectedGraph.h"
#include "units/PathNodeGrid.h"

class COrientation;
class CSpacialHeirarchy;

class C3DPath : public CDirectedGraph, public CBoundedObject {
 public:
  // The class bit by which path graphs are found in the spatial hierarchy.
  static constexpr uint32_t kQueryMask = 0x04000000u;
  static constexpr uint32_t kVersion = 101;
  static constexpr uint32_t kOldVersion = 100;

  C3DPath();
  ~C3DPath() override;

  // --- graph operations ---
  void GetNeighbours(CPathNode* node, std::vector<PathStep>& out) override;
  float EdgeCost(CPathNode* from, CPathNode* to, PathEdge* edge) override;
  float Heuristic(CPathNode* node, CPathNode* goal) override;
  virtual std::unique_ptr<PathEdge> AllocEdge();
  virtual std::unique_ptr<CPathNode> AllocNode();
  // The first node near the point (radius >= 0.0), else a new node there.
  virtual int32_t FindOrAddNode(const C3DVector& point, float radius);
  // Reads a ".path" image. A bad image is logged and leaves the empty graph
  // (its name kept); false then.
  virtual bool Deserialize(const uint8_t* data, uint32_t size);
  virtual int32_t FindNearestEdge(const C3DVector& point, const std::vector<int32_t>* excluded);
  virtual void GetEdgesNear(const C3DVector& point, float radius, const std::vector<int32_t>* excluded,
                            std::vector<int32_t>& out);
  virtual int32_t FindNearestNode(const C3DVector& point, const std::vector<int32_t>* excluded);
  virtual void GetNodesNear(const C3DVector& point, float radius, const std::vector<int32_t>* excluded,
                            std::vector<int32_t>& out);
  // Appends the edge (taking its from and to), rings it into the from node
  // and pairs it with a twin. With checkDuplicate an existing edge between
  // the same nodes is answered instead.
  virtual int32_t AddEdge(int32_t from, int32_t to, std::unique_ptr<PathEdge> edge, bool checkDuplicate);
  virtual void RemoveNode(CPathNode* node);
  virtual void RemoveEdge(int32_t edge);
  // Drops dead edges and nodes without edges, renumbering every reference.
  virtual void Compact();
  // Grows a walking graph over the terrain collision polygons of the
  // collection: points on the sides neighbouring triangles share (lifted by
  // the clearance), optionally centroids and lattice points, and a link for
  // every pair of one triangle's points whose swept probe is free. The two
  // unnamed floats are accepted and not used.
  virtual void BuildFromPolygons(CSpacialHeirarchy* collection, float minNormalZ, float clearance,
                                 uint32_t probeLevels, float probeBase, float sideDivisions, bool addCentroids,
                                 bool addLattice, float, float, float latticeStepX, float latticeStepY);

  // --- editing and queries ---
  // An edge each way between the nodes at (or near) the points; -1 when both
  // points give one node.
  int32_t CreateEdge(const C3DVector& from, const C3DVector& to, const char* label, float radius,
                     bool checkDuplicate);
  void DeleteNode(int32_t node);
  CPathNode* GetNodeByIndex(int32_t index) const;
  PathEdge* GetEdgeByIndex(int32_t index) const;
  int32_t FindEdge(int32_t from, int32_t to) const;
  int32_t FindEdgeToNode(const CPathNode* from, const CPathNode* to) const;
  int32_t GetNodeIndex(const CPathNode* node) const;
  void Translate(const C3DVector& offset);
  void Transform(const COrientation& orientation);
  // Version 101 and a fresh GUID, then the file image appended to out.
  void Serialize(std::vector<uint8_t>& out);

  int32_t GetNumNodes() const { return static_cast<int32_t>(m_Nodes.size()); }
  int32_t GetNumEdges() const { return static_cast<int32_t>(m_Edges.size()); }
  bool IsValidNode(int32_t node) const { return node >= 0 && node < GetNumNodes(); }
  int32_t GetNumLiveEdges() const;
  const char* GetLabel(int32_t index) const;

  // Calls visit(index, edge) for the node's outgoing edges in ring order
  // until it answers false. A ring damaged by hand ends after as many steps
  // as there are edges.
  template <typename Visit>
  void WalkRing(const CPathNode* node, Visit&& visit) const {
    if (node == nullptr) return;
    const int32_t first = node->m_FirstEdge;
    int32_t k = first;
    for (int32_t steps = 0; k != -1 && steps < GetNumEdges(); ++steps) {
      PathEdge* edge = GetEdgeByIndex(k);
      if (edge == nullptr || !visit(k, edge)) return;
      k = edge->next;
      if (k == first) return;
    }
  }

  // The debug drawing: live edges, and the connected nodes near the camera.
  void Render(CRenderContext* context) override;

  uint32_t m_Version = kVersion;
  uint32_t m_HeaderWord = 0;
  uint8_t m_Guid[16] = {};
  bool m_OwnsContents = false;
  std::string m_Name = "3DPath";
  std::vector<std::unique_ptr<PathEdge>> m_Edges;
  std::vector<std::unique_ptr<CPathNode>> m_Nodes;
  std::vector<std::string> m_Labels;
  int32_t m_HighlightedNode = -1;

 protected:
  void Clear();
  void PublishBounds(const CBox& box);
  // Joins the edge stored at index k (live or not) from one node to another:
  // rings it into the from node after the ring's entry and pairs it with the
  // edge running back, as AddEdge does for an appended edge.
  void LinkEdge(int32_t k, int32_t from, int32_t to);
  // While a builder runs, the nodes' grid answers FindOrAddNode's search.
  std::unique_ptr<CPathNodeGrid> m_BuildNodeGrid;
  // Raises the search stamp and stamps the excluded items.
  void StampEdges(const std::vector<int32_t>* excluded);
  void StampNodes(const std::vector<int32_t>* excluded);
  float SegmentDistanceSquared(const PathEdge& edge, const C3DVector& point) const;
  void NewGuid();
};

// The colour a node of the debug drawing gets for its colour key: the same
// key gives the same colour, from a generator of its own.
uint32_t DebugNodeColour(uint32_t colourKey);
