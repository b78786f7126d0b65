/*
 * Supplies the cofactor arithmetic behind matrix inversion and appends rotation, translation or
 * scale to a matrix in place. Adjugate and Determinant both build on Minor, so the first divided
 * by the second is the inverse. The Post functions edit columns directly instead of forming a full
 * product.
 */
#include "core/math/Matrix4x4.h"

namespace {

// Determinant of the 3x3 minor of m without row r and column c, expanded
// through 2x2 determinants.
float Minor(const float m[4][4], int r, int c) {
  int rows[3], cols[3];
  for (int i = 0, k = 0; i < 4; ++i)
    if (i != r) rows[k++] = i;
  for (int j = 0, k = 0; j < 4; ++j)
    if (j != c) cols[k++] = j;
  auto e = [&](int i, int j) { return m[rows[i]][cols[j]]; };
  return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
         e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
         e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

}  // namespace

CMatrix4x4 CMatrix4x4::Adjugate() const {
  CMatrix4x4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float cof = Minor(m, i, j);
      // The swapped indices do the transposing. For diag(2, 2, 2, 1) entry [0][0] is 4; over the
      // determinant 8 that gives 0.5.
      r.m[j][i] = ((i + j) & 1) ? -cof : cof;
    }
  return r;
}

float CMatrix4x4::Determinant() const {
  float det = 0.0f;
  for (int j = 0; j < 4; ++j) {
    float cof = Minor(m, 0, j);
    det += m[0][j] * ((j & 1) ? -cof : cof);
  }
  return det;
}

void CMatrix4x4::PostMultiply3x3(CMatrix4x4& M, const TMatrix& R) {
  for (int r = 0; r < 4; ++r) {
    // Saved first, because the loop overwrites entries that later columns still need.
    float a = M.m[r][0], b = M.m[r][1], c = M.m[r][2];
    for (int j = 0; j < 3; ++j) M.m[r][j] = a * R.m[0][j] + b * R.m[1][j] + c * R.m[2][j];
  }
}

void CMatrix4x4::PostTranslate(CMatrix4x4& M, const C3DVector& v) {
  // In an affine matrix only the fourth row has a nonzero last entry, so only the translation
  // changes.
  for (int r = 0; r < 4; ++r) {
    M.m[r][0] += v.x * M.m[r][3];
    M.m[r][1] += v.y * M.m[r][3];
    M.m[r][2] += v.z * M.m[r][3];
  }
}

void CMatrix4x4::PostScale(CMatrix4x4& M, const C3DVector& s) {
  for (int r = 0; r < 4; ++r) {
    M.m[r][0] *= s.x;
    M.m[r][1] *= s.y;
    M.m[r][2] *= s.z;
  }
}
