#pragma once
// The triangle-soup core of every source mesh: positions (all animation
// frames, frame-major), face normals, u16 index triples, and the half-edge
// table that links each face corner to the opposite corner of the
// neighbouring face. Normals, light-normal groups and face charts walk the
// half-edges; the lightmap code uses the class for its own triangle sets.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"

struct MeshFaceIndices {
  uint16_t m_Vertices[3] = {};
};
static_assert(sizeof(MeshFaceIndices) == 6, "index triples are read as they are stored");

inline constexpr uint32_t kNoHalfEdge = 0xFFFFFFFF;

// Half-edge 3f + c runs from corner c of face f to corner (c + 1) mod 3.
struct MeshHalfEdge {
  uint32_t m_Start = kNoHalfEdge;
  uint32_t m_End = kNoHalfEdge;
  uint32_t m_Face = kNoHalfEdge;
  uint32_t m_Next = kNoHalfEdge;
  uint32_t m_Previous = kNoHalfEdge;
  uint32_t m_Twin = kNoHalfEdge;  // the opposite half-edge of the neighbouring face
  // 1 on exactly one half-edge of every edge (the later of a pair).
  uint8_t m_Owner = 0xFF;
};

class CSimpleMesh {
 public:
  // Vertex numbers are stored as u16, so no split may pass this count.
  static constexpr uint32_t kMaxVertices = 65535;

  CSimpleMesh() = default;
  virtual ~CSimpleMesh() = default;
  CSimpleMesh(const CSimpleMesh&) = default;
  CSimpleMesh& operator=(const CSimpleMesh&) = default;

  const C3DVector* GetPositions() const {
    return m_AllPositions.empty() ? nullptr : m_AllPositions.data() + size_t(m_CurrentFrame) * m_VertexCount;
  }
  // The current frame's face normals, or null when the mesh has none.
  const C3DVector* GetFaceNormals() const {
    const size_t at = size_t(m_CurrentFrame) * m_FaceCount;
    return m_AllFaceNormals.size() < at + m_FaceCount || m_FaceCount == 0 ? nullptr
                                                                          : m_AllFaceNormals.data() + at;
  }

  // One unit normal per face of the current frame: into out (F entries) when
  // given, else into the mesh's own current-frame slice (made when absent).
  void ComputeFaceNormals(C3DVector* out = nullptr);
  static C3DVector FaceNormal(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2);

  // Builds the half-edges unless they exist (clear first after changing
  // faces). Splits inconsistent edges first.
  void BuildMeshAdjacency();
  void ClearAdjacency();
  bool HasAdjacency() const { return !m_HalfEdges.empty(); }
  // Gives faces that meet an edge the wrong way round (the same direction,
  // or a third face) two vertices of their own; answers the number added.
  uint32_t SplitBadEdges();

  const MeshHalfEdge* GetHalfEdge(uint32_t number) const {
    return number < m_HalfEdges.size() ? &m_HalfEdges[number] : nullptr;
  }
  const MeshHalfEdge* GetCornerHalfEdge(uint32_t face, uint32_t corner) const {
    return corner < 3 && face < m_FaceCount ? GetHalfEdge(3 * face + corner) : nullptr;
  }
  const MeshHalfEdge* GetVertexHalfEdge(uint32_t vertex) const {
    return vertex < m_VertexHalfEdges.size() ? GetHalfEdge(m_VertexHalfEdges[vertex]) : nullptr;
  }
  uint32_t GetHalfEdgeNumber(const MeshHalfEdge* h) const { return uint32_t(h - m_HalfEdges.data()); }
  uint32_t GetHalfEdgeCount() const { return uint32_t(m_HalfEdges.size()); }
  // The face across the edge that starts at the corner, -1 without a twin.
  int32_t GetFaceAcross(uint32_t face, uint32_t corner) const;
  uint32_t GetCornerOfHalfEdge(const MeshHalfEdge* h) const { return GetHalfEdgeNumber(h) % 3; }
  // Another half-edge leaving the same vertex: the twin of the previous one.
  const MeshHalfEdge* RotateAroundVertex(const MeshHalfEdge* h) const;
  // The other way round: the next half-edge of the twin.
  const MeshHalfEdge* RotateAroundVertexBack(const MeshHalfEdge* h) const;
  // The half-edges leaving the start's vertex, starting with start; answers
  // start when the ring closes, null when it is open (or start is null).
  const MeshHalfEdge* CollectVertexRing(std::vector<const MeshHalfEdge*>& out,
                                        const MeshHalfEdge* start) const;

  uint32_t m_Version = 0;
  uint32_t m_FaceCount = 0;
  uint32_t m_VertexCount = 0;
  uint32_t m_FrameCount = 1;
  uint32_t m_CurrentFrame = 0;
  std::vector<MeshFaceIndices> m_FaceIndices;
  std::vector<C3DVector> m_AllPositions;    // frame-major, N x V
  std::vector<C3DVector> m_AllFaceNormals;  // frame-major, N x F, or empty

 protected:
  // A split made new vertices, new vertex V + i copying vertex sources[i]
  // (positions already grown in every frame); a derived mesh grows the rest
  // of its per-vertex data to match.
  virtual void OnVerticesSplit(const std::vector<uint32_t>& sources) { (void)sources; }

 private:
  std::vector<MeshHalfEdge> m_HalfEdges;
  std::vector<uint32_t> m_VertexHalfEdges;
};
