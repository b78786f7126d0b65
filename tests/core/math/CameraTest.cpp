/*
 * Checks the camera's field of view, projection, unprojection, screen matrix and frustum
 * ownership. In camera space x runs forward, y to the left and z up, and the orientation carries
 * such points into the world. The expected numbers rest on the defaults: a 120 degree horizontal
 * view, aspect 4/3, near 0.3, far 10000 and orthographic width 100. The perspective and
 * orthographic modes share the same calls, so several tests switch mode on a camera and repeat the
 * question.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/Camera.h"
#include "core/math/ConvexPolyhedron.h"
#include "tests/core/math/MathExpect.h"

namespace {

// Looks from (10, 20, 5) at (20, 30, 8), so the target is sqrt(100 + 100 + 9) = sqrt(209) away,
// straight ahead.
CCamera LookingCamera() {
  CCamera c;
  c.m_Orientation.position.Set(10, 20, 5);
  c.m_Orientation.LookAt({20, 30, 8}, true);
  return c;
}

}  // namespace

TEST(Camera, DefaultsAndProjectionMatrix) {
  CCamera c;
  EXPECT_NEAR(c.m_TanHalfFov, 1.7320508f, 1e-6f);
  EXPECT_NEAR(c.m_SinHalfFov, 0.8660254f, 1e-6f);
  EXPECT_NEAR(c.m_CosHalfFov, 0.5f, 1e-6f);
  EXPECT_NEAR(c.m_Fov, 2.0943951f, 1e-6f);
  EXPECT_TRUE(c.m_Orientation.IsIdentity(0));
  EXPECT_EQ(c.GetFrustum(), nullptr);
  CMatrix4x4 p = c.GetProjectionMatrix();
  // 1 / tan(60 degrees) = 0.57735, and times the aspect 4/3 that is 0.7698. Depth uses far / (far
  // - near) = 10000 / 9999.7, and the offset is that times -0.3.
  EXPECT_NEAR(p.m[0][0], 0.57735f, 1e-5f);
  EXPECT_NEAR(p.m[1][1], 0.7698f, 1e-4f);
  EXPECT_NEAR(p.m[2][2], 1.00003f, 1e-5f);
  EXPECT_NEAR(p.m[3][2], -0.30001f, 1e-5f);
  EXPECT_EQ(p.m[2][3], 1.0f);
  EXPECT_EQ(p.m[3][3], 0.0f);

  c.SetFovFromLengths(1, 1);
  EXPECT_NEAR(c.m_Fov, 1.5707963f, 1e-6f);
  EXPECT_NEAR(c.m_TanHalfFov, 1.0f, 1e-6f);
  EXPECT_NEAR(c.m_SinHalfFov, 0.70710678f, 1e-6f);
  c.SetFovFromLengths(0, 0);  // no triangle: ignored, never NaN
  EXPECT_NEAR(c.m_TanHalfFov, 1.0f, 1e-6f);

  // Orthographic: depth from 0 at the near plane to 1 at the far plane.
  c.EnableOrthographic();
  CMatrix4x4 o = c.GetProjectionMatrix();
  C4DVector out;
  TransformPoint4(out, o, {50, 0, 10000});
  EXPECT_TRUE(Vec4Near(out, {1, 0, 1, 1}, 1e-4f));
}

TEST(Camera, ViewRectangleCornersAndUnprojection) {
  CCamera c;
  // The edges are fractions of the full view from its left and top. At distance 50 the half width
  // is 86.6, so the left edge 0.1 gives y = 86.6 * (1 - 0.2) = 69.282, and the top edge 0.2 gives
  // z = 64.95 * 0.6 = 38.971.
  c.m_ViewLeft = 0.1f, c.m_ViewTop = 0.2f, c.m_ViewRight = 0.7f, c.m_ViewBottom = 0.9f;
  // Tolerance 1e-3 on values in the tens and thousands.
  EXPECT_TRUE(VecNear(c.GetViewPlaneCorners(0, 50), {50, 69.282f, 38.971f}, 1e-3f));
  EXPECT_TRUE(VecNear(c.GetViewPlaneCorners(3, 50), {50, -34.641f, -51.962f}, 1e-3f));
  // The components are depth, then fractions from the right and bottom edges of the view
  // rectangle. Depth 0.5 gives 0.3 + 0.5 * 9999.7 = 5000.15, where y is a quarter of the way from
  // right to left.
  EXPECT_TRUE(VecNear(c.UnprojectToCamera({0.5f, 0.25f, 0.75f}), {5000.15f, -866.05f, 1623.85f}, 0.02f));
  EXPECT_TRUE(VecNear(c.GetNearCorner(1), c.GetViewPlaneCorners(1, 0.3f), 0));
  EXPECT_TRUE(VecNear(c.GetFrustumCorner(2), c.GetViewPlaneCorners(2, 10000), 0));

  CCamera d;
  d.m_Orientation.position.Set(1, 2, 3);
  EXPECT_TRUE(VecNear(d.UnprojectToWorld({0, 0.5f, 0.5f}), {1.3f, 2, 3}, 1e-5f));
  d.EnableOrthographic();
  d.SetOrthoSize(40);
  d.SetAspect(2);
  // Width 40 at aspect 2 gives height 20, hence half sizes 20 and 10 at whatever distance is
  // asked.
  EXPECT_TRUE(VecNear(d.GetViewPlaneCorners(0, 7), {7, 20, 10}, 0));
  EXPECT_TRUE(VecNear(d.GetViewPlaneCorners(3, 9), {9, -20, -10}, 0));
}

TEST(Camera, ProjectionToTheScreen) {
  CCamera c = LookingCamera();
  struct Case {
    C3DVector p;
    C3DVector want;
    float tol;
  } cases[] = {
      {{20, 30, 8}, {400, 300, 0.9793f}, 1e-3f},
      {{100, 20, 5}, {636.08f, 348.99f, 0.9952f}, 0.02f},
      {{0, 10, 2}, {0, 0, 0}, 0},   // behind the eye
      {{10, 20, 5}, {0, 0, 0}, 0},  // at the eye
  };
  for (const Case& k : cases)
    EXPECT_TRUE(VecNear(c.ProjectToScreen(k.p, 800, 600), k.want, k.tol))
        << k.p.x << " " << k.p.y << " " << k.p.z;
  // The target is straight ahead, so it lands in the middle of the rectangle; w is one over its
  // distance.
  C4DVector r = c.ProjectToRect({20, 30, 8}, CBox({100, 50, 0}, {300, 150, 1}));
  EXPECT_NEAR(r.x, 200, 1e-3f);
  EXPECT_NEAR(r.y, 100, 1e-3f);
  EXPECT_NEAR(r.w, 1.0f / std::sqrt(209.0f), 1e-6f);

  // Orthographic: the wider side spans orthoSize.
  CCamera o;
  o.EnableOrthographic();
  o.SetOrthoSize(100);
  // 800 pixels over 100 units make 8 pixels a unit: x = 400 - 25 * 8 = 200 and y = 300 + 10 * 8 =
  // 380.
  C4DVector q = o.ProjectToRect({5000.15f, 25, -10}, CBox({0, 0, 0}, {800, 600, 1}));
  EXPECT_TRUE(Vec4Near(q, {200, 380, 0.5f, 1 / 0.3f}, 1e-3f));
}

TEST(Camera, ScreenMatrixMatchesTheViewEdges) {
  CCamera c = LookingCamera();
  c.UpdateScreenMatrix();
  // Takes a point from camera space to the world, through the screen matrix, then divides by w.
  auto screen = [&](const C3DVector& camSpace) {
    C4DVector h;
    TransformPoint4(h, *c.GetMatrix(), c.m_Orientation.TransformPoint(camSpace));
    return C3DVector(h.x / h.w, h.y / h.w, h.z / h.w);
  };
  const float t = c.m_TanHalfFov, a = c.m_Aspect;
  EXPECT_TRUE(VecNear(screen({50, 0, 0}), {0.5f, 0.5f, 0.99403f}, 1e-4f));
  EXPECT_NEAR(screen({50, 50 * t, 0}).x, 0, 1e-4f);   // left edge
  EXPECT_NEAR(screen({50, -50 * t, 0}).x, 1, 1e-4f);  // right edge
  EXPECT_NEAR(screen({50, 0, 50 * t / a}).y, (1 + 1 / a) / 2, 1e-4f);
  EXPECT_NEAR(screen({50, 0, -50 * t / a}).y, (1 - 1 / a) / 2, 1e-4f);

  // The render view matrix agrees with the screen matrix's view part.
  C4DVector v;
  TransformPoint4(v, c.GetRenderViewMatrix(), c.m_Orientation.TransformPoint({7, 2, 3}));
  EXPECT_TRUE(Vec4Near(v, {-2, 3, 7, 1}, 1e-3f));

  CCamera o = c;
  o.EnableOrthographic();
  o.UpdateScreenMatrix();
  C4DVector h;
  // Half the width is 50 and half the height 50 / (4/3) = 37.5, so this point is the top left
  // corner of the view, with y = 1 at the top.
  TransformPoint4(h, *o.GetMatrix(), o.m_Orientation.TransformPoint({20, 50, 37.5f}));
  EXPECT_TRUE(Vec4Near(h, {0, 1, (20 - 0.3f) / 9999.7f, 1}, 1e-4f));
}

TEST(Camera, CopiesNeverShareTheFrustum) {
  CCamera a = LookingCamera();
  ASSERT_TRUE(a.BuildFrustum(false));
  CPolyhedron* own = a.GetFrustum();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetFaces().size(), 5u);

  CCamera b;
  b.m_Near = 2;
  a = b;
  EXPECT_EQ(a.GetFrustum(), own);  // assignment keeps the target's frustum
  EXPECT_EQ(a.m_Near, 2);
  // Unlike assignment, a copy-constructed camera starts without a frustum and has to build its
  // own.
  CCamera c(a);
  EXPECT_EQ(c.GetFrustum(), nullptr);
  a.ReleaseFrustum();
  EXPECT_EQ(a.GetFrustum(), nullptr);
  ASSERT_TRUE(c.BuildFrustum(true));
  EXPECT_EQ(c.GetFrustum()->GetFaces().size(), 6u);
}

// A camera that moves builds its frustum again in the polyhedron it has: the
// shape is the new view's, whichever kind of view came before.
TEST(Camera, ARebuiltFrustumIsTheNewViewsInTheSamePolyhedron) {
  CCamera c = LookingCamera();
  // A short far plane makes the later step back by 500 leave the old point outside, 550 ahead of
  // the camera.
  c.m_Far = 100.0f;
  ASSERT_TRUE(c.BuildFrustum(false));
  CPolyhedron* own = c.GetFrustum();
  const C3DVector ahead = c.m_Orientation.TransformPoint({50, 0, 0});
  EXPECT_TRUE(own->ContainsPoint(ahead));
  const struct {
    const char* what;
    bool orthographic;
    C3DVector move;
    size_t faces;
  } steps[] = {
      {"orthographic in place", true, {0, 0, 0}, 6u},
      {"perspective, moved back 500", false, {-500, 0, 0}, 5u},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // Row 0 is the forward axis; only the x part of the move is used.
    c.m_Orientation.position += c.m_Orientation.rows[0] * step.move.x;
    ASSERT_TRUE(c.BuildFrustum(step.orthographic));
    EXPECT_EQ(c.GetFrustum(), own);
    EXPECT_EQ(own->GetFaces().size(), step.faces);
    EXPECT_EQ(own->ContainsPoint(ahead), step.move.x == 0.0f);
    EXPECT_TRUE(own->ContainsPoint(c.m_Orientation.TransformPoint({50, 0, 0})));
  }
}
