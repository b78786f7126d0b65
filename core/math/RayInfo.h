#pragma once
// The line-segment query from start to end.

#include "core/math/Intersection.h"

class RayInfo : public GenericIntersection {
 public:
  RayInfo() { kind = kRay; }
  RayInfo(const C3DVector& from, const C3DVector& to) : RayInfo() {
    start = from;
    end = to;
  }

  // The box of start and end grown by 0.1 on every side.
  CBox GetBounds() const override;
  C3DVector GetDirection() const override { return end - start; }
  bool TestBox(const CBox& box) override;
  // One-sided: only a segment travelling against the normal hits.
  bool TestTriangle(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2, const C3DVector& normal,
                    bool quad, uint32_t spare) override;
  bool TestTriangleTwoSided(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2,
                            const C3DVector& normal, bool quad, uint32_t spare) override;
  bool TestSphere(const C3DVector& centre, float radius) override;
  bool TestCustom(const void*, const void*) override { return false; }

  C3DVector start;
  C3DVector end;

 protected:
  // Where the segment first touches a sphere: t (0 when it starts inside),
  // the point and the outward normal. False when it never comes within radius.
  bool SphereContact(const C3DVector& centre, float radius, bool fill, float& t, C3DVector& point,
                     C3DVector& normal) const;
};
