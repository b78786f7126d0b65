/*
 * Evaluates bicubic patches, picks how finely each is tessellated and turns edge segment counts
 * into vertices and triangles. In CPatchLod, Init or Update sets a level per patch, then
 * UpdateEdges derives the segment counts from the levels of a patch and its neighbours.
 * PatchBuildLodIndices takes those counts and either just counts or also writes the mesh. It fills
 * vertex slots in the order that PatchVertexSlot computes, and PatchNeighbourhood looks up the
 * same slots to reuse border vertices of patches built earlier, so the two orders must stay alike.
 */
#include "render/scene/PatchLodMesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "platform/debug/Debug.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// The four cubic weights, which sum to 1: t = 0 gives 1, 0, 0, 0 and t = 0.5 gives 0.125, 0.375,
// 0.375, 0.125.
void Bernstein(float t, float b[4]) {
  const float s = 1.0f - t;
  b[0] = s * s * s;
  b[1] = 3.0f * t * s * s;
  b[2] = 3.0f * t * t * s;
  b[3] = t * t * t;
}

// Writes triangle n (three vertex numbers) at its stride, second and third
// exchanged when flipped.
struct TriangleSink {
  uint16_t* base;
  size_t stride;
  bool flip;
  uint32_t count = 0;
  void Emit(int32_t a, int32_t b, int32_t c) {
    // The stride is in bytes, hence the detour through a byte pointer; 6 packs the triangles
    // tightly.
    auto* t = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(base) + size_t(count) * stride);
    t[0] = uint16_t(a);
    t[1] = uint16_t(flip ? c : b);
    t[2] = uint16_t(flip ? b : c);
    ++count;
  }
};

}  // namespace

const PatchLodControlPoint* CPatchLodData::GetControlRow(const PatchRecord& patch, int c, int r) const {
  const size_t index = size_t(patch.m_FirstControlPoint) + size_t(patch.m_RowStride) * size_t(r) + size_t(c);
  // The test uses the patch's last point, not the requested one, so for rows and columns 0 to 3
  // the answer is null for all points of a patch or for none. Evaluate therefore tests one point
  // and reads the rest unchecked.
  const size_t last = size_t(patch.m_FirstControlPoint) + size_t(patch.m_RowStride) * 3 + 3;
  if (last >= m_ControlPoints.size()) return nullptr;
  return &m_ControlPoints[index];
}

C3DVector CPatchLodData::Evaluate(size_t index, float u, float v) const {
  if (index >= m_Patches.size()) return C3DVector();
  const PatchRecord& patch = m_Patches[index];
  if ((patch.m_Flags & 1) != 0 || GetControlRow(patch, 0, 0) == nullptr) return C3DVector();
  auto at = [&](int r, int c) {
    const PatchLodControlPoint* p = GetControlRow(patch, c, r);
    return C3DVector(p->m_Position[0], p->m_Position[1], p->m_Position[2]);
  };
  // At a corner the surface meets its control point, so that point is returned as stored, without
  // the rounding of the weighted sum.
  if ((u == 0.0f || u == 1.0f) && (v == 0.0f || v == 1.0f)) return at(v == 1.0f ? 3 : 0, u == 1.0f ? 3 : 0);
  float bu[4], bv[4];
  Bernstein(u, bu);
  Bernstein(v, bv);
  C3DVector sum;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) sum += at(j, i) * (bu[i] * bv[j]);
  return sum;
}

// For (3, 4, 0) this gives 4 + 0.25 * 3 = 4.75, where the true length is 5.
float PatchDistanceEstimate(const C3DVector& d) {
  const float a = std::fabs(d.x), b = std::fabs(d.y), c = std::fabs(d.z);
  const float m = std::max(a, std::max(b, c));
  return m + 0.25f * (a + b + c - m);
}

// Slots run through edge 0 with both corners, the interior row by row, edge 2 with both corners,
// then the inner points of edge 3 and of edge 1. With four segments on each edge these are 0 to 4,
// 5 to 13, 14 to 18, 19 to 21 and 22 to 24. The ends of edges 1 and 3 are corners that edges 0 and
// 2 already own, so they map to those slots.
int32_t PatchVertexSlot(const uint8_t e[4], int edge, int i) {
  const int32_t nu = (e[0] + e[2]) / 2, nv = (e[1] + e[3]) / 2;
  const int32_t inner = (nu - 1) * (nv - 1);
  switch (edge) {
    case 0:
      return i;
    case 2:
      return inner + e[0] + 1 + i;
    case 3:
      if (i == 0) return 0;
      if (i == e[3]) return inner + e[0] + 1;
      return inner + e[0] + e[2] + 1 + i;
    case 1:
      if (i == 0) return e[0];
      if (i == e[1]) return inner + e[0] + 1 + e[2];
      return inner + e[0] + e[2] + e[3] + i;
    default:
      return -1;
  }
}

int32_t PatchNeighbourhood::GetEdgeVertex(int edge, int position) const {
  if (edge < 0 || edge > 3 || slots == nullptr) return -1;
  const CPatchLodState* n = neighbours[edge];
  const int32_t offset = neighbourSlots[edge];
  // A patch fills its first slot before its others, so 0xFFFF there means the neighbour has made
  // no vertices yet. The caller has to preset the table to that value.
  if (n == nullptr || offset < 0 || slots[offset] == 0xFFFF) return -1;
  // The neighbour is taken to touch with its opposite edge, edge 0 against edge 2 and 1 against 3,
  // and the position is used unchanged, so both sides need the same segment count.
  const int32_t slot = PatchVertexSlot(n->edges, (edge + 2) % 4, position);
  return slot < 0 ? -1 : slots[offset + slot];
}

int32_t PatchNeighbourhood::GetCornerVertex(int which) const {
  if (which < 4 || which > 7 || slots == nullptr) return -1;
  const CPatchLodState* n = neighbours[which];
  const int32_t offset = neighbourSlots[which];
  if (n == nullptr || offset < 0 || slots[offset] == 0xFFFF) return -1;
  // The diagonal neighbour touches this patch with its opposite corner.
  int32_t slot;
  switch (which) {
    case 4:
      slot = PatchVertexSlot(n->edges, 2, n->edges[2]);
      break;
    case 5:
      slot = PatchVertexSlot(n->edges, 2, 0);
      break;
    case 6:
      slot = 0;
      break;
    default:
      slot = PatchVertexSlot(n->edges, 0, n->edges[0]);
      break;
  }
  return slots[offset + slot];
}

void PatchBuildLodIndices(CPatchLodState& state, uint16_t* triangles, size_t triangleStride,
                          float* parameters, size_t parameterStride, bool flip, PatchNeighbourhood* nb) {
  const uint8_t* e = state.edges;
  // Interior columns and rows follow the mean of two opposite edges, rounded down: edges of 4 and
  // 8 segments give 6, 1 and 2 give 1.
  const int32_t nu = (e[0] + e[2]) / 2, nv = (e[1] + e[3]) / 2;
  const int32_t sum = e[0] + e[1] + e[2] + e[3];
  int32_t vertices = 0, tris = 0;
  if (nu == 0 || nv == 0) {
    vertices = tris = 0;
  } else if (nu == 1 || nv == 1) {
    // Without interior points the patch is a polygon of its border vertices, and n vertices make n
    // - 2 triangles.
    vertices = sum;
    tris = sum - 2;
  } else {
    vertices = (nu - 1) * (nv - 1) + sum;
    // Two triangles per interior cell, plus a ring with one triangle per border segment and one
    // per segment of the interior's outline. Four segments on each edge give 16 + 2 * (4 + 2 + 2)
    // = 32.
    tris = sum + 2 * ((nu - 2) * (nv - 2) + (nu - 2) + (nv - 2));
  }
  state.vertexCount = uint16_t(vertices);
  state.triangleCount = uint16_t(tris);
  // The counts are already in the state here, so a call without a triangle output serves as a pure
  // count, as in UpdateEdges.
  if (triangles == nullptr || e[0] == 0 || e[1] == 0 || e[2] == 0 || e[3] == 0 || vertices == 0) return;

  // Vertex numbers by slot; without a neighbourhood the slot is the number.
  uint16_t* slotTable =
      nb != nullptr && nb->slots != nullptr && nb->slotOffset >= 0 ? nb->slots + nb->slotOffset : nullptr;
  uint32_t running = nb != nullptr ? nb->runningCount : 0;
  int32_t slot = 0;
  // Gives the next slot its vertex number. A shared vertex keeps the number its first patch gave
  // it and its parameters are not written again; a new one takes the running number, which is also
  // its index in the parameter output.
  auto place = [&](int32_t shared, float u, float v) -> bool {
    int32_t number = shared;
    if (number < 0) {
      if (nb != nullptr && running >= nb->vertexLimit) return false;
      number = int32_t(running++);
      if (parameters != nullptr) {
        auto* p = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(parameters) +
                                           size_t(number) * parameterStride);
        p[0] = u;
        p[1] = v;
      }
    }
    if (slotTable != nullptr) slotTable[slot] = uint16_t(number);
    ++slot;
    return true;
  };
  auto edgeShared = [&](int edge, int position) {
    return nb != nullptr ? nb->GetEdgeVertex(edge, position) : -1;
  };
  // A corner may have been made by either edge neighbour or by the diagonal one, so all three are
  // asked before a new vertex is made.
  auto cornerShared = [&](int edgeA, int posA, int edgeB, int posB, int diagonal) {
    if (nb == nullptr) return -1;
    int32_t v = nb->GetEdgeVertex(edgeA, posA);
    if (v < 0) v = nb->GetEdgeVertex(edgeB, posB);
    if (v < 0) v = nb->GetCornerVertex(diagonal);
    return v;
  };
  // Slot order: corner (0,0), edge 0, corner (1,0), interior, corner (0,1),
  // edge 2, corner (1,1), edge 3, edge 1.
  if (!place(cornerShared(0, 0, 3, 0, 4), 0.0f, 0.0f)) return;
  for (int i = 1; i < e[0]; ++i)
    if (!place(edgeShared(0, i), float(i) / e[0], 0.0f)) return;
  if (!place(cornerShared(0, e[0], 1, 0, 5), 1.0f, 0.0f)) return;
  for (int j = 1; j < nv; ++j)
    for (int i = 1; i < nu; ++i)
      if (!place(-1, float(i) / nu, float(j) / nv)) return;
  if (!place(cornerShared(2, 0, 3, e[3], 7), 0.0f, 1.0f)) return;
  for (int i = 1; i < e[2]; ++i)
    if (!place(edgeShared(2, i), float(i) / e[2], 1.0f)) return;
  if (!place(cornerShared(2, e[2], 1, e[1], 6), 1.0f, 1.0f)) return;
  for (int j = 1; j < e[3]; ++j)
    if (!place(edgeShared(3, j), 0.0f, float(j) / e[3])) return;
  for (int j = 1; j < e[1]; ++j)
    if (!place(edgeShared(1, j), 1.0f, float(j) / e[1])) return;
  if (nb != nullptr) nb->runningCount = running;

  auto vertexOf = [&](int32_t s) -> int32_t { return slotTable != nullptr ? slotTable[s] : s; };
  auto edgeVertex = [&](int edge, int position) { return vertexOf(PatchVertexSlot(e, edge, position)); };
  // Interior points start behind the e[0] + 1 slots of edge 0, in rows of nu - 1. With four
  // segments on each edge, point (2, 3) is 5 + 2 * 3 + 1 = 12.
  auto interior = [&](int i, int j) { return vertexOf(e[0] + 1 + (j - 1) * (nu - 1) + (i - 1)); };
  TriangleSink sink{triangles, triangleStride, flip};

  if (nu >= 2 && nv >= 2) {
    for (int j = 1; j + 1 < nv; ++j)
      for (int i = 1; i + 1 < nu; ++i) {
        const int32_t a = interior(i, j), b = interior(i + 1, j), c = interior(i, j + 1),
                      d = interior(i + 1, j + 1);
        sink.Emit(a, d, c);
        sink.Emit(d, a, b);
      }
    // Each border edge is joined to the interior row or column beside it.
    const int order[4] = {0, 2, 3, 1};
    for (int edge : order) {
      const int count = e[edge];
      const bool alongU = edge == 0 || edge == 2;
      const int innerCount = alongU ? nu - 1 : nv - 1;
      const int segments = alongU ? nu : nv;
      auto innerVertex = [&](int k) {
        switch (edge) {
          case 0:
            return interior(k + 1, 1);
          case 2:
            return interior(k + 1, nv - 1);
          case 3:
            return interior(1, k + 1);
          default:
            return interior(nu - 1, k + 1);
        }
      };
      // On a tie, edges 0 and 1 step along the interior first, edges 2 and 3 along the border.
      const bool innerOnTies = edge == 0 || edge == 1;
      int b = 0, k = 0;
      // Zips the border to the interior line beside it. Each step emits one triangle and moves one
      // side on, whichever gives the shorter link along the edge, so count + innerCount - 1
      // triangles result. This lets the two sides have different segment counts.
      while (b < count || k < innerCount - 1) {
        const float pb = float(b) / count, pi = float(k + 1) / segments;
        // A side that has reached its end gets the largest distance, so the other side is the one
        // to move.
        const float borderNext = b < count ? std::fabs(float(b + 1) / count - pi) : FLT_MAX;
        const float innerNext = k < innerCount - 1 ? std::fabs(float(k + 2) / segments - pb) : FLT_MAX;
        const bool advanceInner = innerNext < borderNext || (innerNext == borderNext && innerOnTies);
        const int32_t iv = innerVertex(k), bv = edgeVertex(edge, b);
        const int32_t next = advanceInner ? innerVertex(k + 1) : edgeVertex(edge, b + 1);
        // Swapping the first two vertices keeps the winding alike on all four borders and equal to
        // that of the interior cells.
        if (edge == 0 || edge == 1)
          sink.Emit(iv, bv, next);
        else
          sink.Emit(bv, iv, next);
        if (advanceInner)
          ++k;
        else
          ++b;
      }
    }
    return;
  }

  // Too few segments for an interior: the border alone.
  int k = -1;
  // Here one pair of opposite edges averages to 1, so it has 1 and 1 or 1 and 2 segments. The loop
  // picks the one with a single segment, and the strip starts at the edge opposite.
  for (int c = 0; c < 4; ++c)
    if (e[c] <= 1 && e[(c + 2) % 4] <= 2) {
      k = c;
      break;
    }
  if (k < 0) return;
  const int o = (k + 2) % 4, a = (o + 3) % 4, bEdge = (o + 1) % 4;
  // The two side edges are walked away from edge o. Edges 0 and 3 lie where the side positions
  // begin, edges 1 and 2 where they end, so the walk counts up or down.
  const bool upward = o == 0 || o == 3;
  const int d = upward ? 1 : -1;
  int pa = upward ? 0 : e[a], pb = upward ? 0 : e[bEdge];
  const int endA = upward ? e[a] : 0, endB = upward ? e[bEdge] : 0;
  // The middle vertex of a two-segment edge is joined to the first segment of both sides by three
  // triangles; the rest is a plain strip.
  if (e[o] == 2) {
    const int32_t a0 = edgeVertex(a, pa), b0 = edgeVertex(bEdge, pb);
    const int32_t a1 = edgeVertex(a, pa + d), b1 = edgeVertex(bEdge, pb + d), m = edgeVertex(o, 1);
    sink.Emit(b0, b1, m);
    sink.Emit(m, a1, a0);
    sink.Emit(m, b1, a1);
    pa += d;
    pb += d;
  }
  while (pa != endA || pb != endB) {
    bool advanceA;
    if (pa == endA) {
      advanceA = false;
    } else if (pb == endB) {
      advanceA = true;
    } else {
      // Compares the two possible cross links by how far they slant along the strip; the shorter
      // one wins, and side a on a tie.
      const float x = std::fabs(float(pb + d) / e[bEdge] - float(pa) / e[a]);
      const float y = std::fabs(float(pa + d) / e[a] - float(pb) / e[bEdge]);
      advanceA = y <= x;
    }
    const int32_t ca = edgeVertex(a, pa), cb = edgeVertex(bEdge, pb);
    if (advanceA) {
      sink.Emit(ca, cb, edgeVertex(a, pa + d));
      pa += d;
    } else {
      sink.Emit(ca, cb, edgeVertex(bEdge, pb + d));
      pb += d;
    }
  }
}

void CPatchLod::Init(const CPatchLodData* surface, float angleThreshold, bool keepSavedStates) {
  (void)angleThreshold;  // every patch starts at level 3 whatever the threshold
  // The surface is only pointed to, so it has to outlive this object or the next Init.
  Release();
  m_Surface = surface;
  const size_t count = surface != nullptr ? surface->m_Patches.size() : 0;
  m_States.assign(count, CPatchLodState());
  for (CPatchLodState& s : m_States) s.level = 3;
  // The edge counts depend on the levels of neighbours too, so they are derived once all levels
  // are set.
  UpdateEdges();
  if (keepSavedStates) {
    m_SavedStates = m_States;
    m_Marks.assign(count, 0xFFFF);
  }
}

void CPatchLod::Release() {
  m_States.clear();
  m_SavedStates.clear();
  m_Marks.clear();
}

void CPatchLod::Update(const PatchLodView& view) {
  if (m_Surface == nullptr) return;
  const float distance = PatchDistanceEstimate(view.ownerWorld - view.cameraWorld);
  const float radius = view.radius;
  auto patchFigures = [&](const PatchRecord& patch, float& angle, float& size, C3DVector& origin) {
    const PatchLodControlPoint* p0 = m_Surface->GetControlRow(patch, 0, 0);
    const PatchLodControlPoint* p33 = m_Surface->GetControlRow(patch, 3, 3);
    // The larger of the first two curvature bytes as an angle: 64 gives pi / 4. The size is the
    // estimated distance between opposite corner points.
    angle = float(std::max(patch.m_Curvature[0], patch.m_Curvature[1])) * kPi / 256.0f;
    if (p0 == nullptr || p33 == nullptr) {
      size = 0.0f;
      origin = C3DVector();
      return;
    }
    origin.Set(p0->m_Position[0], p0->m_Position[1], p0->m_Position[2]);
    size =
        PatchDistanceEstimate(C3DVector(p33->m_Position[0], p33->m_Position[1], p33->m_Position[2]) - origin);
  };
  if (distance < 3.0f * radius) {
    // Levels stay until the camera has moved more than 32 units. The far-off starting value of
    // m_LastCamera lets the first update through.
    if ((view.cameraWorld - m_LastCamera).LengthSquared() <= 1024.0f) return;
    DebugPrintf("Patch Updating Face-Level LOD: CamFOV = %f\n", double(view.fov));
    m_LastCamera = view.cameraWorld;
    for (size_t n = 0; n < m_States.size() && n < m_Surface->m_Patches.size(); ++n) {
      float angle, size;
      C3DVector origin;
      patchFigures(m_Surface->m_Patches[n], angle, size, origin);
      // The lower bound of 32 keeps the divisor from vanishing when the camera is at the patch.
      const float dp = std::max(PatchDistanceEstimate(view.cameraLocal - origin), 32.0f);
      float e = view.ownerScale * angle * size / (view.tanHalfFov * dp);
      uint16_t level = 0;
      // Each level halves the error: 0.5 falls to 0.25, 0.125 and 0.0625, which gives level 3.
      // Level 4 is the ceiling.
      while (e > 0.1f && level < 4) {
        e *= 0.5f;
        ++level;
      }
      m_States[n].level = level;
    }
  } else {
    // This branch starts at three radii, so with a positive radius the difference is at least two
    // radii and the division holds.
    const float s = radius / ((distance - radius) * view.tanHalfFov);
    if (std::fabs(s - m_LastSize) <= 0.1f) return;
    DebugPrintf("Patch Updating Object-Level LOD: CamFOV = %f\n", double(view.fov));
    m_LastSize = s;
    plat::debug::OutputDebugString("Patch Updating Mesh-Level LOD\n");
    for (size_t n = 0; n < m_States.size() && n < m_Surface->m_Patches.size(); ++n) {
      float angle, size;
      C3DVector origin;
      patchFigures(m_Surface->m_Patches[n], angle, size, origin);
      float e = view.ownerScale * angle * size / ((distance - radius) * view.tanHalfFov);
      // Counting starts at 3 here, so a patch ends at level 3 or 4.
      uint16_t level = 3;
      while (e > 0.1f && level < 4) {
        e *= 0.5f;
        ++level;
      }
      m_States[n].level = level;
    }
  }
  UpdateEdges();
}

void CPatchLod::UpdateEdges() {
  if (m_Surface == nullptr) return;
  const size_t count = std::min(m_States.size(), m_Surface->m_Patches.size());
  for (size_t n = 0; n < count; ++n) {
    const PatchRecord& patch = m_Surface->m_Patches[n];
    CPatchLodState& state = m_States[n];
    const int level = state.level;
    for (int k = 0; k < 4; ++k) {
      const int o = patch.m_LevelOffsets[k];
      const uint16_t other = patch.m_Neighbours[k];
      int exponent;
      if (other == kPatchNoNeighbour || (other != kPatchFixedEdge && other >= count)) {
        exponent = level;
      } else if (other == kPatchFixedEdge) {
        exponent = std::max(level, o);
      } else {
        const int touching = (patch.m_NeighbourEdges >> (2 * k)) & 3;
        const int otherLevel = m_States[other].level;
        // Without an offset both sides take the mean of their levels and so agree on a shared
        // edge: levels 3 and 2 give 2, or four segments. With an offset, the neighbour's level or
        // its own offset at the touching edge, whichever is larger, is lowered by it.
        if (o != 0)
          exponent = std::max(otherLevel, int(m_Surface->m_Patches[other].m_LevelOffsets[touching])) - o;
        else
          exponent = (level + otherLevel) / 2;
      }
      // The mask keeps the shift defined. Exponents -1 and 8 both leave 0 in the byte, and an edge
      // of 0 segments gets no triangles.
      state.edges[k] = uint8_t(1u << (unsigned(exponent) & 31u));
    }
    PatchBuildLodIndices(state, nullptr, 0, nullptr, 0, false, nullptr);
  }
}
