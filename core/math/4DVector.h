#pragma once
// Four floats: float colours (r, g, b, a), homogeneous points out of a 4x4
// matrix, and planes (normal x, y, z and constant w; p lies on the plane when
// p . n + w = 0).

#include "core/math/3DVector.h"

class C4DVector {
 public:
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr C4DVector() = default;
  constexpr C4DVector(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
  constexpr C4DVector(const C3DVector& v, float aw) : x(v.x), y(v.y), z(v.z), w(aw) {}

  void Set(float ax, float ay, float az, float aw) {
    x = ax;
    y = ay;
    z = az;
    w = aw;
  }
  float& operator[](int i) { return (&x)[i]; }
  float operator[](int i) const { return (&x)[i]; }
  C3DVector XYZ() const { return {x, y, z}; }
};

// The interface code's name for the same four floats.
using CVector4 = C4DVector;

// point . (plane x, y, z) + plane w: the signed distance for a unit normal.
inline float PlaneEvaluate(const C3DVector& p, const C4DVector& plane) {
  return p.x * plane.x + p.y * plane.y + p.z * plane.z + plane.w;
}
