// The screen-space and line shaders: identities, formats, buffer kinds, what
// each device offers them, and the states they set when bound.

#include "NullRenderer.h"
#include "render/device/ShaderManager.h"
#include "render/device/LightingModulation.h"
#include "render/device/SimpleLineShader.h"
#include "render/device/TLShader.h"

using namespace plat::gfx;

namespace {

class FixedShaderTest : public vntest::NullRendererTest {};

TEST_F(FixedShaderTest, TheManagerMakesTheFixedShadersOnceInIdentityOrder) {
  struct Case {
    const char* name;
    // The first two flags choose what the device offers; the last two are the expected result for
    // the shaders that depend on it.
    bool hardwareTnL;
    bool selectArg2;
    bool lightmapUsable;
    bool lineUsable;
  } cases[] = {
      {"a transform-and-lighting card", true, true, true, true},
      {"no transform and lighting", false, true, true, false},
      {"no select-second-argument", true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the full default capabilities and clears at most one bit, so a
    // difference in the result can be traced to that bit.
    Caps caps = null::NullGfxSystem::DefaultCaps();
    if (!c.hardwareTnL) caps.devCaps &= ~kDevCapsHwTransformAndLight;
    if (!c.selectArg2) caps.textureOpCaps &= ~TextureOpCapBit(3);
    // The capabilities must be set before Start(), because the shaders are created against what
    // the device reports then.
    System()->SetCaps(caps);
    CD3DRasterizer& renderer = Start();
    CShaderManager* shaders = renderer.GetShaderManager();
    ASSERT_EQ(shaders->GetShaderCount(), 6u);
    struct Expect {
      int32_t id;
      uint32_t format;
      // Source geometry has its kinds in pairs, the even one for hardware and the next for
      // software: 2 and 3, 4 and 5, 6 and 7.
      int32_t kind;
      // Shader 5 needs both capabilities. On the card without select-second-argument, shaders 3
      // and 4 stay usable in hardware while 5 falls back to kind 7 and is unusable.
      bool usable;
      bool hardware;
    } expected[] = {
        {0, 0x2C4, 0, true, false},
        {1, 0x2C4, 0, c.lightmapUsable, false},
        {2, 0xC2, 1, c.lineUsable, c.lineUsable},
        // Source geometry: the hardware kind with transform and lighting,
        // else the software twin.
        {3, 0x112, c.lineUsable ? 2 : 3, c.lineUsable, c.lineUsable},
        {4, 0x152, c.lineUsable ? 4 : 5, c.lineUsable, c.lineUsable},
        {5, 0x212, c.lineUsable && c.lightmapUsable ? 6 : 7, c.lineUsable && c.lightmapUsable,
         c.lineUsable && c.lightmapUsable},
    };
    for (const Expect& e : expected) {
      // An unusable shader is still in the list, so ids stay the same on every device and callers
      // have to ask IsUsable().
      CShaderInterface* shader = shaders->GetShader(e.id);
      ASSERT_NE(shader, nullptr);
      EXPECT_EQ(shader->GetId(), e.id);
      EXPECT_EQ(shader->GetVertexShader(), e.format);
      EXPECT_EQ(shader->GetPixelShader(), 0u);
      EXPECT_EQ(shader->GetBufferKind(), e.kind);
      EXPECT_EQ(shader->IsUsable(), e.usable);
      EXPECT_EQ(shader->IsHardware(), e.hardware);
    }
    // A restore creates the same shaders again rather than new ones.
    CShaderInterface* first = shaders->GetShader(0);
    renderer.ReleaseDeviceObjects();
    renderer.RestoreDeviceObjects();
    EXPECT_EQ(shaders->GetShaderCount(), 6u);
    EXPECT_EQ(shaders->GetShader(0), first);
    // Valid ids run from 0 to 5; one step outside at either end gives null.
    EXPECT_EQ(shaders->GetShader(-1), nullptr);
    EXPECT_EQ(shaders->GetShader(6), nullptr);
  }
}

TEST_F(FixedShaderTest, BindingSetsTheStagesOfEachShader) {
  CD3DRasterizer& renderer = Start();
  CShaderManager* shaders = renderer.GetShaderManager();
  // The expected colour operation is 4 with standard modulation and 5 with double. Only the colour
  // operations follow this choice; the alpha operation is Modulate in both rounds.
  for (uint32_t colourOp : {4u, 5u}) {
    SCOPED_TRACE(colourOp);
    if (colourOp == 5)
      UseDoubleLightingModulation();
    else
      UseStandardLightingModulation();
    // The lightmap shader is bound first so that stage 1 is on. When the plain shader is bound
    // after it, finding stage 1 disabled proves that the shader turned it off itself.
    shaders->GetShader(1)->OnBind();
    EXPECT_EQ(RS(RenderState::Lighting), 0u);
    EXPECT_EQ(RS(RenderState::DiffuseMaterialSource), 1u);
    EXPECT_EQ(RS(RenderState::SpecularMaterialSource), 2u);
    EXPECT_EQ(TSS(0, TextureStageState::TexCoordIndex), 0u);
    EXPECT_EQ(TSS(0, TextureStageState::ColorArg1), kTaTexture);
    EXPECT_EQ(TSS(0, TextureStageState::ColorOp), colourOp);
    EXPECT_EQ(TSS(0, TextureStageState::AlphaArg1), kTaTexture);
    EXPECT_EQ(TSS(0, TextureStageState::AlphaArg2), kTaCurrent);
    EXPECT_EQ(TSS(0, TextureStageState::AlphaOp), static_cast<uint32_t>(TextureOp::Modulate));
    // The lightmap modulates on stage 1 with the second coordinate pair.
    EXPECT_EQ(TSS(1, TextureStageState::TexCoordIndex), 1u);
    EXPECT_EQ(TSS(1, TextureStageState::ColorArg1), kTaTexture);
    EXPECT_EQ(TSS(1, TextureStageState::ColorArg2), kTaCurrent);
    EXPECT_EQ(TSS(1, TextureStageState::ColorOp), colourOp);
    // The plain shader switches stage 1 off.
    shaders->GetShader(0)->OnBind();
    EXPECT_EQ(TSS(1, TextureStageState::ColorOp), static_cast<uint32_t>(TextureOp::Disable));
  }
  // The modulation mode is not part of the renderer and the loop ends in double mode, so it is put
  // back for the checks and tests that follow.
  UseStandardLightingModulation();

  // Lines: lit by the vertex colour alone, in world space.
  Device()->ClearCalls();
  Matrix moved = Matrix::Identity();
  // Moves the world by 5 along x before binding. The 0 read back at the end can then only come
  // from OnBind() resetting the matrix, not from an untouched default.
  moved.m[3][0] = 5.0f;
  renderer.GetDevice()->SetTransform(TransformState::World, &moved);
  shaders->GetShader(2)->OnBind();
  EXPECT_EQ(RS(RenderState::Lighting), 1u);
  EXPECT_EQ(RS(RenderState::ColorVertex), 1u);
  EXPECT_EQ(RS(RenderState::SpecularEnable), 0u);
  EXPECT_EQ(RS(RenderState::EmissiveMaterialSource), 0u);
  EXPECT_EQ(RS(RenderState::AmbientMaterialSource), 1u);
  EXPECT_EQ(RS(RenderState::DiffuseMaterialSource), 1u);
  EXPECT_EQ(RS(RenderState::SpecularMaterialSource), 2u);
  // Full white ambient light multiplied by an ambient material taken from the vertex colour gives
  // that colour unchanged, which is why lighting has to be on here although no light is set.
  EXPECT_EQ(RS(RenderState::Ambient), 0xFFFFFFFFu);
  Matrix world;
  ASSERT_TRUE(State().GetTransform(TransformState::World, &world));
  EXPECT_EQ(world.m[3][0], 0.0f);
}

}  // namespace
