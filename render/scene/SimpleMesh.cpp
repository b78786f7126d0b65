/*
 * Computes face normals and links the corners of a mesh's faces into half-edges that can be
 * walked. BuildMeshAdjacency first lets SplitBadEdges give conflicting faces vertices of their
 * own, then pairs the two directions of each edge through a hash map. The face and ring queries
 * then follow the twin, next and previous numbers. The table is kept until ClearAdjacency drops
 * it, so a change to the faces must be followed by a clear before the next build. Positions and
 * normals are read at the current frame, while a split grows every frame.
 */
#include "render/scene/SimpleMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "core/diag/DebugLog.h"
#include "platform/debug/Debug.h"

namespace {

// Edge keys are V x min + max; u64 keeps them apart for any vertex count.
uint64_t EdgeKey(uint64_t vertices, uint32_t a, uint32_t b) {
  // Both directions share one key: with 10 vertices, 3 to 7 and 7 to 3 both give 37. Keys are
  // distinct only while both numbers are below vertices.
  return a < b ? vertices * a + b : vertices * b + a;
}

}  // namespace

C3DVector CSimpleMesh::FaceNormal(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2) {
  const C3DVector e1 = p1 - p0;
  const C3DVector e2 = p2 - p0;
  // (p2 - p0) x (p1 - p0): a triangle whose corners run clockwise as seen by
  // a viewer faces that viewer.
  C3DVector n(e1.z * e2.y - e1.y * e2.z, e2.z * e1.x - e1.z * e2.x, e1.y * e2.x - e2.y * e1.x);
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // Written as a negated test so that a NaN length also takes the fallback; a triangle without
  // area gets +X instead of a division by almost zero.
  if (!(length >= 0.000001f)) return C3DVector(1.0f, 0.0f, 0.0f);
  return n * (1.0f / length);
}

void CSimpleMesh::ComputeFaceNormals(C3DVector* out) {
  if (out == nullptr) {
    // Room is made for all frames at once, but just the current frame's slice is filled below.
    // With 10 faces, frame 2 starts at entry 20; other frames need their own call with
    // m_CurrentFrame set.
    const size_t needed = size_t(m_FrameCount) * m_FaceCount;
    if (m_AllFaceNormals.size() < needed) m_AllFaceNormals.resize(needed);
    if (m_FaceCount == 0) return;
    out = m_AllFaceNormals.data() + size_t(m_CurrentFrame) * m_FaceCount;
  }
  const C3DVector* positions = GetPositions();
  for (uint32_t f = 0; f < m_FaceCount; ++f) {
    const uint16_t* v = m_FaceIndices[f].m_Vertices;
    // A face with a corner out of range still gets an entry, so normals stay aligned with face
    // numbers.
    if (positions == nullptr || v[0] >= m_VertexCount || v[1] >= m_VertexCount || v[2] >= m_VertexCount) {
      out[f] = C3DVector(1.0f, 0.0f, 0.0f);
      continue;
    }
    out[f] = FaceNormal(positions[v[0]], positions[v[1]], positions[v[2]]);
  }
}

// The map holds, per undirected edge, the direction of its first use as V * start + end, or
// kComplete once an opposite face has closed it. Any further use of the edge is a conflict.
uint32_t CSimpleMesh::SplitBadEdges() {
  const uint64_t V = m_VertexCount;
  constexpr int64_t kComplete = -1;
  std::unordered_map<uint64_t, int64_t> edges(100);
  std::vector<uint32_t> sources;
  const C3DVector* positions = GetPositions();
  for (uint32_t f = 0; f < m_FaceCount && f < m_FaceIndices.size(); ++f) {
    uint16_t* corners = m_FaceIndices[f].m_Vertices;
    for (uint32_t c = 0; c < 3; ++c) {
      const uint32_t a = corners[c];
      const uint32_t b = corners[(c + 1) % 3];
      const uint64_t key = EdgeKey(V, a, b);
      const auto found = edges.find(key);
      if (found == edges.end()) {
        edges.emplace(key, int64_t(V * a + b));
        continue;
      }
      // With V = 10, a first face running 3 to 7 stores 37. A neighbour running 7 to 3 looks for
      // 10 * 3 + 7 = 37 and closes the edge; a second face running 3 to 7 looks for 73 and is
      // split off.
      if (found->second == int64_t(V * b + a)) {
        found->second = kComplete;
        continue;
      }
      // Seen in the same direction, or already used by two faces.
      if (a < V && b < V && positions != nullptr) {
        DebugPrintf("Connectivity Warning on Edge! (%f,%f,%f) (%f,%f,%f)\n", positions[a].x, positions[a].y,
                    positions[a].z, positions[b].x, positions[b].y, positions[b].z);
      }
      // New vertex numbers must still fit the u16 index triples; past that
      // the edge stays as it is and the build pairs it as well as it can.
      const uint64_t first = V + sources.size();
      if (a >= V || b >= V || first + 2 > kMaxVertices) break;
      corners[c] = uint16_t(first);
      corners[(c + 1) % 3] = uint16_t(first + 1);
      sources.push_back(a);
      sources.push_back(b);
      // The face's other two edges each touch a replaced corner, so no other face can share them
      // and they need no lookup.
      break;
    }
  }
  if (sources.empty()) return 0;

  // Every frame's positions grow, each new vertex a copy of its source.
  const size_t added = sources.size();
  // The frame stride changes from V to V + added, so each frame has to move. With V = 4 and 2
  // added, frame 1 moves from entry 4 to 6 and its copies land at 10 and 11.
  const size_t oldCount = size_t(V);
  const size_t newCount = oldCount + added;
  std::vector<C3DVector> grown(size_t(m_FrameCount) * newCount);
  for (size_t k = 0; k < m_FrameCount; ++k) {
    const size_t from = k * oldCount;
    if (from + oldCount > m_AllPositions.size()) break;
    for (size_t v = 0; v < oldCount; ++v) grown[k * newCount + v] = m_AllPositions[from + v];
    for (size_t i = 0; i < added; ++i) grown[k * newCount + oldCount + i] = m_AllPositions[from + sources[i]];
  }
  // This frees the old array, so the positions pointer taken above is dead from here on. The count
  // must change along with it, because GetPositions uses it as the frame stride.
  m_AllPositions = std::move(grown);
  m_VertexCount = uint32_t(newCount);
  // Vertex half-edges of an earlier build no longer cover every vertex.
  ClearAdjacency();
  // Called last, so an override sees the grown count and positions; the sources are all numbers
  // below the old count.
  OnVerticesSplit(sources);
  return uint32_t(added);
}

void CSimpleMesh::BuildMeshAdjacency() {
  if (!m_HalfEdges.empty()) return;
  // Must come before the counts are read and the tables sized, since it can raise m_VertexCount
  // and it clears both tables.
  SplitBadEdges();
  const uint32_t F = uint32_t(std::min<size_t>(m_FaceCount, m_FaceIndices.size()));
  const uint64_t V = m_VertexCount;
  m_HalfEdges.assign(size_t(3) * F, MeshHalfEdge());
  m_VertexHalfEdges.assign(m_VertexCount, kNoHalfEdge);
  std::unordered_map<uint64_t, uint32_t> edges(100);
  for (uint32_t k = 0; k < 3 * F; ++k) {
    const uint32_t f = k / 3;
    const uint32_t c = k % 3;
    MeshHalfEdge& h = m_HalfEdges[k];
    h.m_Start = m_FaceIndices[f].m_Vertices[c];
    h.m_End = m_FaceIndices[f].m_Vertices[(c + 1) % 3];
    h.m_Face = f;
    // Face 2 owns half-edges 6, 7 and 8; for 7 the next is 8 and the previous is 6.
    h.m_Next = 3 * f + (c + 1) % 3;
    h.m_Previous = 3 * f + (c + 2) % 3;
    h.m_Owner = 1;
    // Later faces overwrite earlier ones, so a vertex keeps its highest-numbered outgoing
    // half-edge; a vertex no face uses stays at kNoHalfEdge.
    if (h.m_Start < m_VertexCount) m_VertexHalfEdges[h.m_Start] = k;
    const auto [found, inserted] = edges.emplace(EdgeKey(V, h.m_Start, h.m_End), k);
    if (inserted) continue;
    MeshHalfEdge& e = m_HalfEdges[found->second];
    // A third use, possible where a split was not made, takes over the first half-edge's twin
    // while the second still points at the first. Twin links are then no longer mutual, which is
    // why ring walks are bounded.
    if (e.m_Twin != kNoHalfEdge) {
      char text[64];
      std::snprintf(text, sizeof(text), "Malformed Mesh around face number %d!\n", int(f));
      plat::debug::OutputDebugString(text);
    }
    h.m_Twin = found->second;
    e.m_Twin = k;
    e.m_Owner = 0;
  }
}

// Pointers handed out by the half-edge getters are invalid after this.
void CSimpleMesh::ClearAdjacency() {
  m_HalfEdges.clear();
  m_HalfEdges.shrink_to_fit();
  m_VertexHalfEdges.clear();
  m_VertexHalfEdges.shrink_to_fit();
}

int32_t CSimpleMesh::GetFaceAcross(uint32_t face, uint32_t corner) const {
  const MeshHalfEdge* h = GetCornerHalfEdge(face, corner);
  if (h == nullptr) return -1;
  // kNoHalfEdge lies beyond the table, so GetHalfEdge turns a border edge into null without a
  // separate test.
  const MeshHalfEdge* twin = GetHalfEdge(h->m_Twin);
  return twin == nullptr ? -1 : int32_t(twin->m_Face);
}

const MeshHalfEdge* CSimpleMesh::RotateAroundVertex(const MeshHalfEdge* h) const {
  if (h == nullptr) return nullptr;
  const MeshHalfEdge* previous = GetHalfEdge(h->m_Previous);
  // The previous half-edge ends at h's start vertex, so its twin leaves that vertex; a border edge
  // ends the walk with null.
  return previous == nullptr ? nullptr : GetHalfEdge(previous->m_Twin);
}

const MeshHalfEdge* CSimpleMesh::RotateAroundVertexBack(const MeshHalfEdge* h) const {
  if (h == nullptr) return nullptr;
  const MeshHalfEdge* twin = GetHalfEdge(h->m_Twin);
  // The twin runs back to h's start vertex, so the half-edge after it leaves that vertex too.
  return twin == nullptr ? nullptr : GetHalfEdge(twin->m_Next);
}

// Appends to out without clearing it. On an open fan the order is start, the forward walk to one
// border, then the backward walk from start to the other, so neighbours in out need not be
// neighbours in the mesh.
const MeshHalfEdge* CSimpleMesh::CollectVertexRing(std::vector<const MeshHalfEdge*>& out,
                                                   const MeshHalfEdge* start) const {
  if (start == nullptr) return nullptr;
  out.push_back(start);
  // A malformed pairing can make a walk circle without coming back to its
  // start; no ring has more half-edges than the mesh.
  const size_t limit = m_HalfEdges.size();
  size_t steps = 0;
  for (const MeshHalfEdge* h = RotateAroundVertex(start); h != nullptr && steps < limit;
       h = RotateAroundVertex(h), ++steps) {
    if (h == start) return start;
    out.push_back(h);
  }
  if (steps >= limit) return nullptr;
  steps = 0;
  for (const MeshHalfEdge* h = RotateAroundVertexBack(start); h != nullptr && h != start && steps < limit;
       h = RotateAroundVertexBack(h), ++steps) {
    out.push_back(h);
  }
  return nullptr;
}
