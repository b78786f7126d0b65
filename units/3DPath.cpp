/*
 * Keeps a directed graph of positioned nodes in flat lists whose members refer to each other by
 * index, edits it, answers distance queries and converts it to and from a byte image. A node names
 * one outgoing edge, the entry to a circular, doubly linked ring of its outgoing edges; an edge
 * and the one running back name each other as twins. Adding runs from CreateEdge through
 * FindOrAddNode and AddEdge to LinkEdge. Removing only unlinks and marks, so indices hold until
 * Compact renumbers them. Distance queries first raise a shared stamp that marks the excluded
 * items.
 */
#include "units/3DPath.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

#include "core/diag/DebugLog.h"
#include "core/files/ByteFields.h"
#include "core/math/Orientation.h"
#include "render/scene/DebugDraw.h"
#include "render/scene/RenderContext.h"

namespace {

// Five 4-byte words and the 16-byte GUID make 36. Serialize writes its fields one by one while
// Deserialize steps by these sizes, so a layout change has to be made in both.
constexpr uint32_t kHeaderSize = 36;
constexpr uint32_t kNodeSize = 16;
// Only read: Serialize writes the 16-byte node form, whatever version was loaded.
constexpr uint32_t kOldNodeSize = 44;
constexpr uint32_t kEdgeSize = 32;

std::mt19937_64& GuidGenerator() {
  static std::mt19937_64 generator{std::random_device{}()};
  return generator;
}

// Accepts -1 as "no link". With a count of 3, the values -1, 0, 1 and 2 pass, while 3 and -2 fail.
bool IndexOrNone(int32_t value, uint32_t count) {
  return value == -1 || (value >= 0 && uint32_t(value) < count);
}

}  // namespace

uint32_t DebugNodeColour(uint32_t colourKey) {
  // A generator of its own: reseeding the shared one would replay the game's
  // random draws.
  std::minstd_rand generator(colourKey == 0 ? 1u : colourKey);
  // Only the low 24 bits of the first draw are kept, under an opaque alpha. Keys 0 and 1 share a
  // seed: the first draw is 48271, so both give 0xFF00BC8F.
  const uint32_t rgb = uint32_t(generator()) & 0xFFFFFFu;
  return 0xFF000000u | rgb;
}

C3DPath::C3DPath() {
  m_Flags |= kQueryMask;
  NewGuid();
}

C3DPath::~C3DPath() = default;

void C3DPath::NewGuid() {
  const uint64_t a = GuidGenerator()();
  const uint64_t b = GuidGenerator()();
  std::memcpy(m_Guid, &a, 8);
  std::memcpy(m_Guid + 8, &b, 8);
}

// Leaves the name, GUID, bounds and highlighted node alone; Deserialize still needs the name for
// its log message after a failed read.
void C3DPath::Clear() {
  m_Edges.clear();
  m_Nodes.clear();
  m_Labels.clear();
}

void C3DPath::PublishBounds(const CBox& box) {
  NotifyHierarchy(box);
}

// Virtual, like AllocNode, so that a derived graph can supply its own edge type; CreateEdge and
// Deserialize make their edges through this call.
std::unique_ptr<PathEdge> C3DPath::AllocEdge() {
  return std::make_unique<PathEdge>();
}

std::unique_ptr<CPathNode> C3DPath::AllocNode() {
  return std::make_unique<CPathNode>();
}

// Answers null for any index outside the list, -1 included, so callers can pass a link without
// testing it first.
CPathNode* C3DPath::GetNodeByIndex(int32_t index) const {
  return index >= 0 && index < GetNumNodes() ? m_Nodes[size_t(index)].get() : nullptr;
}

PathEdge* C3DPath::GetEdgeByIndex(int32_t index) const {
  return index >= 0 && index < GetNumEdges() ? m_Edges[size_t(index)].get() : nullptr;
}

int32_t C3DPath::GetNodeIndex(const CPathNode* node) const {
  for (size_t i = 0; i < m_Nodes.size(); ++i) {
    if (m_Nodes[i].get() == node) return int32_t(i);
  }
  return -1;
}

const char* C3DPath::GetLabel(int32_t index) const {
  return index >= 0 && size_t(index) < m_Labels.size() ? m_Labels[size_t(index)].c_str() : nullptr;
}

int32_t C3DPath::GetNumLiveEdges() const {
  int32_t count = 0;
  for (const auto& edge : m_Edges) count += edge->from != -1 ? 1 : 0;
  return count;
}

// Appends to out without emptying it. Edges carrying the current stamp are left out, which is how
// edges excluded through StampEdges disappear from the neighbours.
void C3DPath::GetNeighbours(CPathNode* node, std::vector<PathStep>& out) {
  WalkRing(node, [&](int32_t, PathEdge* edge) {
    if (edge->stamp != m_SearchStamp) out.emplace_back(GetNodeByIndex(edge->to), edge);
    return true;
  });
}

float C3DPath::EdgeCost(CPathNode*, CPathNode*, PathEdge* edge) {
  return edge != nullptr ? edge->length : 0.0f;
}

// Straight-line distance. It does not overestimate the remaining cost as long as each edge's
// length is at least the distance between its two nodes.
float C3DPath::Heuristic(CPathNode* node, CPathNode* goal) {
  return (goal->position - node->position).Length();
}

// The bounds are widened and published before the search, so they take in the point even when an
// existing node is returned for it. A negative radius skips the search and adds a node.
int32_t C3DPath::FindOrAddNode(const C3DVector& point, float radius) {
  CBox box = m_Bounds;
  if (m_Nodes.empty())
    box.SetFromPoints(point, point);
  else
    box.ExtendToPoint(point);
  PublishBounds(box);
  if (radius >= 0.0f) {
    const float r2 = radius * radius;
    // The two axis tests reject most distant nodes before the squared length is needed. The
    // comparisons are strict: with a radius of 2, a node exactly 2 away does not match.
    auto near = [&](size_t i) {
      const C3DVector d = m_Nodes[i]->position - point;
      return std::fabs(d.x) < radius && std::fabs(d.y) < radius && d.LengthSquared() < r2;
    };
    CPathNodeGrid* grid = m_BuildNodeGrid.get();
    // The grid is only usable when it was built for this radius and holds as many nodes as the
    // list; otherwise it is refilled from scratch.
    if (grid != nullptr && (grid->GetRadius() != radius || grid->GetCount() != m_Nodes.size())) {
      grid->Reset(radius);
      for (size_t i = 0; i < m_Nodes.size(); ++i) grid->Add(int32_t(i), m_Nodes[i]->position);
    }
    // The grid answers only when it holds every node and can place the point. Otherwise the scan
    // below goes through the whole list and returns the lowest matching index.
    if (grid != nullptr && !grid->HasUnplaced() && grid->CanPlace(point)) {
      const int32_t found = grid->FindFirst(point, [&](int32_t i) { return near(size_t(i)); });
      if (found != -1) return found;
    } else {
      for (size_t i = 0; i < m_Nodes.size(); ++i)
        if (near(i)) return int32_t(i);
    }
  }
  std::unique_ptr<CPathNode> node = AllocNode();
  node->position = point;
  m_Nodes.push_back(std::move(node));
  // The new node goes into the grid only if the grid was in step before the push. A grid that lags
  // behind is left as it is, and the count test above refills it at the next search with a radius.
  if (m_BuildNodeGrid != nullptr && m_BuildNodeGrid->GetCount() + 1 == m_Nodes.size())
    m_BuildNodeGrid->Add(GetNumNodes() - 1, point);
  return GetNumNodes() - 1;
}

int32_t C3DPath::FindEdge(int32_t from, int32_t to) const {
  int32_t found = -1;
  WalkRing(GetNodeByIndex(from), [&](int32_t k, PathEdge* edge) {
    // Answering false once found is set ends the walk, so the first match in ring order wins. An
    // invalid from index gives a null node, which WalkRing treats as an empty ring.
    if (edge->to == to) found = k;
    return found == -1;
  });
  return found;
}

int32_t C3DPath::FindEdgeToNode(const CPathNode* from, const CPathNode* to) const {
  int32_t found = -1;
  // Without this test a null target would match an edge whose end index is out of range, since
  // GetNodeByIndex answers null for that too.
  if (to == nullptr) return found;
  WalkRing(from, [&](int32_t k, PathEdge* edge) {
    if (GetNodeByIndex(edge->to) == to) found = k;
    return found == -1;
  });
  return found;
}

int32_t C3DPath::AddEdge(int32_t from, int32_t to, std::unique_ptr<PathEdge> edge, bool checkDuplicate) {
  CPathNode* fromNode = GetNodeByIndex(from);
  if (fromNode == nullptr || GetNodeByIndex(to) == nullptr || edge == nullptr) return -1;
  if (checkDuplicate) {
    // The edge passed in is destroyed on return when an existing one is answered, so the caller
    // must go on with the returned index, not with a pointer to its own edge.
    const int32_t existing = FindEdge(from, to);
    if (existing != -1) {
      DebugPrintf("C3DPath: warning adding dup edge!!!\n");
      return existing;
    }
  }
  const int32_t k = GetNumEdges();
  m_Edges.push_back(std::move(edge));
  LinkEdge(k, from, to);
  return k;
}

void C3DPath::LinkEdge(int32_t k, int32_t from, int32_t to) {
  CPathNode* fromNode = GetNodeByIndex(from);
  PathEdge* added = m_Edges[size_t(k)].get();
  added->from = from;
  added->to = to;
  // A lone edge is its own next and previous, which closes the ring. A second edge B added after A
  // gives A to B to A: B takes A's old next, A itself, and A's previous becomes B.
  if (fromNode->m_FirstEdge == -1) {
    fromNode->m_FirstEdge = k;
    added->next = added->previous = k;
  } else {
    PathEdge* first = m_Edges[size_t(fromNode->m_FirstEdge)].get();
    PathEdge* oldNext = GetEdgeByIndex(first->next);
    added->previous = fromNode->m_FirstEdge;
    added->next = first->next;
    first->next = k;
    if (oldNext != nullptr) oldNext->previous = k;
  }
  // Pairing happens when the second direction is linked: the first finds no edge back, the second
  // finds the first and sets both twin fields.
  const int32_t back = FindEdge(to, from);
  if (back != -1) {
    added->twin = back;
    m_Edges[size_t(back)]->twin = k;
  }
}

int32_t C3DPath::CreateEdge(const C3DVector& fromPoint, const C3DVector& toPoint, const char* label,
                            float radius, bool checkDuplicate) {
  m_OwnsContents = true;
  // Copies: the points may be positions of this graph's own nodes.
  const C3DVector fromAt = fromPoint;
  const C3DVector toAt = toPoint;
  const float length = (toAt - fromAt).Length();
  int32_t labelIndex = -1;
  if (label != nullptr) {
    // Equal labels share one entry, so edges with the same text carry the same label index. A null
    // label leaves the index at -1.
    for (size_t i = 0; i < m_Labels.size() && labelIndex == -1; ++i) {
      if (m_Labels[i] == label) labelIndex = int32_t(i);
    }
    if (labelIndex == -1) {
      m_Labels.emplace_back(label);
      labelIndex = int32_t(m_Labels.size()) - 1;
    }
  }
  const int32_t a = FindOrAddNode(fromAt, radius);
  const int32_t b = FindOrAddNode(toAt, radius);
  // Both points can resolve to one node when they lie within the radius of each other or of the
  // same node. No edge is made then, but the label and the node stay.
  if (a == b) return -1;
  std::unique_ptr<PathEdge> forward = AllocEdge();
  forward->length = length;
  forward->label = labelIndex;
  std::unique_ptr<PathEdge> backward = AllocEdge();
  backward->length = length;
  backward->label = labelIndex;
  const int32_t first = AddEdge(a, b, std::move(forward), checkDuplicate);
  AddEdge(b, a, std::move(backward), checkDuplicate);
  return first;
}

// Unlinks the edge but keeps its slot, so the indices of other edges do not shift. Removing a dead
// edge again does nothing.
void C3DPath::RemoveEdge(int32_t k) {
  PathEdge* edge = GetEdgeByIndex(k);
  if (edge == nullptr || edge->from == -1) return;
  CPathNode* fromNode = GetNodeByIndex(edge->from);
  // If the node's entry goes, the next edge takes over; an edge that is its own next was the last
  // one, and the node is left with no ring.
  if (fromNode != nullptr && fromNode->m_FirstEdge == k)
    fromNode->m_FirstEdge = edge->next == k ? -1 : edge->next;
  PathEdge* previous = GetEdgeByIndex(edge->previous);
  PathEdge* next = GetEdgeByIndex(edge->next);
  if (previous != nullptr) previous->next = edge->next;
  if (next != nullptr) next->previous = edge->previous;
  PathEdge* twin = GetEdgeByIndex(edge->twin);
  // The twin may since have been paired with another edge. Adding a second edge from a to b makes
  // the edge from b to a name the new one, and removing the older edge must not break that pair.
  if (twin != nullptr && twin->twin == k) twin->twin = -1;
  edge->from = edge->to = edge->twin = edge->next = edge->previous = -1;
}

void C3DPath::RemoveNode(CPathNode* node) {
  // The indices are collected before anything is removed, because RemoveEdge sets next to -1 and
  // would end the walk early. Incoming edges are found through their twins. The node itself stays
  // in the list until Compact.
  std::vector<int32_t>& doomed = m_ScratchA;
  doomed.clear();
  WalkRing(node, [&](int32_t k, PathEdge* edge) {
    doomed.push_back(k);
    if (edge->twin != -1) doomed.push_back(edge->twin);
    return true;
  });
  for (int32_t e : doomed) RemoveEdge(e);
}

void C3DPath::DeleteNode(int32_t node) {
  RemoveNode(GetNodeByIndex(node));
}

// Renumbers edges first, then nodes, keeping the order of the survivors. Indices held outside the
// graph are stale afterwards, and so are pointers to dropped items. Labels and bounds stay
// unchanged.
void C3DPath::Compact() {
  // Edges: the new index of every old one (-1 for a dead edge).
  std::vector<int32_t> edgeIndex(m_Edges.size(), -1);
  int32_t kept = 0;
  for (size_t i = 0; i < m_Edges.size(); ++i) {
    if (m_Edges[i]->from != -1) edgeIndex[i] = kept++;
  }
  // If edge 1 of four is dead, the old indices 0, 1, 2, 3 map to 0, -1, 1, 2. The links inside the
  // edges and each node's first edge must go through the same map.
  auto remapEdge = [&](int32_t& e) {
    e = e >= 0 && size_t(e) < edgeIndex.size() ? edgeIndex[size_t(e)] : -1;
  };
  std::vector<std::unique_ptr<PathEdge>> edges;
  edges.reserve(size_t(kept));
  for (auto& edge : m_Edges) {
    if (edge->from == -1) continue;
    remapEdge(edge->next);
    remapEdge(edge->previous);
    remapEdge(edge->twin);
    edges.push_back(std::move(edge));
  }
  m_Edges = std::move(edges);
  for (auto& node : m_Nodes) remapEdge(node->m_FirstEdge);

  // A node goes when nothing leaves it and nothing leads to it: dropping the
  // end of a one-way edge would leave that edge pointing at another node.
  std::vector<int32_t> nodeIndex(m_Nodes.size(), -1);
  std::vector<uint8_t> keep(m_Nodes.size(), 0);
  for (size_t i = 0; i < m_Nodes.size(); ++i) keep[i] = m_Nodes[i]->m_FirstEdge != -1;
  for (const auto& edge : m_Edges) {
    if (edge->to >= 0 && size_t(edge->to) < keep.size()) keep[size_t(edge->to)] = 1;
  }
  kept = 0;
  for (size_t i = 0; i < m_Nodes.size(); ++i) {
    if (keep[i]) nodeIndex[i] = kept++;
  }
  std::vector<std::unique_ptr<CPathNode>> nodes;
  nodes.reserve(size_t(kept));
  for (size_t i = 0; i < m_Nodes.size(); ++i) {
    if (keep[i]) nodes.push_back(std::move(m_Nodes[i]));
  }
  m_Nodes = std::move(nodes);
  for (auto& edge : m_Edges) {
    edge->from =
        edge->from >= 0 && size_t(edge->from) < nodeIndex.size() ? nodeIndex[size_t(edge->from)] : -1;
    edge->to = edge->to >= 0 && size_t(edge->to) < nodeIndex.size() ? nodeIndex[size_t(edge->to)] : -1;
  }
  // Follows the highlighted node to its new index, or clears the highlight if that node was
  // dropped.
  if (m_HighlightedNode >= 0) {
    m_HighlightedNode =
        size_t(m_HighlightedNode) < nodeIndex.size() ? nodeIndex[size_t(m_HighlightedNode)] : -1;
  }
}

// A common offset keeps the distances between nodes, so the stored edge lengths still hold and the
// box can simply be shifted.
void C3DPath::Translate(const C3DVector& offset) {
  for (auto& node : m_Nodes) node->position += offset;
  CBox box = m_Bounds;
  box.Translate(offset);
  PublishBounds(box);
}

// The box is built anew from the moved positions; turning the old box and boxing it again could
// make it larger than the nodes need.
void C3DPath::Transform(const COrientation& orientation) {
  CBox box;
  for (size_t i = 0; i < m_Nodes.size(); ++i) {
    m_Nodes[i]->position = orientation.TransformPoint(m_Nodes[i]->position);
    if (i == 0)
      box.SetFromPoints(m_Nodes[i]->position, m_Nodes[i]->position);
    else
      box.ExtendToPoint(m_Nodes[i]->position);
  }
  PublishBounds(box);
}

// Raising the stamp makes earlier marks stale without visiting the edges. Going from 7 to 8 with
// edges 3 and 5 excluded, only those two carry 8. It must run even with no exclusions, or the last
// query's would still apply. Invalid indices are ignored.
void C3DPath::StampEdges(const std::vector<int32_t>* excluded) {
  ++m_SearchStamp;
  if (excluded == nullptr) return;
  for (int32_t e : *excluded) {
    if (PathEdge* edge = GetEdgeByIndex(e)) edge->stamp = m_SearchStamp;
  }
}

void C3DPath::StampNodes(const std::vector<int32_t>* excluded) {
  ++m_SearchStamp;
  if (excluded == nullptr) return;
  for (int32_t n : *excluded) {
    if (CPathNode* node = GetNodeByIndex(n)) node->m_VisitStamp = m_SearchStamp;
  }
}

// Projects the point on the edge's line and clamps to its ends. For an edge from (0,0,0) to
// (4,0,0) and the point (6,3,0), t is 24/16 = 1.5, clamped to 1, and the result is 4 + 9 = 13. An
// edge of no length is measured from its start.
float C3DPath::SegmentDistanceSquared(const PathEdge& edge, const C3DVector& point) const {
  const CPathNode* a = GetNodeByIndex(edge.from);
  const CPathNode* b = GetNodeByIndex(edge.to);
  if (a == nullptr || b == nullptr) return FLT_MAX;
  const C3DVector ab = b->position - a->position;
  const float len2 = ab.LengthSquared();
  float t = len2 > 0.0f ? (point - a->position).Dot(ab) / len2 : 0.0f;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return (a->position + ab * t - point).LengthSquared();
}

// Returns -1 when no live edge is left after the exclusions. The strict comparison gives ties to
// the lowest index and passes over an edge with a missing end, whose distance is FLT_MAX.
int32_t C3DPath::FindNearestEdge(const C3DVector& point, const std::vector<int32_t>* excluded) {
  StampEdges(excluded);
  int32_t best = -1;
  float bestD2 = FLT_MAX;
  for (size_t i = 0; i < m_Edges.size(); ++i) {
    const PathEdge& edge = *m_Edges[i];
    if (edge.stamp == m_SearchStamp || edge.from == -1) continue;
    const float d2 = SegmentDistanceSquared(edge, point);
    if (d2 < bestD2) {
      bestD2 = d2;
      best = int32_t(i);
    }
  }
  return best;
}

// Appends to out without clearing it. An edge exactly at the radius is not included.
void C3DPath::GetEdgesNear(const C3DVector& point, float radius, const std::vector<int32_t>* excluded,
                           std::vector<int32_t>& out) {
  StampEdges(excluded);
  for (size_t i = 0; i < m_Edges.size(); ++i) {
    const PathEdge& edge = *m_Edges[i];
    if (edge.stamp == m_SearchStamp || edge.from == -1) continue;
    if (SegmentDistanceSquared(edge, point) < radius * radius) out.push_back(int32_t(i));
  }
}

int32_t C3DPath::FindNearestNode(const C3DVector& point, const std::vector<int32_t>* excluded) {
  StampNodes(excluded);
  int32_t best = -1;
  float bestD2 = FLT_MAX;
  for (size_t i = 0; i < m_Nodes.size(); ++i) {
    const CPathNode& node = *m_Nodes[i];
    // A node with no outgoing edge is no candidate, even if edges lead to it. This also hides
    // nodes emptied by RemoveNode until Compact drops them.
    if (node.m_VisitStamp == m_SearchStamp || node.m_FirstEdge == -1) continue;
    const C3DVector d = node.position - point;
    if (std::fabs(d.x) > bestD2 || std::fabs(d.y) > bestD2) continue;
    const float d2 = d.LengthSquared();
    if (d2 < bestD2) {
      bestD2 = d2;
      best = int32_t(i);
    }
  }
  return best;
}

// Appends to out. Unlike GetEdgesNear, it includes items exactly at the radius.
void C3DPath::GetNodesNear(const C3DVector& point, float radius, const std::vector<int32_t>* excluded,
                           std::vector<int32_t>& out) {
  StampNodes(excluded);
  for (size_t i = 0; i < m_Nodes.size(); ++i) {
    const CPathNode& node = *m_Nodes[i];
    if (node.m_VisitStamp == m_SearchStamp || node.m_FirstEdge == -1) continue;
    const C3DVector d = node.position - point;
    if (std::fabs(d.x) <= radius && std::fabs(d.y) <= radius && d.LengthSquared() <= radius * radius)
      out.push_back(int32_t(i));
  }
}

// Two nodes, two edges and the label "ab" take 36 + 32 + 64 + 3 = 135 bytes. The order of fields
// here fixes the offsets that Deserialize reads.
void C3DPath::Serialize(std::vector<uint8_t>& out) {
  using namespace bytefields;
  m_Version = kVersion;
  NewGuid();
  PutU32(out, m_Version);
  PutU32(out, m_HeaderWord);
  PutU32(out, uint32_t(m_Nodes.size()));
  PutU32(out, uint32_t(m_Edges.size()));
  PutU32(out, uint32_t(m_Labels.size()));
  out.insert(out.end(), m_Guid, m_Guid + 16);
  for (const auto& node : m_Nodes) {
    PutI32(out, node->m_FirstEdge);
    PutF32(out, node->position.x);
    PutF32(out, node->position.y);
    PutF32(out, node->position.z);
  }
  // Dead edges are written too, so the links can be stored as they stand without a Compact first.
  // The leading zero word is skipped on reading.
  for (const auto& edge : m_Edges) {
    PutU32(out, 0);
    PutI32(out, edge->from);
    PutI32(out, edge->to);
    PutI32(out, edge->twin);
    PutI32(out, edge->next);
    PutI32(out, edge->previous);
    PutI32(out, edge->label);
    PutF32(out, edge->length);
  }
  for (const std::string& label : m_Labels) {
    out.insert(out.end(), label.begin(), label.end());
    out.push_back(0);
  }
}

// Empties the graph first, so a failed read does not keep the old contents. The version is read
// before the header size is checked, because an image of an unknown version counts as a success
// with an empty graph.
bool C3DPath::Deserialize(const uint8_t* data, uint32_t size) {
  using namespace bytefields;
  Clear();
  m_OwnsContents = true;
  if (data == nullptr || size < 4) {
    DebugPrintf("C3DPath: '%s' is too short to be a path.\n", m_Name.c_str());
    return false;
  }
  const uint32_t version = U32(data);
  m_Version = version;
  // Another version reads as the empty graph.
  if (version != kVersion && version != kOldVersion) return true;
  auto bad = [&](const char* why) {
    DebugPrintf("C3DPath: bad path '%s': %s.\n", m_Name.c_str(), why);
    Clear();
    return false;
  };
  if (size < kHeaderSize) return bad("header cut short");
  m_HeaderWord = U32(data + 4);
  const uint32_t nodeCount = U32(data + 8);
  const uint32_t edgeCount = U32(data + 12);
  const uint32_t labelCount = U32(data + 16);
  const uint32_t nodeSize = version == kVersion ? kNodeSize : kOldNodeSize;
  // Every count is checked against the bytes before anything is allocated.
  const uint64_t body = uint64_t(nodeCount) * nodeSize + uint64_t(edgeCount) * kEdgeSize + labelCount;
  if (body > size - kHeaderSize) return bad("counts larger than the file");
  std::memcpy(m_Guid, data + 20, 16);
  const uint8_t* at = data + kHeaderSize;
  const int32_t n = int32_t(nodeCount);
  const int32_t e = int32_t(edgeCount);
  m_Nodes.reserve(nodeCount);
  CBox box;
  for (uint32_t i = 0; i < nodeCount; ++i, at += nodeSize) {
    std::unique_ptr<CPathNode> node = AllocNode();
    if (version == kVersion) {
      node->m_FirstEdge = I32(at);
      node->position.Set(F32(at + 4), F32(at + 8), F32(at + 12));
    } else {
      node->m_FirstEdge = I32(at + 8);
      node->position.Set(F32(at + 32), F32(at + 36), F32(at + 40));
    }
    // Checked against the edge count from the header, since the edges themselves have not been
    // read yet.
    if (!IndexOrNone(node->m_FirstEdge, edgeCount)) return bad("a node's first edge is out of range");
    if (i == 0)
      box.SetFromPoints(node->position, node->position);
    else
      box.ExtendToPoint(node->position);
    m_Nodes.push_back(std::move(node));
  }
  m_Edges.reserve(edgeCount);
  for (uint32_t i = 0; i < edgeCount; ++i, at += kEdgeSize) {
    std::unique_ptr<PathEdge> edge = AllocEdge();
    edge->from = I32(at + 4);
    edge->to = I32(at + 8);
    edge->twin = I32(at + 12);
    edge->next = I32(at + 16);
    edge->previous = I32(at + 20);
    edge->label = I32(at + 24);
    edge->length = F32(at + 28);
    // A dead edge must have both ends at -1. A single -1 fails the test below, as live edges need
    // two valid nodes.
    const bool dead = edge->from == -1 && edge->to == -1;
    const bool ends = dead || (edge->from >= 0 && edge->from < n && edge->to >= 0 && edge->to < n);
    if (!ends || !IndexOrNone(edge->twin, edgeCount) || !IndexOrNone(edge->next, edgeCount) ||
        !IndexOrNone(edge->previous, edgeCount) || !IndexOrNone(edge->label, labelCount))
      return bad("an edge index is out of range");
    m_Edges.push_back(std::move(edge));
  }
  (void)e;
  const uint8_t* end = data + size;
  m_Labels.reserve(labelCount);
  for (uint32_t i = 0; i < labelCount; ++i) {
    // The search is limited to the bytes left, so a label without its terminator is reported
    // instead of being read past the image.
    const void* zero = std::memchr(at, 0, size_t(end - at));
    if (zero == nullptr) return bad("a label runs past the end");
    const auto* stop = static_cast<const uint8_t*>(zero);
    m_Labels.emplace_back(reinterpret_cast<const char*>(at), size_t(stop - at));
    at = stop + 1;
  }
  // With no nodes the box was never set, so nothing is published.
  if (!m_Nodes.empty()) PublishBounds(box);
  return true;
}

void C3DPath::Render(CRenderContext* context) {
  if (context == nullptr) return;
  for (const auto& edge : m_Edges) {
    const CPathNode* a = GetNodeByIndex(edge->from);
    const CPathNode* b = GetNodeByIndex(edge->to);
    if (edge->from == -1 || a == nullptr || b == nullptr) continue;
    // Spreads neighbouring label indices over the blue channel: 0, 1, 2 and 3 give 0, 127, 254 and
    // 125, and an unlabelled edge (-1) gives 129.
    const uint32_t blue = uint32_t(edge->label * 127) & 0xFFu;
    // Edges whose start node carries the stamp in m_LastSearch get some red, so that search's
    // visited part stands out.
    const uint32_t red = a->m_VisitStamp == m_LastSearch ? 128u : 0u;
    context->DrawLine3D(a->position, b->position, 0xFF000000u | (red << 16) | (64u << 8) | blue);
  }
  const C3DVector eye = context->GetCamera().m_Orientation.position;
  for (size_t i = 0; i < m_Nodes.size(); ++i) {
    const CPathNode& node = *m_Nodes[i];
    if (node.m_FirstEdge == -1) continue;
    const C3DVector d = node.position - eye;
    // Tests each axis on its own, so spheres are drawn inside a cube reaching 10 units each way
    // from the camera, not inside a ball.
    if (std::fabs(d.x) > 10.0f || std::fabs(d.y) > 10.0f || std::fabs(d.z) > 10.0f) continue;
    COrientation frame;
    frame.position = node.position;
    const uint32_t colour = int32_t(i) == m_HighlightedNode ? 0xFFFF0000u : DebugNodeColour(node.m_ColourKey);
    DrawWireSphere(*context, frame, 0.25f, colour);
  }
}
