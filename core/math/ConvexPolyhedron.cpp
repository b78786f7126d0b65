/*
 * Keeps a convex solid as vertices, faces and half-edges linked by 16-bit numbers, and builds,
 * clips and queries it. Face planes evaluate positive outside the solid. Building and clipping end
 * in Finalize, which derives planes and bounds and checks the links; when it fails, the callers
 * empty the shape. Clipping first marks removed parts in place and then has Compact renumber what
 * is left, so vertices must refer to live edges before that call. The 2D hull code supplies the
 * outlines with which ContainsBox refines its answer.
 */
#include "core/math/ConvexPolyhedron.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <span>

#include "core/diag/DebugLog.h"
#include "core/math/Camera.h"
#include "core/math/Geometry.h"
#include "platform/debug/Debug.h"

namespace {

// Indices are 16-bit and 0xFFFF is reserved, so no list may grow past this.
constexpr size_t kMaxElements = 0xFFFF;

// A removed face keeps its slot until Compact runs, so that the other face numbers stay valid.
// Loops over m_Faces have to skip such slots.
bool FaceLive(const PolyFace& f) {
  return f.edge != kPolyNone;
}

// index refers to the caller's point list; angle and dist2 are measured from the pivot.
struct HullEntry {
  int index;
  float angle, dist2;
};
struct HullScratch {
  std::vector<HullEntry> sorted;
  std::vector<int> stack;
  std::vector<float> points;
};
// One set of lists per thread: the next hull on the same thread overwrites the contents, so
// results have to be used or copied before that.
HullScratch& HullWork() {
  thread_local HullScratch work;
  return work;
}

// A Graham scan from the lowest point; the hull ends up on stack with the
// last point found on top. Kept free of the heap once the scratch lists have
// grown: outlines are built during the per-frame visibility query.
bool ConvexHull2DStack(const float* points, uint32_t count, std::vector<HullEntry>& sorted,
                       std::vector<int>& stack) {
  stack.clear();
  sorted.clear();
  if (!points || count == 0) return false;
  int pivot = -1;
  float pu = FLT_MAX, pv = FLT_MAX;
  for (uint32_t i = 0; i < count; ++i) {
    const float u = points[2 * i], v = points[2 * i + 1];
    // The lowest point, and the leftmost among equally low ones, is certain to be a corner. It
    // also confines the angles of all others to the range from 0 up to, but not including, pi.
    if (v < pv || (v == pv && u < pu)) {
      pivot = int(i);
      pu = u;
      pv = v;
    }
  }
  // No point passed the comparison, as when all v are NaN.
  if (pivot < 0) return false;

  for (uint32_t i = 0; i < count; ++i) {
    const float du = points[2 * i] - pu, dv = points[2 * i + 1] - pv;
    const float d2 = du * du + dv * dv;
    if (d2 == 0.0f) continue;  // the pivot and its duplicates
    const float angle = std::atan2(dv, du);
    // Directions less than 1e-6 radians apart count as one, since only the farthest point along a
    // ray from the pivot can be a corner.
    auto same = std::find_if(sorted.begin(), sorted.end(),
                             [angle](const HullEntry& e) { return std::fabs(e.angle - angle) < 1e-6f; });
    if (same != sorted.end()) {
      if (d2 > same->dist2) *same = {int(i), angle, d2};  // the farther point of one direction
      continue;
    }
    auto at =
        std::find_if(sorted.begin(), sorted.end(), [angle](const HullEntry& e) { return e.angle > angle; });
    sorted.insert(at, {int(i), angle, d2});
  }
  // The pivot comes last once more so that the closing corner is tested as well. The finished
  // stack therefore has the pivot at the bottom and at the top, a closed ring.
  sorted.push_back({pivot, 0.0f, 0.0f});
  // Fewer than two directions besides the pivot: all points lie on one line or coincide, and no
  // area is enclosed.
  if (sorted.size() < 3) return false;

  auto U = [points](int i) { return points[2 * i]; };
  auto V = [points](int i) { return points[2 * i + 1]; };
  size_t next = 0;
  stack.push_back(pivot);
  for (int k = 0; k < 2; ++k) stack.push_back(sorted[next++].index);
  while (next < sorted.size()) {
    const int p = sorted[next].index;
    // Popping can leave a single entry, with which no turn can be formed, so the point goes in
    // untested.
    if (stack.size() < 2) {
      stack.push_back(p);
      ++next;
      continue;
    }
    const int t = stack.back();
    const int b = stack[stack.size() - 2];
    // Positive for a left turn from b over t to p: (0,0), (1,0), (1,1) gives 0 - 1 * (0 - 1) = 1
    // and p is kept. For (2,0) as p the result is 0 and t is dropped.
    const float cross = (V(b) - V(t)) * (U(p) - U(t)) - (V(p) - V(t)) * (U(b) - U(t));
    if (cross > 0.0f) {
      stack.push_back(p);
      ++next;
    } else {
      stack.pop_back();  // collinear points drop out too
    }
  }
  return true;
}

// Working storage of clipping and compacting, kept per thread so that the
// per-frame visibility query clips without touching the heap once the lists
// have grown to the shapes it sees.
struct ClipFaceInfo {
  // loopStart and loopLength mark the face's section of the shared loops list; the counters say
  // how many of its corners lie on, below and above the plane.
  uint32_t loopStart = 0, loopLength = 0;
  int zero = 0, below = 0, above = 0;
  bool edgeInPlane = false;
};
struct ClipScratch {
  std::vector<float> dist;
  std::vector<ClipFaceInfo> info;
  std::vector<uint16_t> loops;
  std::vector<std::pair<uint32_t, uint16_t>> cuts;
  std::vector<std::pair<uint16_t, uint16_t>> ends;
  std::vector<uint16_t> boundary, ordered;
  std::vector<char> used;
  std::vector<uint16_t> vMap, eMap, fMap;
  std::vector<PolyVertex> vertices;
  std::vector<PolyHalfEdge> edges;
  std::vector<PolyFace> faces;
};
// ClipByPlane and Compact share this storage, and the second runs inside the first. That works
// because they use different lists of it, which has to stay so.
ClipScratch& Scratch() {
  thread_local ClipScratch scratch;
  return scratch;
}

}  // namespace

CPolyhedron& CPolyhedron::operator=(const CPolyhedron& other) {
  // Without this test Clear would empty the source too.
  if (this == &other) return *this;
  Clear();
  m_Vertices = other.m_Vertices;
  m_HalfEdges = other.m_HalfEdges;
  m_Faces = other.m_Faces;
  m_Centroid = other.m_Centroid;
  m_Bounds = other.m_Bounds;
  for (int k = 0; k < 3; ++k) m_Outlines[k] = other.m_Outlines[k];
  return *this;
}

// Empties the lists but keeps their capacity for the next shape. Centroid and bounds retain their
// former values and mean nothing until Finalize runs again.
void CPolyhedron::Clear() {
  m_Vertices.clear();
  m_HalfEdges.clear();
  m_Faces.clear();
  for (auto& o : m_Outlines) o.clear();
}

// One length for scaling tolerances: the longest side plus a quarter of the other two. A box of 10
// by 4 by 2 gives 10 + 0.25 * 6 = 11.5.
float CPolyhedron::SizeMeasure(const CBox& box) {
  float e[3] = {std::fabs(box.max.x - box.min.x), std::fabs(box.max.y - box.min.y),
                std::fabs(box.max.z - box.min.z)};
  std::sort(e, e + 3);
  return e[2] + 0.25f * (e[1] + e[0]);
}

// ---------------------------------------------------------------------------
// Construction

bool CPolyhedron::BuildFromLoops(const std::vector<C3DVector>& points,
                                 const std::vector<std::vector<uint16_t>>& loops,
                                 const std::vector<C3DVector>& normals) {
  // Expects one normal per loop, vertex numbers that lie within points, and loops whose shared
  // edges run in opposite directions in the two faces.
  Clear();
  for (const C3DVector& p : points) m_Vertices.push_back({p, kPolyVertexNoEdge});
  for (size_t f = 0; f < loops.size(); ++f) {
    const auto& loop = loops[f];
    const uint16_t base = uint16_t(m_HalfEdges.size());
    PolyFace face;
    face.normal = normals[f];
    face.edge = base;
    m_Faces.push_back(face);
    for (size_t j = 0; j < loop.size(); ++j) {
      PolyHalfEdge he;
      he.vertex = loop[j];
      he.face = uint16_t(f);
      // The half-edges of a loop are stored in a row and the last returns to the first: with base
      // 6 and three corners, edge 8 continues at 6.
      he.next = uint16_t(base + (j + 1) % loop.size());
      const uint16_t index = uint16_t(m_HalfEdges.size());
      if (m_Vertices[loop[j]].edge == kPolyVertexNoEdge) m_Vertices[loop[j]].edge = index;
      m_HalfEdges.push_back(he);
    }
  }
  // The twin runs the other way along the same two vertices (the last such
  // edge where a broken loop list has more than one). Shapes built from loops
  // are small, so the edges are searched in turn.
  const size_t ne = m_HalfEdges.size();
  for (PolyHalfEdge& he : m_HalfEdges) {
    const uint16_t to = m_HalfEdges[he.next].vertex;
    // An edge without a counterpart keeps this value, which Finalize refuses, so a surface with a
    // hole does not become a shape.
    he.twin = kPolyNone;
    for (size_t k = ne; k-- > 0;) {
      const PolyHalfEdge& other = m_HalfEdges[k];
      if (other.vertex == to && m_HalfEdges[other.next].vertex == he.vertex) {
        he.twin = uint16_t(k);
        break;
      }
    }
  }
  if (!Finalize()) {
    Clear();
    return false;
  }
  return true;
}

// Places the corners of the view volume in the world and builds the solid from them. The near
// depth only matters to the orthographic box; the perspective pyramid reaches right to the eye.
bool CPolyhedron::FromCamera(const CCamera& camera, bool orthographic) {
  Clear();
  // The corners must come from the same kind of view as the shape we build.
  CCamera view = camera;
  view.m_Orthographic = orthographic ? 1 : 0;
  const COrientation& o = view.m_Orientation;
  // A mirrored frame reverses the sense of rotation, so the corner order is reversed as well to
  // keep the loops in step with outward normals.
  const bool mirrored = o.GetRotation().Determinant() < 0.0f;
  // The view volume is made every frame: its lists are kept per thread,
  // the loops once for each kind of view, so that a frame making both kinds
  // (a perspective view and orthographic shadow views) keeps their storage.
  thread_local std::vector<C3DVector> points;
  thread_local std::vector<std::vector<uint16_t>> loopsOfKind[2];
  thread_local std::vector<C3DVector> normals;
  std::vector<std::vector<uint16_t>>& loops = loopsOfKind[orthographic ? 1 : 0];
  points.clear();
  normals.clear();
  size_t loopCount = 0;
  // Overwrites a loop list of an earlier call where there is one, so its storage is used again.
  auto addLoop = [&loopCount, &loops](std::initializer_list<uint16_t> loop) {
    if (loopCount == loops.size()) loops.emplace_back();
    loops[loopCount++].assign(loop);
  };
  if (!orthographic) {
    // A pyramid open towards the eye: apex 0, far corners 1..4.
    static const int kOrder[2][4] = {{0, 1, 3, 2}, {2, 3, 1, 0}};
    points.push_back(o.position);
    // The order 0, 1, 3, 2 walks round the rectangle: top left, top right, bottom right, bottom
    // left. Plain counting would cross it diagonally.
    for (int i = 0; i < 4; ++i)
      points.push_back(o.TransformPoint(view.GetViewPlaneCorners(kOrder[mirrored][i], view.m_Far)));
    addLoop({1, 4, 3, 2});
    normals.push_back(o.rows[0]);
    for (uint16_t i = 0; i < 4; ++i) {
      // The last triangle wraps round: i = 3 joins corner 4 with corner 1.
      const uint16_t a = uint16_t(1 + i), b = uint16_t(1 + (i + 1) % 4);
      addLoop({0, a, b});
      normals.push_back(Normalized(CrossProduct(points[b] - points[0], points[a] - points[0])));
    }
  } else {
    // A box: near corners 0..3, far corners 4..7.
    static const int kOrder[2][4] = {{0, 1, 3, 2}, {1, 0, 2, 3}};
    for (float depth : {view.m_Near, view.m_Far})
      for (int i = 0; i < 4; ++i)
        points.push_back(o.TransformPoint(view.GetViewPlaneCorners(kOrder[mirrored][i], depth)));
    // A side's normal follows from the two corners it joins: both top +z,
    // both bottom -z, both left +y, both right -y (camera axes). Taken from
    // the corner numbers, it stays right when a mirrored frame reverses them.
    for (uint16_t k = 0; k < 4; ++k) {
      const uint16_t k1 = uint16_t((k + 1) % 4);
      addLoop({k, uint16_t(4 + k), uint16_t(4 + k1), k1});
      // Unmirrored, k = 0 joins corners 0 and 1, both at the top, and gets +z; k = 1 joins 1 and
      // 3, both on the right, and gets -y.
      const int a = kOrder[mirrored][k], b = kOrder[mirrored][k1];
      if ((a & 2) == 0 && (b & 2) == 0)
        normals.push_back(o.rows[2]);
      else if ((a & 2) && (b & 2))
        normals.push_back(-o.rows[2]);
      else if ((a & 1) == 0 && (b & 1) == 0)
        normals.push_back(o.rows[1]);
      else
        normals.push_back(-o.rows[1]);
    }
    addLoop({0, 1, 2, 3});
    normals.push_back(-o.rows[0]);
    addLoop({4, 7, 6, 5});
    normals.push_back(o.rows[0]);
  }
  // BuildFromLoops goes by the size of the list, so it must match the number of normals.
  loops.resize(loopCount);
  return BuildFromLoops(points, loops, normals);
}

bool CPolyhedron::SetIntersection(const CPolyhedron& a, const CPolyhedron& b) {
  if (b.IsEmpty() || a.IsEmpty()) {
    // Nothing intersected with anything is nothing.
    Clear();
    return false;
  }
  // The assignment from a would destroy b when b is this object, so b is copied first. If a is
  // this object, the assignment does nothing.
  if (&b == this) {
    CPolyhedron bCopy(b);
    *this = a;
    return ClipByPolyhedron(bCopy) && !IsEmpty();
  }
  *this = a;
  return ClipByPolyhedron(b) && !IsEmpty();
}

// ---------------------------------------------------------------------------
// Derived data

bool CPolyhedron::Finalize() {
  // Derives bounds, centroid and face planes and then checks each live face's links. It repairs
  // nothing: false tells the caller to discard the shape.
  const size_t nv = m_Vertices.size(), ne = m_HalfEdges.size(), nf = m_Faces.size();
  if (nv == 0) {
    m_Bounds = CBox();
  } else {
    m_Bounds.min = m_Bounds.max = m_Vertices[0].position;
    C3DVector sum;
    for (const PolyVertex& v : m_Vertices) {
      m_Bounds.ExtendToPoint(v.position);
      sum += v.position;
    }
    // The mean of the vertices. It lies inside a convex shape, which is what ClipByPlane relies on
    // when it asks on which side the body is.
    m_Centroid = sum * (1.0f / float(nv));
  }
  for (PolyFace& f : m_Faces) {
    if (!FaceLive(f)) continue;
    if (f.edge >= ne || m_HalfEdges[f.edge].vertex >= nv) return false;
    const C3DVector& p = m_Vertices[m_HalfEdges[f.edge].vertex].position;
    // With normal (0, 0, 1) and a corner at z = 5 the plane gets w = -5, so a point at z = 7
    // evaluates to 2, outside.
    f.plane = C4DVector(f.normal, -f.normal.Dot(p));
    // One bit per axis, each set in exactly one of the masks: a normal (0.6, -0.8, 0) gives 1 and
    // 6. ContainsBox uses them to select two opposite corners of a box.
    f.positiveMask = f.otherMask = 0;
    for (int k = 0; k < 3; ++k) {
      if (f.normal[k] > 0.0f)
        f.positiveMask |= uint16_t(1u << k);
      else
        f.otherMask |= uint16_t(1u << k);
    }
  }
  for (size_t fi = 0; fi < nf; ++fi) {
    const PolyFace& f = m_Faces[fi];
    if (!FaceLive(f)) continue;
    uint16_t e = f.edge;
    size_t steps = 0;
    do {
      // The step limit ends a walk that got caught in a ring without the face's first edge.
      if (e >= ne || ++steps >= ne + 1) return false;
      const PolyHalfEdge& he = m_HalfEdges[e];
      if (he.face != fi || he.twin >= ne || he.next >= ne || he.vertex >= nv) return false;
      const PolyHalfEdge& tw = m_HalfEdges[he.twin];
      // Twins must name each other and belong to different faces; the two tests below require them
      // to run between the same vertices in opposite directions.
      if (tw.twin != e || tw.next >= ne || tw.face == fi) return false;
      if (he.vertex != m_HalfEdges[tw.next].vertex) return false;
      if (tw.vertex != m_HalfEdges[he.next].vertex) return false;
      e = he.next;
    } while (e != f.edge);
    if (steps >= ne + 1) return false;
  }
  for (size_t vi = 0; vi < nv; ++vi) {
    const uint32_t e = m_Vertices[vi].edge;
    // A vertex without a usable edge is allowed, such as the rear corners that
    // BuildOcclusionVolume copies. One that names an edge must be its start.
    if (e == kPolyVertexDeleted || e >= ne) continue;
    if (m_HalfEdges[e].vertex != vi) return false;
  }
  for (const PolyHalfEdge& he : m_HalfEdges)
    if (he.face != kPolyNone && he.face >= nf) return false;
  return true;
}

// Drops dead vertices, half-edges and faces and renumbers the rest. A vertex survives only through
// its own edge field, so callers refresh these fields first.
void CPolyhedron::Compact() {
  const size_t nv = m_Vertices.size(), ne = m_HalfEdges.size(), nf = m_Faces.size();
  ClipScratch& scratch = Scratch();
  std::vector<uint16_t>& vMap = scratch.vMap;
  std::vector<uint16_t>& eMap = scratch.eMap;
  std::vector<uint16_t>& fMap = scratch.fMap;
  vMap.assign(nv, kPolyNone);
  eMap.assign(ne, kPolyNone);
  fMap.assign(nf, kPolyNone);
  std::vector<PolyVertex>& vertices = scratch.vertices;
  std::vector<PolyHalfEdge>& edges = scratch.edges;
  std::vector<PolyFace>& faces = scratch.faces;
  vertices.clear();
  edges.clear();
  faces.clear();
  for (size_t i = 0; i < nv; ++i) {
    const uint32_t e = m_Vertices[i].edge;
    if (e >= ne || m_HalfEdges[e].face == kPolyNone) continue;
    vMap[i] = uint16_t(vertices.size());
    vertices.push_back(m_Vertices[i]);
  }
  for (size_t i = 0; i < ne; ++i) {
    if (m_HalfEdges[i].face == kPolyNone) continue;
    // If edge 1 of four is dead, the map reads 0, none, 1, 2, and a link to edge 3 becomes one to
    // edge 2.
    eMap[i] = uint16_t(edges.size());
    edges.push_back(m_HalfEdges[i]);
  }
  for (size_t i = 0; i < nf; ++i) {
    if (!FaceLive(m_Faces[i])) continue;
    fMap[i] = uint16_t(faces.size());
    faces.push_back(m_Faces[i]);
  }
  // Numbers outside the old list, kPolyNone among them, come out as kPolyNone.
  auto remap = [](const std::vector<uint16_t>& map, uint32_t i) -> uint16_t {
    return i < map.size() ? map[i] : kPolyNone;
  };
  for (PolyVertex& v : vertices) v.edge = remap(eMap, v.edge);
  for (PolyHalfEdge& he : edges) {
    he.vertex = remap(vMap, he.vertex);
    he.face = remap(fMap, he.face);
    he.twin = remap(eMap, he.twin);
    he.next = remap(eMap, he.next);
  }
  for (PolyFace& f : faces) f.edge = remap(eMap, f.edge);
  // Copied back rather than swapped: the shape keeps its own storage.
  m_Vertices.assign(vertices.begin(), vertices.end());
  m_HalfEdges.assign(edges.begin(), edges.end());
  m_Faces.assign(faces.begin(), faces.end());
}

void CPolyhedron::BuildOutlines() {
  for (auto& o : m_Outlines) o.clear();
  const size_t n = m_Vertices.size();
  // Only a message: a shape with more vertices is still processed.
  if (n == 0 || n > 20) DebugPrintf("CPolyhedron: Bad Number of Vertices - %d\n", int(n));
  HullScratch& work = HullWork();
  std::vector<float>& pts = work.points;
  pts.resize(n * 2);
  for (int k = 0; k < 3; ++k) {
    for (size_t i = 0; i < n; ++i) {
      // The three projections use the axis pairs xy, yz and zx.
      pts[2 * i] = m_Vertices[i].position[k];
      pts[2 * i + 1] = m_Vertices[i].position[(k + 1) % 3];
    }
    // A projection without area leaves its outline empty, and ContainsBox then has no edge to test
    // there.
    if (!ConvexHull2DStack(pts.data(), uint32_t(n), work.sorted, work.stack)) continue;
    // Consecutive hull points from the top of the stack down.
    for (size_t j = work.stack.size() - 1; j > 0; --j) {
      const int a = work.stack[j], b = work.stack[j - 1];
      const float pu = pts[2 * a], pv = pts[2 * a + 1], qu = pts[2 * b], qv = pts[2 * b + 1];
      PolyOutlineEdge e;
      // The line through both points, positive outside the outline. For the edge from (0,0) to
      // (0,1) of a unit square a = -1, b = 0 and c = 0, so u = -1 gives 1 and u = 0.5 gives -0.5.
      e.a = pv - qv;
      e.b = qu - pu;
      e.c = -(pu * e.a) - pv * e.b;
      e.nearMask = (e.a > 0.0f ? 1u : 0u) | (e.b > 0.0f ? 2u : 0u);
      // Selects the box corner at which this line's value is smallest; if even that is positive,
      // the whole box lies outside.
      e.farMask = (e.a <= 0.0f ? 1u : 0u) | (e.b <= 0.0f ? 2u : 0u);
      m_Outlines[k].push_back(e);
    }
  }
}

// ---------------------------------------------------------------------------
// Clipping

bool CPolyhedron::ClipByPlane(const C4DVector& plane, float epsilon) {
  // Keeps the part on the negative side of the plane and closes the cut with a new face. True
  // means that a shape remains, possibly untouched; false means that it has been emptied, because
  // nothing was left or the links did not fit.
  const size_t nv = m_Vertices.size(), ne = m_HalfEdges.size();
  ClipScratch& scratch = Scratch();
  std::vector<float>& dist = scratch.dist;
  dist.resize(nv);
  size_t nonNegative = 0, positive = 0;
  for (size_t i = 0; i < nv; ++i) {
    float d = PlaneEvaluate(m_Vertices[i].position, plane);
    // Distances within the tolerance become exactly zero, which makes the comparisons with 0.0f
    // below reliable and avoids cuts right beside a corner.
    if (std::fabs(d) < epsilon) d = 0.0f;
    dist[i] = d;
    if (d >= 0.0f) ++nonNegative;
    if (d > 0.0f) ++positive;
  }
  if (positive == 0) return true;
  // No vertex lies strictly behind the plane, so no volume remains.
  if (nonNegative == nv) {
    Clear();
    return false;
  }

  auto fail = [this]() {
    Clear();
    return false;
  };

  // Each live face's loop, taken before anything is rewired.
  std::vector<ClipFaceInfo>& info = scratch.info;
  std::vector<uint16_t>& loops = scratch.loops;
  info.assign(m_Faces.size(), ClipFaceInfo());
  loops.clear();
  auto loopOf = [&loops](const ClipFaceInfo& fi) {
    return std::span<const uint16_t>(loops.data() + fi.loopStart, fi.loopLength);
  };
  for (size_t f = 0; f < m_Faces.size(); ++f) {
    if (!FaceLive(m_Faces[f])) continue;
    ClipFaceInfo& fi = info[f];
    fi.loopStart = uint32_t(loops.size());
    uint16_t e = m_Faces[f].edge;
    do {
      // Stops on a broken link or on a ring that does not return to the first edge.
      if (e >= ne || fi.loopLength >= ne || m_HalfEdges[e].vertex >= nv) return fail();
      loops.push_back(e);
      ++fi.loopLength;
      e = m_HalfEdges[e].next;
    } while (e != m_Faces[f].edge);
    for (uint16_t he : loopOf(fi)) {
      const float da = dist[m_HalfEdges[he].vertex];
      const float db = dist[m_HalfEdges[m_HalfEdges[he].next].vertex];
      fi.zero += da == 0.0f;
      fi.below += da < 0.0f;
      fi.above += da > 0.0f;
      if (da == 0.0f && db == 0.0f) fi.edgeInPlane = true;
    }
    // More than two corners on the plane mean a coplanar face. A convex face with an edge in the
    // plane cannot have corners on both sides either, so this pattern is treated alike. Nothing
    // has been rewired yet, so the shape can still be kept whole.
    if (fi.zero > 2 || (fi.edgeInPlane && fi.below > 0 && fi.above > 0)) {
      // A whole face lies in the plane: the shape is either all kept or all gone.
      if (PlaneEvaluate(m_Centroid, plane) <= 0.0f) return true;
      return fail();
    }
  }

  // Each edge the plane crosses is cut once; the two faces beside it share
  // the new vertex. A shape has few cuts, so a list searched in turn serves.
  std::vector<std::pair<uint32_t, uint16_t>>& cuts = scratch.cuts;
  cuts.clear();
  std::vector<uint16_t>& boundary = scratch.boundary;
  boundary.clear();
  auto cutVertex = [&](uint16_t a, uint16_t b) -> int {
    // The larger number goes first, so the opposite half-edges of both faces yield the same key: 3
    // to 7 and 7 to 3 give 7 * 65536 + 3.
    const uint32_t key = uint32_t(std::max(a, b)) * 65536u + std::min(a, b);
    for (const auto& [cutKey, cutIndex] : cuts)
      if (cutKey == key) return cutIndex;
    if (m_Vertices.size() >= kMaxElements) return -1;
    const C3DVector& pa = m_Vertices[a].position;
    const C3DVector& pb = m_Vertices[b].position;
    // With distances -1 at a and 3 at b the cut lies at -1 / -4 = 0.25 of the way. The signs
    // differ, so the divisor is not zero. The point is computed before push_back, which may move
    // the vertices that pa and pb refer to.
    const C3DVector p = pa + (pb - pa) * (dist[a] / (dist[a] - dist[b]));
    const uint16_t index = uint16_t(m_Vertices.size());
    m_Vertices.push_back({p, kPolyVertexNoEdge});
    cuts.emplace_back(key, index);
    return index;
  };

  for (size_t f = 0; f < m_Faces.size(); ++f) {
    if (!FaceLive(m_Faces[f])) continue;
    const ClipFaceInfo& fi = info[f];
    const std::span<const uint16_t> loop = loopOf(fi);
    // Exit is where the loop reaches the plane from below, entry where it leaves the plane
    // downward again.
    int exitVertex = -1, entryVertex = -1, exitEdge = -1, entryEdge = -1;
    std::vector<std::pair<uint16_t, uint16_t>>& ends = scratch.ends;
    ends.clear();
    // Corner numbers from before the cut: dist covers only the original vertices and has no entry
    // for new ones.
    for (uint16_t e : loop) ends.emplace_back(m_HalfEdges[e].vertex, m_HalfEdges[m_HalfEdges[e].next].vertex);
    for (size_t j = 0; j < loop.size(); ++j) {
      const uint16_t e = loop[j];
      const auto [a, b] = ends[j];
      const float da = dist[a], db = dist[b];
      if (da == 0.0f && db == 0.0f) {
        // An edge in the plane borders the cap if its face continues below; otherwise it goes with
        // its face.
        if (fi.below > 0) {
          boundary.push_back(e);
          m_Faces[f].edge = e;
        } else {
          m_HalfEdges[e].face = kPolyNone;
        }
      } else if (da > 0.0f || db > 0.0f) {
        if (da >= 0.0f && db >= 0.0f) {
          m_HalfEdges[e].face = kPolyNone;
        } else {
          const int x = cutVertex(a, b);
          if (x < 0) return fail();
          if (da < 0.0f) {
            exitVertex = x;
            exitEdge = e;
          } else {
            entryVertex = x;
            entryEdge = e;
          }
          // The face must refer to an edge that survives, as its former one may be cut away.
          m_Faces[f].edge = e;
        }
      } else {
        // The edge stays whole, but an end on the plane still serves as entry or exit, without a
        // new vertex.
        if (da == 0.0f) {
          entryVertex = a;
          entryEdge = e;
        }
        if (db == 0.0f) {
          exitVertex = b;
          exitEdge = e;
        }
        m_Faces[f].edge = e;
      }
    }
    if (exitEdge >= 0 && entryEdge >= 0) {
      m_HalfEdges[entryEdge].vertex = uint16_t(entryVertex);
      // Equal vertices mean that the face only touches the plane in one corner. With an edge in
      // the plane, that edge already closes the loop.
      if (exitVertex != entryVertex && !fi.edgeInPlane) {
        if (m_HalfEdges.size() >= kMaxElements) return fail();
        PolyHalfEdge closing;
        closing.vertex = uint16_t(exitVertex);
        closing.face = uint16_t(f);
        closing.next = uint16_t(entryEdge);
        const uint16_t index = uint16_t(m_HalfEdges.size());
        m_HalfEdges.push_back(closing);
        // A square 0, 1, 2, 3 with 1 and 2 above is cut at x and y and becomes 0, x, y, 3. The
        // exit edge needs no new end of its own, since its end is the start of its next edge.
        m_HalfEdges[exitEdge].next = index;
        boundary.push_back(index);
        m_Faces[f].edge = index;
      }
    }
    // A face without a corner below the plane is gone entirely, even if it touches the plane.
    if (fi.below == 0) {
      for (uint16_t e : loop) m_HalfEdges[e].face = kPolyNone;
      m_Faces[f].edge = kPolyNone;
    }
  }
  for (size_t i = 0; i < nv; ++i)
    if (dist[i] > 0.0f) m_Vertices[i].edge = kPolyVertexDeleted;

  // The cut edges must close into one loop around the cap.
  auto endOf = [this](uint16_t e) { return m_HalfEdges[m_HalfEdges[e].next].vertex; };
  std::vector<uint16_t>& ordered = scratch.ordered;
  ordered.clear();
  std::vector<char>& used = scratch.used;
  used.assign(boundary.size(), 0);
  if (!boundary.empty()) {
    ordered.push_back(boundary[0]);
    used[0] = 1;
    while (ordered.size() < boundary.size()) {
      const uint16_t want = endOf(ordered.back());
      size_t k = 0;
      while (k < boundary.size() && (used[k] || m_HalfEdges[boundary[k]].vertex != want)) ++k;
      if (k == boundary.size()) break;
      used[k] = 1;
      ordered.push_back(boundary[k]);
    }
  }
  // The cap needs at least three edges, all of them in a single closed ring.
  if (ordered.size() < 3 || ordered.size() != boundary.size() ||
      endOf(ordered.back()) != m_HalfEdges[ordered.front()].vertex) {
    plat::debug::OutputDebugString("CPolyhedron: Error! Clip Face does not form loop!\n");
    return fail();
  }

  // The cap: each boundary edge gets a twin running the other way.
  if (m_HalfEdges.size() + ordered.size() >= kMaxElements || m_Faces.size() >= kMaxElements) return fail();
  PolyFace cap;
  cap.normal = Normalized(plane.XYZ());
  const uint16_t capIndex = uint16_t(m_Faces.size());
  const uint16_t firstNew = uint16_t(m_HalfEdges.size());
  // Running backwards chains the twins: for the boundary x to y, y to z, z to x the cap gets x to
  // z, z to y, y to x. Each twin continues at the one created next, and the last is tied to the
  // first afterwards.
  for (size_t i = ordered.size(); i-- > 0;) {
    const uint16_t b = ordered[i];
    PolyHalfEdge tw;
    tw.vertex = endOf(b);
    tw.face = capIndex;
    tw.twin = b;
    const uint16_t index = uint16_t(m_HalfEdges.size());
    tw.next = uint16_t(index + 1);
    m_HalfEdges.push_back(tw);
    m_HalfEdges[b].twin = index;
    // Gives the vertices made by the cut their first edge, without which Compact would drop them.
    m_Vertices[tw.vertex].edge = index;
  }
  m_HalfEdges.back().next = firstNew;
  cap.edge = uint16_t(m_HalfEdges.size() - 1);
  m_Faces.push_back(cap);

  // A kept vertex whose edge went with the cut part takes another live one.
  for (size_t i = 0; i < m_HalfEdges.size(); ++i) {
    const PolyHalfEdge& he = m_HalfEdges[i];
    if (he.face == kPolyNone) continue;
    PolyVertex& v = m_Vertices[he.vertex];
    if (v.edge >= m_HalfEdges.size() || m_HalfEdges[v.edge].face == kPolyNone) v.edge = uint32_t(i);
  }

  // Compact has to come first, so that bounds and centroid are taken from the remaining vertices
  // only.
  Compact();
  if (!Finalize()) return fail();
  return true;
}

// Clips by each face plane of the other shape in turn. One without live faces cuts nothing and
// yields true; SetIntersection deals with that case beforehand.
bool CPolyhedron::ClipByPolyhedron(const CPolyhedron& other) {
  if (&other == this) return !IsEmpty();
  // Fixed before the first cut, so that the tolerance does not shrink along with the shape.
  const float epsilon = 1e-6f * std::max(SizeMeasure(other.m_Bounds), SizeMeasure(m_Bounds));
  for (const PolyFace& f : other.m_Faces) {
    if (!FaceLive(f)) continue;
    if (!ClipByPlane(f.plane, epsilon)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Queries

bool CPolyhedron::ContainsPoint(const C3DVector& p) const {
  // A point on a plane counts as inside, and a shape without live faces contains every point.
  for (const PolyFace& f : m_Faces)
    if (FaceLive(f) && PlaneEvaluate(p, f.plane) > 0.0f) return false;
  return true;
}

// Negative inside, where it gives the depth below the nearest face plane. Outside it can fall
// short of the true distance: for a cube from -1 to 1 and the point (2, 2, 0) it is 1, not 1.41.
// Without live faces it is -FLT_MAX.
float CPolyhedron::MaxPlaneDistance(const C3DVector& p) const {
  float best = -FLT_MAX;
  for (const PolyFace& f : m_Faces)
    if (FaceLive(f)) best = std::max(best, PlaneEvaluate(p, f.plane));
  return best;
}

// Gives 1 for inside by at least epsilon, 0 for near the surface and -1 for outside. A near result
// does not end the search, because a later face may still put the point outside.
int CPolyhedron::ClassifyPoint(const C3DVector& p, float epsilon) const {
  int answer = 1;
  for (const PolyFace& f : m_Faces) {
    if (!FaceLive(f)) continue;
    const float d = PlaneEvaluate(p, f.plane);
    if (d > epsilon) return -1;
    if (d > -epsilon) answer = 0;
  }
  return answer;
}

// Vertices near the surface count as not contained; another shape without vertices yields true.
bool CPolyhedron::ContainsVertices(const CPolyhedron& other, float epsilon) const {
  for (const PolyVertex& v : other.m_Vertices)
    if (ClassifyPoint(v.position, epsilon) != 1) return false;
  return true;
}

// Gives 1 when the box is wholly inside, 0 when it is partly inside or undecided and -1 when it is
// outside. With insideOnly the face tests only ask whether it is wholly inside and answer 0
// otherwise. faceCache is an optional byte of the caller that carries the deciding face to the
// next call.
int CPolyhedron::ContainsBox(const CBox& box, bool insideOnly, uint8_t* faceCache) {
  const size_t nf = m_Faces.size();
  if (nf == 0) return 0;
  // The largest plane value that the box reaches; nearValue below is the smallest. Far at most 0
  // means wholly behind the face, near above 0 wholly in front.
  auto farValue = [&box](const PolyFace& f) {
    return PlaneEvaluate(box.GetCornerByMask(f.positiveMask), f.plane);
  };
  auto nearValue = [&box](const PolyFace& f) {
    return PlaneEvaluate(box.GetCornerByMask(f.otherMask), f.plane);
  };

  // The face that decided last time is the likeliest to decide again.
  if (faceCache && *faceCache < nf && FaceLive(m_Faces[*faceCache])) {
    // The remembered face is evaluated afresh, so an outdated number costs time but does not
    // change the answer.
    const PolyFace& f = m_Faces[*faceCache];
    if (insideOnly) {
      if (farValue(f) > 0.0f) return 0;
    } else if (nearValue(f) > 0.0f) {
      return -1;
    }
  }
  for (int i = 0; i < 3; ++i)
    if (m_Bounds.min[i] > box.max[i] || m_Bounds.max[i] < box.min[i]) return -1;
  // The box encloses the entire shape, so it can be neither inside nor outside.
  if (box.min.x <= m_Bounds.min.x && box.min.y <= m_Bounds.min.y && box.min.z <= m_Bounds.min.z &&
      box.max.x >= m_Bounds.max.x && box.max.y >= m_Bounds.max.y && box.max.z >= m_Bounds.max.z)
    return 0;

  auto remember = [faceCache](size_t i) {
    // Numbers that do not fit in the byte are stored as 255, the value also used when no face
    // decided.
    if (faceCache) *faceCache = i < 255 ? uint8_t(i) : uint8_t(255);
  };
  bool partly = false;
  for (size_t i = 0; i < nf; ++i) {
    const PolyFace& f = m_Faces[i];
    if (!FaceLive(f)) continue;
    if (insideOnly) {
      if (farValue(f) > 0.0f) {
        remember(i);
        return 0;
      }
    } else {
      if (nearValue(f) > 0.0f) {
        remember(i);
        return -1;
      }
      if (farValue(f) >= 0.0f) partly = true;
    }
  }
  if (faceCache) *faceCache = 255;
  if (!partly) return 1;

  // Last resort: the box beside a slanted face may still miss the shape's
  // outline in one of the three axis projections.
  if (m_Outlines[0].empty()) BuildOutlines();
  for (int k = 0; k < 3; ++k) {
    const int iu = k, iv = (k + 1) % 3;
    for (const PolyOutlineEdge& e : m_Outlines[k]) {
      // For an edge with a = -1, b = 0 and c = 0 the mask selects the maximum of u: a box from -3
      // to -1 gives 1 and is outside.
      const float u = (e.farMask & 1) ? box.max[iu] : box.min[iu];
      const float v = (e.farMask & 2) ? box.max[iv] : box.min[iv];
      if (e.a * u + e.b * v + e.c > 0.0f) return -1;
    }
  }
  return 0;
}

// Drops the point onto each face plane that it is not behind and keeps the nearest result. From
// (3, 0, 0) a cube from -1 to 1 gives (1, 0, 0); from (3, 3, 0) the foot on the +x plane misses
// the face, and its edge supplies (1, 1, 0).
C3DVector CPolyhedron::ClosestPoint(const C3DVector& p) const {
  C3DVector best;
  float bestD2 = FLT_MAX;
  bool outside = false;
  for (const PolyFace& f : m_Faces) {
    if (!FaceLive(f)) continue;
    const float v = PlaneEvaluate(p, f.plane);
    if (v < 0.0f) continue;
    outside = true;
    const C3DVector q = p - f.normal * v;
    bool fromEdge = false;
    uint16_t e = f.edge;
    size_t steps = 0;
    do {
      const PolyHalfEdge& he = m_HalfEdges[e];
      const PolyFace& g = m_Faces[m_HalfEdges[he.twin].face];
      // The foot lies beyond this edge if it is in front of the neighbouring face. Neighbours
      // within about 8 degrees of the same plane are passed over, because their side test says
      // little about the edge.
      if (std::fabs(std::fabs(f.normal.Dot(g.normal)) - 1.0f) >= 0.01f && PlaneEvaluate(q, g.plane) > 0.0f) {
        const C3DVector c = ClosestPointOnSegment3D(m_Vertices[he.vertex].position,
                                                    m_Vertices[m_HalfEdges[he.next].vertex].position, q);
        fromEdge = true;
        const float d2 = (c - p).LengthSquared();
        if (d2 < bestD2) {
          bestD2 = d2;
          best = c;
        }
      }
      e = he.next;
    } while (e != f.edge && ++steps < m_HalfEdges.size());
    // The foot lies within the face and is its closest point.
    if (!fromEdge) {
      const float d2 = (q - p).LengthSquared();
      if (d2 < bestD2) {
        bestD2 = d2;
        best = q;
      }
    }
  }
  // A point inside is its own closest point.
  if (!outside && !m_Faces.empty()) return p;
  return best;
}

namespace {

// Sutherland-Hodgman clipping on numbers instead of points: work lists the corners in order, cut
// points are appended to points and the existing entries stay where they are. The part with
// negative values is kept, and value receives a plane number and a point.
template <class PlaneValue>
void ClipIndexList(std::vector<C3DVector>& points, size_t planeCount, PlaneValue value,
                   std::vector<int>& work, std::vector<int>& spare) {
  work.clear();
  for (size_t i = 0; i < points.size(); ++i) work.push_back(int(i));
  for (size_t p = 0; p < planeCount; ++p) {
    if (work.size() <= 2) break;
    spare.clear();
    // Starting from the last corner includes the closing edge.
    int prev = work.back();
    float dPrev = value(p, points[prev]);
    for (int cur : work) {
      const float dCur = value(p, points[cur]);
      const bool prevOut = dPrev >= 0.0f, curOut = dCur >= 0.0f;
      if (prevOut != curOut) {
        // Copies, not references, because push_back may move the list.
        const C3DVector a = points[prev], b = points[cur];
        // Values of 2 and -6 cut at 2 / 8 = 0.25. One value is at least 0 and the other below it,
        // so the divisor is not zero.
        points.push_back(a + (b - a) * (dPrev / (dPrev - dCur)));
        spare.push_back(int(points.size() - 1));
      }
      if (!curOut) spare.push_back(cur);
      prev = cur;
      dPrev = dCur;
    }
    work.swap(spare);
  }
  // Fewer than three corners enclose no area, so the result is reported as empty.
  if (work.size() <= 2) work.clear();
}

}  // namespace

// Returns the corners of the clipped polygon as numbers into points, which may have grown. The
// list is static and the next call overwrites it, so it must be used before that and not from
// several threads at once.
std::vector<int>& CPolyhedron::ClipPolygon(std::vector<C3DVector>& points) const {
  static std::vector<int> s_Work, s_Spare;
  std::vector<const PolyFace*> faces;
  for (const PolyFace& f : m_Faces)
    if (FaceLive(f)) faces.push_back(&f);
  ClipIndexList(
      points, faces.size(), [&](size_t i, const C3DVector& p) { return PlaneEvaluate(p, faces[i]->plane); },
      s_Work, s_Spare);
  return s_Work;
}

// Has static lists of its own, so its result and one from ClipPolygon can be held at the same
// time.
std::vector<int>& ClipPolygonByPlanes(std::vector<C3DVector>& points, const std::vector<C4DVector>& planes) {
  static std::vector<int> s_Work, s_Spare;
  ClipIndexList(
      points, planes.size(), [&](size_t i, const C3DVector& p) { return PlaneEvaluate(p, planes[i]); },
      s_Work, s_Spare);
  return s_Work;
}

// A point exactly on a plane is not in front, and an empty list gives false.
bool AnyPlaneInFront(C3DVector point, const std::vector<C4DVector>& planes) {
  for (const C4DVector& plane : planes)
    if (PlaneEvaluate(point, plane) > 0.0f) return true;
  return false;
}

// The result is a closed ring that begins and ends with the pivot: the unit square's corners 0 to
// 3, numbered counterclockwise from the origin, give 0, 3, 2, 1, 0. On failure the list is empty.
bool ComputeConvexHull2D(const float* points, uint32_t count, std::list<int>& out) {
  out.clear();
  HullScratch& work = HullWork();
  if (!ConvexHull2DStack(points, count, work.sorted, work.stack)) return false;
  // The list runs from the top of the stack down.
  out.assign(work.stack.rbegin(), work.stack.rend());
  return true;
}
