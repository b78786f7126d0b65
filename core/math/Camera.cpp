/*
 * Keeps a camera's view settings and turns them into matrices, frustum and projected points.
 * Camera space has x as depth, y to the left and z up; the render matrices reorder this to right,
 * up, depth. The tangent, sine and cosine of half the field of view are stored beside the angle
 * and read directly by the projection code, so the angle must be changed through the two setters.
 * The frustum is a separate object that follows the settings only when BuildFrustum is called.
 */
#include "core/math/Camera.h"

#include <cmath>

#include "core/diag/DebugLog.h"
#include "core/math/ConvexPolyhedron.h"

namespace {

// a / b, or 0 when b is 0: a degenerate view (no depth range, no field of
// view, no extent) collapses to zero instead of spreading infinities and NaNs
// through the matrices.
float SafeDiv(float a, float b) {
  return b == 0.0f ? 0.0f : a / b;
}

}  // namespace

CCamera::CCamera() {
  // 120 degrees, so the stored half-angle tangent is about 1.732.
  SetFov(2.0943951f);
}

CCamera::CCamera(const CCamera& other) {
  CopyView(other);
}

CCamera& CCamera::operator=(const CCamera& other) {
  if (this != &other) CopyView(other);
  return *this;
}

CCamera::~CCamera() = default;

// Copies field by field, so a new view setting must be added here or copies lose it. The frustum
// is left out: a copied camera starts without one, and an assigned one keeps its old frustum until
// BuildFrustum runs.
void CCamera::CopyView(const CCamera& o) {
  m_Orientation = o.m_Orientation;
  m_Near = o.m_Near;
  m_Far = o.m_Far;
  m_Fov = o.m_Fov;
  m_Aspect = o.m_Aspect;
  m_Orthographic = o.m_Orthographic;
  m_NoDistanceWeighting = o.m_NoDistanceWeighting;
  m_OrthoSize = o.m_OrthoSize;
  m_ViewLeft = o.m_ViewLeft;
  m_ViewTop = o.m_ViewTop;
  m_ViewRight = o.m_ViewRight;
  m_ViewBottom = o.m_ViewBottom;
  m_TanHalfFov = o.m_TanHalfFov;
  m_SinHalfFov = o.m_SinHalfFov;
  m_CosHalfFov = o.m_CosHalfFov;
  m_ScreenMatrix = o.m_ScreenMatrix;
}

void CCamera::ReleaseFrustum() {
  m_Frustum.reset();
}

bool CCamera::BuildFrustum(bool orthographic) {
  // A camera that builds its frustum every frame (a moving shadow's) keeps
  // the one polyhedron and its storage.
  if (m_Frustum == nullptr) m_Frustum = std::make_unique<CPolyhedron>();
  return m_Frustum->FromCamera(*this, orthographic || m_Orthographic != 0);
}

void CCamera::SetFov(float radians) {
  m_Fov = radians;
  double half = double(radians) * 0.5;
  m_TanHalfFov = float(std::tan(half));
  m_SinHalfFov = float(std::sin(half));
  m_CosHalfFov = float(std::cos(half));
}

// The lengths are the sides of the right triangle at half the angle: 1 and 1 give a half angle of
// 45 degrees and a field of view of 90.
void CCamera::SetFovFromLengths(float adjacent, float opposite) {
  double h = std::sqrt(double(adjacent) * adjacent + double(opposite) * opposite);
  if (h == 0.0 || adjacent == 0.0f) {
    // No triangle to take an angle from; keep the field of view we have.
    DebugPrintf("CCamera::SetFovFromLengths - degenerate lengths %f, %f ignored\n", adjacent, opposite);
    return;
  }
  m_TanHalfFov = opposite / adjacent;
  m_SinHalfFov = float(opposite / h);
  m_CosHalfFov = float(adjacent / h);
  m_Fov = float(2.0 * std::atan(double(opposite) / adjacent));
}

CMatrix4x4 CCamera::GetViewMatrix() const {
  CMatrix4x4 world = GetWorldMatrix();
  float det = world.Determinant();
  // A world matrix without an inverse is returned as it is, which avoids dividing by zero.
  if (det == 0.0f) return world;
  CMatrix4x4 adj = world.Adjugate();
  float r = 1.0f / det;
  for (auto& row : adj.m)
    for (float& e : row) e *= r;
  return adj;
}

CMatrix4x4 CCamera::GetRenderViewMatrix() const {
  CMatrix4x4 v = GetViewMatrix();
  TMatrix axes;
  // Turns camera axes (x, y, z) into (-y, z, x): the point (1, 2, 3) becomes (-2, 3, 1), with
  // depth last.
  axes.Matrix3Set(0, 0, 1, -1, 0, 0, 0, 1, 0);
  CMatrix4x4::PostMultiply3x3(v, axes);
  return v;
}

namespace {

CMatrix4x4 Projection(const CCamera& c, bool squarePixels) {
  CMatrix4x4 p;
  if (c.m_Orthographic) {
    p.SetDiagonal(1.0f);
    CMatrix4x4::PostTranslate(p, C3DVector(0, 0, -c.m_Near));
    CMatrix4x4::PostScale(p,
                          C3DVector(SafeDiv(2.0f, c.m_OrthoSize), SafeDiv(2.0f * c.m_Aspect, c.m_OrthoSize),
                                    SafeDiv(1.0f, c.m_Far - c.m_Near)));
    return p;
  }
  p.SetDiagonal(0.0f);
  p.m[0][0] = SafeDiv(1.0f, c.m_TanHalfFov);
  p.m[1][1] = squarePixels ? p.m[0][0] : p.m[0][0] * c.m_Aspect;
  // After the division by depth, z runs from 0 at the near plane to 1 at the far one. For 1 and 5
  // the terms are 1.25 and -1.25, so depth 5 gives (6.25 - 1.25) / 5 = 1.
  p.m[2][2] = SafeDiv(c.m_Far, c.m_Far - c.m_Near);
  p.m[2][3] = 1.0f;
  p.m[3][2] = -p.m[2][2] * c.m_Near;
  return p;
}

}  // namespace

CMatrix4x4 CCamera::GetProjectionMatrix() const {
  return Projection(*this, false);
}

CMatrix4x4 CCamera::BuildScreenMatrix() const {
  const COrientation& o = m_Orientation;
  CMatrix4x4 v;
  v.SetDiagonal(1.0f);
  // Moving by -position and then measuring along the orientation's rows inverts it without a
  // determinant, which holds only while the rows are perpendicular and of unit length.
  v.m[3][0] = -o.position.x;
  v.m[3][1] = -o.position.y;
  v.m[3][2] = -o.position.z;
  TMatrix axes;
  axes.SetColumn(0, -o.rows[1]);
  axes.SetColumn(1, o.rows[2]);
  axes.SetColumn(2, o.rows[0]);
  CMatrix4x4::PostMultiply3x3(v, axes);
  CMatrix4x4 m = v.Multiply(Projection(*this, true));
  CMatrix4x4::MapToUnitSquare(m, 1.0f, 1.0f);
  return m;
}

// Bit 0 of corner picks right over left and bit 1 bottom over top, so 0 is top left and 3 bottom
// right. With tangent 1, aspect 2 and a view from 0 to 1, corner 0 at depth 10 is (10, 10, 5).
C3DVector CCamera::GetViewPlaneCorners(int corner, float d) const {
  float u = (corner & 1) ? m_ViewRight : m_ViewLeft;
  float v = (corner & 2) ? m_ViewBottom : m_ViewTop;
  if (m_Orthographic) return {d, m_OrthoSize * (0.5f - u), SafeDiv(m_OrthoSize, m_Aspect) * (0.5f - v)};
  float t = m_TanHalfFov;
  return {d, d * t * (1.0f - 2.0f * u), SafeDiv(d * t, m_Aspect) * (1.0f - 2.0f * v)};
}

C3DVector CCamera::UnprojectToCamera(const C3DVector& s) const {
  // Here s.x is the depth fraction from near to far, while s.y counts from the right edge to the
  // left and s.z from bottom to top.
  float d = m_Near + (m_Far - m_Near) * s.x;
  C3DVector topLeft = GetViewPlaneCorners(0, d);
  C3DVector bottomRight = GetViewPlaneCorners(3, d);
  float yL = topLeft.y, yR = bottomRight.y, zT = topLeft.z, zB = bottomRight.z;
  return {d, yR + (yL - yR) * s.y, zB + (zT - zB) * s.z};
}

C4DVector CCamera::ProjectToRect(const C3DVector& p, const CBox& B) const {
  C3DVector q = m_Orientation.InverseTransformPoint(p);
  // A point on or before the near plane gives all zeros. Callers can tell by w, which is otherwise
  // 1 / depth in perspective.
  if (q.x <= m_Near) return {0, 0, 0, 0};
  float ex = B.max.x - B.min.x, ey = B.max.y - B.min.y;
  // Both axes are scaled by the longer side, which keeps shapes undistorted. In an 800 by 600
  // rectangle at the origin with tangent 1, k is 400, so a point at depth 10 and 5 to the left
  // lands at x = 400 - 200 = 200.
  float m = (ey > ex) ? ey : ex;
  float depthScale = SafeDiv(B.max.z - B.min.z, m_Far - m_Near);
  if (!m_Orthographic) {
    float k = SafeDiv(m * 0.5f, m_TanHalfFov);
    float w = 1.0f / q.x;
    return {ex * 0.5f - q.y * k * w + B.min.x, ey * 0.5f - q.z * k * w + B.min.y,
            (m_Far - w * m_Near * m_Far) * depthScale + B.min.z, w};
  }
  float k = SafeDiv(m, m_OrthoSize);
  return {ex * 0.5f - q.y * k + B.min.x, ey * 0.5f - q.z * k + B.min.y, (q.x - m_Near) * depthScale + B.min.z,
          SafeDiv(1.0f, m_Near)};
}

C3DVector CCamera::ProjectToScreen(const C3DVector& p, float width, float height) const {
  // The unit depth range makes z run from 0 to 1 between the planes. Since w is dropped, a
  // rejected point shows only as (0, 0, 0).
  C4DVector r = ProjectToRect(p, CBox(C3DVector(0, 0, 0), C3DVector(width, height, 1)));
  return {r.x, r.y, r.z};
}
