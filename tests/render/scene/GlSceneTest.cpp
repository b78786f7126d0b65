// Pictures drawn through the render context onto the OpenGL device (SDL's
// off-screen driver) and read back: near-plane clipping, the projection of
// debug lines, and which primitives the fog reaches.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "core/settings/SettingsData.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/DebugDraw.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/RenderContext.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kBackground = 0xFF000000u;

class SceneGl : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
    if (GetAdapterCount() == 0) GTEST_SKIP() << "no SDL video for the OpenGL back end";
    CSettingsData mode;
    mode.m_Width = kWidth;
    mode.m_Height = kHeight;
    mode.m_BitsPerPixel = 32;
    m_Renderer = std::make_unique<CD3DRasterizer>();
    ASSERT_TRUE(m_Renderer->Init(nullptr, mode, false));
    ASSERT_EQ(m_Renderer->GetSurfaceLock()->m_BytesPerTexel, 4u);
    // The camera sits at the origin looking along +x, z up.
    m_Context.Init(m_Renderer.get(), &m_Environment);
    m_Environment.m_pFog->m_Enabled = 0;
  }
  void TearDown() override {
    if (m_Renderer != nullptr) m_Context.SetRasterizer(nullptr);
    m_Renderer.reset();
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
  }

  void Begin() {
    ASSERT_TRUE(m_Context.BeginScene(nullptr, nullptr, true));
    m_Context.Clear(true, true, kBackground);
  }
  void End() { m_Context.EndScene(); }

  // Where the context puts a world point on the screen.
  void Project(const C3DVector& point, float& x, float& y) {
    const ViewVertex& v = m_Context.GetStagingVertex(m_Context.ProjectWorldPoint(point, 0xFF000000u));
    x = v.sx;
    y = v.sy;
  }

  uint32_t Pixel(int x, int y) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0xDEADBEEF;
    CSurfaceLock* lock = m_Renderer->LockBackBuffer();
    if (lock == nullptr || lock->m_Pixels == nullptr) return 0xDEADBEEF;
    const auto* row = static_cast<const uint8_t*>(lock->m_Pixels) + static_cast<size_t>(y) * lock->m_Pitch;
    const uint32_t value = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    m_Renderer->UnlockBackBuffer();
    return value;
  }

  void ExpectColour(int x, int y, uint32_t rgb, int tolerance) {
    const uint32_t pixel = Pixel(x, y);
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(static_cast<int>(pixel >> shift & 0xFF), static_cast<int>(rgb >> shift & 0xFF), tolerance)
          << "at (" << x << ", " << y << ") pixel " << std::hex << pixel;
  }

  bool NearbyPixelIs(float x, float y, uint32_t rgb) {
    const int cx = static_cast<int>(x), cy = static_cast<int>(y);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (Pixel(cx + dx, cy + dy) == rgb) return true;
    return false;
  }

  std::unique_ptr<CD3DRasterizer> m_Renderer;
  CEnvironmentContext m_Environment;
  CRenderContext m_Context;
};

TEST_F(SceneGl, ATriangleThroughTheNearPlaneShowsOnlyItsFrontPart) {
  Begin();
  // A triangle on the floor two units below the eye, its third corner
  // twenty units behind the camera.
  const C3DVector a(20, -10, -2), b(20, 10, -2), behind(-20, 0, -2);
  float farX = 0, farY = 0;
  Project(C3DVector(20, 0, -2), farX, farY);
  m_Context.DrawTriangle(a, b, behind, 0xFFFF0000u, true, nullptr);
  End();

  ASSERT_GT(farY, kHeight / 2.0f + 4.0f);
  ASSERT_LT(farY, kHeight - 20.0f);
  // In front: from the far edge down to the bottom of the screen.
  ExpectColour(kWidth / 2, static_cast<int>(farY) + 4, 0xFF0000, 2);
  ExpectColour(kWidth / 2, kHeight - 2, 0xFF0000, 2);
  // The corner behind the camera must not fold the triangle back up over
  // the horizon: between the horizon and the far edge there is floor only
  // where the triangle lies in front.
  for (int y : {kHeight / 2 - 20, kHeight / 2 - 2, kHeight / 2 + 1, static_cast<int>(farY) - 3})
    ExpectColour(kWidth / 2, y, 0x000000, 0);
}

TEST_F(SceneGl, WireBoxCornersLandWhereTheContextProjectsThem) {
  Begin();
  const CBox box(C3DVector(12, -3, -2), C3DVector(16, 4, 1.5f));
  float corners[8][2];
  for (int i = 0; i < 8; ++i) {
    const C3DVector corner((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                           (i & 4) ? box.max.z : box.min.z);
    Project(corner, corners[i][0], corners[i][1]);
  }
  float midX = 0, midY = 0;
  Project(C3DVector(12, 0.5f, -0.25f), midX, midY);
  DrawWireBox(m_Context, box, 0xFF00FF00u);
  End();

  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(NearbyPixelIs(corners[i][0], corners[i][1], 0x00FF00))
        << "corner projected to (" << corners[i][0] << ", " << corners[i][1] << ")";
  }
  // Lines only: the middle of the front face stays empty.
  EXPECT_FALSE(NearbyPixelIs(midX, midY, 0x00FF00));
}

TEST_F(SceneGl, OnlyBillboardsTakeTheFog) {
  CFogState& fog = *m_Environment.m_pFog;
  fog.m_Enabled = 1;
  fog.m_ConstantFog = 1;
  fog.SetVisibilityDistance(50.0f);
  fog.m_MaxAmount = 1.0f;
  // The camera's colour comes from the applied settings at every scene.
  fog.m_Settings.m_InsideFogColor = fog.m_Settings.m_OutsideFogColor = 0xFF0000FFu;
  Begin();
  // At the visibility distance: a billboard in the middle, a quad on the
  // left and a line on the right, all red.
  const uint32_t red = 0xFFFF0000u;
  m_Context.DrawBillboard(C3DVector(50, 0, 0), C3DVector(0, 4, 0), C3DVector(0, 0, -4), nullptr, red);
  m_Context.DrawTexturedQuad(C3DVector(50, 20, -4), C3DVector(50, 12, -4), C3DVector(50, 12, 4),
                             C3DVector(50, 20, 4), red, true, nullptr, nullptr);
  m_Context.DrawLine3D(C3DVector(50, -16, -4), C3DVector(50, -16, 4), red);
  float quadX = 0, quadY = 0, lineX = 0, lineY = 0;
  Project(C3DVector(50, 16, 0), quadX, quadY);
  Project(C3DVector(50, -16, 0), lineX, lineY);
  End();

  ExpectColour(kWidth / 2, kHeight / 2, 0x0000FF, 3);
  ExpectColour(static_cast<int>(quadX), static_cast<int>(quadY), 0xFF0000, 3);
  EXPECT_TRUE(NearbyPixelIs(lineX, lineY, 0xFF0000));
}

}  // namespace
