#pragma once
// The 3x3 float matrix. Holding a rotation, each row is one rotated axis (the
// local axes in the parent frame); points are row vectors, p * M.

#include "core/math/3DVector.h"

class TMatrix {
 public:
  float m[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

  TMatrix& Identity() {
    Matrix3Set(1, 0, 0, 0, 1, 0, 0, 0, 1);
    return *this;
  }
  static TMatrix MakeIdentity() { return TMatrix(); }
  static TMatrix FromRows(const C3DVector& r0, const C3DVector& r1, const C3DVector& r2) {
    TMatrix t;
    t.SetRow(0, r0);
    t.SetRow(1, r1);
    t.SetRow(2, r2);
    return t;
  }

  TMatrix& Matrix3Set(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                      float m22) {
    m[0][0] = m00, m[0][1] = m01, m[0][2] = m02;
    m[1][0] = m10, m[1][1] = m11, m[1][2] = m12;
    m[2][0] = m20, m[2][1] = m21, m[2][2] = m22;
    return *this;
  }

  TMatrix Matrix3Add(const TMatrix& o) const {
    TMatrix r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][j] + o.m[i][j];
    return r;
  }

  TMatrix Scale(float s) const {
    TMatrix r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][j] * s;
    return r;
  }

  // this * o: row i of the result is row i of this carried through o.
  TMatrix Multiply(const TMatrix& o) const {
    TMatrix r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
    return r;
  }

  // Transpose of the cofactor matrix; the caller divides by the determinant.
  TMatrix Adjugate() const {
    TMatrix r;
    r.m[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    r.m[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    r.m[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    r.m[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    r.m[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    r.m[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    r.m[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    r.m[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    r.m[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    return r;
  }

  float Determinant() const {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  }

  void SetRow(int i, const C3DVector& v) {
    m[i][0] = v.x;
    m[i][1] = v.y;
    m[i][2] = v.z;
  }
  C3DVector GetRow(int i) const { return {m[i][0], m[i][1], m[i][2]}; }
  C3DVector GetColumn(int i) const { return {m[0][i], m[1][i], m[2][i]}; }
  void SetColumn(int i, const C3DVector& v) {
    m[0][i] = v.x;
    m[1][i] = v.y;
    m[2][i] = v.z;
  }
};

// The row vector v carried through M.
inline C3DVector operator*(const C3DVector& v, const TMatrix& t) {
  return {v.x * t.m[0][0] + v.y * t.m[1][0] + v.z * t.m[2][0],
          v.x * t.m[0][1] + v.y * t.m[1][1] + v.z * t.m[2][1],
          v.x * t.m[0][2] + v.y * t.m[1][2] + v.z * t.m[2][2]};
}
