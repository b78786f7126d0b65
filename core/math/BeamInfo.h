#pragma once
// The segment query swept by a sphere: a moving unit or object of some radius.

#include "core/math/RayInfo.h"

class BeamInfo : public RayInfo {
 public:
  BeamInfo() { kind = kBeam; }
  BeamInfo(const C3DVector& from, const C3DVector& to, float r) : BeamInfo() {
    start = from;
    end = to;
    radius = r;
  }

  CBox GetBounds() const override;
  bool TestBox(const CBox& box) override;
  // The earliest contact with the face, the three edges and the three corners
  // (always as a triangle; the quad flag has no effect).
  bool TestTriangle(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2, const C3DVector& normal,
                    bool quad, uint32_t spare) override;
  bool TestTriangleTwoSided(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2,
                            const C3DVector& normal, bool quad, uint32_t spare) override;
  bool TestSphere(const C3DVector& centre, float radius) override;

  float radius = 0.0f;

 private:
  bool TestFace(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2, const C3DVector& n);
  bool TestEdge(const C3DVector& a, const C3DVector& b);
  bool TestCorner(const C3DVector& p);
};
