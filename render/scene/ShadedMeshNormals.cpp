// The source mesh's normals (face, light and vertex normals), its texture
// coverage, the frame change of a whole mesh, texture sampling inside a face,
// its face charts, and what a vertex split does to its per-vertex arrays.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/math/Geometry.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/UnitDirectionTable.h"

namespace {

// Derives a mesh's shading directions from its triangles, and keeps dependent data in step when
// the mesh is moved or gains vertices. Positions of each frame give face normals, which are
// weighted by corner angle and packed into 16-bit codes per vertex or per light group. Groups are
// formed from frame 0 and shared by the other frames, so they must exist before their codes are
// computed. Per-frame blocks lie one after another, and SetFrame picks the current one. Texture
// coverage, UV sampling and the seam tests read the same face and corner tables.
constexpr uint32_t kNoNumber = 0xFFFFFFFF;

// The negated comparison sends NaN lengths to the X axis along with near-zero ones, so callers get
// a usable direction even from a sum that cancels out.
C3DVector NormalizeOrX(const C3DVector& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(length >= 0.000001f)) return C3DVector(1.0f, 0.0f, 0.0f);
  return v * (1.0f / length);
}

// A code past the direction table decodes to the X axis, the same fallback NormalizeOrX uses.
C3DVector DecodeNormal(uint16_t code) {
  return code < kUnitDirectionCount ? GetUnitDirectionTable()[code] : C3DVector(1.0f, 0.0f, 0.0f);
}

// The angle at a corner between the face's two edges that leave it, taken
// from one frame's positions.
float CornerAngle(const C3DVector* positions, uint32_t vertexCount, const MeshFaceIndices& face,
                  uint32_t corner) {
  // The corner's own vertex comes first, then the other two in winding order: corner 2 gives
  // vertices 2, 0, 1. An index out of range returns angle 0, which gives that corner no weight in
  // the callers' sums.
  const uint32_t a = face.m_Vertices[corner];
  const uint32_t b = face.m_Vertices[(corner + 1) % 3];
  const uint32_t c = face.m_Vertices[(corner + 2) % 3];
  if (a >= vertexCount || b >= vertexCount || c >= vertexCount) return 0.0f;
  return AngleBetweenVectors(positions[b] - positions[a], positions[c] - positions[a]);
}

}  // namespace

void CShadedMesh::ComputeFaceNormals() {
  m_AllFaceNormals.clear();
  const size_t F = std::min<size_t>(m_FaceCount, m_FaceIndices.size());
  if (F == 0 || m_FrameCount == 0) return;
  // The stride is m_FaceCount even when fewer index triples exist, because readers find frame k at
  // k * m_FaceCount.
  m_AllFaceNormals.resize(size_t(m_FrameCount) * m_FaceCount);
  const uint32_t current = m_CurrentFrame;
  for (uint32_t k = 0; k < m_FrameCount; ++k) {
    // The base class works on the current frame, so each frame is selected in turn and the
    // caller's frame is put back after the loop.
    SetFrame(k);
    CSimpleMesh::ComputeFaceNormals(m_AllFaceNormals.data() + size_t(k) * m_FaceCount);
  }
  SetFrame(current);
}

// Tells whether shading may run across the edge h. An open edge, with no twin, is never smooth.
// The angle test reads the current frame's face normals, so the caller must have selected the
// frame it wants judged.
bool CShadedMesh::IsSmoothEdge(const MeshHalfEdge* h, float crease) const {
  if (h == nullptr) return false;
  const MeshHalfEdge* twin = GetHalfEdge(h->m_Twin);
  if (twin == nullptr) return false;
  const uint32_t a = h->m_Face;
  const uint32_t b = twin->m_Face;
  // A negative crease means smoothing masks decide instead of angles. Masks 3 and 6 share bit 2,
  // so the edge is smooth; 1 and 6 share none, so it is hard. A face with mask 0 is hard on every
  // side.
  if (crease < 0.0f) {
    if (a >= m_SmoothingMasks.size() || b >= m_SmoothingMasks.size()) return false;
    return (m_SmoothingMasks[a] & m_SmoothingMasks[b]) != 0;
  }
  const C3DVector* normals = GetFaceNormals();
  if (normals == nullptr || a >= m_FaceCount || b >= m_FaceCount) return false;
  return AngleBetweenVectors(normals[a], normals[b]) < crease;
}

// Splits the corners around each vertex into runs joined by smooth edges; each run becomes one
// group with one light normal. Existing groups and codes are dropped, so ComputeLightNormalCodes
// or an equivalent fill has to follow. The mesh is left on frame 0.
void CShadedMesh::BuildLightNormalGroups(float crease) {
  m_Flags |= meshflags::kLightNormalGroups | meshflags::kPackedCornerReferences;
  // The smallest of the three sizes keeps f valid in both the index table and the corner table.
  const uint32_t F = uint32_t(std::min<size_t>({m_FaceCount, m_FaceIndices.size(), m_Faces.size()}));
  if (F == 0) return;
  BuildMeshAdjacency();
  // The crease test needs stored face normals. They must be ready before the walk, and frame 0 is
  // selected afterwards because the grouping is judged on that frame alone.
  if (m_AllFaceNormals.size() < size_t(m_FrameCount) * m_FaceCount) ComputeFaceNormals();
  SetFrame(0);

  m_LightGroups.clear();
  m_AllLightNormalCodes.clear();
  // kNoNumber marks a corner that no group has claimed yet. The walk below relies on it both to
  // find new starting corners and to avoid listing a corner twice.
  for (MeshFace& face : m_Faces) {
    for (MeshCorner& corner : face.m_Corners) corner.m_Normal = kNoNumber;
  }
  m_CornerReferences.clear();
  m_CornerReferences.reserve(size_t(3) * F);

  // A malformed pairing can lead a walk round in circles; no group holds
  // more corners than the mesh has half-edges.
  const size_t limit = GetHalfEdgeCount();
  for (uint32_t f = 0; f < F; ++f) {
    for (uint32_t c = 0; c < 3; ++c) {
      if (m_Faces[f].m_Corners[c].m_Normal != kNoNumber) continue;
      const uint32_t g = uint32_t(m_LightGroups.size());
      LightNormalGroup group;
      group.m_Vertex = m_FaceIndices[f].m_Vertices[c];
      group.m_FirstReference = uint32_t(m_CornerReferences.size());
      const MeshHalfEdge* start = GetCornerHalfEdge(f, c);
      const MeshHalfEdge* h = start;
      bool forward = true;
      // Walks the half-edges leaving one vertex, first one way until a hard or open edge, then the
      // other way from the start. The doubled limit leaves room for both sweeps.
      for (size_t steps = 0; h != nullptr && steps <= 2 * limit; ++steps) {
        MeshCorner& corner = m_Faces[h->m_Face].m_Corners[GetCornerOfHalfEdge(h)];
        if (corner.m_Normal == kNoNumber) {
          corner.m_Normal = g;
          // Face and corner are packed as face * 4 + corner: face 5, corner 2 becomes 22, and 22 /
          // 4 and 22 % 4 give them back.
          m_CornerReferences.push_back(h->m_Face * 4 + GetCornerOfHalfEdge(h));
        }
        if (forward) {
          if (IsSmoothEdge(h, crease)) {
            h = RotateAroundVertexBack(h);
          } else {
            // The smooth run ended on this side: continue the other way
            // round from the start.
            forward = false;
            h = start;
            // Skips the h == start test below, which would otherwise end the walk before the
            // second sweep had begun.
            continue;
          }
        } else {
          // Going this way the edge to cross is the one that enters the vertex, so the previous
          // half-edge is tested rather than h itself. A hard one yields null and ends the walk.
          const MeshHalfEdge* previous = GetHalfEdge(h->m_Previous);
          h = IsSmoothEdge(previous, crease) ? RotateAroundVertex(h) : nullptr;
        }
        // Back at the start means the whole fan is smooth, so there is no second side to visit.
        if (h == start) break;
      }
      // The end is exclusive. Groups are filled one at a time, so each owns an unbroken stretch of
      // m_CornerReferences.
      group.m_EndReference = uint32_t(m_CornerReferences.size());
      m_LightGroups.push_back(group);
    }
  }
}

// Gives each group one code per frame, the code of frame k and group g being at k * G + g. With 10
// groups, group 3 of frame 1 is at 13. The groups must have been built already.
void CShadedMesh::ComputeLightNormalCodes() {
  const uint32_t F = uint32_t(std::min<size_t>(m_FaceCount, m_FaceIndices.size()));
  if (F == 0) return;
  const size_t G = m_LightGroups.size();
  m_AllLightNormalCodes.assign(size_t(m_FrameCount) * G, 0);
  std::vector<C3DVector> scratch;
  for (uint32_t k = 0; k < m_FrameCount; ++k) {
    const C3DVector* positions = m_AllPositions.data() + size_t(k) * m_VertexCount;
    const C3DVector* normals = FrameFaceNormals(k, scratch);
    for (size_t g = 0; g < G; ++g) {
      const LightNormalGroup& group = m_LightGroups[g];
      C3DVector sum;
      for (uint32_t r = group.m_FirstReference; r < group.m_EndReference && r < m_CornerReferences.size();
           ++r) {
        const uint32_t face = m_CornerReferences[r] / 4;
        const uint32_t corner = m_CornerReferences[r] % 4;
        // Two bits can hold a corner of 3, which no triangle has, so such a reference is skipped
        // along with faces out of range.
        if (face >= F || corner > 2) continue;
        // Weighting by angle keeps the result independent of how a flat area is cut up: a right
        // angle split into two corners of 45 degrees counts as much as one of 90.
        sum = sum + normals[face] * CornerAngle(positions, m_VertexCount, m_FaceIndices[face], corner);
      }
      m_AllLightNormalCodes[size_t(k) * G + g] = EncodeNormal(NormalizeOrX(sum));
    }
  }
}

void CShadedMesh::ComputeLightNormals(float crease) {
  BuildLightNormalGroups(crease);
  ComputeLightNormalCodes();
}

// Makes every light and vertex normal of every frame the same direction. The groups are still
// built, by smoothing masks, because corners need a group number to refer to and the size of the
// code table depends on the group count.
void CShadedMesh::SetUniformNormal(float x, float y, float z) {
  const uint16_t code = EncodeNormal(NormalizeOrX(C3DVector(x, y, z)));
  BuildLightNormalGroups(-1.0f);
  m_AllLightNormalCodes.assign(size_t(m_FrameCount) * m_LightGroups.size(), code);
  m_AllVertexNormalCodes.assign(size_t(m_FrameCount) * m_VertexCount, code);
  m_Flags |= meshflags::kVertexNormals;
}

// Returns one frame's face normals, either inside the stored block or in scratch. A pointer into
// scratch holds only until the next call with the same vector, so callers finish one frame before
// asking for the next.
const C3DVector* CShadedMesh::FrameFaceNormals(uint32_t frame, std::vector<C3DVector>& scratch) {
  if (m_AllFaceNormals.size() >= size_t(m_FrameCount) * m_FaceCount) {
    return m_AllFaceNormals.data() + size_t(frame) * m_FaceCount;
  }
  // Without stored face normals the frame's are worked out on the side, so
  // that the record's blocks stay as they were.
  scratch.resize(m_FaceCount);
  const uint32_t current = m_CurrentFrame;
  SetFrame(frame);
  CSimpleMesh::ComputeFaceNormals(scratch.data());
  SetFrame(current);
  return scratch.data();
}

// Works like the light normals, but sums over every face at a vertex with no regard to creases. It
// needs no groups, only positions and face indices.
void CShadedMesh::ComputeVertexNormals() {
  const uint32_t F = uint32_t(std::min<size_t>(m_FaceCount, m_FaceIndices.size()));
  if (F == 0) return;
  m_Flags |= meshflags::kVertexNormals;
  const uint32_t V = m_VertexCount;
  m_AllVertexNormalCodes.assign(size_t(m_FrameCount) * V, 0);
  std::vector<C3DVector> scratch;
  std::vector<C3DVector> sums(V);
  for (uint32_t k = 0; k < m_FrameCount; ++k) {
    const C3DVector* positions = m_AllPositions.data() + size_t(k) * V;
    const C3DVector* normals = FrameFaceNormals(k, scratch);
    // The sums are reused between frames and have to be cleared, or each frame would add to the
    // one before.
    std::fill(sums.begin(), sums.end(), C3DVector());
    for (uint32_t f = 0; f < F; ++f) {
      for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t v = m_FaceIndices[f].m_Vertices[c];
        if (v < V) sums[v] = sums[v] + normals[f] * CornerAngle(positions, V, m_FaceIndices[f], c);
      }
    }
    // A vertex that no face uses keeps a zero sum and so gets the X axis.
    for (uint32_t v = 0; v < V; ++v)
      m_AllVertexNormalCodes[size_t(k) * V + v] = EncodeNormal(NormalizeOrX(sums[v]));
  }
}

C3DVector CShadedMesh::GetVertexNormal(uint32_t vertex) const {
  const uint16_t* codes = GetVertexNormalCodes();
  // The block must reach the end of the current frame: frame 2 of a mesh with 100 vertices needs
  // at least 300 codes.
  if (codes == nullptr || vertex >= m_VertexCount ||
      m_AllVertexNormalCodes.size() < size_t(m_CurrentFrame + 1) * m_VertexCount) {
    return C3DVector(1.0f, 0.0f, 0.0f);
  }
  return DecodeNormal(codes[vertex]);
}

// Finds, for each material, the largest ratio of geometric length to texture length over all face
// edges and patch sides in the tree. A node below the root passes the call up, so the result is
// kept on the root and covers all its descendants. Visited meshes end on frame 0.
void CShadedMesh::ComputeTextureCoverage() {
  if (m_Root != this && m_Root != nullptr) {
    m_Root->ComputeTextureCoverage();
    return;
  }
  m_Flags |= meshflags::kTextureCoverage;
  const uint32_t M = m_MaterialCount;
  m_TextureCoverage.assign(M, 0.0f);
  const auto raise = [this, M](uint32_t material, double length, double texLength, double scale) {
    // Edges with almost no extent in the texture are left out, since dividing by them would give
    // huge values. An edge 8 units long that spans 0.5 of the texture gives 16, or 32 under a
    // scale of 2.
    if (material >= M || !(texLength > 0.0001)) return;
    const float value = float(length * scale / texLength);
    if (value > m_TextureCoverage[material]) m_TextureCoverage[material] = value;
  };
  std::vector<CShadedMesh*> stack{this};
  while (!stack.empty()) {
    CShadedMesh* mesh = stack.back();
    stack.pop_back();
    for (CShadedMesh* child : mesh->m_Children) {
      if (child != nullptr) stack.push_back(child);
    }
    // Scale keys of this node and of the animated nodes above it stretch
    // the geometry beyond its stored size.
    double scale = 1.0;
    // Scales multiply on the way up, so 2 here and 1.5 on the parent give 3. The climb ends at the
    // first node without key tracks.
    for (const CShadedMesh* node = mesh; node != nullptr && node->m_KeyTracks; node = node->m_Parent) {
      scale *= node->m_KeyTracks->GetLargestScale();
    }
    const uint32_t F =
        uint32_t(std::min<size_t>({mesh->m_FaceCount, mesh->m_FaceIndices.size(), mesh->m_Faces.size()}));
    const size_t U = mesh->m_TexCoords.size();
    for (uint32_t k = 0; k < mesh->m_FrameCount; ++k) {
      mesh->SetFrame(k);
      const C3DVector* positions = mesh->GetPositions();
      // Frames lie in order, so once one reaches past the stored positions the later ones would
      // too.
      if (positions == nullptr || mesh->m_AllPositions.size() < size_t(k + 1) * mesh->m_VertexCount) break;
      for (uint32_t f = 0; f < F; ++f) {
        const MeshFace& face = mesh->m_Faces[f];
        if (face.m_Material >= M) continue;
        for (uint32_t c = 0; c < 3; ++c) {
          const uint32_t d = (c + 1) % 3;
          const uint32_t va = mesh->m_FaceIndices[f].m_Vertices[c];
          const uint32_t vb = mesh->m_FaceIndices[f].m_Vertices[d];
          const uint32_t ta = face.m_Corners[c].m_TexCoord;
          const uint32_t tb = face.m_Corners[d].m_TexCoord;
          if (va >= mesh->m_VertexCount || vb >= mesh->m_VertexCount || ta >= U || tb >= U) continue;
          const C3DVector e = positions[vb] - positions[va];
          const double du = double(mesh->m_TexCoords[tb].u) - mesh->m_TexCoords[ta].u;
          const double dv = double(mesh->m_TexCoords[tb].v) - mesh->m_TexCoords[ta].v;
          raise(face.m_Material, std::sqrt(double(e.x) * e.x + double(e.y) * e.y + double(e.z) * e.z),
                std::sqrt(du * du + dv * dv), scale);
        }
      }
    }
    mesh->SetFrame(0);
    if (mesh->m_PatchData) {
      const CPatchLodData& patches = *mesh->m_PatchData;
      const size_t points = patches.m_ControlPoints.size();
      for (const PatchRecord& patch : patches.m_Patches) {
        if (patch.m_Material < 0 || size_t(patch.m_Material) >= patches.m_Materials.size()) continue;
        // Offsets of the four corners of a 4 by 4 block of control points, listed around its rim
        // so that neighbours in the list form a side. A stride of 7 gives 0, 3, 24, 21.
        const size_t corners[4] = {0, 3, size_t(3) * patch.m_RowStride + 3, size_t(3) * patch.m_RowStride};
        for (uint32_t c = 0; c < 4; ++c) {
          const size_t a = size_t(patch.m_FirstControlPoint) + corners[c];
          const size_t b = size_t(patch.m_FirstControlPoint) + corners[(c + 1) % 4];
          if (a >= points || b >= points) continue;
          const PatchLodControlPoint& pa = patches.m_ControlPoints[a];
          const PatchLodControlPoint& pb = patches.m_ControlPoints[b];
          double length = 0.0;
          for (int i = 0; i < 3; ++i) {
            const double d = double(pb.m_Position[i]) - pa.m_Position[i];
            length += d * d;
          }
          const double du = double(pb.m_U) - pa.m_U;
          const double dv = double(pb.m_V) - pa.m_V;
          for (uint16_t material : patches.m_Materials[size_t(patch.m_Material)].m_Materials) {
            raise(material, std::sqrt(length), std::sqrt(du * du + dv * dv), scale);
          }
        }
      }
    }
  }
  for (uint32_t m = 0; m < M; ++m) {
    const float value = m_TextureCoverage[m];
    // This only warns and leaves the value as it is. A material that no measured edge uses stays
    // at 0 and is reported too; the negated test also catches NaN.
    if (!(value > 0.0f) || value > 1000.0f) {
      DebugPrintf("Warning: Texture Coverage Suspicious Value (#%d = %f)\n", int(m), double(value));
    }
  }
}

// Re-expresses the mesh relative to the given orientation by applying its inverse to everything
// that holds a place or direction: positions of all frames, normals, joints, skin weights and
// patch points.
void CShadedMesh::TransformIntoFrame(const COrientation& orientation) {
  COrientation W = orientation;
  if (!W.Invert()) W = orientation;
  const auto rotate = [&W](const C3DVector& v) { return W.RotateVector(v); };
  for (C3DVector& p : m_AllPositions) p = W.TransformPoint(p);

  // A pure shift leaves directions alone, so an exact identity rotation skips decoding and
  // encoding every normal.
  const bool identity =
      orientation.rows[0].x == 1.0f && orientation.rows[0].y == 0.0f && orientation.rows[0].z == 0.0f &&
      orientation.rows[1].x == 0.0f && orientation.rows[1].y == 1.0f && orientation.rows[1].z == 0.0f &&
      orientation.rows[2].x == 0.0f && orientation.rows[2].y == 0.0f && orientation.rows[2].z == 1.0f;
  if (!identity) {
    for (uint16_t& code : m_AllLightNormalCodes) code = EncodeNormal(rotate(DecodeNormal(code)));
    for (uint16_t& code : m_AllVertexNormalCodes) code = EncodeNormal(rotate(DecodeNormal(code)));
    // Left at the length the rotation gives them, as the stored normals of
    // a mesh moved this way always were.
    for (C3DVector& n : m_AllFaceNormals) n = rotate(n);
  }

  const C3DVector shift = orientation.position;
  for (size_t j = 0; j < m_Joints.size(); ++j) {
    CXFormBlob& joint = m_Joints[j];
    joint.SetOrientation(W.Compose(joint.GetOrientation()));
    if (j < m_JointFrames.size()) {
      for (COrientation& frame : m_JointFrames[j]) frame = W.Compose(frame);
    }
    if (joint.m_Type == kJointBoundsBox && joint.GetPayloadSize() >= 24) {
      // The payload is copied whole so that bytes after the first 24 survive. Those 24 are two
      // corners of three floats each, taken out with memcpy because a byte buffer promises no
      // float alignment.
      std::vector<uint8_t> payload(joint.GetPayload(), joint.GetPayload() + joint.GetPayloadSize());
      float box[6];
      std::memcpy(box, payload.data(), sizeof(box));
      for (int corner = 0; corner < 2; ++corner) {
        box[3 * corner] -= shift.x;
        box[3 * corner + 1] -= shift.y;
        box[3 * corner + 2] -= shift.z;
      }
      std::memcpy(payload.data(), box, sizeof(box));
      joint.SetPayload(payload.data(), uint32_t(payload.size()));
    }
  }
  RefreshJointRecords();

  if (m_Skin) {
    // Each influence carries its own position and normal, so these must move with the mesh.
    // Normals are only rotated, since the translation has no meaning for a direction.
    for (SkinWeight& weight : m_Skin->m_Weights) {
      const C3DVector p =
          W.TransformPoint(C3DVector(weight.m_Position[0], weight.m_Position[1], weight.m_Position[2]));
      const C3DVector n = rotate(C3DVector(weight.m_Normal[0], weight.m_Normal[1], weight.m_Normal[2]));
      weight.m_Position[0] = p.x;
      weight.m_Position[1] = p.y;
      weight.m_Position[2] = p.z;
      weight.m_Normal[0] = n.x;
      weight.m_Normal[1] = n.y;
      weight.m_Normal[2] = n.z;
    }
  }
  if (m_PatchData) {
    for (PatchLodControlPoint& point : m_PatchData->m_ControlPoints) {
      const C3DVector p =
          W.TransformPoint(C3DVector(point.m_Position[0], point.m_Position[1], point.m_Position[2]));
      point.m_Position[0] = p.x;
      point.m_Position[1] = p.y;
      point.m_Position[2] = p.z;
    }
  }
  // Comes last because the bounds have to describe the moved geometry.
  UpdateBounds();
}

// Blends the texture coordinates of the three corners with weights 1 - t - s, t and s. An invalid
// face or texture index leaves the result at 0, 0.
void CShadedMesh::SampleFaceUV(float out[2], uint32_t face, float t, float s) const {
  out[0] = out[1] = 0.0f;
  if (face >= m_Faces.size()) return;
  const MeshTexCoord* T[3];
  for (uint32_t c = 0; c < 3; ++c) {
    const uint32_t index = m_Faces[face].m_Corners[c].m_TexCoord;
    if (index >= m_TexCoords.size()) return;
    T[c] = &m_TexCoords[index];
  }
  // Points are taken at t along the edges from corners 0 and 2 to corner 1, then k blends between
  // them. For t = 0.5 and s = 0.25, k is 0.5 and the weights come to 0.25, 0.5, 0.25. At t = 1
  // both points are corner 1, so k = 0 avoids a division by zero without changing the result.
  const float k = t != 1.0f ? s / (1.0f - t) : 0.0f;
  const float au = T[0]->u + (T[1]->u - T[0]->u) * t;
  const float av = T[0]->v + (T[1]->v - T[0]->v) * t;
  const float bu = T[2]->u + (T[1]->u - T[2]->u) * t;
  const float bv = T[2]->v + (T[1]->v - T[2]->v) * t;
  out[0] = au + (bu - au) * k;
  out[1] = av + (bv - av) * k;
}

void CShadedMesh::BuildFaceCharts() {
  // Replaces the old table, so pointers obtained from GetFaceCharts earlier become invalid.
  m_FaceCharts = std::make_unique<CFaceChartTable>();
  m_FaceCharts->Build(*this);
}

CFaceChartTable* CShadedMesh::GetFaceCharts() {
  // Built on first use and then returned as it stands. After a change to the faces,
  // BuildFaceCharts has to be called to renew it.
  if (!m_FaceCharts) BuildFaceCharts();
  return m_FaceCharts.get();
}

// Tells whether two faces continue each other across an edge: same material, same key in every
// data layer, and matching corners at both ends. An open edge, or a layer too short to cover both
// faces, counts as a seam.
bool CShadedMesh::IsSeamlessEdge(const MeshHalfEdge* h) const {
  if (h == nullptr) return false;
  const MeshHalfEdge* twin = GetHalfEdge(h->m_Twin);
  if (twin == nullptr) return false;
  const uint32_t a = h->m_Face;
  const uint32_t b = twin->m_Face;
  if (a >= m_Faces.size() || b >= m_Faces.size() || m_Faces[a].m_Material != m_Faces[b].m_Material)
    return false;
  for (const auto& layer : m_DataLayers) {
    if (!layer) continue;
    if (a >= layer->m_Faces.size() || b >= layer->m_Faces.size()) return false;
    if (layer->m_Faces[a].m_Key != layer->m_Faces[b].m_Key) return false;
  }
  // h runs from its corner to the next; the twin the other way.
  const uint32_t c = GetCornerOfHalfEdge(h);
  const uint32_t d = GetCornerOfHalfEdge(twin);
  // With c = 0 and d = 2, h runs from corner 0 to 1 of face a and the twin from corner 2 to 0 of
  // face b, so a's corner 0 is compared with b's 0, and a's 1 with b's 2.
  return CFaceChartTable::CornersMatch(*this, a, c, b, (d + 1) % 3) &&
         CFaceChartTable::CornersMatch(*this, a, (c + 1) % 3, b, d);
}

// Appends to out without clearing it. A chart's first face decides the material for the whole
// chart, and the charts are built here if there are none yet.
void CShadedMesh::CollectChartFaces(uint32_t material, std::vector<uint32_t>& out) {
  const CFaceChartTable* charts = GetFaceCharts();
  for (const std::vector<uint32_t>& chart : charts->m_ChartFaces) {
    if (chart.empty() || chart[0] >= m_Faces.size() || m_Faces[chart[0]].m_Material != material) continue;
    out.insert(out.end(), chart.begin(), chart.end());
  }
}

void CShadedMesh::CompleteNormalsAfterRead() {
  if ((m_Flags & meshflags::kVertexNormals) == 0 && m_VertexCount != 0) {
    DebugPrintf("Updating Mesh: Computing Vertex Normals...\n");
    ComputeVertexNormals();
    m_Flags |= meshflags::kRebuiltAtLoad;
  }
  // Older records store light normals in a layout that is not read; a
  // record whose corners name groups it does not carry is rebuilt as well,
  // so that no corner reads a code past the table.
  bool lacking = m_FaceCount != 0 && m_LightGroups.empty();
  // Stops at the first bad corner. Corners still holding kNoNumber are caught too, as that value
  // exceeds any group count.
  for (size_t f = 0; f < m_Faces.size() && !lacking; ++f) {
    for (const MeshCorner& corner : m_Faces[f].m_Corners)
      lacking = lacking || corner.m_Normal >= m_LightGroups.size();
  }
  if (lacking) {
    DebugPrintf("Updating Mesh: Computing Light Normals...\n");
    // The creases are 60 degrees for a single frame and 180 for several. At 180 nearly every
    // paired edge counts as smooth, so the groups shared by all frames hardly depend on the pose
    // in frame 0.
    ComputeLightNormals(m_FrameCount == 1 ? 1.0471975803375244f : 3.1415927410125732f);
    m_Flags |= meshflags::kRebuiltAtLoad;
  }
}

// Must be called after m_VertexCount has been raised, as the old count is worked out from it. Each
// source has to be below the old count, because normal codes are read from the old block. An array
// whose size does not fit the old count is left untouched.
void CShadedMesh::OnVerticesSplit(const std::vector<uint32_t>& sources) {
  // Positions of every frame have grown already; every other array kept per
  // vertex grows the same way, new vertex V + i copying vertex sources[i].
  const size_t added = sources.size();
  const size_t newCount = m_VertexCount;
  const size_t oldCount = newCount - added;
  if (m_AllVertexNormalCodes.size() == size_t(m_FrameCount) * oldCount && oldCount != 0) {
    // Growing moves every frame after the first, so a new block is filled: with 100 vertices and 3
    // added, frame 1 starts at 103 instead of 100.
    std::vector<uint16_t> grown(size_t(m_FrameCount) * newCount);
    for (size_t k = 0; k < m_FrameCount; ++k) {
      const uint16_t* from = m_AllVertexNormalCodes.data() + k * oldCount;
      std::copy(from, from + oldCount, grown.data() + k * newCount);
      for (size_t i = 0; i < added; ++i) grown[k * newCount + oldCount + i] = from[sources[i]];
    }
    m_AllVertexNormalCodes = std::move(grown);
  }
  if (m_WarpWords.size() == oldCount) {
    for (size_t i = 0; i < added; ++i) m_WarpWords.push_back(m_WarpWords[sources[i]]);
  }
  if (m_Skin && m_Skin->m_VertexCount == oldCount && m_Skin->m_WeightIndex.size() == oldCount + 1) {
    CSkinData& skin = *m_Skin;
    for (size_t i = 0; i < added; ++i) {
      const uint32_t source = sources[i];
      const uint32_t first = skin.m_WeightIndex[source];
      const uint32_t count = skin.GetWeightCount(source);
      // The weight index is u16: a vertex past its room gets no influences
      // rather than wrapping onto another vertex's.
      const bool room = first + count <= skin.m_Weights.size() && skin.m_Weights.size() + count <= 0xFFFF;
      if (room) {
        for (uint32_t w = 0; w < count; ++w) skin.m_Weights.push_back(skin.m_Weights[first + w]);
      }
      // Entry v is where the influences of v start and entry v + 1 where they end, so the new end
      // is pushed after the weights. With index 0, 2, 5, splitting vertex 1 copies 3 weights and
      // pushes 8. Without room the last end is repeated, which makes the count 0.
      skin.m_WeightIndex.push_back(uint16_t(skin.m_Weights.size()));
      ++skin.m_VertexCount;
    }
  }
}
