#pragma once
// The engine's convex volume: a closed convex polyhedron kept as half-edges
// with one outward plane per face. It is the camera's view frustum and the
// shape of every visibility volume; boxes, points and polygons are tested and
// clipped against it.
//
// Winding: with t0, t1, t2 the first three corners of a face's loop, its
// outward normal is the normalised (t2 - t0) x (t1 - t0). A point is inside
// when its value a*x + b*y + c*z + d is 0 or less for every face plane.

#include <cstdint>
#include <list>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/4DVector.h"
#include "core/math/Box.h"
#include "core/math/Color.h"
#include "core/math/Orientation.h"

class CCamera;

inline constexpr uint16_t kPolyNone = 0xFFFF;
inline constexpr uint32_t kPolyVertexDeleted = 0xFFFF;
inline constexpr uint32_t kPolyVertexNoEdge = 0xFFFFFFFF;

struct PolyVertex {
  C3DVector position;
  uint32_t edge = kPolyVertexNoEdge;  // one half-edge starting here
};

struct PolyHalfEdge {
  uint16_t vertex = 0;  // start; the end is the start of next
  uint16_t face = kPolyNone;
  uint16_t twin = kPolyNone;
  uint16_t next = kPolyNone;
};

struct PolyFace {
  uint16_t positiveMask = 0;  // bit k: normal component k > 0
  uint16_t otherMask = 0;     // bit k: normal component k <= 0
  C4DVector plane;
  C3DVector normal;  // unit, outward
  uint16_t edge = kPolyNone;
  uint16_t visibleFlag = 0;
};

// One edge of a projected outline: a*u + b*v + c = 0, outside where positive.
struct PolyOutlineEdge {
  uint32_t nearMask = 0;  // bit 0: a > 0, bit 1: b > 0
  uint32_t farMask = 0;   // bit 0: a <= 0, bit 1: b <= 0
  float a = 0.0f, b = 0.0f, c = 0.0f;
};

class CPolyhedron {
 public:
  CPolyhedron() = default;
  CPolyhedron(const CPolyhedron&) = default;
  CPolyhedron& operator=(const CPolyhedron& other);
  ~CPolyhedron() = default;

  void Clear();
  bool IsEmpty() const { return m_Faces.empty(); }

  // The view volume of a camera: a pyramid open towards the eye, or a box.
  bool FromCamera(const CCamera& camera, bool orthographic);
  // this = a clipped by b; true when something is left.
  bool SetIntersection(const CPolyhedron& a, const CPolyhedron& b);

  // Shapes grown from points. Each leaves the polyhedron valid (true) or
  // empty (false), except where noted.
  //
  // The convex hull of the points, grown from a seed tetrahedron.
  bool BuildConvexHull(const C3DVector* points, uint32_t count);
  // this becomes the hull of itself and the point. False with nothing changed
  // when this has fewer than 4 faces or the point lies inside or on it; false
  // and empty when the expansion breaks down.
  bool Expand(const C3DVector& point);
  // The hull of a mesh-shape block's vertex array carried by transform.
  // False with nothing changed for a payload that is missing, of another
  // version, or too short for the array it announces.
  bool BuildFromJoint(const uint8_t* payload, uint32_t size, const COrientation& transform);
  // The region that the occluder and its shadow fill as seen from the
  // camera's position, reaching at most 5000 away.
  bool BuildOcclusionVolume(const CCamera& camera, const CPolyhedron& occluder);

  // Keeps the part where the plane value is 0 or less; false when nothing is
  // left. Values within epsilon of the plane count as on it.
  bool ClipByPlane(const C4DVector& plane, float epsilon);
  bool ClipByPolyhedron(const CPolyhedron& other);

  // Bounds, centroid and face planes afresh, then a check of the structure.
  bool Finalize();
  // Drops deleted vertices, half-edges and faces and renumbers the rest.
  void Compact();
  void BuildOutlines();

  bool ContainsPoint(const C3DVector& p) const;
  float MaxPlaneDistance(const C3DVector& p) const;
  // -1 outside (beyond epsilon), 0 within the surface band, 1 inside.
  int ClassifyPoint(const C3DVector& p, float epsilon) const;
  bool ContainsVertices(const CPolyhedron& other, float epsilon) const;
  // 1 entirely inside, -1 entirely outside, 0 otherwise (or undecided).
  // faceCache, a byte owned by the caller, names the face to try first.
  int ContainsBox(const CBox& box, bool insideOnly, uint8_t* faceCache);
  C3DVector ClosestPoint(const C3DVector& p) const;
  float DistanceToPoint(const C3DVector& p) const { return (ClosestPoint(p) - p).Length(); }
  // Clips the convex polygon made of all of points against the face planes;
  // intersection points are appended to points. The answer stays valid until
  // the next call.
  std::vector<int>& ClipPolygon(std::vector<C3DVector>& points) const;
  // Hands every half-edge to line(from, to), lifted 0.1 along its face's
  // normal so that it shows above the face.
  template <typename LineFn>
  void DebugDraw(LineFn&& line) const {
    for (const PolyHalfEdge& he : m_HalfEdges) {
      if (he.face >= m_Faces.size() || he.next >= m_HalfEdges.size()) continue;
      const C3DVector lift = m_Faces[he.face].normal * 0.1f;
      line(m_Vertices[he.vertex].position + lift, m_Vertices[m_HalfEdges[he.next].vertex].position + lift);
    }
  }

  const std::vector<PolyVertex>& GetVertices() const { return m_Vertices; }
  const std::vector<PolyHalfEdge>& GetHalfEdges() const { return m_HalfEdges; }
  const std::vector<PolyFace>& GetFaces() const { return m_Faces; }
  const C3DVector& GetCentroid() const { return m_Centroid; }
  const CBox& GetBounds() const { return m_Bounds; }
  const std::vector<PolyOutlineEdge>& GetOutline(int projection) const { return m_Outlines[projection]; }

  // The size measure of a box: largest + 0.25 * (middle + smallest) extent,
  // a square-root-free stand-in for its diagonal.
  static float SizeMeasure(const CBox& box);

 private:
  // Builds the half-edge structure from face loops (vertex indices) with the
  // given outward normals, then finalises.
  bool BuildFromLoops(const std::vector<C3DVector>& points, const std::vector<std::vector<uint16_t>>& loops,
                      const std::vector<C3DVector>& normals);

  std::vector<PolyVertex> m_Vertices;
  std::vector<PolyHalfEdge> m_HalfEdges;
  std::vector<PolyFace> m_Faces;
  C3DVector m_Centroid;
  CBox m_Bounds;
  std::vector<PolyOutlineEdge> m_Outlines[3];
};

// Graham scan over points of two floats. out receives the hull's point indices
// clockwise (v up), beginning and ending with the pivot; false (and an empty
// list) for fewer than three distinct directions.
bool ComputeConvexHull2D(const float* points, uint32_t count, std::list<int>& out);
// Clips the convex polygon made of all of points against the planes; see
// CPolyhedron::ClipPolygon.
std::vector<int>& ClipPolygonByPlanes(std::vector<C3DVector>& points, const std::vector<C4DVector>& planes);
// True when the point's value is above 0 for at least one plane.
bool AnyPlaneInFront(C3DVector point, const std::vector<C4DVector>& planes);
