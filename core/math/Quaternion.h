#pragma once
// A rotation quaternion (x, y, z, w; w the scalar part). Its one job is
// blending two rotations smoothly: orientation blends and animated transforms.
// (a sin(theta/2), cos(theta/2)) is the rotation by theta about the unit axis
// a, counter-clockwise looking down the axis.

#include "core/math/TMatrix.h"

class CQuaternion {
 public:
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  constexpr CQuaternion() = default;
  constexpr CQuaternion(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

  // The quaternion of a rotation matrix whose rows are the rotated axes.
  CQuaternion& FromMatrix(const TMatrix& m);
  // The matrix of this quaternion; no normalisation first.
  void ToMatrix(TMatrix& out) const;
  // this = the spherical blend of a and b along the shorter arc, normalised;
  // (1, 0, 0, 0) when the blend has no length.
  CQuaternion& Slerp(const CQuaternion& a, const CQuaternion& b, float t);
};

// Blends two 3x3 matrices through quaternions. With keepResidue the part of
// each input that is not a pure rotation (scale, shear) is blended linearly and
// added back; without it the result is always a pure rotation.
void InterpolateRotation(TMatrix& out, const TMatrix& a, const TMatrix& b, float t, bool keepResidue);
