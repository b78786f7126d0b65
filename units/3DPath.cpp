#include "units/3DPath.h"

#include <cmath>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "render/scene/DebugDraw.h"
#include "render/scene/RenderContext.h"

namespace {

constexpr uint32_t kPathMagic = 0x48544150u;  // "PATH"
constexpr uint32_t kNodeColour = 0xFF00FFFFu;
constexpr uint32_t kEdgeColour = 0xFFFFFF00u;
constexpr uint32_t kHighlightColour = 0xFFFF0000u;

template <typename T>
void Put(std::vector<uint8_t>& out, const T& v) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

class Reader {
 public:
  Reader(const uint8_t* data, uint32_t size) : m_Data(data), m_Size(size) {}
  template <typename T>
  bool Get(T& v) {
    if (m_Data == nullptr || m_Size - m_At < sizeof(T)) return false;
    std::memcpy(&v, m_Data + m_At, sizeof(T));
    m_At += sizeof(T);
    return true;
  }
  bool GetText(std::string& text, uint32_t length) {
    if (m_Data == nullptr || m_Size - m_At < length) return false;
    text.assign(reinterpret_cast<const char*>(m_Data + m_At), length);
    m_At += length;
    return true;
  }
  uint32_t Left() const { return m_Size - m_At; }

 private:
  const uint8_t* m_Data;
  uint32_t m_Size;
  uint32_t m_At = 0;
};

}  // namespace

int32_t C3DPath::FindOrAddNode(const C3DVector& point, float snapDistance) {
  if (snapDistance > 0.0f) {
    for (int32_t i = 0; i < GetNumNodes(); ++i) {
      const C3DVector& p = m_Nodes[static_cast<size_t>(i)].position;
      if (std::fabs(p.x - point.x) < snapDistance && std::fabs(p.y - point.y) < snapDistance &&
          (p - point).Length() < snapDistance)
        return i;
    }
  }
  m_Nodes.push_back(Node{point});
  return GetNumNodes() - 1;
}

int32_t C3DPath::CreateEdge(const C3DVector& fromPoint, const C3DVector& toPoint, const char* label,
                            float snapDistance, bool) {
  // Copies: the points may be positions of this graph's own nodes, which
  // adding a node moves.
  const C3DVector from = fromPoint;
  const C3DVector to = toPoint;
  const int32_t a = FindOrAddNode(from, snapDistance);
  const int32_t b = FindOrAddNode(to, snapDistance);
  if (a == b) return -1;
  const float length = (to - from).Length();
  const int32_t first = static_cast<int32_t>(m_Edges.size());
  Edge forward;
  forward.from = a;
  forward.to = b;
  forward.length = length;
  forward.label = label != nullptr ? label : "";
  forward.reverse = first + 1;
  Edge backward = forward;
  backward.from = b;
  backward.to = a;
  backward.reverse = first;
  m_Edges.push_back(forward);
  m_Edges.push_back(backward);
  UpdateBounds();
  return first;
}

void C3DPath::DeleteNode(int32_t node) {
  if (!IsValidNode(node)) return;
  for (Edge& edge : m_Edges) {
    if (edge.from == node || edge.to == node) edge.deleted = true;
    if (edge.from > node) --edge.from;
    if (edge.to > node) --edge.to;
  }
  m_Nodes.erase(m_Nodes.begin() + node);
  if (m_HighlightedNode == node) m_HighlightedNode = -1;
  if (m_HighlightedNode > node) --m_HighlightedNode;
  UpdateBounds();
}

void C3DPath::DeleteEdge(int32_t edge) {
  if (edge < 0 || edge >= static_cast<int32_t>(m_Edges.size())) return;
  m_Edges[static_cast<size_t>(edge)].deleted = true;
}

int32_t C3DPath::FindEdge(int32_t from, int32_t to) const {
  for (size_t i = 0; i < m_Edges.size(); ++i) {
    const Edge& edge = m_Edges[i];
    if (!edge.deleted && edge.from == from && edge.to == to) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t C3DPath::GetNumLiveEdges() const {
  int32_t count = 0;
  for (const Edge& edge : m_Edges) count += edge.deleted ? 0 : 1;
  return count;
}

void C3DPath::Compact() {
  std::vector<int32_t> newIndex(m_Edges.size(), -1);
  std::vector<Edge> kept;
  for (size_t i = 0; i < m_Edges.size(); ++i) {
    if (m_Edges[i].deleted) continue;
    newIndex[i] = static_cast<int32_t>(kept.size());
    kept.push_back(m_Edges[i]);
  }
  for (Edge& edge : kept) {
    const bool known = edge.reverse >= 0 && edge.reverse < static_cast<int32_t>(newIndex.size());
    edge.reverse = known ? newIndex[static_cast<size_t>(edge.reverse)] : -1;
  }
  m_Edges = std::move(kept);
}

void C3DPath::Render(CRenderContext* context) {
  if (context == nullptr) return;
  for (const Edge& edge : m_Edges) {
    if (edge.deleted || !IsValidNode(edge.from) || !IsValidNode(edge.to)) continue;
    context->DrawLine3D(m_Nodes[static_cast<size_t>(edge.from)].position,
                        m_Nodes[static_cast<size_t>(edge.to)].position, kEdgeColour);
  }
  for (int32_t i = 0; i < GetNumNodes(); ++i) {
    COrientation frame;
    frame.position = m_Nodes[static_cast<size_t>(i)].position;
    DrawWireSphere(*context, frame, i == m_HighlightedNode ? 0.3f : 0.15f,
                   i == m_HighlightedNode ? kHighlightColour : kNodeColour, true);
  }
}

void C3DPath::Write(std::vector<uint8_t>& out) const {
  out.clear();
  Put(out, kPathMagic);
  Put(out, static_cast<uint32_t>(m_Nodes.size()));
  for (const Node& node : m_Nodes) Put(out, node.position);
  Put(out, static_cast<uint32_t>(GetNumLiveEdges()));
  for (const Edge& edge : m_Edges) {
    if (edge.deleted) continue;
    Put(out, edge.from);
    Put(out, edge.to);
    Put(out, edge.length);
    Put(out, edge.reverse);
    Put(out, static_cast<uint32_t>(edge.label.size()));
    out.insert(out.end(), edge.label.begin(), edge.label.end());
  }
}

bool C3DPath::Read(const uint8_t* data, uint32_t size) {
  m_Nodes.clear();
  m_Edges.clear();
  Reader in(data, size);
  uint32_t magic = 0, nodeCount = 0, edgeCount = 0;
  bool ok = in.Get(magic) && magic == kPathMagic && in.Get(nodeCount) &&
            nodeCount <= in.Left() / sizeof(C3DVector);
  for (uint32_t i = 0; ok && i < nodeCount; ++i) {
    Node node;
    ok = in.Get(node.position);
    m_Nodes.push_back(node);
  }
  ok = ok && in.Get(edgeCount) && edgeCount <= in.Left() / 20;
  for (uint32_t i = 0; ok && i < edgeCount; ++i) {
    Edge edge;
    uint32_t labelLength = 0;
    ok = in.Get(edge.from) && in.Get(edge.to) && in.Get(edge.length) && in.Get(edge.reverse) &&
         in.Get(labelLength) && in.GetText(edge.label, labelLength) && IsValidNode(edge.from) &&
         IsValidNode(edge.to) && edge.reverse >= -1 && edge.reverse < static_cast<int32_t>(edgeCount);
    m_Edges.push_back(edge);
  }
  if (!ok) {
    DebugPrintf("Bad path file: '%s'\n", m_Name.c_str());
    m_Nodes.clear();
    m_Edges.clear();
    return false;
  }
  UpdateBounds();
  return true;
}

void C3DPath::UpdateBounds() {
  if (m_Nodes.empty()) return;
  CBox box;
  box.SetFromPoints(m_Nodes[0].position, m_Nodes[0].position);
  for (const Node& node : m_Nodes) box.ExtendToPoint(node.position);
  m_Bounds = box;
}
