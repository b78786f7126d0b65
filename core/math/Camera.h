#pragma once
// The plain record that describes a view: the eye frame (looking along its
// local +x, y left, z up), the depth range, the field of view or orthographic
// extent and a sub-rectangle of the view. It derives the view, projection and
// world-to-screen matrices, the corners of the view volume, projection to a
// screen rectangle and the reverse mapping, and owns an optional frustum
// polyhedron for visibility tests.

#include <cstdint>
#include <memory>

#include "core/math/4DVector.h"
#include "core/math/Box.h"
#include "core/math/Matrix4x4.h"
#include "core/math/Orientation.h"

class CPolyhedron;

class CCamera {
 public:
  CCamera();
  // Copies every member but the frustum: a copy starts without one.
  CCamera(const CCamera& other);
  // Copies every member but the frustum, which stays as it was.
  CCamera& operator=(const CCamera& other);
  ~CCamera();

  void ReleaseFrustum();
  // Builds the frustum afresh (orthographic when asked or when the record
  // is), in the storage of the previous one when there is one.
  bool BuildFrustum(bool orthographic);
  CPolyhedron* GetFrustum() const { return m_Frustum.get(); }

  void EnableOrthographic() { m_Orthographic = 1; }
  void DisableOrthographic() { m_Orthographic = 0; }
  void SetOrthographic(bool on) { m_Orthographic = on ? 1 : 0; }
  void SetOrthoSize(float size) { m_OrthoSize = size; }
  void SetAspect(float aspect) { m_Aspect = aspect; }
  // Stores the full horizontal field of view and caches its half-angle values.
  void SetFov(float radians);
  void SetFovFromLengths(float adjacent, float opposite);

  CMatrix4x4 GetWorldMatrix() const { return m_Orientation.ToMatrix4x4(); }
  CMatrix4x4 GetViewMatrix() const;
  // The view matrix carried into the renderer's view space: x right, y up,
  // z into the screen.
  CMatrix4x4 GetRenderViewMatrix() const;
  CMatrix4x4 GetProjectionMatrix() const;
  CMatrix4x4 BuildScreenMatrix() const;
  void UpdateScreenMatrix() { m_ScreenMatrix = BuildScreenMatrix(); }
  const CMatrix4x4* GetMatrix() const { return &m_ScreenMatrix; }

  // Corner 0..3 of the view rectangle at a depth, in camera space: bit 0 picks
  // the right side, indices 2 and 3 are the bottom corners.
  C3DVector GetViewPlaneCorners(int corner, float distance) const;
  C3DVector GetFrustumCorner(int corner) const { return GetViewPlaneCorners(corner, m_Far); }
  C3DVector GetNearCorner(int corner) const { return GetViewPlaneCorners(corner, m_Near); }
  // s.x: depth fraction near..far; s.y: 1 left edge, 0 right; s.z: 1 top, 0 bottom.
  C3DVector UnprojectToCamera(const C3DVector& s) const;
  C3DVector UnprojectToWorld(const C3DVector& s) const {
    return m_Orientation.TransformPoint(UnprojectToCamera(s));
  }
  // Screen x (right), y (down), depth and reciprocal depth inside the
  // rectangle; all zero for a point at or behind the near plane.
  C4DVector ProjectToRect(const C3DVector& p, const CBox& rect) const;
  C3DVector ProjectToScreen(const C3DVector& p, float width, float height) const;

  COrientation m_Orientation;
  float m_Near = 0.3f;
  float m_Far = 10000.0f;
  float m_Fov = 0.0f;
  float m_Aspect = 4.0f / 3.0f;
  uint8_t m_Orthographic = 0;
  // Set, consumers that rank things by their distance to the eye (the
  // terrain's sections) rank by size alone.
  uint8_t m_NoDistanceWeighting = 0;
  float m_OrthoSize = 100.0f;
  float m_ViewLeft = 0.0f;
  float m_ViewTop = 0.0f;
  float m_ViewRight = 1.0f;
  float m_ViewBottom = 1.0f;
  float m_TanHalfFov = 0.0f;
  float m_SinHalfFov = 0.0f;
  float m_CosHalfFov = 0.0f;
  CMatrix4x4 m_ScreenMatrix;

 private:
  void CopyView(const CCamera& other);
  std::unique_ptr<CPolyhedron> m_Frustum;
};
