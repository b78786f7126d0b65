/*
 * Stateless geometry helpers: nearest points, range wrapping, ray, sphere, segment and triangle
 * tests, and texture coordinates on triangles and quads. The small functions feed the larger ones:
 * a line parameter gives a point on the line, which gives the segment and then the triangle
 * result. Functions with 2D in their name decide by x and y alone, though points they interpolate
 * still carry a z. For quads, the coefficient matrices must be computed first and are then solved
 * for each point.
 */
#include "core/math/Geometry.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "core/diag/DebugLog.h"
#include "core/math/Box.h"

namespace {

float Dot2(float ax, float ay, float bx, float by) {
  return ax * bx + ay * by;
}

}  // namespace

// Gives 0 at a and 1 at b, unclamped beyond them. Ends closer than 1e-4 in x and y count as one
// point, and the 0 returned then makes callers land on a instead of dividing by almost nothing.
float LineParameter2D(const C3DVector& a, const C3DVector& b, const C3DVector& p) {
  float dx = b.x - a.x, dy = b.y - a.y;
  float len2 = dx * dx + dy * dy;
  if (len2 < 1e-8f) return 0.0f;
  return Dot2(p.x - a.x, p.y - a.y, dx, dy) / len2;
}

C3DVector ClosestPointOnLine2D(const C3DVector& a, const C3DVector& b, const C3DVector& p) {
  return a + (b - a) * LineParameter2D(a, b, p);
}

C3DVector ClosestPointOnSegment2D(const C3DVector& a, const C3DVector& b, const C3DVector& p) {
  // Each test asks whether p lies behind an end, which settles the clamping before any division.
  // With a equal to b the first dot product is 0, so a is returned.
  if (Dot2(p.x - a.x, p.y - a.y, b.x - a.x, b.y - a.y) <= 0.0f) return a;
  if (Dot2(p.x - b.x, p.y - b.y, a.x - b.x, a.y - b.y) <= 0.0f) return b;
  return ClosestPointOnLine2D(a, b, p);
}

float LineParameter3D(const C3DVector& a, const C3DVector& b, const C3DVector& p) {
  C3DVector d = b - a;
  float len2 = d.LengthSquared();
  if (len2 < 1e-8f) return 0.0f;
  return (p - a).Dot(d) / len2;
}

// The same quotient as LineParameter3D, for callers that already hold the direction d and the
// offset w from the line's start.
float ProjectionParameter(const C3DVector& d, const C3DVector& w) {
  float len2 = d.LengthSquared();
  if (len2 < 1e-8f) return 0.0f;
  return d.Dot(w) / len2;
}

C3DVector ClosestPointOnLine3D(const C3DVector& a, const C3DVector& b, const C3DVector& p) {
  return a + (b - a) * LineParameter3D(a, b, p);
}

C3DVector ClosestPointOnSegment3D(const C3DVector& a, const C3DVector& b, const C3DVector& p) {
  if ((p - a).Dot(b - a) <= 0.0f) return a;
  if ((p - b).Dot(a - b) <= 0.0f) return b;
  return ClosestPointOnLine3D(a, b, p);
}

float OutsideDistance(float x, float lo, float hi) {
  if (x < lo) return lo - x;
  if (x > hi) return x - hi;
  return 0.0f;
}

float WrapToRange(float x, float lo, float hi) {
  float r = hi - lo;
  if (x < lo) {
    // A range without width has nowhere to wrap to (the division would give
    // NaN): everything lands on its lower bound.
    if (!(r > 0.0f)) return lo;
    // Adds as many whole widths as are needed: with the range 0 to 360, -30 gives ceil(30 / 360) =
    // 1 width and so 330.
    return x + std::ceil((lo - x) / r) * r;
  }
  if (x >= hi) {
    if (!(r > 0.0f)) return lo;
    return x - std::ceil((x - hi) / r) * r;
  }
  return x;
}

bool IntersectRayPlane(C3DVector p, C3DVector n, C3DVector o, C3DVector d, C3DVector& out) {
  float nd = n.Dot(d);
  if (nd == 0.0f) return false;
  // The length of n cancels out, so it need not be unit. A negative t is accepted, so a plane
  // behind o is hit as well; out stays untouched when the ray is parallel.
  float t = n.Dot(p - o) / nd;
  out = o + d * t;
  return true;
}

// Sums the squared gaps per axis, where an axis on which c lies within the box adds 0. With
// dimensions 2 this is a circle against a rectangle in x and y. Touching counts as intersecting.
bool SphereIntersectsBox(const C3DVector& c, float radius, const CBox& box, int dimensions) {
  if (dimensions > 3) dimensions = 3;
  float sum = 0.0f;
  for (int i = 0; i < dimensions; ++i) {
    float g = OutsideDistance(c[i], box.min[i], box.max[i]);
    sum += g * g;
  }
  return sum <= radius * radius;
}

float SphereEntryParameter(const C3DVector& s, const C3DVector& e, const C3DVector& c, float R) {
  C3DVector d = e - s;
  float len2 = d.LengthSquared();
  if (len2 == 0.0f) return ((c - s).Length() <= R) ? 0.0f : FLT_MAX;
  // t0 is the line's closest approach to c and h2 the squared half chord there. From x = 0 to 10
  // with c at 5 and R = 2, t0 is 0.5, h2 is 4 and the entry is 0.5 - sqrt(4 / 100) = 0.3. A start
  // inside the sphere gives a negative entry, which is clamped to 0.
  float t0 = (c - s).Dot(d) / len2;
  C3DVector q = s + d * t0;
  float h2 = R * R - (q - c).LengthSquared();
  if (h2 < 0.0f) return FLT_MAX;
  float t = t0 - std::sqrt(h2 / len2);
  return ClampFloat(t, 0.0f, 1.0f);
}

// True when p is to the right of a towards b, with y up. A point exactly on the line gives false.
bool SideOfLine2D(const C3DVector& a, const C3DVector& b, const C3DVector& p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) < 0.0f;
}

bool PointInTriangle2D(const C3DVector& a, const C3DVector& b, const C3DVector& c, const C3DVector& p) {
  bool s0 = SideOfLine2D(a, b, p), s1 = SideOfLine2D(b, c, p), s2 = SideOfLine2D(c, a, p);
  return s0 == s1 && s1 == s2;
}

// tolSq is a squared distance, measured to the infinite line through a and b and not to the
// segment.
bool PointOnSideOrNearLine2D(const C3DVector& a, const C3DVector& b, const C3DVector& p, bool side,
                             float tolSq) {
  if (SideOfLine2D(a, b, p) == side) return true;
  C3DVector q = ClosestPointOnLine2D(a, b, p);
  float dx = p.x - q.x, dy = p.y - q.y;
  return dx * dx + dy * dy < tolSq;
}

bool TrianglesCross2D(const C3DVector A[3], const C3DVector B[3], float tol) {
  float tolSq = tol * tol;
  auto separated = [tolSq](const C3DVector* P, const C3DVector* Q) {
    for (int i = 0; i < 3; ++i) {
      const C3DVector& a = P[i];
      const C3DVector& b = P[(i + 1) % 3];
      bool side = SideOfLine2D(a, b, P[(i + 2) % 3]);
      bool all = true;
      for (int j = 0; j < 3 && all; ++j) all = PointOnSideOrNearLine2D(a, b, Q[j], side, tolSq);
      if (all) return true;
    }
    return false;
  };
  return !separated(A, B) && !separated(B, A);
}

bool SegmentIntersection2D(const C3DVector& a, const C3DVector& b, const C3DVector& c, const C3DVector& d,
                           C3DVector& point, float& t, float& s) {
  // Cramer's rule on a + t(b - a) = c + s(d - c). Parallel lines, overlapping ones included, leave
  // point unset. If the lines cross beyond the segments, the result is false but point, t and s
  // are still filled in.
  float den = (c.y - d.y) * (b.x - a.x) - (b.y - a.y) * (c.x - d.x);
  if (den == 0.0f) {
    t = s = FLT_MAX;
    return false;
  }
  t = ((c.y - d.y) * (c.x - a.x) - (c.y - a.y) * (c.x - d.x)) / den;
  s = ((c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x)) / den;
  point = a + (b - a) * t;
  return t >= 0.0f && t <= 1.0f && s >= 0.0f && s <= 1.0f;
}

// Each cross product lies in the plane at right angles to an edge, so p's height along n has no
// effect and its projection is tested. Accepting either common sign makes winding irrelevant, and
// edges count as inside.
bool PointInTriangle3D(const C3DVector& p, const C3DVector& a, const C3DVector& b, const C3DVector& c,
                       const C3DVector& n) {
  float s1 = (p - a).Dot(CrossProduct(b - a, n));
  float s2 = (p - b).Dot(CrossProduct(c - b, n));
  float s3 = (p - c).Dot(CrossProduct(a - c, n));
  return (s1 >= 0.0f && s2 >= 0.0f && s3 >= 0.0f) || (s1 <= 0.0f && s2 <= 0.0f && s3 <= 0.0f);
}

C3DVector ClosestPointOnTriangle(const C3DVector& p, const C3DVector& a, const C3DVector& b,
                                 const C3DVector& c, const C3DVector& n) {
  // Dropping p onto the plane this way needs a unit n. Otherwise the nearest point is on the
  // border, and the three edges compete.
  if (PointInTriangle3D(p, a, b, c, n)) return p - n * (p - a).Dot(n);
  C3DVector best = ClosestPointOnSegment3D(a, b, p);
  float bestD = (best - p).LengthSquared();
  for (const auto& [e0, e1] : {std::pair{&b, &c}, std::pair{&c, &a}}) {
    C3DVector q = ClosestPointOnSegment3D(*e0, *e1, p);
    float d = (q - p).LengthSquared();
    if (d < bestD) {
      bestD = d;
      best = q;
    }
  }
  return best;
}

namespace {

// The inverse through the adjugate; unscaled when the matrix is singular.
TMatrix InverseOrAdjugate(const TMatrix& m) {
  TMatrix adj = m.Adjugate();
  float det = m.Determinant();
  return det == 0.0f ? adj : adj.Scale(1.0f / det);
}

}  // namespace

// The rows are the two edges and their normal, so an offset from p0, as a row vector times the
// inverse, yields the two edge weights LerpPoint takes. The third value is in units of the
// unnormalised normal.
TMatrix TriangleInverseBasis(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2) {
  C3DVector e1 = p1 - p0, e2 = p2 - p0;
  return InverseOrAdjugate(TMatrix::FromRows(e1, e2, CrossProduct(e2, e1)));
}

TMatrix TriangleUVToPointMatrix(const C3DVector& uv0, const C3DVector& uv1, const C3DVector& uv2,
                                const C3DVector& p0, const C3DVector& p1, const C3DVector& p2) {
  TMatrix uv = TMatrix::FromRows({uv0.x, uv0.y, 1.0f}, {uv1.x, uv1.y, 1.0f}, {uv2.x, uv2.y, 1.0f});
  return InverseOrAdjugate(uv).Multiply(TMatrix::FromRows(p0, p1, p2));
}

// A's rows are the u squared, u and constant terms of p . ((c1 + u f) x (c2 + u e)), which is zero
// when p is coplanar with the origin and that cross line. B does the same for v. Hence c2 is (0,
// 0), c1 (0, 1), c3 (1, 0) and c0 (1, 1). The quad's plane must not pass through the origin, or
// all terms vanish.
void CalcQuadUVCoefficients(const C3DVector& c0, const C3DVector& c1, const C3DVector& c2,
                            const C3DVector& c3, TMatrix& A, TMatrix& B) {
  C3DVector e = c3 - c2, f = c0 - c1, g = c1 - c2, h = c0 - c3;
  A = TMatrix::FromRows(CrossProduct(f, e), CrossProduct(f, c2) + CrossProduct(c1, e), CrossProduct(c1, c2));
  B = TMatrix::FromRows(CrossProduct(h, g), CrossProduct(h, c2) + CrossProduct(c3, g), CrossProduct(c3, c2));
}

namespace {

// Roots of a x^2 + b x + c = 0; false when there are none.
bool SolveQuadratic(float a, float b, float c, float& rA, float& rB) {
  // Parallel opposite edges, as in a parallelogram, leave no squared term, so the equation is
  // linear.
  if (a == 0.0f) {
    if (b == 0.0f) return false;
    rA = rB = -c / b;
    return true;
  }
  float disc = b * b - 4.0f * a * c;
  if (disc < 0.0f) return false;
  float sq = std::sqrt(disc);
  rA = (sq - b) / (2.0f * a);
  rB = (-b - sq) / (2.0f * a);
  return true;
}

bool Ambiguous(float rA, float rB) {
  // Two roots within 0.1 of each other are not ambiguous, since either gives nearly the same
  // place.
  return rA >= -0.1f && rA <= 1.1f && rB >= -0.1f && rB <= 1.1f && std::fabs(rA - rB) > 0.1f;
}

float NearerToHalf(float rA, float rB) {
  return (std::fabs(rB - 0.5f) < std::fabs(rA - 0.5f)) ? rB : rA;
}

}  // namespace

// p must share the origin used for the corners. u and v are not clamped, and they stay unchanged
// on failure. Ambiguity is merely logged; the root nearer the middle is still taken, so 0.3 wins
// over 4.
bool CalcUVFromPointInQuad(const C3DVector& p, const TMatrix& A, const TMatrix& B, float& u, float& v) {
  float uA, uB, vA, vB;
  if (!SolveQuadratic(p.Dot(A.GetRow(0)), p.Dot(A.GetRow(1)), p.Dot(A.GetRow(2)), uA, uB)) return false;
  if (!SolveQuadratic(p.Dot(B.GetRow(0)), p.Dot(B.GetRow(1)), p.Dot(B.GetRow(2)), vA, vB)) return false;
  if (Ambiguous(uA, uB) || Ambiguous(vA, vB))
    DebugPrintf(
        "CalcUVFromPointInQuad: Warning multiple possible solutions: (u - %f or %f), (v - %f or %f)\n", uA,
        uB, vA, vB);
  u = NearerToHalf(uA, uB);
  v = NearerToHalf(vA, vB);
  return true;
}

float AngleBetweenVectors(const C3DVector& a, const C3DVector& b) {
  float lens = a.Length() * b.Length();
  if (lens == 0.0f) return 0.0f;
  float c = a.Dot(b) / lens;
  // Rounding can push the cosine slightly past 1 or -1, where acos would return NaN.
  if (c < -1.0f) return 3.14159265358979f;
  if (c > 1.0f) c = 1.0f;
  return std::acos(c);
}

// Needs unit vectors, as the dot product is taken directly as the cosine.
float AngleBetween(const C3DVector& a, const C3DVector& b) {
  return std::acos(ClampFloat(a.Dot(b), -1.0f, 1.0f));
}

// p0 implicitly weighs 1 - t[0] - t[1]; the result is within the triangle while no weight is
// negative.
C3DVector LerpPoint(const float t[2], const C3DVector& p0, const C3DVector& p1, const C3DVector& p2) {
  return p0 + (p1 - p0) * t[0] + (p2 - p0) * t[1];
}

// Maxima come first, then minima: (1, 5) and (3, 2) give (3, 5, 1, 2).
C4DVector SetRectFromPoints(const C3DVector& a, const C3DVector& b) {
  return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmin(a.x, b.x), std::fmin(a.y, b.y)};
}
