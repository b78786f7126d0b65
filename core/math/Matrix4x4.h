#pragma once
// The 4x4 float matrix in which world, view and projection transforms reach the
// renderer. Row vectors: a point p maps to (p, 1) * M, the translation sits in
// the fourth row, and an affine matrix has the fourth column (0, 0, 0, 1).

#include "core/math/4DVector.h"
#include "core/math/TMatrix.h"

class CMatrix4x4 {
 public:
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  CMatrix4x4& Set(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                  float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33) {
    const float v[16] = {m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33};
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = v[i];
    return *this;
  }

  // All zero, then the diagonal v (v = 1 is the identity).
  CMatrix4x4& SetDiagonal(float v) {
    for (auto& row : m)
      for (float& e : row) e = 0.0f;
    m[0][0] = m[1][1] = m[2][2] = m[3][3] = v;
    return *this;
  }

  // this * o: row i of the result is row i of this carried through o.
  CMatrix4x4 Multiply(const CMatrix4x4& o) const {
    CMatrix4x4 r;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j] + m[i][3] * o.m[3][j];
    return r;
  }

  // Transpose of the cofactor matrix, without the division by the
  // determinant: callers divide (and decide what a zero determinant means).
  CMatrix4x4 Adjugate() const;

  // By cofactor expansion along the first row.
  float Determinant() const;

  // M = M * R4, R4 being R with a zero fourth row and column and m33 = 1.
  static void PostMultiply3x3(CMatrix4x4& M, const TMatrix& R);
  // M = M * T(v): for each row r, M[r][0..2] += v * M[r][3].
  static void PostTranslate(CMatrix4x4& M, const C3DVector& v);
  // M = M * S(s): M[r][c] *= s[c] for the first three columns.
  static void PostScale(CMatrix4x4& M, const C3DVector& s);
  // Carries x and y from -1..1 to 0..w and 0..h (y is not flipped).
  static void MapToUnitSquare(CMatrix4x4& M, float w, float h) {
    PostTranslate(M, C3DVector(1.0f, 1.0f, 0.0f));
    PostScale(M, C3DVector(w * 0.5f, h * 0.5f, 1.0f));
  }
};

// out = (p.x, p.y, p.z, 1) * M, all four components; the caller divides by w.
inline void TransformPoint4(C4DVector& out, const CMatrix4x4& M, const C3DVector& p) {
  for (int c = 0; c < 4; ++c) out[c] = p.x * M.m[0][c] + p.y * M.m[1][c] + p.z * M.m[2][c] + M.m[3][c];
}
