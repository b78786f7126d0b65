/*
 * Blends two orientations by way of quaternions. InterpolateRotation drives the rest: it turns
 * both matrices into quaternions, blends these with Slerp and turns the result back into a matrix.
 * FromMatrix and ToMatrix must keep the same sign and row convention, or a round trip would invert
 * the rotation.
 */
#include "core/math/Quaternion.h"

#include <cmath>

CQuaternion& CQuaternion::FromMatrix(const TMatrix& mt) {
  const auto& m = mt.m;
  float tr = m[0][0] + m[2][2] + m[1][1];
  if (tr > 0.0f) {
    float s = std::sqrt(tr + 1.0f);
    w = s * 0.5f;
    float f = 0.5f / s;
    x = (m[1][2] - m[2][1]) * f;
    y = (m[2][0] - m[0][2]) * f;
    z = (m[0][1] - m[1][0]) * f;
    return *this;
  }
  // With no positive trace w may be near zero, so the largest diagonal entry picks the component
  // to divide by. A half turn about x has the diagonal 1, -1, -1: i is 0, s is 2, x is 1 and w is
  // 0.
  int i = (m[0][0] < m[1][1]) ? 1 : 0;
  if (m[i][i] < m[2][2]) i = 2;
  int j = (i + 1) % 3, k = (i + 2) % 3;
  float s = std::sqrt(m[i][i] - (m[k][k] + m[j][j]) + 1.0f);
  float q[3];
  q[i] = s * 0.5f;
  float f = (s == 0.0f) ? 0.0f : 0.5f / s;
  w = (m[j][k] - m[k][j]) * f;
  q[j] = (m[i][j] + m[j][i]) * f;
  q[k] = (m[i][k] + m[k][i]) * f;
  x = q[0];
  y = q[1];
  z = q[2];
  return *this;
}

void CQuaternion::ToMatrix(TMatrix& out) const {
  out.Matrix3Set(1.0f - (2 * z * z + 2 * y * y), 2 * x * y + 2 * w * z, 2 * x * z - 2 * w * y,  //
                 2 * x * y - 2 * w * z, 1.0f - (2 * z * z + 2 * x * x), 2 * w * x + 2 * y * z,  //
                 2 * w * y + 2 * x * z, 2 * y * z - 2 * w * x, 1.0f - (2 * y * y + 2 * x * x));
}

CQuaternion& CQuaternion::Slerp(const CQuaternion& a, const CQuaternion& b, float t) {
  double d = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
  double c = std::fabs(d);
  double s0, s1;
  if (1.0 - c > 0.001) {
    // Far enough apart that sin(omega) is safely away from zero.
    double omega = std::acos(c);
    double sinOmega = std::sin(omega);
    s0 = std::sin((1.0 - t) * omega) / sinOmega;
    s1 = std::sin(t * omega) / sinOmega;
  } else {
    // Here sin(omega) is near zero, so linear weights stand in; dividing by len below restores
    // unit length.
    s0 = 1.0 - t;
    s1 = t;
  }
  if (d < 0.0) s1 = -s1;  // the shorter of the two arcs
  double rx = a.x * s0 + b.x * s1, ry = a.y * s0 + b.y * s1, rz = a.z * s0 + b.z * s1,
         rw = a.w * s0 + b.w * s1;
  double len = std::sqrt(rx * rx + ry * ry + rz * rz + rw * rw);
  if (len >= 1e-6) {
    x = float(rx / len);
    y = float(ry / len);
    z = float(rz / len);
    w = float(rw / len);
  } else {
    x = 1.0f;
    y = z = w = 0.0f;
  }
  return *this;
}

// With keepResidue, out must not be a or b: ToMatrix fills it before their entries are read again.
void InterpolateRotation(TMatrix& out, const TMatrix& a, const TMatrix& b, float t, bool keepResidue) {
  CQuaternion qa, qb, q;
  qa.FromMatrix(a);
  qb.FromMatrix(b);
  q.Slerp(qa, qb, t);
  q.ToMatrix(out);
  if (!keepResidue) return;
  TMatrix ma, mb;
  qa.ToMatrix(ma);
  qb.ToMatrix(mb);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float ra = a.m[i][j] - ma.m[i][j];
      float rb = b.m[i][j] - mb.m[i][j];
      out.m[i][j] += ra + (rb - ra) * t;
    }
}
