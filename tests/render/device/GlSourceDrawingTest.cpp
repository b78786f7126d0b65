// Buffered sources drawn on the OpenGL device (SDL's off-screen driver): a
// lit, fogged quad through the fixed source shader and through a dynamic
// shader must come out the same, and both as the lighting and fog formulas
// say.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "FakeEnvironment.h"
#include "FakeInstance.h"
#include "ShaderFragments.h"
#include "TestSupport.h"
#include "core/math/Camera.h"
#include "core/math/Matrix4x4.h"
#include "core/settings/SettingsData.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Light.h"
#include "tests/support/PlainLight.h"

namespace {

// A 6 x 6 quad facing the camera at distance 10 (the camera looks along +x).
class CQuadSource : public CFakeSource {
 public:
  explicit CQuadSource(const CMaterial* material) : CFakeSource({{4, 2}}), m_Material(material) {
    m_PositionRange = 16.0f;
    for (float& d : m_Decompress) d = 16.0f;
    m_Decompress[3] = 1.0f;
    m_Normal = C3DVector(-1.0f, 0.0f, 0.0f);
  }
  void GetVertexPosition(uint32_t, uint32_t i, C3DVector* out) const override {
    *out = C3DVector(10.0f, (i & 1) != 0 ? 3.0f : -3.0f, (i & 2) != 0 ? 3.0f : -3.0f);
  }
  uint32_t GetTextureCount() const override { return m_Material != nullptr ? 1 : 0; }
  const CMaterial* GetMaterial(uint32_t) const override { return m_Material; }
  const CMaterial* m_Material;
};

class SourceDrawingGl : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
    if (GetAdapterCount() == 0) GTEST_SKIP() << "no SDL video for the OpenGL back end";
    vntest::InstallShaderFragments();
  }
  void TearDown() override {
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
  }
  // A 320 x 240 renderer, and a camera at the origin looking along +x.
  static bool Start(CD3DRasterizer& renderer, CCamera& camera) {
    CSettingsData mode;
    mode.m_Width = 320;
    mode.m_Height = 240;
    mode.m_BitsPerPixel = 32;
    camera.m_Orientation.SetIdentity();
    camera.SetFov(1.0f);
    camera.SetAspect(320.0f / 240.0f);
    return renderer.Init(nullptr, mode, false);
  }
  vntest::ScopedTempDir m_Folder;
};

// Red, green and blue of the centre pixel, 0 to 255.
struct Rgb {
  int r, g, b;
};

TEST_F(SourceDrawingGl, FixedAndDynamicShadersLightAndFogAQuadAlike) {
  CD3DRasterizer renderer;
  CCamera camera;
  ASSERT_TRUE(Start(renderer, camera));

  CFogState fog;
  fog.m_Enabled = true;
  fog.m_ConstantFog = true;
  fog.m_VisibilityDistance = 40.0f;
  fog.m_InverseVisibility = 1.0f / 40.0f;
  CFakeEnvironment environment;
  environment.m_Fog = &fog;
  renderer.SetEnvironment(&environment);

  vntest::PlainLight front, slanted;
  front.m_Type = slanted.m_Type = kLightDirectional;
  front.m_World.SetIdentity();
  front.m_Color[0] = front.m_Color[1] = front.m_Color[2] = 0.4f;
  slanted.m_World.SetIdentity();
  slanted.m_World.RotateZ(0.5f);
  slanted.m_Color[0] = 0.5f;
  slanted.m_Color[1] = 0.25f;
  slanted.m_Color[2] = 0.0f;

  CMaterial transformed;
  COrientation identity;
  identity.SetIdentity();
  transformed.m_TextureTransform = &identity;
  CQuadSource fixedQuad(nullptr), dynamicQuad(&transformed);
  renderer.PrepareSources({&fixedQuad});
  renderer.PrepareSources({&dynamicQuad});
  ASSERT_NE(fixedQuad.m_Shader, nullptr);
  ASSERT_NE(dynamicQuad.m_Shader, nullptr);
  EXPECT_EQ(fixedQuad.m_Shader->GetId(), 3);
  EXPECT_GE(dynamicQuad.m_Shader->GetId(), 6);

  auto draw = [&](CQuadSource* source) -> Rgb {
    CFakeInstance instance(source);
    int lightState = 0;
    instance.m_pLightState = &lightState;
    instance.m_Lights = {&front, &slanted};
    EXPECT_TRUE(renderer.BeginScene());
    renderer.SetCamera(&camera, nullptr);
    renderer.EnableCulling(false);
    renderer.EnableFog(true);
    renderer.SetFogColor(0xFF0000FFu);
    renderer.Clear(true, true, 0xFF000000u);
    renderer.DrawSource(&instance, 0);
    renderer.EndScene();
    CSurfaceLock* lock = renderer.LockBackBuffer();
    if (lock == nullptr || lock->m_Pixels == nullptr) return {-1, -1, -1};
    const auto* row = static_cast<const uint8_t*>(lock->m_Pixels) + static_cast<size_t>(120) * lock->m_Pitch;
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[160];
    renderer.UnlockBackBuffer();
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
  };
  const Rgb fixedPixel = draw(&fixedQuad);
  const Rgb dynamicPixel = draw(&dynamicQuad);

  // Lit: 0.4 from the front light and cos(0.5) of the slanted one; fog
  // 1 - d / visibility at the corners (d = sqrt(118)), blended with blue.
  const float f = 1.0f - std::sqrt(118.0f) / 40.0f;
  const float c = std::cos(0.5f);
  const float lit[3] = {0.4f + 0.5f * c, 0.4f + 0.25f * c, 0.4f};
  const int expected[3] = {static_cast<int>(std::lround(255.0f * f * lit[0])),
                           static_cast<int>(std::lround(255.0f * f * lit[1])),
                           static_cast<int>(std::lround(255.0f * (f * lit[2] + (1.0f - f))))};
  const int fixedRgb[3] = {fixedPixel.r, fixedPixel.g, fixedPixel.b};
  const int dynamicRgb[3] = {dynamicPixel.r, dynamicPixel.g, dynamicPixel.b};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(fixedRgb[k], dynamicRgb[k], 3);
    EXPECT_NEAR(fixedRgb[k], expected[k], 4);
  }
  renderer.SetEnvironment(nullptr);
}

// A strip from y = -3 to 3 at distance 10, 1 wide in z; its far end (y = 3)
// follows bone 1, the rest bone 0.
class CStripSource : public CFakeSource {
 public:
  CStripSource() : CFakeSource({{6, 4}}) {
    m_PositionRange = 16.0f;
    for (float& d : m_Decompress) d = 16.0f;
    m_Decompress[3] = 1.0f;
    m_Normal = C3DVector(-1.0f, 0.0f, 0.0f);
    m_SkinPalette = &m_Palette;
  }
  void GetVertexPosition(uint32_t, uint32_t i, C3DVector* out) const override {
    *out = C3DVector(10.0f, -3.0f + 3.0f * static_cast<float>(i / 2), (i & 1) != 0 ? 0.5f : -0.5f);
  }
  void GetVertexSkinWeights(uint32_t, uint32_t i, uint32_t* weights, uint32_t* indices) const override {
    // At the far end the first influence (byte 2) is palette slot 1, bone 1,
    // stored as its first register (slot x 3), with full weight.
    *indices = i >= 4 ? 3u << 16 : 0u;
    *weights = i >= 4 ? 0xFFu << 16 : 0u;
  }
  CSkinPaletteRecord m_Palette{2, 2, {0}, {{0, 1}}};
};

TEST_F(SourceDrawingGl, ATwoBoneStripBendsAsItsPaletteSays) {
  CD3DRasterizer renderer;
  CCamera camera;
  ASSERT_TRUE(Start(renderer, camera));

  CStripSource strip;
  renderer.PrepareSources({&strip});
  ASSERT_NE(strip.m_Shader, nullptr);
  EXPECT_GE(strip.m_Shader->GetId(), 6);
  CFakeInstance instance(&strip);
  instance.m_Joints[0].SetIdentity();
  instance.m_Joints[1].SetIdentity();

  // Where a point lands on the screen.
  auto project = [&camera](const C3DVector& p, int* x, int* y) {
    const CMatrix4x4 m = camera.GetRenderViewMatrix().Multiply(camera.GetProjectionMatrix());
    float out[4];
    for (int c = 0; c < 4; ++c) out[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
    *x = static_cast<int>(std::lround((out[0] / out[3] + 1.0f) * 0.5f * 320.0f));
    *y = static_cast<int>(std::lround((1.0f - out[1] / out[3]) * 0.5f * 240.0f));
  };
  auto brightness = [&](const C3DVector& at) -> int {
    int x = 0, y = 0;
    project(at, &x, &y);
    if (x < 0 || x >= 320 || y < 0 || y >= 240) return -1;
    EXPECT_TRUE(renderer.BeginScene());
    renderer.SetCamera(&camera, nullptr);
    renderer.EnableCulling(false);
    renderer.Clear(true, true, 0xFF000000u);
    ++instance.m_ChangeStamp;
    renderer.DrawSource(&instance, 0);
    renderer.EndScene();
    CSurfaceLock* lock = renderer.LockBackBuffer();
    if (lock == nullptr || lock->m_Pixels == nullptr) return -1;
    const auto* row = static_cast<const uint8_t*>(lock->m_Pixels) + static_cast<size_t>(y) * lock->m_Pitch;
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
    renderer.UnlockBackBuffer();
    return static_cast<int>((pixel >> 8) & 0xFF);
  };
  // Straight: the base and the straight end are drawn, the bent place not.
  const C3DVector base(10.0f, -2.0f, 0.0f), straightEnd(10.0f, 2.7f, 0.0f), bentEnd(10.0f, 2.7f, 1.8f);
  EXPECT_GT(brightness(base), 128);
  EXPECT_GT(brightness(straightEnd), 128);
  EXPECT_LT(brightness(bentEnd), 16);
  // Bone 1 lifts the far end by 2: the strip now passes through the bent
  // place, and the base stays.
  instance.m_Joints[1].GetPosition()->Set(0.0f, 0.0f, 2.0f);
  EXPECT_GT(brightness(base), 128);
  EXPECT_GT(brightness(bentEnd), 128);
  EXPECT_LT(brightness(straightEnd), 16);
}

}  // namespace
