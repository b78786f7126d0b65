/*
 * Converts, inverts, turns, aims, repairs and blends frames made of three axis rows and a
 * position. Since the rows are local axes in parent coordinates, a turn about an own axis mixes
 * two rows, while a turn about a parent axis multiplies each row by a matrix on its right. Turning
 * and aiming leave the position alone. Repeated turns gather rounding error, which Orthonormalize
 * removes.
 */
#include "core/math/Orientation.h"

#include <cmath>

#include "core/math/Quaternion.h"
#include "platform/debug/Debug.h"

CMatrix4x4 COrientation::ToMatrix4x4() const {
  CMatrix4x4 m;
  for (int i = 0; i < 3; ++i) {
    m.m[i][0] = rows[i].x;
    m.m[i][1] = rows[i].y;
    m.m[i][2] = rows[i].z;
    m.m[i][3] = 0.0f;
  }
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  m.m[3][3] = 1.0f;
  return m;
}

COrientation& COrientation::SetFromMatrix4x4(const CMatrix4x4& m) {
  // The fourth column is dropped, so the result stands for the whole matrix only when that column
  // is (0, 0, 0, 1).
  for (int i = 0; i < 3; ++i) rows[i].Set(m.m[i][0], m.m[i][1], m.m[i][2]);
  position.Set(m.m[3][0], m.m[3][1], m.m[3][2]);
  return *this;
}

bool COrientation::Invert() {
  CMatrix4x4 m = ToMatrix4x4();
  float det = m.Determinant();
  // Only an exact zero is refused, and the test comes before any write, which keeps the frame
  // unchanged on failure.
  if (std::fabs(det) == 0.0f) return false;
  CMatrix4x4 adj = m.Adjugate();
  float r = 1.0f / det;
  for (auto& row : adj.m)
    for (float& e : row) e *= r;
  SetFromMatrix4x4(adj);
  return true;
}

void COrientation::RotateZ(float radians) {
  float s = static_cast<float>(std::sin(double(radians))), c = static_cast<float>(std::cos(double(radians)));
  // Both new rows need both old ones, hence the copies. At a quarter turn x becomes the old -y and
  // y the old x.
  C3DVector r0 = rows[0], r1 = rows[1];
  rows[0] = r0 * c - r1 * s;
  rows[1] = r0 * s + r1 * c;
}

void COrientation::RotateY(float radians) {
  float s = static_cast<float>(std::sin(double(radians))), c = static_cast<float>(std::cos(double(radians)));
  C3DVector r0 = rows[0], r2 = rows[2];
  rows[0] = r0 * c + r2 * s;
  rows[2] = r2 * c - r0 * s;
}

void COrientation::RotateX(float radians) {
  float s = static_cast<float>(std::sin(double(radians))), c = static_cast<float>(std::cos(double(radians)));
  C3DVector r1 = rows[1], r2 = rows[2];
  rows[1] = r1 * c - r2 * s;
  rows[2] = r1 * s + r2 * c;
}

TMatrix AxisAngleMatrix(const C3DVector& axis, float radians) {
  const float s = static_cast<float>(std::sin(double(radians)));
  const float c = static_cast<float>(std::cos(double(radians)));
  const float x = axis.x, y = axis.y, z = axis.z;
  const float d = y * y + z * z;
  TMatrix m;
  // An axis along x would make the division by d below impossible. The sign of x then picks the
  // direction of the turn.
  if (d == 0.0f) {
    m.Matrix3Set(1, 0, 0, 0, c, s * x, 0, -s * x, c);
    return m;
  }
  const float k = 1.0f / d, xy = x * y, xz = x * z;
  const float A = s * z + xy * c, B = xz * c - s * y;
  // Here d stands for 1 - x * x, which holds only for a unit axis. With axis (0, 0, 1) and a
  // quarter turn the first row comes out as (0, 1, 0), so x turns onto y.
  m.m[0][0] = x * x + d * c;
  m.m[0][1] = s * z + xy - xy * c;
  m.m[0][2] = xz - s * y - xz * c;
  m.m[1][0] = xy - A;
  m.m[1][1] = (c * z - s * xy) * z * k + A * xy * k + y * y;
  m.m[1][2] = (s * xy - c * z) * y * k + A * xz * k + y * z;
  m.m[2][0] = s * y - xz * c + xz;
  m.m[2][1] = (-s * xz - c * y) * z * k + B * xy * k + y * z;
  m.m[2][2] = (c * y + s * xz) * y * k + B * xz * k + z * z;
  return m;
}

void COrientation::RotateAxisAngle(const C3DVector& axis, float radians) {
  TMatrix m = AxisAngleMatrix(axis, radians);
  for (auto& r : rows) r = r * m;
}

void COrientation::ScaleAxes(float sx, float sy, float sz, bool alsoPosition) {
  rows[0] *= sx;
  rows[1] *= sy;
  rows[2] *= sz;
  if (alsoPosition) {
    position.x *= sx;
    position.y *= sy;
    position.z *= sz;
  }
}

void COrientation::LookAt(const C3DVector& target, bool rebuild) {
  C3DVector d = target - position;
  if (rebuild) {
    if (d.Dot(d) == 0.0f) return;
    C3DVector x = Normalized(d);
    // World up crossed with x has no z component, which is what makes the frame level.
    C3DVector y = Normalized(CrossProduct(C3DVector(0, 0, 1), x));
    rows[0] = x;
    rows[1] = y;
    rows[2] = CrossProduct(x, y);
    return;
  }
  C3DVector a = Normalized(d);
  // Rounding can push the dot product of two unit vectors just past 1, where acos would return
  // NaN.
  float cosine = ClampFloat(a.Dot(rows[0]), -1.0f, 1.0f);
  // Negative because k below is target direction cross current x, the reverse of the axis that
  // would carry x onto the target by a positive angle.
  float theta = -std::acos(cosine);
  if (theta == 0.0f) return;
  C3DVector k = CrossProduct(a, rows[0]);
  if (k.Length() <= 1e-4f) {
    // Straight behind: any axis would do. A half turn about the frame's own up
    // axis keeps it a proper rotation (negating x alone would mirror it).
    rows[0] = -rows[0];
    rows[1] = -rows[1];
    return;
  }
  k.Normalize();
  RotateAxisAngle(k, theta);
}

void COrientation::LookAtWithUp(const C3DVector& target, const C3DVector& up) {
  C3DVector d = target - position;
  if (d.Dot(d) == 0.0f) return;
  C3DVector x = Normalized(d);
  C3DVector y = CrossProduct(up, x);
  // This is a squared length: with a unit up vector it catches a sine of 0.001 or less between up
  // and the view.
  if (y.Dot(y) <= 1e-6f) {
    // Up parallel to the view: nudge it off the line.
    C3DVector nudged = up;
    if (nudged.x != 0.0f)
      nudged.x += 0.001f;
    else
      nudged.y += 0.001f;
    y = CrossProduct(nudged, x);
    if (y.Length() < kShortVector) {
      // The nudge can stay on the line (an up vector along x): take the world
      // axis least aligned with the view instead of building a flat frame.
      C3DVector ax(std::fabs(x.x), std::fabs(x.y), std::fabs(x.z));
      // The smallest component of a unit vector is at most about 0.577, so the cross product keeps
      // a length of at least about 0.816. With view and up both along x, z is chosen and y becomes
      // (0, 1, 0).
      C3DVector helper = (ax.z <= ax.x && ax.z <= ax.y) ? C3DVector(0, 0, 1)
                         : (ax.y <= ax.x)               ? C3DVector(0, 1, 0)
                                                        : C3DVector(1, 0, 0);
      y = CrossProduct(helper, x);
    }
  }
  y.Normalize();
  rows[0] = x;
  rows[1] = y;
  rows[2] = CrossProduct(x, y);
}

// Keeps the direction of rows[0] and uses rows[2] only to fix the plane; the old rows[1] is never
// read. Scale is lost, and a mirrored frame comes out right-handed. For x (1, 0, 0) and z (0.1, 0,
// 1), y becomes (0, 1, 0) and z (0, 0, 1).
void COrientation::Orthonormalize() {
  C3DVector x = Normalized(rows[0]);
  C3DVector y = Normalized(CrossProduct(rows[2], x));
  C3DVector z = CrossProduct(x, y);
  rows[0] = x;
  rows[1] = y;
  rows[2] = z;
  const C3DVector zero;
  // Parallel rows[0] and rows[2] span no plane to rebuild from. The reset covers the three axes
  // and keeps the position.
  if (x == zero || y == zero || z == zero) {
    plat::debug::OutputDebugString("COrientation: Error in Orthonormalization! - resetting to identity!\n");
    rows[0].Set(1, 0, 0);
    rows[1].Set(0, 1, 0);
    rows[2].Set(0, 0, 1);
  }
}

bool COrientation::IsIdentity(float eps) const {
  // Differences from the identity, so a single absolute tolerance serves axes and position alike.
  const float v[12] = {position.x, position.y, position.z, rows[0].x - 1.0f,
                       rows[0].y,  rows[0].z,  rows[1].x,  rows[1].y - 1.0f,
                       rows[1].z,  rows[2].x,  rows[2].y,  rows[2].z - 1.0f};
  for (float e : v)
    if (!(std::fabs(e) <= eps)) return false;  // NaN fails too
  return true;
}

bool COrientation::IsValid() const {
  // Only NaN counts as invalid; an infinite component passes.
  for (const C3DVector* v : {&rows[0], &rows[1], &rows[2], &position})
    if (std::isnan(v->x) || std::isnan(v->y) || std::isnan(v->z)) return false;
  return true;
}

int COrientation::GetScaleKind(float eps) const {
  float l0 = rows[0].Length(), l1 = rows[1].Length(), l2 = rows[2].Length();
  // If the longest and shortest rows are both near 1, so is the middle one. Lengths 2, 2, 2 give
  // 1, and 1, 1, 2 give 2.
  float mx = std::fmax(l0, std::fmax(l1, l2)), mn = std::fmin(l0, std::fmin(l1, l2));
  if (std::fabs(mx - 1.0f) < eps && std::fabs(mn - 1.0f) < eps) return 0;
  if (mx - mn < eps) return 1;
  return 2;
}

void COrientation::Interpolate(const COrientation& a, const COrientation& b, float t, bool keepResidue) {
  TMatrix out;
  InterpolateRotation(out, a.GetRotation(), b.GetRotation(), t, keepResidue);
  // t is not clamped here, so values outside 0..1 extrapolate the position. The rows are written
  // last, after both inputs have been read, so this frame may itself be a or b.
  position = a.position + (b.position - a.position) * t;
  SetRotation(out);
}
