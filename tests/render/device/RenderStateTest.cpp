// The renderer's device state on the null device: what a texture's flags
// make of blending, alpha test, culling and depth writes, the override and
// the switches that wait for the next texture change, lights and gamma.

#include <cmath>
#include <memory>
#include <vector>

#include "NullRenderer.h"
#include "core/math/Camera.h"
#include "platform/gfx/StateBlock.h"
#include "render/device/Light.h"
#include "render/device/LightingModulation.h"
#include "render/device/Texture.h"
#include "tests/support/PlainLight.h"

using namespace plat::gfx;

namespace {

constexpr uint32_t kClassOpaque = 0x100;

// A 4 x 4 texture with alpha (so that it keeps its alpha reference) of the
// opaque class, optionally two-sided.
std::unique_ptr<CTexture> MakeTexture(uint32_t flags = 0, bool twoSided = false) {
  // Sixteen texels fill the 4 x 4 image, each with alpha 0x80.
  std::vector<uint32_t> texels(16, 0x80808080u);
  auto texture = std::make_unique<CTexture>();
  texture->Create(texels.data(), 4, 4, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, "test", true);
  // The extra bits are merged into the word that Create left, so the flags it set itself survive.
  texture->SetFlagWord(texture->GetFlags() | flags);
  // The 0x40 is the alpha reference that the cases below expect to find in AlphaRef.
  texture->SetFlags(kClassOpaque, 0x40, 0, twoSided);
  return texture;
}

// Reads states as raw Direct3D numbers. For culling, 1 is none, 2 clockwise and 3
// counter-clockwise; for the blend factors in the tables, 2 is one, 5 source alpha and 6 inverse
// source alpha.
class RenderStateTest : public vntest::NullRendererTest {
 protected:
  uint32_t Cull() const { return RS(RenderState::CullMode); }
  uint32_t ZWrite() const { return RS(RenderState::ZWriteEnable); }
};

// The opaque texture appears twice: with material alpha 0.5 it loses culling, depth writes and its
// alpha reference and gains blending. The additive flags give one plus one with fog off, but keep
// depth writes.
TEST_F(RenderStateTest, ATexturesFlagsSetBlendingAlphaTestCullingAndDepthWrites) {
  CD3DRasterizer& renderer = Start();
  auto opaque = MakeTexture();
  auto twoSided = MakeTexture(0, true);
  auto additive = MakeTexture(0x300000);
  struct Case {
    const char* name;
    CTexture* texture;
    float materialAlpha;
    uint32_t cull, zWrite, alphaRef, alphaBlend, fog, source, dest;
  } cases[] = {
      {"opaque", opaque.get(), 1.0f, 3, 1, 0x40, 0, 1, 5, 6},
      {"two-sided", twoSided.get(), 1.0f, 1, 1, 0x40, 0, 1, 5, 6},
      {"additive", additive.get(), 1.0f, 3, 1, 0x40, 1, 0, 2, 2},
      {"translucent material", opaque.get(), 0.5f, 1, 0, 0, 1, 1, 5, 6},
      {"no texture", nullptr, 1.0f, 1, 1, 0, 0, 1, 5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float white[3] = {1, 1, 1};
    renderer.SetMaterialColor(white, c.materialAlpha);
    // Makes the next SetTextures count as a change whatever was bound before; without a change the
    // new material alpha would not reach the states.
    renderer.ForgetTextureState();
    renderer.SetTextures(c.texture, nullptr, nullptr);
    EXPECT_EQ(Cull(), c.cull);
    EXPECT_EQ(ZWrite(), c.zWrite);
    EXPECT_EQ(RS(RenderState::AlphaRef), c.alphaRef);
    EXPECT_EQ(RS(RenderState::AlphaBlendEnable), c.alphaBlend);
    EXPECT_EQ(RS(RenderState::FogEnable), c.fog);
    EXPECT_EQ(RS(RenderState::SrcBlend), c.source);
    EXPECT_EQ(RS(RenderState::DestBlend), c.dest);
  }
}

TEST_F(RenderStateTest, TheTranslucentMaterialCountsOnlyWithATextureChange) {
  CD3DRasterizer& renderer = Start();
  auto texture = MakeTexture();
  renderer.SetTextures(texture.get(), nullptr, nullptr);
  EXPECT_EQ(ZWrite(), 1u);
  const float white[3] = {1, 1, 1};
  renderer.SetMaterialColor(white, 0.5f);
  renderer.SetTextures(texture.get(), nullptr, nullptr);
  EXPECT_EQ(ZWrite(), 1u) << "the same texture leaves the states";
  // Binding no texture in between turns the next call into a real change, and only then does the
  // alpha of 0.5 take effect.
  renderer.SetTextures(nullptr, nullptr, nullptr);
  renderer.SetTextures(texture.get(), nullptr, nullptr);
  EXPECT_EQ(ZWrite(), 0u);
  EXPECT_EQ(Cull(), 1u);
}

// The override yields zero and source colour, so the frame is multiplied by the texture's colour,
// with fog off. Setting or clearing it touches no device state by itself.
TEST_F(RenderStateTest, TheMultiplyOverrideHoldsUntilClearedAndATextureChanges) {
  CD3DRasterizer& renderer = Start();
  auto first = MakeTexture();
  auto second = MakeTexture();
  renderer.SetBlendOverride(0x200000);
  EXPECT_EQ(RS(RenderState::DestBlend), 6u) << "the override waits for a texture change";
  // Neighbouring entries differ, so each pass is a texture change and shows that the override is
  // not used up by the first one.
  for (CTexture* texture : {first.get(), second.get(), first.get()}) {
    renderer.SetTextures(texture, nullptr, nullptr);
    EXPECT_EQ(RS(RenderState::FogEnable), 0u);
    EXPECT_EQ(RS(RenderState::SrcBlend), static_cast<uint32_t>(Blend::Zero));
    EXPECT_EQ(RS(RenderState::DestBlend), static_cast<uint32_t>(Blend::SrcColor));
    EXPECT_EQ(RS(RenderState::AlphaBlendEnable), 1u);
  }
  // All bits set is the value that clears the override; the first texture is still bound from the
  // loop, so setting it again changes nothing.
  renderer.SetBlendOverride(0xFFFFFFFFu);
  renderer.SetTextures(first.get(), nullptr, nullptr);
  EXPECT_EQ(RS(RenderState::DestBlend), static_cast<uint32_t>(Blend::SrcColor)) << "no change, no effect";
  renderer.SetTextures(second.get(), nullptr, nullptr);
  EXPECT_EQ(RS(RenderState::FogEnable), 1u);
  EXPECT_EQ(RS(RenderState::SrcBlend), static_cast<uint32_t>(Blend::SrcAlpha));
  EXPECT_EQ(RS(RenderState::DestBlend), static_cast<uint32_t>(Blend::InvSrcAlpha));
  EXPECT_EQ(RS(RenderState::AlphaBlendEnable), 0u);
}

// Two mirrorings cancel out: the cull direction turns from 3 to 2 only when exactly one of camera
// and object is mirrored.
TEST_F(RenderStateTest, CullingFollowsTheHandednessOfCameraAndObject) {
  CD3DRasterizer& renderer = Start();
  auto texture = MakeTexture();
  CCamera mirrored;
  // Flipping a single axis reverses the handedness of the camera's frame.
  mirrored.m_Orientation.rows[1] = C3DVector(0, -1, 0);
  CCamera plain;
  struct Case {
    const char* name;
    CCamera* camera;
    bool objectMirrored;
    uint32_t cull;
  } cases[] = {
      {"plain camera, plain object", &plain, false, 3},
      {"mirrored camera, plain object", &mirrored, false, 2},
      {"mirrored camera, mirrored object", &mirrored, true, 3},
      {"plain camera, mirrored object", &plain, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renderer.SetCamera(c.camera, nullptr);
    renderer.SetObjectMirrored(c.objectMirrored);
    renderer.ForgetTextureState();
    renderer.SetTextures(texture.get(), nullptr, nullptr);
    EXPECT_EQ(Cull(), c.cull);
    // Switching culling on acts at once, without a texture change, and must arrive at the same
    // direction as SetTextures did.
    renderer.EnableCulling(true);
    EXPECT_EQ(Cull(), c.cull);
  }
  renderer.EnableCulling(false);
  EXPECT_EQ(Cull(), 1u);
  renderer.ForgetTextureState();
  renderer.SetTextures(texture.get(), nullptr, nullptr);
  EXPECT_EQ(Cull(), 1u) << "culling switched off";
}

// The switch is lopsided: off reaches the device at once, while on only permits depth writes
// again, and the next texture change restores them.
TEST_F(RenderStateTest, DepthWritesSwitchedBackOnWaitForATextureChange) {
  CD3DRasterizer& renderer = Start();
  auto first = MakeTexture();
  auto second = MakeTexture();
  renderer.SetTextures(first.get(), nullptr, nullptr);
  ASSERT_EQ(ZWrite(), 1u);
  renderer.EnableBufferWrites(false);
  EXPECT_EQ(ZWrite(), 0u);
  renderer.EnableBufferWrites(true);
  EXPECT_EQ(ZWrite(), 0u);
  renderer.SetTextures(first.get(), nullptr, nullptr);
  EXPECT_EQ(ZWrite(), 0u);
  renderer.SetTextures(second.get(), nullptr, nullptr);
  EXPECT_EQ(ZWrite(), 1u);
}

TEST_F(RenderStateTest, GammaRampsAndIgnoredValues) {
  CD3DRasterizer& renderer = Start();
  for (float gamma : {1.0f, 2.2f, 0.5f}) {
    SCOPED_TRACE(gamma);
    renderer.SetGamma(gamma);
    GammaRamp ramp;
    renderer.GetDevice()->GetGammaRamp(&ramp);
    for (int i : {0, 1, 64, 128, 254, 255}) {
      // The ramp value is cut off, not rounded: for gamma 0.5 the exponent is 2, and entry 128
      // gives 16512.5, stored as 16512.
      const auto expected = static_cast<uint16_t>(std::pow(i / 255.0, 1.0 / gamma) * 65535.0);
      EXPECT_EQ(ramp.red[i], expected) << i;
      EXPECT_EQ(ramp.green[i], expected) << i;
      EXPECT_EQ(ramp.blue[i], expected) << i;
    }
  }
  // Clearing the record leaves only the two ignored calls to be counted. Zero and negative gammas
  // must neither reach the device nor replace the remembered 0.5.
  Device()->ClearCalls();
  renderer.SetGamma(0.0f);
  renderer.SetGamma(-1.0f);
  EXPECT_EQ(Device()->CountCalls("SetGammaRamp"), 0u);
  EXPECT_EQ(renderer.GetGamma(), 0.5f);
}

TEST_F(RenderStateTest, LightsBecomeDeviceLightsAndAmbient) {
  // The limit has to be set before Start, which creates the device that reports it.
  Caps caps = null::NullGfxSystem::DefaultCaps();
  caps.maxActiveLights = 2;
  System()->SetCaps(caps);
  CD3DRasterizer& renderer = Start();
  vntest::PlainLight ambient;
  ambient.m_Type = kLightAmbient;
  ambient.m_Color[0] = 0.25f;
  ambient.m_Color[1] = 0.5f;
  ambient.m_Color[2] = 1.0f;
  // The weight scales the colour before conversion, and fractions are dropped: 0.25 x 0.5 x 255 =
  // 31.9 gives 0x1F, 63.75 gives 0x3F and 127.5 gives 0x7F.
  ambient.m_Weight = 0.5f;
  vntest::PlainLight sun;
  sun.m_Type = kLightDirectional;
  // The first row of the light's matrix is its direction, which is why the device light below has
  // z = -1.
  sun.m_World.rows[0] = C3DVector(0, 0, -1);
  sun.m_Range = 1000.0f;
  vntest::PlainLight lamp;
  lamp.m_Type = kLightPoint;
  lamp.m_FalloffMode = 2;
  lamp.m_Range = 30.0f;
  lamp.m_World.position = C3DVector(1, 2, 3);
  // A second lamp beyond the limit of two. The ambient light takes no device slot, so the sun and
  // the first lamp fill both and this one is left out.
  vntest::PlainLight spare;
  spare.m_Type = lamp.m_Type;
  spare.m_FalloffMode = lamp.m_FalloffMode;
  spare.m_Range = lamp.m_Range;
  spare.m_World = lamp.m_World;
  std::vector<CLight*> lights = {&ambient, &sun, &lamp, &spare};
  EXPECT_EQ(renderer.SetLights(&lights), 2u) << "the device allows two";
  EXPECT_EQ(RS(RenderState::Ambient), 0xFF1F3F7Fu);
  Light first, second;
  ASSERT_TRUE(State().GetLight(0, &first));
  ASSERT_TRUE(State().GetLight(1, &second));
  EXPECT_EQ(first.type, LightType::Directional);
  EXPECT_EQ(first.direction.z, -1.0f);
  EXPECT_EQ(first.range, 1000.0f);
  EXPECT_EQ(first.attenuation0, 0.0f);
  EXPECT_EQ(second.type, LightType::Point);
  EXPECT_EQ(second.position.y, 2.0f);
  // Falloff mode 2 puts the weight on the linear attenuation term.
  EXPECT_EQ(second.attenuation1, 1.0f);
  EXPECT_EQ(second.specular.a, 0.0f);
  EXPECT_TRUE(State().IsLightEnabled(1));
  // None: full ambient at the lighting scale, the lights off.
  UseDoubleLightingModulation();
  // With no lights the ambient is white times the vertex scale of the double mode: 0.5 x 255 =
  // 127.5, stored as 0x7F. Lights enabled by the earlier call must be switched off too.
  EXPECT_EQ(renderer.SetLights(nullptr), 0u);
  EXPECT_EQ(RS(RenderState::Ambient), 0xFF7F7F7Fu);
  EXPECT_FALSE(State().IsLightEnabled(0));
  EXPECT_FALSE(State().IsLightEnabled(1));
  // The modulation is program-wide, so it is put back here; otherwise later tests in the same
  // program would run with halved colours.
  UseStandardLightingModulation();
}

}  // namespace
