/*
 * Finds where a sphere moved from start to end first touches another sphere or a triangle, and
 * leaves the contact in the inherited hit record. A target sphere is enlarged by the beam's
 * radius, which reduces the sweep to a segment. A triangle is split into face, edges and corners;
 * each test writes to hit, and TestTriangle keeps the earliest result. Steps shorter than the
 * radius are judged by where they end, with the contact time worked out afterwards. Face tests
 * measure plane distances with the given normal, which must have unit length.
 */
#include "core/math/BeamInfo.h"

#include <cmath>

#include "core/math/Geometry.h"

CBox BeamInfo::GetBounds() const {
  CBox b;
  b.SetFromPoints(start, end);
  b.Grow(radius + 0.1f);
  return b;
}

bool BeamInfo::TestBox(const CBox& box) {
  CBox grown = box;
  grown.Grow(radius);
  // The qualified name picks the base version; a plain TestBox would call this override again
  // without end. The grown box has square corners, so it also reaches places the sphere cannot
  // touch: with radius 1, a centre 0.9 off an edge on two axes lies inside it, though 1.27 away.
  return RayInfo::TestBox(grown);
}

bool BeamInfo::TestSphere(const C3DVector& centre, float r) {
  const bool fill = (flags & kFillDetails) != 0;
  const float R = r + radius;
  const C3DVector d = end - start;
  float t;
  C3DVector p, n;
  if (d.LengthSquared() >= radius * radius) {
    if (!SphereContact(centre, R, fill, t, p, n)) return false;
  } else {
    // A step shorter than the beam radius: only an end inside counts.
    if ((end - centre).LengthSquared() >= R * R) return false;
    // Without kFillDetails the answer is given with hit left as it was.
    if (!fill) return true;
    t = ClampFloat(SphereEntryParameter(start, end, centre, R), 0.0f, 1.0f);
    n = Normalized(start + d * t - centre);
  }
  if (fill) {
    hit.t = t;
    hit.normal = n;
    hit.point = centre + n * r;  // the contact point on the tested sphere
  }
  return true;
}

bool BeamInfo::TestFace(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2, const C3DVector& n) {
  const float rb = radius;
  const float s0 = n.Dot(start - p0);
  // With kTouchAtStart, a start within the radius of the plane is a contact at time 0. Only
  // kStartInsideFace also asks that it lie over the triangle.
  if ((flags & kTouchAtStart) && std::fabs(s0) <= rb &&
      (!(flags & kStartInsideFace) || PointInTriangle3D(start, p0, p1, p2, n))) {
    hit.t = 0.0f;
    hit.point = start;
    hit.normal = n;
    return true;
  }
  const C3DVector d = end - start;
  if (d.Length() >= rb) {
    // Move the segment onto the sphere's leading point and let the ray decide.
    const C3DVector savedStart = start, savedEnd = end;
    // For a plane at height 0 with its normal up and radius 1, a centre going from 5 to -1 becomes
    // a point going from 4 to -2. It crosses at t = 4/6, just when the centre is at height 1. The
    // base test reads the members start and end, so they are moved and must be put back for the
    // edge and corner tests.
    start -= n * rb;
    end -= n * rb;
    bool ok = RayInfo::TestTriangle(p0, p1, p2, n, false, 0);
    start = savedStart;
    end = savedEnd;
    return ok;
  }
  const float s1 = n.Dot(end - p0);
  if (std::fabs(s1) > rb || !PointInTriangle3D(end, p0, p1, p2, n)) return false;
  float t;
  // Here s1 is within the radius. If s0 is not, the two differ and the divisions are defined. With
  // radius 2, s0 = 3 and s1 = 1.5, t is 1 / 1.5 = 0.67, where the distance is 2.
  if (std::fabs(s0) <= rb)
    t = 0.0f;  // already touching
  else if (s0 > 0.0f)
    t = (s0 - rb) / (s0 - s1);
  else
    t = (s0 + rb) / (s0 - s1);
  t = ClampFloat(t, 0.0f, 1.0f);
  hit.t = t;
  hit.point = start + d * t - n * rb;
  hit.normal = n;
  return true;
}

bool BeamInfo::TestEdge(const C3DVector& a, const C3DVector& b) {
  const float rb = radius, rb2 = rb * rb;
  const C3DVector e = b - a, d = end - start;
  float t;
  C3DVector C, point;
  if (flags & kTouchAtStart) {
    C3DVector q = ClosestPointOnSegment3D(a, b, start);
    if ((start - q).LengthSquared() <= rb2) {
      hit.t = 0.0f;
      hit.point = start;
      hit.normal = Normalized(start - q);
      hit.u = LineParameter3D(a, b, q);  // the caller turns this into barycentrics
      return true;
    }
  }
  if (d.Length() >= rb) {
    const C3DVector n = CrossProduct(e, d);
    const float nn = n.LengthSquared();
    if (nn == 0.0f) return false;  // sweeping parallel to the edge
    // The vector m is the part of the movement across the edge, scaled, and D2 is the squared
    // distance between the two lines. The root of rb2 - D2 is how far before the closest approach
    // the sphere touches. For an edge along x through the origin, radius 2 and a centre going from
    // y = 10 to -10, t comes out as 0.4, at y = 2.
    const C3DVector m = CrossProduct(n, e);
    const float sn = (start - a).Dot(n);
    const float D2 = sn * sn / nn;
    if (D2 > rb2) return false;
    const float md = m.Dot(d), mm = m.LengthSquared();
    if (md / mm < 1e-6f) return false;
    t = (m.Dot(a - start) - std::sqrt(mm) * std::sqrt(rb2 - D2)) / md;
    if (t < 0.0f || t > 1.0f) return false;
    C = start + d * t;
    const float s = LineParameter3D(a, b, C);
    // Such a contact lies on the edge's extension; the ends themselves are left to TestCorner.
    if (s < 0.0f || s > 1.0f) return false;
    point = a + e * s;
  } else {
    const C3DVector q = ClosestPointOnSegment3D(a, b, end);
    if ((end - q).LengthSquared() > rb2) return false;
    // Movement along the edge does not change the distance to its line, so it is taken out: L0 is
    // the start slid parallel to the edge until level with the end.
    const C3DVector L0 = ClosestPointOnLine3D(start, start + e, end);
    t = ClampFloat(SphereEntryParameter(L0, end, q, rb), 0.0f, 1.0f);
    C = start + d * t;
    point = ClosestPointOnSegment3D(a, b, C);
  }
  hit.t = t;
  hit.point = point;
  hit.normal = Normalized(C - point);
  hit.u = LineParameter3D(a, b, point);
  return true;
}

// Swaps the roles: the corner becomes a sphere of the beam's radius and the beam's centre a point
// moving towards it.
bool BeamInfo::TestCorner(const C3DVector& p) {
  const float rb = radius;
  const C3DVector d = end - start;
  float t;
  if (d.Length() >= rb) {
    C3DVector ignoredPoint, ignoredNormal;
    if (!SphereContact(p, rb, true, t, ignoredPoint, ignoredNormal)) return false;
  } else {
    if ((end - p).LengthSquared() >= rb * rb) return false;
    t = ClampFloat(SphereEntryParameter(start, end, p, rb), 0.0f, 1.0f);
  }
  hit.t = t;
  hit.point = p;
  hit.normal = Normalized(start + d * t - p);  // from the corner to the centre at contact
  return true;
}

bool BeamInfo::TestTriangle(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2, const C3DVector& n,
                            bool, uint32_t) {
  CIntersectionHit best;
  best.Reset();
  // Every contact lies on the triangle within the radius of the segment, so a
  // triangle outside the swept box cannot be touched (a small slack keeps
  // grazing contacts).
  CBox swept = GetBounds(), tri;
  swept.Grow(1e-4f * (1.0f + radius));
  tri.SetFromTriangle(p0, p1, p2);
  for (int i = 0; i < 3; ++i) {
    if (tri.min[i] > swept.max[i] || tri.max[i] < swept.min[i]) {
      hit = best;
      return false;
    }
  }
  auto keep = [&]() {
    // The comparison is strict, so at equal times the earlier test wins: face before edges, edges
    // before corners.
    if (hit.t < best.t) best = hit;
  };
  hit.Reset();
  if (TestFace(p0, p1, p2, n)) keep();
  // Edge contacts carry barycentrics from the position s along the edge.
  const C3DVector* edges[3][2] = {{&p0, &p1}, {&p1, &p2}, {&p2, &p0}};
  for (int i = 0; i < 3; ++i) {
    hit.Reset();
    if (!TestEdge(*edges[i][0], *edges[i][1])) continue;
    const float s = hit.u;
    // Here u is the weight of p1 and v that of p2. A quarter of the way from p1 to p2 gives 0.75
    // and 0.25; a quarter from p2 to p0 gives 0 and 0.75.
    if (i == 0) {
      hit.u = s, hit.v = 0.0f;
    } else if (i == 1) {
      hit.u = 1.0f - s, hit.v = s;
    } else {
      hit.u = 0.0f, hit.v = 1.0f - s;
    }
    keep();
  }
  const C3DVector* corners[3] = {&p0, &p1, &p2};
  const float cu[3] = {0, 1, 0}, cv[3] = {0, 0, 1};
  for (int i = 0; i < 3; ++i) {
    hit.Reset();
    if (!TestCorner(*corners[i])) continue;
    hit.u = cu[i];
    hit.v = cv[i];
    keep();
  }
  // The last test may have left a later contact or a reset record in hit, so the winner is put
  // back; after a miss hit is reset.
  hit = best;
  return best.t < FLT_MAX;
}

bool BeamInfo::TestTriangleTwoSided(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2,
                                    const C3DVector& n, bool quad, uint32_t spare) {
  // The normal is turned to the side the sweep starts from; a start exactly on the plane takes -n.
  const C3DVector facing = (n.Dot(start - p0) <= 0.0f) ? -n : n;
  return BeamInfo::TestTriangle(p0, p1, p2, facing, quad, spare);
}
