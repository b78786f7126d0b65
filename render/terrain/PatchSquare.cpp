#include "render/terrain/PatchSquare.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/math/RayInfo.h"
#include "render/scene/PatchLodMesh.h"
#include "render/scene/SimpleMesh.h"
#include "render/terrain/PatchNode.h"
#include "render/terrain/PatchRayMesh.h"

void CubicBernstein(float t, float b[4], float d[4]) {
  const float s = 1.0f - t;
  b[0] = s * s * s;
  b[1] = 3.0f * t * s * s;
  b[2] = 3.0f * t * t * s;
  b[3] = t * t * t;
  d[0] = -3.0f * s * s;
  d[1] = 3.0f * s * s - 6.0f * t * s;
  d[2] = 6.0f * t * s - 3.0f * t * t;
  d[3] = 3.0f * t * t;
}

CPatchSquare::CPatchSquare() : CPatchChild(1), m_ControlPoints{} {}
CPatchSquare::CPatchSquare(PointsReadNext) : CPatchChild(1) {}
CPatchSquare::~CPatchSquare() = default;

std::unique_ptr<CPatchSquare> CPatchSquare::Create() {
  return std::make_unique<CPatchSquare>();
}

namespace {

#if defined(__SSE2__)
// The box of 16 points laid out as the leaf and its record hold them (five
// words each): CBox::ExtendToPoint over the points in order, on a point's
// first four words at once (the fourth, s, is carried along and dropped):
// min and max take their second operand when either is a NaN or the two are
// equal, so a NaN word never moves a bound and of equal words (0 and -0)
// the first stays, as there. The points are folded in four runs side by
// side (a quarter of the chain of steps); each run after the first starts
// from the infinities, so that a NaN at its start is passed over as in
// order, and the runs are joined with the earlier as second operand. The
// bounds come in two registers (the fourth lane unused).
struct PointLanes {
  __m128 lo, hi;
};

[[gnu::always_inline]] inline PointLanes FoldPointLanes(const uint8_t* points) {
  static_assert(sizeof(PatchControlPoint) == 20);
  const auto at = [points](int k) { return _mm_loadu_ps(reinterpret_cast<const float*>(points + 20 * k)); };
  const __m128 top = _mm_set1_ps(HUGE_VALF), bottom = _mm_set1_ps(-HUGE_VALF);
  __m128 lows[4], highs[4];
  lows[0] = highs[0] = at(0);
  for (int r = 1; r < 4; ++r) {
    lows[r] = _mm_min_ps(at(4 * r), top);
    highs[r] = _mm_max_ps(at(4 * r), bottom);
  }
  for (int i = 1; i < 4; ++i)
    for (int r = 0; r < 4; ++r) {
      const __m128 p = at(4 * r + i);
      lows[r] = _mm_min_ps(p, lows[r]);
      highs[r] = _mm_max_ps(p, highs[r]);
    }
  return {_mm_min_ps(_mm_min_ps(lows[3], lows[2]), _mm_min_ps(lows[1], lows[0])),
          _mm_max_ps(_mm_max_ps(highs[3], highs[2]), _mm_max_ps(highs[1], highs[0]))};
}

CBox FoldPointBox(const uint8_t* points) {
  const PointLanes lanes = FoldPointLanes(points);
  float words[8];
  _mm_storeu_ps(words, lanes.lo);
  _mm_storeu_ps(words + 4, lanes.hi);
  CBox box;
  box.min.Set(words[0], words[1], words[2]);
  box.max.Set(words[4], words[5], words[6]);
  return box;
}

// What SetPointBox makes of FoldPointBox's box, straight from the registers:
// a box handed back through memory in single words and then copied in wider
// moves makes every copy wait until the words have reached the cache. The
// box is stored in the two moves a copy of it takes (16 and 8 bytes), and
// the radius is worked out from the lanes with the same steps as there.
void StorePointBox(CPatchChild& leaf, const PointLanes& lanes) {
  static_assert(sizeof(CBox) == 24 && offsetof(CBox, max) == 12 && sizeof(C3DVector) == 12);
  const __m128 lo = lanes.lo, hi = lanes.hi;
  // (lo.x, lo.y, lo.z, hi.x), then (hi.y, hi.z).
  const __m128 joint = _mm_shuffle_ps(hi, lo, _MM_SHUFFLE(2, 2, 0, 0));
  _mm_storeu_ps(&leaf.m_Box.min.x, _mm_shuffle_ps(lo, joint, _MM_SHUFFLE(0, 2, 1, 0)));
  _mm_storel_pi(reinterpret_cast<__m64*>(&leaf.m_Box.max.y), _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(3, 3, 2, 1)));
  const __m128 extent = _mm_sub_ps(hi, lo);
  const C3DVector d(_mm_cvtss_f32(extent),
                    _mm_cvtss_f32(_mm_shuffle_ps(extent, extent, _MM_SHUFFLE(1, 1, 1, 1))),
                    _mm_cvtss_f32(_mm_shuffle_ps(extent, extent, _MM_SHUFFLE(2, 2, 2, 2))));
  leaf.m_Radius = 0.5f * d.Length();
}
#endif

}  // namespace

CBox CPatchSquare::GetControlPointBox() const {
#if defined(__SSE2__)
  return FoldPointBox(reinterpret_cast<const uint8_t*>(m_ControlPoints));
#else
  CBox box;
  box.min = box.max = m_ControlPoints[0].Position();
  for (const PatchControlPoint& p : m_ControlPoints) box.ExtendToPoint(p.Position());
  return box;
#endif
}

void CPatchSquare::RecomputeBounds() {
  SetPointBox(GetControlPointBox());
}

void CPatchSquare::BoundsChanged() {
  RecomputeBounds();
  if (m_Parent != nullptr) m_Parent->BoundsChanged();
}

void CPatchSquare::Turn(int m) {
  m = ((m % 4) + 4) % 4;
  if (m == 0) return;
  // Where each point comes from after 0 to 3 quarter turns: one turn gives
  // Point(i, j) the point at j + 4 * (3 - i). All turns in one move.
  static const auto kFrom = [] {
    std::array<std::array<uint8_t, 16>, 4> from{};
    for (int k = 0; k < 16; ++k) from[0][size_t(k)] = uint8_t(k);
    for (size_t t = 1; t < 4; ++t)
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) from[t][size_t(i + 4 * j)] = from[t - 1][size_t(j + 4 * (3 - i))];
    return from;
  }();
  PatchControlPoint old[16];
  std::copy(m_ControlPoints, m_ControlPoints + 16, old);
  for (int k = 0; k < 16; ++k) m_ControlPoints[k] = old[kFrom[size_t(m)][size_t(k)]];
}

void CPatchSquare::InitFromHeightGrid(const float* heights, const float* normals, int32_t column, int32_t row,
                                      int32_t stride, int32_t columns, int32_t rows) {
  const int32_t a[4] = {std::max(column - 1, 0), column, column + 1, std::min(column + 2, columns - 1)};
  const int32_t b[4] = {std::min(rows - row, rows - 1), rows - row - 1, rows - row - 2,
                        std::max(rows - row - 3, 0)};
  const float sx = g_PatchGridSpacing[0], sy = g_PatchGridSpacing[1];
  auto sample = [&](int32_t ca, int32_t rb) {
    return C3DVector(float(ca) * sx, float(rb) * sy, heights[size_t(rb) * size_t(stride) + size_t(ca)]);
  };
  // Index i runs along the window rows (decreasing y), j along the columns.
  if (normals == nullptr) {
    static const float M[4][4] = {{0.0f, 1.0f, 0.0f, 0.0f},
                                  {-1.0f / 6.0f, 1.0f, 1.0f / 6.0f, 0.0f},
                                  {0.0f, 1.0f / 6.0f, 1.0f, -1.0f / 6.0f},
                                  {0.0f, 0.0f, 1.0f, 0.0f}};
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        if (i != 0 && i != 3 && j != 0 && j != 3) continue;
        C3DVector p;
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) {
            const float w = M[i][r] * M[j][c];
            if (w != 0.0f) p += sample(a[c], b[r]) * w;
          }
        Point(i, j).SetPosition(p);
      }
  } else {
    struct Corner {
      int i, j;
      int32_t ca, rb;
    };
    const Corner corners[4] = {
        {0, 0, a[1], b[1]}, {3, 0, a[1], b[2]}, {0, 3, a[2], b[1]}, {3, 3, a[2], b[2]}};
    for (const Corner& c : corners) Point(c.i, c.j).SetPosition(sample(c.ca, c.rb));
    const C3DVector p0 = Point(0, 0).Position(), p3 = Point(3, 0).Position(), p12 = Point(0, 3).Position(),
                    p15 = Point(3, 3).Position();
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        if ((i != 0 && i != 3 && j != 0 && j != 3) || ((i == 0 || i == 3) && (j == 0 || j == 3))) continue;
        // x and y at the thirds of the corner lattice cell.
        const float fu = float(i) / 3.0f, fv = float(j) / 3.0f;
        C3DVector p =
            p0 * ((1 - fu) * (1 - fv)) + p3 * (fu * (1 - fv)) + p12 * ((1 - fu) * fv) + p15 * (fu * fv);
        // z on the tangent plane of the nearer corner.
        const Corner& near = corners[(i >= 2 ? 1 : 0) + (j >= 2 ? 2 : 0)];
        const float* n = normals + 3 * (size_t(near.rb) * size_t(stride) + size_t(near.ca));
        const C3DVector corner = Point(near.i, near.j).Position();
        p.z = corner.z;
        if (n[2] > 1e-6f) p.z = corner.z - (n[0] * (p.x - corner.x) + n[1] * (p.y - corner.y)) / n[2];
        Point(i, j).SetPosition(p);
      }
  }
  FinishInnerPoints();
  RecomputeBounds();
}

void CPatchSquare::FinishInnerPoints() {
  auto twist = [&](int ti, int tj, int ai, int aj, int bi, int bj, int ci, int cj) {
    Point(ti, tj).SetPosition(Point(ai, aj).Position() + Point(bi, bj).Position() - Point(ci, cj).Position());
  };
  twist(1, 1, 1, 0, 0, 1, 0, 0);
  twist(2, 1, 2, 0, 3, 1, 3, 0);
  twist(1, 2, 0, 2, 1, 3, 0, 3);
  twist(2, 2, 3, 2, 2, 3, 3, 3);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      Point(i, j).s = float(j) / 3.0f;
      Point(i, j).t = float(i) / 3.0f;
    }
}

C3DVector& CPatchSquare::GetPositionAt(C3DVector& out, float u, float v) const {
  const bool uEnd = u == 0.0f || u == 1.0f, vEnd = v == 0.0f || v == 1.0f;
  if (uEnd && vEnd) {
    out = Point(u == 1.0f ? 3 : 0, v == 1.0f ? 3 : 0).Position();
    return out;
  }
  float bu[4], bv[4], d[4];
  CubicBernstein(u, bu, d);
  CubicBernstein(v, bv, d);
  C3DVector sum;
  if (vEnd) {
    const int j = v == 1.0f ? 3 : 0;
    for (int i = 0; i < 4; ++i) sum += Point(i, j).Position() * bu[i];
  } else if (uEnd) {
    const int i = u == 1.0f ? 3 : 0;
    for (int j = 0; j < 4; ++j) sum += Point(i, j).Position() * bv[j];
  } else {
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) sum += Point(i, j).Position() * (bu[i] * bv[j]);
  }
  out = sum;
  return out;
}

C3DVector& CPatchSquare::GetNormalAt(C3DVector& out, float u, float v) const {
  float bu[4], du[4], bv[4], dv[4];
  CubicBernstein(u, bu, du);
  CubicBernstein(v, bv, dv);
  C3DVector pu, pv;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const C3DVector p = Point(i, j).Position();
      pu += p * (du[i] * bv[j]);
      pv += p * (bu[i] * dv[j]);
    }
  C3DVector n = CrossProduct(pu, pv);
  const float length = n.Length();
  if (length < 0.000001f)
    out.Set(1.0f, 0.0f, 0.0f);
  else
    out = n * (1.0f / length);
  return out;
}

void CPatchSquare::SampleSurface(float u, float v, C3DVector& point, C3DVector& normal) const {
  GetPositionAt(point, u, v);
  GetNormalAt(normal, u, v);
}

bool CPatchSquare::RayTest(RayInfo& ray, bool nearest, int32_t level) const {
  const bool refine = level < 0;
  const int32_t n = level >= 0 ? level : ~level;
  ray.hit.t = FLT_MAX;
  RayInfo copy = ray;
  bool taken = false;
  float u = 0.0f, v = 0.0f;
  CIntersectionHit best;
  auto take = [&](float hu, float hv) {
    best = copy.hit;
    u = hu;
    v = hv;
    taken = true;
  };
  if (n == 0) {
    const C3DVector p0 = Point(0, 0).Position(), p3 = Point(3, 0).Position(), p12 = Point(0, 3).Position(),
                    p15 = Point(3, 3).Position();
    copy.hit.Reset();
    if (copy.TestTriangle(p0, p12, p3, CSimpleMesh::FaceNormal(p0, p12, p3), false, 0))
      take(copy.hit.v, copy.hit.u);
    if (nearest || !taken) {
      const float before = taken ? best.t : FLT_MAX;
      copy.hit.Reset();
      if (copy.TestTriangle(p15, p3, p12, CSimpleMesh::FaceNormal(p15, p3, p12), false, 0) &&
          copy.hit.t < before)
        take(1.0f - copy.hit.v, 1.0f - copy.hit.u);
    }
  } else {
    // The uniform tessellation with n segments on every edge: kept for the
    // patch while a task of many rays (the lightmap bake) runs.
    const uint32_t segments = uint32_t(std::min<int32_t>(n, 255));
    if (CPatchRayMeshCache* cache = CPatchRayMeshCache::Active()) {
      taken = cache->Get(*this, segments).Trace(copy, nearest, best, u, v);
    } else {
      // One tessellation per thread, rebuilt in its own storage: a ray test
      // of every frame (the pointer's ground point) allocates nothing.
      thread_local CPatchRayMesh mesh;
      mesh.Build(*this, segments);
      taken = mesh.Trace(copy, nearest, best, u, v);
    }
  }
  if (!taken) return false;
  ray.hit = best;
  ray.hit.u = u;
  ray.hit.v = v;
  if (refine) SampleSurface(u, v, ray.hit.point, ray.hit.normal);
  return true;
}

void CPatchSquare::GetParamsAt(float uv[2], float x, float y, int32_t level) const {
  RayInfo ray(C3DVector(x, y, m_Box.max.z + 10.0f), C3DVector(x, y, m_Box.min.z - 10.0f));
  ray.flags = 1;
  if (RayTest(ray, false, level)) {
    uv[0] = ray.hit.u;
    uv[1] = ray.hit.v;
  } else {
    uv[0] = uv[1] = -1.0f;
  }
}

namespace {

// The points' bytes, point by point as a 16-byte move (x, y, z, s) and a
// 4-byte one (t): the box made next loads each point's first four words,
// which the processor then takes straight from the one store that wrote
// them (the string move a compiler makes of one copy this long is slower to
// start than the whole copy, and a load that spans two stores waits).
void CopyPointBytes(PatchControlPoint* to, const uint8_t* from) {
#if defined(__SSE2__)
  static_assert(sizeof(PatchControlPoint) == 20);
#pragma GCC unroll 16
  for (int k = 0; k < 16; ++k) {
    _mm_storeu_ps(&to[k].x, _mm_loadu_ps(reinterpret_cast<const float*>(from + 20 * k)));
    std::memcpy(&to[k].t, from + 20 * k + 16, 4);
  }
#else
  std::memcpy(to, from, 16 * sizeof(PatchControlPoint));
#endif
}

}  // namespace

// Leaf record: version 0, the header, the control points, the neighbours'
// table indexes (65535 for none). A read makes the box of the points.
bool CPatchSquare::SerializeLeaf(CPatchStream& stream, bool writing) {
  // A point is its five words in order, as the record holds them.
  static_assert(sizeof(PatchControlPoint) == 20 && std::is_trivially_copyable_v<PatchControlPoint>);
  static_assert(kMinimumRecordBytes == 1 + 6 + sizeof(m_ControlPoints) + 8);
  const CPatchNode* root = m_Root;
  const int32_t count = root != nullptr ? root->GetNumLeafs() : 0;
  uint16_t indexes[4];
  bytefields::Cursor& in = stream.In();
  if (!writing && in.Has(kMinimumRecordBytes) && in.Here()[0] == 0 && in.Here()[1] == 0 &&
      in.Here()[2] == 0x80) {
    // The record as every cache holds it (no reference word), in one step:
    // thousands are read in a row.
    const uint8_t* p = in.Here();
    m_InnerEdges = bytefields::U16(p + 3);
    m_InnerCorners = bytefields::U16(p + 5);
    CopyPointBytes(m_ControlPoints, p + 7);
    // The box from the record's bytes, which are at hand, rather than from
    // the points just stored (a load waits for stores it spans, and those
    // wait for the leaf's memory).
#if defined(__SSE2__)
    StorePointBox(*this, FoldPointLanes(p + 7));
#else
    CPatchSquare::RecomputeBounds();
#endif
    std::memcpy(indexes, p + 7 + sizeof(m_ControlPoints), sizeof(indexes));
    in.Skip(kMinimumRecordBytes);
  } else {
    uint8_t version = 0;
    if (!PatchFileMove(stream, &version, 1, writing) || version != 0) return false;
    if (!CPatchChild::Serialize(stream, writing)) return false;
    if (!PatchFileMove(stream, m_ControlPoints, sizeof(m_ControlPoints), writing)) return false;
    if (writing) {
      for (int side = 0; side < 4; ++side)
        indexes[side] = m_Neighbours[side] != nullptr ? m_Neighbours[side]->m_LeafIndex : 65535;
      return PatchFileMove(stream, indexes, sizeof(indexes), true);
    }
    if (!PatchFileMove(stream, indexes, sizeof(indexes), false)) return false;
    CPatchSquare::RecomputeBounds();
  }
  for (int side = 0; side < 4; ++side) {
    const uint16_t index = indexes[side];
    if (index == 65535) {
      m_Neighbours[side] = nullptr;
    } else if (root == nullptr || int32_t(index) >= count) {
      return false;
    } else {
      m_Neighbours[side] = root->GetLeafTable()[index];
    }
  }
  return true;
}

bool CPatchSquare::Serialize(CPatchStream& stream, bool writing) {
  return SerializeLeaf(stream, writing);
}
