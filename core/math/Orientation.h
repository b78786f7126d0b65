#pragma once
// The rigid (or, where a caller scales it, affine) 3x4 transform of every
// placed thing: three rotation rows (the local x forward, y left and z up axes
// in parent coordinates) and the position. Twelve floats, nothing else.

#include "core/math/3DVector.h"
#include "core/math/Matrix4x4.h"
#include "core/math/TMatrix.h"

class COrientation {
 public:
  C3DVector rows[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  C3DVector position;

  COrientation& SetIdentity() {
    rows[0].Set(1, 0, 0);
    rows[1].Set(0, 1, 0);
    rows[2].Set(0, 0, 1);
    position.Set(0, 0, 0);
    return *this;
  }

  C3DVector* GetPosition() { return &position; }
  const C3DVector* GetPosition() const { return &position; }
  TMatrix GetRotation() const { return TMatrix::FromRows(rows[0], rows[1], rows[2]); }
  void SetRotation(const TMatrix& m) {
    for (int i = 0; i < 3; ++i) rows[i] = m.GetRow(i);
  }

  // Local point into the parent frame.
  C3DVector TransformPoint(const C3DVector& p) const { return position + RotateVector(p); }
  // Local direction into the parent frame.
  C3DVector RotateVector(const C3DVector& v) const { return rows[0] * v.x + rows[1] * v.y + rows[2] * v.z; }
  // Parent point into the local frame (exact for orthonormal rows).
  C3DVector InverseTransformPoint(const C3DVector& p) const { return InverseRotateVector(p - position); }
  C3DVector InverseRotateVector(const C3DVector& v) const {
    return {v.Dot(rows[0]), v.Dot(rows[1]), v.Dot(rows[2])};
  }

  // First other, then this: R.TransformPoint(p) = TransformPoint(other.TransformPoint(p)).
  COrientation Compose(const COrientation& other) const {
    COrientation r;
    r.position = TransformPoint(other.position);
    for (int i = 0; i < 3; ++i) r.rows[i] = RotateVector(other.rows[i]);
    return r;
  }
  static void Multiply(const COrientation& a, const COrientation& b, COrientation& out) {
    out = a.Compose(b);
  }
  void SetToComposition(const COrientation& a, const COrientation& b) { *this = a.Compose(b); }
  // other expressed in this frame.
  COrientation InverseCompose(const COrientation& other) const {
    COrientation r;
    r.position = InverseTransformPoint(other.position);
    for (int i = 0; i < 3; ++i) r.rows[i] = InverseRotateVector(other.rows[i]);
    return r;
  }

  CMatrix4x4 ToMatrix4x4() const;
  // Rows and position from the first three entries of the four matrix rows.
  COrientation& SetFromMatrix4x4(const CMatrix4x4& m);
  // In place through the adjugate; false and unchanged when singular.
  bool Invert();

  // Turn about the frame's own axis; a positive angle turns clockwise looking
  // down the axis towards the origin.
  void RotateX(float radians);
  void RotateY(float radians);
  void RotateZ(float radians);
  // Turn about an axis given in parent coordinates (right-hand rule).
  void RotateAxisAngle(const C3DVector& axis, float radians);
  void ScaleAxes(float sx, float sy, float sz, bool alsoPosition);

  // Aim the x axis at a point. rebuild: a level frame (y horizontal, roll
  // discarded); otherwise the smallest turn that brings x onto the target.
  void LookAt(const C3DVector& target, bool rebuild);
  void LookAtWithUp(const C3DVector& target, const C3DVector& up);
  void Orthonormalize();

  bool IsIdentity(float epsilon) const;
  bool IsValid() const;
  // 0 unscaled, 1 uniformly scaled, 2 non-uniformly scaled.
  int GetScaleKind(float epsilon) const;
  // True for a mirrored frame.
  bool CheckHandedness() const { return rows[2].Dot(CrossProduct(rows[0], rows[1])) < 0.0f; }
  void Interpolate(const COrientation& a, const COrientation& b, float t, bool keepResidue);
};

// The rotation by radians about an axis, counter-clockwise looking down the
// axis (right-hand rule). Callers pass unit axes.
TMatrix AxisAngleMatrix(const C3DVector& axis, float radians);
