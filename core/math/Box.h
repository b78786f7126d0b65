#pragma once
// The axis-aligned box of the whole program: bounds of every bounded object and
// octree node, the extent of queries, and the screen rectangle with a depth
// range of the camera. Six floats, minimum then maximum. Nothing enforces
// min <= max; a box with some max < min is empty for GetIntersection.

#include "core/math/3DVector.h"

class COrientation;

class CBox {
 public:
  C3DVector min;
  C3DVector max;

  constexpr CBox() = default;
  constexpr CBox(const C3DVector& lo, const C3DVector& hi) : min(lo), max(hi) {}

  void CopySixWords(const CBox& o) { *this = o; }

  CBox& SetFromPoints(const C3DVector& a, const C3DVector& b) {
    for (int i = 0; i < 3; ++i) {
      if (b[i] > a[i]) {
        min[i] = a[i];
        max[i] = b[i];
      } else {
        min[i] = b[i];
        max[i] = a[i];
      }
    }
    return *this;
  }
  CBox& SetFromCenterRadius(const C3DVector& c, float r) {
    min = c - C3DVector(r, r, r);
    max = c + C3DVector(r, r, r);
    return *this;
  }
  CBox& SetFromTriangle(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2) {
    min = max = p0;
    ExtendToPoint(p1);
    ExtendToPoint(p2);
    return *this;
  }
  CBox& SetFromPointArray(const C3DVector* points, unsigned count) {
    if (count == 0) return *this;
    min = max = points[0];
    for (unsigned i = 1; i < count; ++i) ExtendToPoint(points[i]);
    return *this;
  }
  // A NaN coordinate never changes the box.
  void ExtendToPoint(const C3DVector& p) {
    for (int i = 0; i < 3; ++i) {
      if (max[i] < p[i]) max[i] = p[i];
      if (min[i] > p[i]) min[i] = p[i];
    }
  }
  // Ties take a.
  CBox& SetToUnion(const CBox& a, const CBox& b) {
    CBox r;
    for (int i = 0; i < 3; ++i) {
      r.min[i] = (b.min[i] < a.min[i]) ? b.min[i] : a.min[i];
      r.max[i] = (b.max[i] > a.max[i]) ? b.max[i] : a.max[i];
    }
    *this = r;
    return *this;
  }
  void Union(const CBox& o) { SetToUnion(*this, o); }
  void Translate(const C3DVector& v) {
    min += v;
    max += v;
  }
  // A negative v shrinks.
  void Grow(const C3DVector& v) {
    min -= v;
    max += v;
  }
  void Grow(float v) { Grow(C3DVector(v, v, v)); }
  void SetSizeAboutCenter(float sx, float sy, float sz) {
    C3DVector c = (min + max) * 0.5f;
    C3DVector h(sx * 0.5f, sy * 0.5f, sz * 0.5f);
    min = c - h;
    max = c + h;
  }
  void ScaleAboutCenter(const C3DVector& f) {
    C3DVector e = max - min;
    Grow(C3DVector((f.x - 1.0f) * 0.5f * e.x, (f.y - 1.0f) * 0.5f * e.y, (f.z - 1.0f) * 0.5f * e.z));
  }
  // out = the box around the eight corners carried through the orientation.
  CBox& SetFromTransformedBox(CBox& out, const COrientation& o) const;
  CBox& SetFromInverseTransformedBox(CBox& out, const COrientation& o) const;

  // Bit 0 takes max x, bit 1 max y, bit 2 max z, the minimum otherwise.
  C3DVector GetCornerByMask(unsigned mask) const {
    return {(mask & 1) ? max.x : min.x, (mask & 2) ? max.y : min.y, (mask & 4) ? max.z : min.z};
  }
  C3DVector GetCorner(bool maxX, bool maxY, bool maxZ) const {
    return GetCornerByMask((maxX ? 1u : 0u) | (maxY ? 2u : 0u) | (maxZ ? 4u : 0u));
  }
  C3DVector PointAtFractions(const C3DVector& f) const {
    C3DVector e = max - min;
    return {min.x + f.x * e.x, min.y + f.y * e.y, min.z + f.z * e.z};
  }
  float Volume() const { return (max.x - min.x) * (max.z - min.z) * (max.y - min.y); }
  // The growth cost used when choosing where a box joins a tree.
  float UnionVolumeIncrease(const CBox& o) const {
    CBox u;
    u.SetToUnion(*this, o);
    return u.Volume() - Volume();
  }
  // out always written; true only for a positive extent on all three axes.
  bool GetIntersection(const CBox& o, CBox& out) const {
    for (int i = 0; i < 3; ++i) {
      out.min[i] = (o.min[i] > min[i]) ? o.min[i] : min[i];
      out.max[i] = (o.max[i] < max[i]) ? o.max[i] : max[i];
    }
    return out.max.x - out.min.x > 0.0f && out.max.y - out.min.y > 0.0f && out.max.z - out.min.z > 0.0f;
  }
  // Per axis how far p lies outside the box (0 inside; never negative).
  C3DVector GetOutsideDistances(const C3DVector& p) const {
    C3DVector g;
    for (int i = 0; i < 3; ++i)
      g[i] = (p[i] < min[i]) ? min[i] - p[i] : (p[i] > max[i]) ? p[i] - max[i] : 0.0f;
    return g;
  }
  void DistanceToPoint(const C3DVector& p, C3DVector& v, float* distance = nullptr) const {
    C3DVector g = GetOutsideDistances(p);
    v -= g;
    if (distance) *distance = g.Length();
  }
  // A periodic copy of p inside the box.
  C3DVector WrapPoint(const C3DVector& p) const;
};
