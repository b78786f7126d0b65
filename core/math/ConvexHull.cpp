// The shapes that CPolyhedron grows from points instead of cutting down: the
// convex hull of a point set (a seed tetrahedron expanded one point at a
// time), the hull of a mesh-shape block, and an occluder's occlusion volume.

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/files/ByteFields.h"
#include "core/math/Camera.h"
#include "core/math/ConvexPolyhedron.h"
#include "platform/debug/Debug.h"

namespace {

// Vertex, half-edge and face numbers are 16-bit, so each list must stay below this length or a
// real index could equal kPolyNone.
constexpr size_t kMaxElements = 0xFFFF;
constexpr uint32_t kMeshShapeVersion = 1000;
constexpr float kTooClose = 0.1f;
constexpr float kMaxExtrusion = 5000.0f;

// Packs a directed edge into one key: 3 to 5 gives 0x00030005 and 5 to 3 gives 0x00050003, so the
// two directions stay distinct.
uint32_t EdgeKey(uint16_t from, uint16_t to) {
  return (uint32_t(from) << 16) | to;
}

bool Finite(const C3DVector& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// Builds a seed tetrahedron from four spread points and passes each other point to Expand. The
// former shape is dropped first, so a false return leaves the polyhedron empty.
bool CPolyhedron::BuildConvexHull(const C3DVector* points, uint32_t count) {
  Clear();
  if (points == nullptr || count < 4) return false;
  CBox box;
  box.min = box.max = points[0];
  for (uint32_t i = 1; i < count; ++i) box.ExtendToPoint(points[i]);
  // The tolerance grows with the point cloud: a box of 20 by 4 by 4 measures 20 + 0.25 * 8 = 22,
  // which gives 2.2e-5.
  const float epsilon = 1e-6f * SizeMeasure(box);
  const float epsilon2 = epsilon * epsilon;

  // The seed: three points apart from each other and a fourth off their
  // plane.
  const C3DVector& p0 = points[0];
  // Zero stands for "not found yet", which works because point 0 is already taken as p0 and the
  // searches start at 1.
  uint32_t i1 = 0, i2 = 0, i3 = 0;
  for (uint32_t i = 1; i < count && i1 == 0; ++i)
    if ((points[i] - p0).LengthSquared() > epsilon2) i1 = i;
  if (i1 == 0) return false;
  for (uint32_t i = 1; i < count && i2 == 0; ++i)
    if (i != i1 && (points[i] - p0).LengthSquared() > epsilon2 &&
        (points[i] - points[i1]).LengthSquared() > epsilon2)
      i2 = i;
  if (i2 == 0) return false;
  const C3DVector n = Normalized(CrossProduct(points[i2] - p0, points[i1] - p0));
  for (uint32_t i = 1; i < count && i3 == 0; ++i)
    if (i != i1 && i != i2 && std::fabs(n.Dot(points[i] - p0)) > epsilon) i3 = i;
  if (i3 == 0) return false;

  const std::vector<C3DVector> seed = {p0, points[i1], points[i2], points[i3]};
  std::vector<std::vector<uint16_t>> loops;
  // The side on which the fourth point lies selects the winding, so that the normals below point
  // outward. With p0 at the origin, i1 on +x and i2 on +y, n is -z; a fourth point on +z gives a
  // negative value and the first list, whose base {0, 1, 2} then faces -z, away from it.
  if (n.Dot(points[i3] - p0) < 0.0f)
    loops = {{0, 1, 2}, {1, 0, 3}, {0, 2, 3}, {2, 1, 3}};
  else
    loops = {{2, 1, 0}, {0, 1, 3}, {2, 0, 3}, {1, 2, 3}};
  std::vector<C3DVector> normals;
  for (const auto& loop : loops) {
    const C3DVector& t0 = seed[loop[0]];
    // Third corner minus first, crossed with second minus first. Expand and BuildOcclusionVolume
    // use the same order for their new faces, so loops and normals must keep this convention
    // together.
    normals.push_back(Normalized(CrossProduct(seed[loop[2]] - t0, seed[loop[1]] - t0)));
  }
  if (!BuildFromLoops(seed, loops, normals)) return false;

  for (uint32_t i = 1; i < count; ++i) {
    if (i == i1 || i == i2 || i == i3) continue;
    // Expand also returns false for a point inside the hull, which is no error. Only a shape that
    // has become empty means failure, hence the test on the next line instead of one on the
    // result.
    Expand(points[i]);
    if (IsEmpty()) return false;
  }
  return true;
}

// Grows the hull to take in one point: the faces that see the point are removed and the hole is
// closed with triangles that meet in it. False with the shape kept means that there was nothing to
// grow; false with an empty shape means that the links could not be rebuilt.
bool CPolyhedron::Expand(const C3DVector& point) {
  size_t liveFaces = 0;
  for (const PolyFace& f : m_Faces)
    if (f.edge != kPolyNone) ++liveFaces;
  if (liveFaces < 4) {
    plat::debug::OutputDebugString("CPolyhedron: Need at least a tetrahedroid in order to expand!\n");
    return false;
  }
  const float epsilon = 1e-6f * SizeMeasure(m_Bounds);

  std::vector<uint16_t> visible, coplanar;
  for (size_t i = 0; i < m_Faces.size(); ++i) {
    PolyFace& f = m_Faces[i];
    if (f.edge == kPolyNone) continue;
    f.visibleFlag = 0;
    const float v = PlaneEvaluate(point, f.plane);
    // Only faces seen from clearly in front are replaced. Those within epsilon of the point's
    // plane are collected apart, because a triangle joined to them would lie almost in the same
    // plane.
    if (std::fabs(v) >= epsilon && v > 0.0f) {
      f.visibleFlag = 1;
      visible.push_back(uint16_t(i));
    } else if (std::fabs(v) < epsilon) {
      coplanar.push_back(uint16_t(i));
    }
  }
  // No face sees the point, so it lies inside or on the hull. Nothing but the visible flags has
  // been touched up to here.
  if (visible.empty()) return false;
  // Every half-edge may become open and get a triangle of three, and every
  // coplanar face two more: the 16-bit indices must hold all of them.
  if (m_HalfEdges.size() * 4 + m_Faces.size() * 3 + 8 >= kMaxElements ||
      m_Vertices.size() + 1 >= kMaxElements) {
    Clear();
    return false;
  }

  const uint16_t apex = uint16_t(m_Vertices.size());
  m_Vertices.push_back({point, kPolyVertexNoEdge});
  // A half-edge stores only its start vertex; its end is the start of the next one in the loop.
  // This stays valid for a removed edge as long as its next link is kept.
  auto endOf = [this](uint16_t e) { return m_HalfEdges[m_HalfEdges[e].next].vertex; };

  // Open half-edges: those that lost their twin or have not found one yet.
  std::vector<uint16_t> open;
  // Pairs the half-edge with an open one that runs the opposite way, or puts it on the list. With
  // 5 to 9 waiting, a new 9 to 5 becomes its twin and neither stays open.
  auto addOpen = [&](uint16_t e) {
    const uint16_t from = m_HalfEdges[e].vertex, to = endOf(e);
    for (size_t i = 0; i < open.size(); ++i) {
      const uint16_t o = open[i];
      if (m_HalfEdges[o].vertex == to && endOf(o) == from) {
        m_HalfEdges[o].twin = e;
        m_HalfEdges[e].twin = o;
        open.erase(open.begin() + std::ptrdiff_t(i));
        return;
      }
    }
    open.push_back(e);
  };

  // A face in the point's plane that borders the visible faces in one run of
  // edges is extended to the point instead of getting a sliver beside it.
  struct Run {
    // before is the last edge ahead of the run and after the first one past it; both stay in the
    // face while the edges between them are replaced.
    uint16_t face, before, after;
  };
  std::vector<Run> runs;
  std::vector<uint16_t> loop;
  std::vector<bool> seesVisible;
  for (size_t c = 0; c < coplanar.size(); ++c) {
    const uint16_t f = coplanar[c];
    loop.clear();
    seesVisible.clear();
    uint16_t e = m_Faces[f].edge;
    do {
      loop.push_back(e);
      const uint16_t twin = m_HalfEdges[e].twin;
      seesVisible.push_back(twin < m_HalfEdges.size() && m_Faces[m_HalfEdges[twin].face].visibleFlag == 1);
      e = m_HalfEdges[e].next;
    } while (e != m_Faces[f].edge && loop.size() <= m_HalfEdges.size());
    const size_t n = loop.size();
    size_t entries = 0, first = 0;
    for (size_t k = 0; k < n; ++k) {
      // Counts the places where a run starts, with the loop taken as a ring. For the flags 1, 0,
      // 0, 1 only index 3 qualifies, so the run covers 3 and 0, before is edge 2 and after is edge
      // 1.
      if (seesVisible[k] && !seesVisible[(k + n - 1) % n]) {
        if (entries == 0) first = k;
        ++entries;
      }
    }
    // One pair of edges to the point can bridge a single gap only, so a face with several runs is
    // removed along with the visible ones.
    if (entries > 1) {
      plat::debug::OutputDebugString("CPolyhedron: Degenerate Expand Face Case!\n");
      m_Faces[f].visibleFlag = 1;
      visible.push_back(f);
      break;
    }
    // No start of a run means that either none or all of the edges border visible faces, so there
    // is no gap to bridge.
    if (entries == 0) {
      plat::debug::OutputDebugString("CPolyhedron: Degenerate Expand Face Case 2!\n");
      continue;
    }
    size_t after = first;
    while (seesVisible[after]) after = (after + 1) % n;
    runs.push_back({f, loop[(first + n - 1) % n], loop[after]});
  }

  for (const Run& run : runs) {
    if (m_Faces[run.face].visibleFlag == 1) continue;
    // Must be read before the next link of run.before is changed below, since endOf follows that
    // link.
    const uint16_t runStart = endOf(run.before);
    for (uint16_t e = m_HalfEdges[run.before].next; e != run.after;) {
      PolyHalfEdge& he = m_HalfEdges[e];
      // Cuts the link from the visible side as well, so that the removal of the visible faces does
      // not take this border for part of the horizon.
      if (he.twin < m_HalfEdges.size()) m_HalfEdges[he.twin].twin = kPolyNone;
      he.face = kPolyNone;
      he.twin = kPolyNone;
      e = he.next;
    }
    const uint16_t toApex = uint16_t(m_HalfEdges.size());
    // The two new edges lead to the point and back. A face A, B, C, D whose edge B to C bordered
    // the visible part becomes A, B, P, C, D.
    m_HalfEdges.push_back({runStart, run.face, kPolyNone, uint16_t(toApex + 1)});
    m_HalfEdges.push_back({apex, run.face, kPolyNone, run.after});
    m_HalfEdges[run.before].next = toApex;
    // The edge that the face referred to may have been in the removed run, while run.before is
    // certain to remain.
    m_Faces[run.face].edge = run.before;
    // Two extended faces that meet along the same line to the point find each other here and
    // become neighbours directly.
    addOpen(toApex);
    addOpen(uint16_t(toApex + 1));
  }

  // The visible faces go; their edges against the rest form the horizon.
  for (uint16_t f : visible) {
    uint16_t e = m_Faces[f].edge;
    size_t steps = 0;
    do {
      PolyHalfEdge& he = m_HalfEdges[e];
      const uint16_t twin = he.twin;
      // An edge is on the horizon if its twin belongs to a face that stays. The twin of an edge
      // between two visible faces is either flagged or, once its own face has been dissolved, has
      // no face.
      if (twin < m_HalfEdges.size() && m_HalfEdges[twin].face != kPolyNone &&
          m_Faces[m_HalfEdges[twin].face].visibleFlag == 0) {
        m_HalfEdges[twin].twin = kPolyNone;
        addOpen(twin);
      }
      // The next link is kept on purpose: the walk around this loop still needs it.
      he.face = kPolyNone;
      he.twin = kPolyNone;
      e = he.next;
    } while (e != m_Faces[f].edge && ++steps < m_HalfEdges.size());
    // Only cleared after the walk, whose end condition compares against it.
    m_Faces[f].edge = kPolyNone;
  }

  // The open edges must close into loops around the new point.
  for (size_t i = 0; i < open.size(); ++i) {
    if (m_HalfEdges[open[i]].vertex == apex) {
      std::swap(open[0], open[i]);
      break;
    }
  }
  {
    std::vector<bool> used(open.size(), false);
    for (size_t start = 0; start < open.size(); ++start) {
      if (used[start]) continue;
      used[start] = true;
      size_t current = start;
      // Follows the open edges from end to start until the chain returns to where it began. An end
      // at which no unused edge starts means that the hole has no closed rim, and the shape is
      // given up.
      while (endOf(open[current]) != m_HalfEdges[open[start]].vertex) {
        size_t found = open.size();
        for (size_t j = 0; j < open.size() && found == open.size(); ++j)
          if (!used[j] && m_HalfEdges[open[j]].vertex == endOf(open[current])) found = j;
        if (found == open.size()) {
          plat::debug::OutputDebugString("CPolyhedron: Degenerate Expand Face Case 3 - no loop!");
          Clear();
          return false;
        }
        used[found] = true;
        current = found;
      }
    }
  }

  // A fan of triangles from every horizon edge to the point; the edges to
  // and from the point pair up with their neighbours or the extended faces.
  std::unordered_map<uint32_t, uint16_t> pending;
  // Pairs the edges that touch the new point. A spoke from 4 to 12 waits under the key (4, 12)
  // until the one from 12 to 4 looks for that same key and takes it out.
  auto pairToApex = [&](uint16_t e) {
    const uint16_t from = m_HalfEdges[e].vertex, to = endOf(e);
    auto it = pending.find(EdgeKey(to, from));
    if (it == pending.end()) {
      pending.emplace(EdgeKey(from, to), e);
      return;
    }
    m_HalfEdges[e].twin = it->second;
    m_HalfEdges[it->second].twin = e;
    pending.erase(it);
  };
  const std::vector<uint16_t> openEdges = open;
  for (uint16_t e : openEdges) {
    if (m_HalfEdges[e].twin != kPolyNone) continue;
    const uint16_t u = m_HalfEdges[e].vertex, w = endOf(e);
    // Edges of extended faces already reach the point, so they get no triangle and only wait for
    // the matching spoke.
    if (u == apex || w == apex) {
      pairToApex(e);
      continue;
    }
    const uint16_t face = uint16_t(m_Faces.size());
    const uint16_t base = uint16_t(m_HalfEdges.size());
    PolyFace tri;
    const C3DVector& pw = m_Vertices[w].position;
    // The corners are w, u and the point, and the cross product follows the same order as in the
    // seed. The first edge runs from w to u, against the horizon edge u to w, as a twin must.
    tri.normal = Normalized(CrossProduct(point - pw, m_Vertices[u].position - pw));
    tri.edge = base;
    m_Faces.push_back(tri);
    m_HalfEdges.push_back({w, face, e, uint16_t(base + 1)});
    m_HalfEdges.push_back({u, face, kPolyNone, uint16_t(base + 2)});
    m_HalfEdges.push_back({apex, face, kPolyNone, base});
    m_HalfEdges[e].twin = base;
    pairToApex(uint16_t(base + 1));
    pairToApex(uint16_t(base + 2));
  }

  // Vertices left without a live edge (inside the new hull) drop out.
  for (PolyVertex& v : m_Vertices) v.edge = kPolyVertexNoEdge;
  // Walking down leaves each vertex with its lowest-numbered live edge. Vertices that only removed
  // edges used keep no edge, by which Compact recognises them.
  for (size_t i = m_HalfEdges.size(); i-- > 0;)
    if (m_HalfEdges[i].face != kPolyNone) m_Vertices[m_HalfEdges[i].vertex].edge = uint32_t(i);
  for (PolyFace& f : m_Faces) f.visibleFlag = 0;
  Compact();
  // The outlines described the smaller shape. ContainsBox builds them anew when it finds them
  // empty.
  for (auto& outline : m_Outlines) outline.clear();
  if (!Finalize()) {
    Clear();
    return false;
  }
  return true;
}

// Reads a point list from a block, moves it through the transform and builds the hull of the
// result. A block refused by the header or size checks leaves the present shape alone; a failure
// after that empties it.
bool CPolyhedron::BuildFromJoint(const uint8_t* payload, uint32_t size, const COrientation& transform) {
  if (payload == nullptr || size == 0) return false;
  // {u32 version, u16 vertex count, u16 vertex-array offset, ...}
  if (size < 8 || bytefields::U32(payload) != kMeshShapeVersion) return false;
  const uint32_t count = bytefields::U16(payload + 4);
  const uint32_t offset = bytefields::U16(payload + 6);
  // Computed in size_t so that the sum cannot wrap: 8 points at offset 64 need 64 + 96 = 160
  // bytes.
  if (size_t(offset) + size_t(count) * 12 > size) return false;
  std::vector<C3DVector> points(count);
  for (uint32_t i = 0; i < count; ++i) {
    float xyz[3];
    // Copied bytewise because the offset comes from the data and need not be aligned for floats.
    std::memcpy(xyz, payload + offset + size_t(i) * 12, sizeof(xyz));
    points[i] = transform.TransformPoint(C3DVector(xyz[0], xyz[1], xyz[2]));
    // A single infinity or NaN would spoil the box and with it the tolerance that all later tests
    // depend on.
    if (!Finite(points[i])) {
      Clear();
      return false;
    }
  }
  if (!BuildConvexHull(points.data(), count)) return false;
  // Coordinates so large that the planes overflow make no usable shape.
  for (const PolyFace& f : m_Faces) {
    if (!std::isfinite(f.plane.x) || !std::isfinite(f.plane.y) || !std::isfinite(f.plane.z) ||
        !std::isfinite(f.plane.w)) {
      Clear();
      return false;
    }
  }
  return Finite(m_Bounds.min) && Finite(m_Bounds.max) ? true : (Clear(), false);
}

// Builds the space hidden behind the occluder: its front faces near the eye, one side face per
// silhouette edge running away from the eye, and a cap at the far end. The occluder must be
// another object, since the first step empties this one.
bool CPolyhedron::BuildOcclusionVolume(const CCamera& camera, const CPolyhedron& occluder) {
  Clear();
  if (occluder.IsEmpty()) return false;
  const C3DVector eye = camera.m_Orientation.position;
  const std::vector<PolyHalfEdge>& edges = occluder.m_HalfEdges;
  const std::vector<PolyFace>& faces = occluder.m_Faces;
  const size_t ne = edges.size();

  // Scratch lists kept between calls: the volume is built for every visible
  // occluder on every frame.
  static std::vector<uint8_t> front;
  // order holds the silhouette as a chain, newIndex maps an occluder edge to its copy here, and
  // sideOf maps a front-face edge on the silhouette to its side face's first edge. The lists are
  // static, so calls must not overlap.
  static std::vector<uint16_t> silhouette, order, newIndex, sideOf;
  front.assign(faces.size(), 0);
  for (size_t f = 0; f < faces.size(); ++f)
    front[f] = faces[f].edge != kPolyNone && PlaneEvaluate(eye, faces[f].plane) >= 0.0f;

  // The silhouette: back-face edges whose twin lies on a front face.
  silhouette.clear();
  for (size_t e = 0; e < ne; ++e) {
    const PolyHalfEdge& he = edges[e];
    if (he.face >= faces.size() || faces[he.face].edge == kPolyNone || he.twin >= ne) continue;
    const uint16_t twinFace = edges[he.twin].face;
    if (twinFace >= faces.size() || faces[twinFace].edge == kPolyNone) continue;
    // The edge is taken from the back face, so it already runs against the front face's edge, the
    // direction that the side face needs.
    if (PlaneEvaluate(eye, faces[he.face].plane) < 0.0f && front[twinFace]) silhouette.push_back(uint16_t(e));
  }
  if (silhouette.empty()) return false;
  auto endOf = [&edges](uint16_t e) { return edges[edges[e].next].vertex; };
  order.clear();
  order.push_back(silhouette[0]);
  while (order.size() < silhouette.size()) {
    const uint16_t at = endOf(order.back());
    uint16_t found = kPolyNone;
    for (uint16_t s : silhouette)
      if (edges[s].vertex == at) found = s;
    // Stops at a gap or when the chain closes early; the count below then differs from the
    // silhouette's and the occluder is refused.
    if (found == kPolyNone || found == order[0]) break;
    order.push_back(found);
  }
  if (order.size() != silhouette.size() || endOf(order.back()) != edges[order[0]].vertex) {
    plat::debug::OutputDebugString("Occluder: Warning! Silhouette edges do not form loop!\n");
    return false;
  }

  const C3DVector closest = occluder.ClosestPoint(eye);
  const float dist = (closest - eye).Length();
  // Written as a negated comparison so that a NaN distance is refused too. It also keeps the
  // division below away from zero.
  if (!(dist >= kTooClose)) {
    plat::debug::OutputDebugString("CPolyhyedron: Disabling Occluder - Camera is Too Close!\n");
    Clear();
    return false;
  }
  const C3DVector dir = (closest - eye) * (1.0f / dist);
  const C3DVector ext = occluder.m_Bounds.max - occluder.m_Bounds.min;
  // With extents 2, 3 and 4, a far depth of 300 and a distance of 20 this is 9 + 600 + 20 = 629.
  // The default far depth of 10000 exceeds the limit and gives 5000.
  float length = std::fabs(ext.x) + std::fabs(ext.y) + std::fabs(ext.z) + 2.0f * camera.m_Far + dist;
  if (length > kMaxExtrusion) length = kMaxExtrusion;

  const size_t n = order.size();
  // Upper bounds of what follows: one far vertex per silhouette edge, four half-edges per side and
  // one on the cap, and one face per side plus the cap.
  if (occluder.m_Vertices.size() + n >= kMaxElements || ne + 5 * n >= kMaxElements ||
      faces.size() + n + 1 >= kMaxElements) {
    return false;
  }

  // The front faces as they are.
  for (const PolyVertex& v : occluder.m_Vertices) m_Vertices.push_back({v.position, kPolyVertexNoEdge});
  // All vertices were copied, those of back faces too, so vertex numbers carry over unchanged and
  // only the edges need a map.
  newIndex.assign(ne, kPolyNone);
  for (size_t f = 0; f < faces.size(); ++f) {
    if (!front[f] || faces[f].edge == kPolyNone) continue;
    const uint16_t face = uint16_t(m_Faces.size());
    PolyFace copy = faces[f];
    copy.edge = uint16_t(m_HalfEdges.size());
    m_Faces.push_back(copy);
    uint16_t e = faces[f].edge;
    size_t steps = 0;
    do {
      newIndex[e] = uint16_t(m_HalfEdges.size());
      // Next and twin stay open here because the edges they refer to may not have a new number
      // yet.
      m_HalfEdges.push_back({edges[e].vertex, face, kPolyNone, kPolyNone});
      e = edges[e].next;
    } while (e != faces[f].edge && ++steps < ne);
  }
  for (size_t e = 0; e < ne; ++e) {
    if (newIndex[e] == kPolyNone) continue;
    m_HalfEdges[newIndex[e]].next = newIndex[edges[e].next];
  }

  // One side face per silhouette edge, then the far cap.
  const uint16_t farBase = uint16_t(m_Vertices.size());
  for (size_t k = 0; k < n; ++k) {
    const C3DVector& v = m_Vertices[edges[order[k]].vertex].position;
    const float t = (v - eye).Dot(dir);
    // Scaling by length / t puts every moved corner into one plane across dir, where the flat cap
    // needs them: with t = 20 and length = 629 the factor is 31.45. A corner with t = 0 stays put
    // to avoid the division.
    m_Vertices.push_back({t == 0.0f ? v : eye + (v - eye) * (length / t), kPolyVertexNoEdge});
  }
  // The numbers are fixed before the edges exist, so that sides and cap can refer to each other
  // ahead of time. Side k owns the four edges from sideBase + 4 * k, and the cap's edges follow
  // the last side.
  const uint16_t sideBase = uint16_t(m_HalfEdges.size());
  const uint16_t capBase = uint16_t(sideBase + 4 * n);
  const uint16_t capFace = uint16_t(m_Faces.size() + n);
  sideOf.assign(ne, kPolyNone);
  for (size_t k = 0; k < n; ++k) {
    const uint16_t s = order[k];
    const size_t k1 = (k + 1) % n;
    const uint16_t a = edges[s].vertex, b = endOf(s);
    const uint16_t farA = uint16_t(farBase + k), farB = uint16_t(farBase + k1);
    const uint16_t face = uint16_t(m_Faces.size());
    const uint16_t h = uint16_t(sideBase + 4 * k);
    PolyFace side;
    side.normal = Normalized(CrossProduct(m_Vertices[farB].position - m_Vertices[a].position,
                                          m_Vertices[b].position - m_Vertices[a].position));
    side.edge = h;
    m_Faces.push_back(side);
    // The four edges run a, b, farB, farA. Their twins are the front face's edge, the next side,
    // the cap and the previous side; with four sides, side 3 takes side 0 as its next.
    m_HalfEdges.push_back({a, face, newIndex[edges[s].twin], uint16_t(h + 1)});
    m_HalfEdges.push_back({b, face, uint16_t(sideBase + 4 * k1 + 3), uint16_t(h + 2)});
    m_HalfEdges.push_back({farB, face, uint16_t(capBase + k), uint16_t(h + 3)});
    m_HalfEdges.push_back({farA, face, uint16_t(sideBase + 4 * ((k + n - 1) % n) + 1), h});
    sideOf[edges[s].twin] = h;
  }
  PolyFace cap;
  cap.normal = dir;
  cap.edge = capBase;
  m_Faces.push_back(cap);
  for (size_t k = 0; k < n; ++k)
    m_HalfEdges.push_back(
        {uint16_t(farBase + k), capFace, uint16_t(sideBase + 4 * k + 2), uint16_t(capBase + (k + 1) % n)});
  // Front-face edges take their twins: another front face, or a side face
  // across the silhouette.
  for (size_t e = 0; e < ne; ++e) {
    if (newIndex[e] == kPolyNone) continue;
    const uint16_t twin = edges[e].twin;
    if (twin >= ne) continue;
    // A silhouette edge lost its back-face neighbour, which was not copied, so the side face takes
    // that place.
    m_HalfEdges[newIndex[e]].twin = sideOf[e] != kPolyNone ? sideOf[e] : newIndex[twin];
  }
  for (size_t i = m_HalfEdges.size(); i-- > 0;) m_Vertices[m_HalfEdges[i].vertex].edge = uint32_t(i);
  if (!Finalize()) {
    Clear();
    return false;
  }
  return true;
}
