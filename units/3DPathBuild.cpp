// The walking-graph generator of C3DPath: builds a graph over terrain
// collision triangles for levels whose routes are not authored.

#include <cmath>
#include <thread>
#include <vector>

#include "core/diag/DebugLog.h"
#include "core/materials/MaterialType.h"
#include "core/math/BeamInfo.h"
#include "core/math/Box.h"
#include "core/spatial/SpacialHeirarchy.h"
#include "physics/TerrainPatch.h"
#include "physics/TerrainPolygon.h"
#include "units/3DPath.h"

namespace {

// Filters both the triangles to work on and their neighbours, so the two ends of a shared side
// meet the same conditions.
CTerrainPolygon* AsWalkable(CBoundedObject* object, float minNormalZ) {
  CTerrainPolygon* polygon = dynamic_cast<CTerrainPolygon*>(object);
  if (polygon == nullptr || polygon->GetMaterialIndex() == kMaterialWater) return nullptr;
  // A patch of a patch mesh has a surface, not three corners to walk over.
  if (dynamic_cast<CTerrainPatch*>(polygon) != nullptr) return nullptr;
  // The negated comparison refuses a NaN normal too. For a unit normal, a minimum of 0.7 admits
  // slopes up to about 45 degrees.
  if (!(polygon->GetNormal().z >= minNormalZ)) return nullptr;
  return polygon;
}

// The nearest point of the segment a0a1 to p.
C3DVector NearestOnSegment(const C3DVector& a0, const C3DVector& a1, const C3DVector& p) {
  const C3DVector d = a1 - a0;
  const float lengthSquared = d.LengthSquared();
  // Equal ends would divide by zero below, so their common point is the answer.
  if (lengthSquared <= 0.0f) return a0;
  float t = (p - a0).Dot(d) / lengthSquared;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return a0 + d * t;
}

// Squared distance of p from the infinite line through a0 and a1.
float LineDistanceSquared(const C3DVector& a0, const C3DVector& a1, const C3DVector& p) {
  const C3DVector d = a1 - a0;
  const float lengthSquared = d.LengthSquared();
  if (lengthSquared <= 0.0f) return (p - a0).LengthSquared();
  // The cross product's length is |p - a0| |d| sin, so dividing the squares leaves the squared
  // distance: a0 = (0,0,0), a1 = (2,0,0), p = (1,3,0) gives 36 / 4 = 9.
  return CrossProduct(p - a0, d).LengthSquared() / lengthSquared;
}

// The point at parameter t along the side this triangle shares with the
// other one; false when they share no side of at least 0.1.
bool SharedSidePoint(const CTerrainPolygon& self, const CTerrainPolygon& other, float t, C3DVector& out) {
  for (int k = 0; k < 3; ++k) {
    const C3DVector& a0 = self.GetCorner(k);
    const C3DVector& a1 = self.GetCorner((k + 1) % 3);
    for (int m = 0; m < 3; ++m) {
      const C3DVector& b0 = other.GetCorner(m);
      const C3DVector& b1 = other.GetCorner((m + 1) % 3);
      // Both ends of the other side must lie within 0.01 of this side's line; 0.0001 is the square
      // of that.
      if (LineDistanceSquared(a0, a1, b0) >= 0.0001f || LineDistanceSquared(a0, a1, b1) >= 0.0001f) continue;
      // Clamping the other side's ends onto this one leaves the overlap, so sides of unequal
      // length match too: 0 to 4 against 3 to 6 gives 3 to 4.
      const C3DVector q0 = NearestOnSegment(a0, a1, b0);
      const C3DVector q1 = NearestOnSegment(a0, a1, b1);
      // Sides in line but apart clamp to the same end, and so leave no length to cross.
      if ((q1 - q0).LengthSquared() < 0.1f * 0.1f) continue;
      out = q0 * t + q1 * (1.0f - t);
      return true;
    }
  }
  return false;
}

// The clearance is at once the spacing of the levels, the size given to each beam and the margin
// of the query box. Clearance 0.5 with 3 levels and base 0.2 probes at 0.2, 0.7 and 1.2 above the
// points.
struct ProbeSettings {
  CSpacialHeirarchy* collection;
  float clearance;
  uint32_t levels;
  float base;
};

// Whether a link from a to b is free at every probe level.
bool ProbeClear(const ProbeSettings& probe, const C3DVector& a, const C3DVector& b,
                BoundedObjectList& nearby) {
  // Without levels each link passes untested. The return also keeps the unsigned levels - 1 from
  // wrapping below.
  if (probe.levels == 0) return true;
  const float top = float(probe.levels - 1) * probe.clearance + probe.base;
  CBox box;
  box.SetFromPoints(a + C3DVector(0.0f, 0.0f, probe.base), b + C3DVector(0.0f, 0.0f, top));
  // The ends may differ in height, so all four corners of the upright strip between them go into
  // the box, and one query serves every level.
  box.ExtendToPoint(a + C3DVector(0.0f, 0.0f, top));
  box.ExtendToPoint(b + C3DVector(0.0f, 0.0f, probe.base));
  box.Grow(probe.clearance);
  nearby.clear();
  probe.collection->QueryBox(box, &nearby, kTerrainPolygonClass, 0);
  for (uint32_t k = 0; k < probe.levels; ++k) {
    const C3DVector lift(0.0f, 0.0f, float(k) * probe.clearance + probe.base);
    BeamInfo forward(a + lift, b + lift, probe.clearance);
    // A link is free only when neither direction is hit, even if a polygon's answer depends on
    // which way the beam runs.
    BeamInfo backward(b + lift, a + lift, probe.clearance);
    for (CBoundedObject* object : nearby) {
      if (object->Intersect(forward) || object->Intersect(backward)) return false;
    }
  }
  return true;
}

}  // namespace

// Takes one walkable triangle at a time, gathers points on its shared sides and optionally inside
// it, and links each pair of those points that the probes find free. Triangles are joined through
// the points on their common side, which both of them produce in turn.
void C3DPath::BuildFromPolygons(CSpacialHeirarchy* collection, float minNormalZ, float clearance,
                                uint32_t probeLevels, float probeBase, float sideDivisions, bool addCentroids,
                                bool addLattice, float, float, float latticeStepX, float latticeStepY) {
  if (collection == nullptr) return;
  // Every point looks for a node near it: the grid keeps that search to the
  // point's neighbourhood for the length of the build.
  m_BuildNodeGrid = std::make_unique<CPathNodeGrid>();
  // The destructor drops the grid on every way out of the function, an exception included.
  struct DropGrid {
    std::unique_ptr<CPathNodeGrid>& grid;
    ~DropGrid() { grid.reset(); }
  } dropGrid{m_BuildNodeGrid};
  BoundedObjectList all;
  collection->CollectAll(&all, kTerrainPolygonClass, false);
  std::vector<CTerrainPolygon*> work;
  for (CBoundedObject* object : all) {
    if (CTerrainPolygon* polygon = AsWalkable(object, minNormalZ)) work.push_back(polygon);
  }

  // Parameters along a shared side: 3 gives 0, 0.25, 0.5, 0.75; 0 or less
  // gives the midpoint; a value between 0 and 1 gives none.
  std::vector<float> sideParams;
  const int start = sideDivisions >= 1.0f ? 0 : 1;
  const float divisions = sideDivisions <= 0.0f ? 1.0f : sideDivisions;
  // The end t = 1 is left out, since n whole divisions stop at n / (n + 1).
  for (int i = start; float(i) <= std::trunc(divisions); ++i)
    sideParams.push_back(float(i) / (divisions + 1.0f));

  const ProbeSettings probe{collection, clearance, probeLevels, probeBase};
  std::vector<C3DVector> points;
  std::vector<CTerrainPolygon*> sources;
  BoundedObjectList neighbours;
  BoundedObjectList nearby;
  uint32_t pairTests = 0;
  for (size_t index = 0; index < work.size(); ++index) {
    CTerrainPolygon& polygon = *work[index];
    DebugPrintf("Processing poly %d out of %d.\n", int(index), int(work.size()));
    points.clear();
    sources.clear();

    CBox around = polygon.GetBounds();
    // The margin brings in neighbours whose boxes only touch this one.
    around.Grow(1.0f);
    neighbours.clear();
    collection->QueryBox(around, &neighbours, kTerrainPolygonClass, 0);
    for (CBoundedObject* object : neighbours) {
      CTerrainPolygon* other = AsWalkable(object, minNormalZ);
      if (other == nullptr || other == &polygon) continue;
      for (float t : sideParams) {
        C3DVector point;
        if (!SharedSidePoint(polygon, *other, t, point)) continue;
        // Dividing by the normal's z turns a clearance at right angles to the slope into a height:
        // 0.5 at z = 0.8 gives 0.625. The steeper triangle decides, and the division relies on a
        // minNormalZ above zero.
        point.z += std::fmax(clearance / polygon.GetNormal().z, clearance / other->GetNormal().z) + 0.1f;
        bool duplicate = false;
        // Several neighbours can meet at one corner; points within 0.01 of one already placed are
        // dropped after the lift.
        for (const C3DVector& placed : points)
          duplicate = duplicate || (placed - point).LengthSquared() < 0.0001f;
        if (duplicate) continue;
        points.push_back(point);
        sources.push_back(other);
      }
    }

    if (addCentroids) {
      points.push_back((polygon.GetCorner(0) + polygon.GetCorner(1) + polygon.GetCorner(2)) * (1.0f / 3.0f));
      sources.push_back(&polygon);
    }

    // A step of zero or less would keep the loops below from ending.
    if (addLattice && latticeStepX > 0.0f && latticeStepY > 0.0f) {
      const CBox& bounds = polygon.GetBounds();
      // The lattice lies on whole multiples of the step, not on the triangle's own corner, so
      // adjoining triangles share its lines. Bounds 3.2 to 7.9 with step 2 end at 8 and visit 2, 4
      // and 6.
      const float xEnd = std::trunc(bounds.max.x / latticeStepX) * latticeStepX + latticeStepX;
      const float yEnd = std::trunc(bounds.max.y / latticeStepY) * latticeStepY + latticeStepY;
      for (float x = std::trunc(bounds.min.x / latticeStepX) * latticeStepX; x < xEnd; x += latticeStepX) {
        for (float y = std::trunc(bounds.min.y / latticeStepY) * latticeStepY; y < yEnd; y += latticeStepY) {
          // The box is wider than the triangle, so a vertical ray from 1 above to 1 below decides
          // whether the position is on it and at what height.
          RayInfo down(C3DVector(x, y, bounds.max.z + 1.0f), C3DVector(x, y, bounds.min.z - 1.0f));
          if (!polygon.Intersect(down)) continue;
          points.push_back(down.hit.point);
          sources.push_back(&polygon);
        }
      }
    }

    for (size_t i = 0; i < points.size(); ++i) {
      for (size_t j = i + 1; j < points.size(); ++j) {
        // The number of pairs grows with the square of the points (6 points make 15), so a long
        // build gives way to other threads at every 1001st test.
        if (++pairTests % 1001 == 0) std::this_thread::yield();
        if (ProbeClear(probe, points[i], points[j], nearby))
          CreateEdge(points[i], points[j], "", 0.01f, true);
      }
    }
  }
  DebugPrintf("Graph Contains %d nodes and %d edges.\n", GetNumNodes(), GetNumEdges());
}
