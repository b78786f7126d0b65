#pragma once
// A path graph: the nodes and edges along which characters walk. Every edge
// has a reverse edge of the same length and label; a deleted edge stays in
// the list (marked) until Compact renumbers the rest.
//
// Stand-in until the navigation code is built: the graph keeps what the path
// editor places, links, unlinks and deletes, draws itself as debug lines, and
// reads and writes its ".path" file in a small format of its own (the node
// positions, then the edges with their end nodes, lengths, labels and reverse
// edges, little-endian).

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/3DVector.h"
#include "core/spatial/BoundedObject.h"

class C3DPath : public CBoundedObject {
 public:
  struct Node {
    C3DVector position;
  };
  struct Edge {
    int32_t from = -1;
    int32_t to = -1;
    float length = 0.0f;
    std::string label;
    int32_t reverse = -1;
    bool deleted = false;
  };

  C3DPath() = default;
  ~C3DPath() override = default;

  // Reuses, for each point, a node strictly within the snap distance of it on
  // x and on y and in distance (0.0 always adds a node). -1 when both points
  // give one node; otherwise adds the edge and its reverse and answers the
  // first edge's index.
  int32_t CreateEdge(const C3DVector& from, const C3DVector& to, const char* label, float snapDistance,
                     bool flag);
  // Removes the node and its edges; later nodes move down one index.
  void DeleteNode(int32_t node);
  void DeleteEdge(int32_t edge);
  // The live edge from one node to another, -1 when there is none.
  int32_t FindEdge(int32_t from, int32_t to) const;
  // Drops deleted edges and renumbers the remaining edge indices.
  void Compact();

  void Render(CRenderContext* context) override;

  // The file image; Read answers false (graph left empty) for a short or
  // inconsistent image.
  void Write(std::vector<uint8_t>& out) const;
  bool Read(const uint8_t* data, uint32_t size);

  int32_t GetNumNodes() const { return static_cast<int32_t>(m_Nodes.size()); }
  bool IsValidNode(int32_t node) const { return node >= 0 && node < GetNumNodes(); }
  // Live edges (deleted ones not counted).
  int32_t GetNumLiveEdges() const;

  std::string m_Name;
  std::vector<Node> m_Nodes;
  std::vector<Edge> m_Edges;
  int32_t m_HighlightedNode = -1;

 private:
  int32_t FindOrAddNode(const C3DVector& point, float snapDistance);
  void UpdateBounds();
};
