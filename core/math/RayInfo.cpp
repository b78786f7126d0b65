#include "core/math/RayInfo.h"

#include <cmath>

#include "core/math/TMatrix.h"

CBox RayInfo::GetBounds() const {
  CBox b;
  b.SetFromPoints(start, end);
  b.Grow(0.1f);
  return b;
}

bool RayInfo::TestBox(const CBox& box) {
  // Rejected by comparisons alone before any division.
  for (int i = 0; i < 3; ++i) {
    if (start[i] < box.min[i] && end[i] < box.min[i]) return false;
    if (start[i] > box.max[i] && end[i] > box.max[i]) return false;
  }
  auto inside = [&box](const C3DVector& p) {
    for (int i = 0; i < 3; ++i)
      if (p[i] < box.min[i] || p[i] > box.max[i]) return false;
    return true;
  };
  if (inside(start) && inside(end)) {
    hit.point = start;
    hit.t = 0.0f;
    hit.normal.Set(1, 0, 0);
    return true;
  }
  const C3DVector d = end - start;
  // Faces in the order max x, max y, max z, min x, min y, min z; the nearest
  // accepted face wins, a later one on equal t. (Stopping after two accepted
  // faces would lose the entry when the exit lies on an edge of the box.)
  bool found = false;
  float bestT = 0.0f;
  C3DVector bestPoint, bestNormal;
  for (int f = 0; f < 6; ++f) {
    const int axis = f % 3;
    const bool isMax = f < 3;
    if (std::fabs(d[axis]) < 1e-5f) continue;
    const float plane = isMax ? box.max[axis] : box.min[axis];
    const float t = (plane - start[axis]) / d[axis];
    if (t < 0.0f || t > 1.0f) continue;
    C3DVector p = start + d * t;
    p[axis] = plane;
    const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
    if (p[a1] < box.min[a1] || p[a1] > box.max[a1] || p[a2] < box.min[a2] || p[a2] > box.max[a2]) continue;
    if (found && t > bestT) continue;
    found = true;
    bestT = t;
    bestPoint = p;
    bestNormal.Set(0, 0, 0);
    bestNormal[axis] = isMax ? -1.0f : 1.0f;  // pointing into the box
  }
  if (!found) return false;
  hit.point = bestPoint;
  hit.t = bestT;
  hit.normal = bestNormal;
  return true;
}

bool RayInfo::TestTriangle(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2, const C3DVector& n,
                           bool quad, uint32_t) {
  const float s0 = n.Dot(start - p0), s1 = n.Dot(end - p0);
  if (s0 == s1 || s1 > s0) return false;
  const float t = s0 / (s0 - s1);
  hit.t = t;
  hit.point = start + (end - start) * t;
  hit.normal = n;
  if (t < 0.0f || t > 1.0f) return false;
  // Drop the axis of the largest normal component and solve in the other two.
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  int ia, ib;
  if (az >= ax && az >= ay) {
    ia = 0, ib = 1;
  } else if (ax >= ay) {
    ia = 1, ib = 2;
  } else {
    ia = 2, ib = 0;
  }
  const C3DVector e1 = p1 - p0, e2 = p2 - p0, h = hit.point - p0;
  const float det = e1[ia] * e2[ib] - e1[ib] * e2[ia];
  if (det == 0.0f) return false;
  const float u = (e2[ib] * h[ia] - h[ib] * e2[ia]) / det;
  const float v = (h[ib] * e1[ia] - e1[ib] * h[ia]) / det;
  hit.u = u;
  hit.v = v;
  if (quad) return u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f;
  if (u < 0.0f || v < 0.0f) return false;
  return u + v <= 1.0000009536743164f;
}

bool RayInfo::TestTriangleTwoSided(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2,
                                   const C3DVector& n, bool quad, uint32_t) {
  // start + d t = p0 + e1 u + e2 v, by Cramer's rule.
  const C3DVector d = end - start, e1 = p1 - p0, e2 = p2 - p0, r = p0 - start;
  const float D = TMatrix::FromRows(d, -e1, -e2).Determinant();
  if (D == 0.0f) return false;
  const float t = TMatrix::FromRows(r, -e1, -e2).Determinant() / D;
  const float u = TMatrix::FromRows(d, r, -e2).Determinant() / D;
  const float v = TMatrix::FromRows(d, -e1, r).Determinant() / D;
  hit.t = t;
  hit.u = u;
  hit.v = v;
  if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f) return false;
  if (!quad && !IsBetween(u + v, 0.0f, 1.0f)) return false;
  hit.point = start + d * t;
  hit.normal = (d.Dot(n) < 0.0f) ? n : -n;  // always facing the start
  return true;
}

bool RayInfo::SphereContact(const C3DVector& c, float r, bool fill, float& t, C3DVector& point,
                            C3DVector& normal) const {
  const C3DVector d = end - start;
  const float L2 = d.LengthSquared();
  const float r2 = r * r;
  if (L2 < 0.001f) {
    // A point-like segment.
    if ((start - c).LengthSquared() > r2) return false;
    t = 0.0f;
    point = start;
    normal = Normalized(start - c);
    return true;
  }
  const float t0 = (c - start).Dot(d) / L2;
  const C3DVector q = start + d * ClampFloat(t0, 0.0f, 1.0f);
  if ((c - q).LengthSquared() > r2) return false;
  if (!fill) return true;
  const float e2 = (c - (start + d * t0)).LengthSquared();
  const float h2 = (r2 - e2 > 0.0f) ? r2 - e2 : 0.0f;
  const float th = t0 - std::sqrt(h2 / L2);
  const C3DVector P = start + d * th;
  normal = Normalized(P - c);
  if (th >= 0.0f) {
    t = th;
    point = P;
  } else {
    t = 0.0f;  // the start is inside
    point = start;
  }
  return true;
}

bool RayInfo::TestSphere(const C3DVector& centre, float radius) {
  const bool fill = (flags & kFillDetails) != 0;
  float t = 0.0f;
  C3DVector p, n;
  if (!SphereContact(centre, radius, fill, t, p, n)) return false;
  if (fill) {
    hit.t = t;
    hit.point = p;
    hit.normal = n;
  }
  return true;
}
