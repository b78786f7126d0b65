// What dynamic shaders write into their constant registers, on the null
// device: only registers the linked code uses, bone palettes once per
// sub-palette, lights in local space with missing ones zero, the wave warp,
// fog and texture transforms, and the switch of self-lit parts.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "FakeEnvironment.h"
#include "FakeInstance.h"
#include "NullRenderer.h"
#include "ShaderFragments.h"
#include "TestSupport.h"
#include "render/device/DynamicShader.h"
#include "render/device/Light.h"
#include "render/device/ShaderManager.h"
#include "tests/support/PlainLight.h"

using plat::gfx::null::NullCall;

namespace {

// Drives dynamic shaders by hand and reads back what they left in the null device's constant
// registers. Shader() fetches the shader for a key; SetInstance then writes the lights, warp and
// fog of an instance, and SetPart the bone palette, the texture transform and the switch to unlit.
// Tests ask the shader which register a constant was linked to, where -1 means that the code does
// not use it. SetInstance has to come before SetPart, because parts build on the current instance.
// The renderer keeps a bare pointer to the environment, so tests that set one take it away again
// before it goes out of scope.
struct Register {
  float x, y, z, w;
};

class ShaderConstantsTest : public vntest::NullRendererTest {
 protected:
  ShaderConstantsTest() { vntest::InstallShaderFragments(); }

  // Starts the renderer on the first call only, so that several shaders in one test share a device
  // and a manager. A null result is recorded here but still returned, so callers assert on it
  // before use.
  CDynamicShader* Shader(const ShaderKey& key) {
    if (m_Renderer == nullptr) Start();
    auto* shader = static_cast<CDynamicShader*>(m_Renderer->GetShaderManager()->GetDynamicShader(key, {}));
    EXPECT_NE(shader, nullptr);
    return shader;
  }
  // Reads one register of four floats. An unlinked register (-1) fails the test and gives zeros;
  // without the check, the cast would turn it into a huge index.
  Register Read(int32_t reg) const {
    Register r{};
    EXPECT_GE(reg, 0);
    if (reg >= 0) Device()->GetVertexShaderConstant(static_cast<uint32_t>(reg), &r.x, 1);
    return r;
  }
  // How often a register was the first of a constant write.
  size_t Writes(int32_t reg) const {
    size_t count = 0;
    for (const NullCall& call : Device()->Calls())
      if (call.name == "SetVertexShaderConstant" && call.args[0] == static_cast<uint32_t>(reg)) ++count;
    return count;
  }
  static void ExpectRegister(const Register& r, float x, float y, float z, float w) {
    EXPECT_NEAR(r.x, x, 1e-4f);
    EXPECT_NEAR(r.y, y, 1e-4f);
    EXPECT_NEAR(r.z, z, 1e-4f);
    EXPECT_NEAR(r.w, w, 1e-4f);
  }

  vntest::ScopedTempDir m_Folder;
};

// Two bones and otherwise the defaults, so the shader has a palette and range fog but no lights.
ShaderKey SkinnedKey() {
  ShaderKey key;
  key.m_BonesPerVertex = 2;
  return key;
}

TEST_F(ShaderConstantsTest, OnlyRegistersTheCodeUsesAreWritten) {
  ShaderKey lit = SkinnedKey();
  lit.m_PointLights = lit.m_DirectionalLights = 2;
  ShaderKey heightFog = SkinnedKey();
  heightFog.m_FogMode = 2;
  ShaderKey warped;
  warped.m_SpaceWarp = 1;
  warped.m_PointLights = warped.m_DirectionalLights = 2;
  ShaderKey transformed;
  transformed.m_TextureTransform = 1;
  for (const ShaderKey& key : {SkinnedKey(), lit, heightFog, warped, transformed}) {
    CDynamicShader* shader = Shader(key);
    ASSERT_NE(shader, nullptr);
    // Gathers the registers the shader may write: the linked named constants, the linked light
    // slots and the bone palette.
    std::set<uint32_t> used;
    for (uint32_t c = 0; c < kShaderConstantCount; ++c)
      if (shader->GetConstantRegister(c) != -1)
        used.insert(static_cast<uint32_t>(shader->GetConstantRegister(c)));
    for (uint32_t i = 0; i < kShaderLightSlots; ++i) {
      // Each light has two registers: index 0 holds its position or direction, index 1 its colour.
      for (uint32_t w = 0; w < 2; ++w) {
        if (shader->GetDirectionalRegister(i, w) != -1) used.insert(shader->GetDirectionalRegister(i, w));
        if (shader->GetPointRegister(i, w) != -1) used.insert(shader->GetPointRegister(i, w));
      }
    }
    // The palette starts at register 0 with three registers a bone, so a palette of 22 bones takes
    // registers 0 to 65.
    for (uint32_t r = 0; r < 3 * shader->GetPaletteSize(); ++r) used.insert(r);

    CFogState fog;
    // Height fog, wind and a light state are all switched on, so that the shaders have something
    // to write for each of them.
    fog.m_Enabled = true;
    fog.m_ConstantFog = false;
    CFakeEnvironment environment;
    environment.m_Fog = &fog;
    environment.m_HasWind = true;
    m_Renderer->SetEnvironment(&environment);
    CFakeSource source;
    CFakeInstance instance(&source);
    int lightState = 0;
    instance.m_pLightState = &lightState;
    // Drops the calls made while the shader was created; only those of the bind, the instance and
    // the part are judged.
    Device()->ClearCalls();
    shader->OnBind();
    shader->SetInstance(&instance);
    shader->SetPart(&instance, 0, nullptr);
    // The environment lives in this loop pass, so the renderer must let go of it before the pass
    // ends.
    m_Renderer->SetEnvironment(nullptr);
    size_t writes = 0;
    for (const NullCall& call : Device()->Calls()) {
      if (call.name != "SetVertexShaderConstant") continue;
      ++writes;
      // The cast to a signed number makes a write to an unlinked register show as -1 in the
      // message.
      EXPECT_TRUE(used.count(call.args[0]) == 1) << "register " << static_cast<int32_t>(call.args[0]);
    }
    // Without this check a shader that wrote nothing at all would pass the loop above.
    EXPECT_GT(writes, 3u);
  }
}

TEST_F(ShaderConstantsTest, PartsSharingASubPaletteUploadItOnce) {
  CDynamicShader* shader = Shader(SkinnedKey());
  ASSERT_NE(shader, nullptr);
  // Parts 0 and 1 share sub-palette 0; part 2 uses sub-palette 1, whose
  // second slot has no bone.
  CSkinPaletteRecord palette{2, 2, {0, 0, 1}, {{4, 5}, {5, -1}}};
  CFakeSource source;
  source.m_SkinPalette = &palette;
  CFakeInstance instance(&source);
  COrientation moved;
  moved.SetIdentity();
  moved.GetPosition()->Set(1.0f, 2.0f, 3.0f);
  // Joint 5 is in slot 1 of sub-palette 0 and slot 0 of sub-palette 1, so its offset shows in
  // register 0 only once the second one is loaded.
  instance.m_Joints[5] = moved;
  Device()->ClearCalls();
  shader->SetInstance(&instance);
  shader->SetPart(&instance, 0, nullptr);
  shader->SetPart(&instance, 1, nullptr);
  // Part 0 uploads sub-palette 0, and part 1 finds it already loaded.
  EXPECT_EQ(Writes(0), 1u);
  shader->SetPart(&instance, 2, nullptr);
  // Sub-palettes replace each other from register 0 on, so the change counts as a second write
  // there.
  EXPECT_EQ(Writes(0), 2u);
  // Bone 5 in slot 0: the rows of its transposed matrix carry the offset in w.
  ExpectRegister(Read(0), 1.0f, 0.0f, 0.0f, 1.0f);
  ExpectRegister(Read(1), 0.0f, 1.0f, 0.0f, 2.0f);
  ExpectRegister(Read(2), 0.0f, 0.0f, 1.0f, 3.0f);
  // No bone: the identity.
  ExpectRegister(Read(3), 1.0f, 0.0f, 0.0f, 0.0f);
  // Slot 1 starts at register 3, so register 5 is the third row of its matrix.
  ExpectRegister(Read(5), 0.0f, 0.0f, 1.0f, 0.0f);
  // Every instance uploads its first palette again.
  shader->SetInstance(&instance);
  shader->SetPart(&instance, 2, nullptr);
  // SetInstance forgets which sub-palette is loaded. The same part uploads again, because another
  // instance may have posed the joints differently in between.
  EXPECT_EQ(Writes(0), 3u);
  // A source without a palette record gets the identity in registers 0-2.
  CFakeSource plain;
  CFakeInstance other(&plain);
  shader->SetInstance(&other);
  shader->SetPart(&other, 0, nullptr);
  // The joint's offset of 1 was still in w from the instance before; a skipped write would leave
  // it there.
  ExpectRegister(Read(0), 1.0f, 0.0f, 0.0f, 0.0f);
}

TEST_F(ShaderConstantsTest, LightsGoToLocalSpaceAndMissingOnesAreZero) {
  ShaderKey key;
  key.m_PointLights = key.m_DirectionalLights = 2;
  CDynamicShader* shader = Shader(key);
  ASSERT_NE(shader, nullptr);
  CFakeSource source;
  CFakeInstance instance(&source);
  int lightState = 0;
  // A light state that is not null makes the instance lit. The end of the test clears it and keeps
  // the same list of lights.
  instance.m_pLightState = &lightState;
  instance.m_Colour[0] = 0.5f;
  instance.m_Colour[3] = 0.75f;
  // The instance sits at (10, 0, 0).
  instance.m_WorldTransform.GetPosition()->Set(10.0f, 0.0f, 0.0f);
  vntest::PlainLight ambient, lamp, sun[3];
  ambient.m_Type = kLightAmbient;
  ambient.m_Color[1] = 0.5f;
  lamp.m_Type = kLightPoint;
  lamp.m_World.SetIdentity();
  // Less the instance's position this is (2, 1, 0), the local position expected below.
  lamp.m_World.GetPosition()->Set(12.0f, 1.0f, 0.0f);
  lamp.m_Weight = 0.5f;
  for (CLight& light : sun) {
    light.m_Type = kLightDirectional;
    // An identity light shines along +x, so the direction towards it is (-1, 0, 0).
    light.m_World.SetIdentity();
  }
  // The third sun has no blue, so it would show in the colour of slot 1 if it were taken in place
  // of the second.
  sun[2].m_Color[2] = 0.0f;
  // The types are mixed on purpose: slots fill by type, so the lamp gets point slot 0 although it
  // is third in the list.
  instance.m_Lights = {&ambient, &sun[0], &lamp, &sun[1], &sun[2]};
  shader->SetInstance(&instance);

  ExpectRegister(Read(shader->GetPointRegister(0, 0)), 2.0f, 1.0f, 0.0f, 0.0f);
  // White times the weight 0.5 times the instance colour (0.5, 1, 1) gives (0.25, 0.5, 0.5). The
  // alpha 0.75 is the instance's own and is not weighted.
  ExpectRegister(Read(shader->GetPointRegister(0, 1)), 0.25f, 0.5f, 0.5f, 0.75f);
  // The scene has one point light: the second is zero.
  ExpectRegister(Read(shader->GetPointRegister(1, 0)), 0.0f, 0.0f, 0.0f, 0.0f);
  ExpectRegister(Read(shader->GetPointRegister(1, 1)), 0.0f, 0.0f, 0.0f, 0.0f);
  // Directions point towards the light; the third sun is beyond the count.
  ExpectRegister(Read(shader->GetDirectionalRegister(0, 0)), -1.0f, 0.0f, 0.0f, 0.0f);
  ExpectRegister(Read(shader->GetDirectionalRegister(1, 1)), 0.5f, 1.0f, 1.0f, 0.75f);
  // Ambient: the sum (1, 0.5, 1 from the default colour white... ) times the
  // instance colour.
  ExpectRegister(Read(shader->GetConstantRegister(kConstAmbientLight)), 0.5f, 0.5f, 1.0f, 0.75f);
  EXPECT_TRUE(shader->AreLightConstantsSet());

  // A self-lit part between two ordinary ones: unlit and back.
  CMaterial plain, glowing;
  glowing.m_Flags = kMaterialSelfLit;
  shader->SetPart(&instance, 0, &plain);
  EXPECT_TRUE(shader->AreLightConstantsSet());
  shader->SetPart(&instance, 1, &glowing);
  EXPECT_FALSE(shader->AreLightConstantsSet());
  // The switch has to clear the light registers too, or the lamp would still light the glowing
  // part.
  ExpectRegister(Read(shader->GetPointRegister(0, 0)), 0.0f, 0.0f, 0.0f, 0.0f);
  // A self-lit part takes full white as its ambient light, so the instance colour comes through
  // unchanged: green is 1 here, where the ambient light gave 0.5.
  ExpectRegister(Read(shader->GetConstantRegister(kConstAmbientLight)), 0.5f, 1.0f, 1.0f, 0.75f);
  shader->SetPart(&instance, 2, &plain);
  EXPECT_TRUE(shader->AreLightConstantsSet());
  // The lights come back from SetPart alone, with no new SetInstance, so the order of ordinary and
  // self-lit parts does not matter.
  ExpectRegister(Read(shader->GetPointRegister(0, 0)), 2.0f, 1.0f, 0.0f, 0.0f);

  // Without a light state the instance is unlit.
  instance.m_pLightState = nullptr;
  shader->SetInstance(&instance);
  EXPECT_FALSE(shader->AreLightConstantsSet());
  ExpectRegister(Read(shader->GetDirectionalRegister(0, 0)), 0.0f, 0.0f, 0.0f, 0.0f);
}

TEST_F(ShaderConstantsTest, WaveWarpRunsOnTheWindAndIsZeroWithoutARecord) {
  ShaderKey key;
  key.m_SpaceWarp = 1;
  CDynamicShader* shader = Shader(key);
  ASSERT_NE(shader, nullptr);
  const uint32_t warpConstants[6] = {kConstWaveWarpDir1, kConstWaveWarpRef1, kConstWaveWarpAmt1,
                                     kConstWaveWarpDir2, kConstWaveWarpRef2, kConstWaveWarpAmt2};
  CFakeEnvironment environment;
  environment.m_HasWind = true;
  m_Renderer->SetEnvironment(&environment);
  CFakeSource source;
  CFakeInstance instance(&source);
  // The registers are filled with ones first, so the zeros expected below must have been written
  // by SetInstance.
  for (uint32_t c : warpConstants) {
    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Device()->SetVertexShaderConstant(static_cast<uint32_t>(shader->GetConstantRegister(c)), ones, 1);
  }
  shader->SetInstance(&instance);
  for (uint32_t c : warpConstants)
    ExpectRegister(Read(shader->GetConstantRegister(c)), 0.0f, 0.0f, 0.0f, 0.0f);

  // With a record the phases advance by v x speed x rate x elapsed time and
  // keep their fraction.
  CSpaceWarpRecord warp;
  warp.m_Speed = 2.0f;
  warp.m_Rate = 0.5f;
  warp.m_Amplitude = 1.0f;
  warp.m_Fourth = 1.0f;
  warp.m_Phase[0] = 0.5f;
  warp.m_Reference[0] = C3DVector(0.0f, 1.0f, 0.0f);
  source.m_SpaceWarp = &warp;
  environment.m_GameTime = 1.25;
  environment.m_Wind[0].m_W = 1.0f;
  shader->SetInstance(&instance);
  // The time is stored in the record, which belongs to the source, so all instances of that source
  // share one clock and one set of phases.
  EXPECT_EQ(warp.m_LastUpdate, 1.25);
  // The advance is 2 x 0.5 x 1.25 = 1.25 for a v of 1; 0.5 + 1.25 = 1.75 keeps the fraction 0.75.
  EXPECT_NEAR(warp.m_Phase[0], 0.75f, 1e-5f);
  ExpectRegister(Read(shader->GetConstantRegister(kConstWaveWarpDir1)), 1.0f, 0.0f, 0.0f, 0.5f);
  ExpectRegister(Read(shader->GetConstantRegister(kConstWaveWarpRef1)), 0.5f, 0.0f, 0.0f, 0.75f);
  ExpectRegister(Read(shader->GetConstantRegister(kConstWaveWarpAmt1)), 0.0f, 2.5f, 0.0f, 0.0f);
  // The same time again leaves the phases.
  shader->SetInstance(&instance);
  // No time has passed since the stored update, so a source drawn by several instances in one
  // frame advances once.
  EXPECT_NEAR(warp.m_Phase[0], 0.75f, 1e-5f);
  m_Renderer->SetEnvironment(nullptr);
}

TEST_F(ShaderConstantsTest, FogConstantsFollowTheEnvironment) {
  ShaderKey range = SkinnedKey();
  ShaderKey height = SkinnedKey();
  height.m_FogMode = 2;
  CDynamicShader* rangeShader = Shader(range);
  CDynamicShader* heightShader = Shader(height);
  ASSERT_NE(rangeShader, nullptr);
  ASSERT_NE(heightShader, nullptr);
  CFakeSource source;
  CFakeInstance instance(&source);
  // Height 10 matters below: the fog plane is given in the instance's local space, so world
  // elevations drop by 10.
  instance.m_WorldTransform.GetPosition()->Set(0.0f, 0.0f, 10.0f);
  const int32_t fogConst = rangeShader->GetConstantRegister(kConstFogConst);
  const int32_t plane = heightShader->GetConstantRegister(kConstHeightFogPlane);
  const int32_t heightConst = heightShader->GetConstantRegister(kConstHeightFogConst);

  rangeShader->SetInstance(&instance);
  // With no environment the visibility distance is a million units and the second value its
  // inverse, which puts the fog out of reach.
  ExpectRegister(Read(fogConst), 0.0f, 1000000.0f, 0.000001f, 0.0f);
  CFogState fog;
  fog.m_Enabled = true;
  fog.m_VisibilityDistance = 250.0f;
  fog.m_InverseVisibility = 0.004f;
  // The camera's offset goes to the shader, not the settings' coefficient.
  fog.m_OffsetCoefficient = 0.4f;
  fog.m_FogOffset = 0.1f;
  CFakeEnvironment environment;
  environment.m_Fog = &fog;
  m_Renderer->SetEnvironment(&environment);
  rangeShader->SetInstance(&instance);
  ExpectRegister(Read(fogConst), 0.0f, 250.0f, 0.004f, 0.0f);

  heightShader->SetInstance(&instance);
  ExpectRegister(Read(heightConst), 0.1f, 0.004f, 0.0f, 0.0f);
  // Constant fog: with no slope and a w of 1, the plane gives 1 at every height.
  ExpectRegister(Read(plane), 0.0f, 0.0f, 0.0f, 1.0f);
  // Elevations 20 (start) and 60 (end) seen from an instance at height 10:
  // the plane gives 1 at local z 10 and 0 at local z 50.
  fog.m_ConstantFog = false;
  fog.m_StartElevation = 20.0f;
  fog.m_EndElevation = 60.0f;
  heightShader->SetInstance(&instance);
  const Register p = Read(plane);
  // The line through both points has a slope of -1/40 = -0.025 and an offset of 1.25: -0.25 + 1.25
  // = 1 at 10, and -1.25 + 1.25 = 0 at 50.
  EXPECT_NEAR(p.z * 10.0f + p.w, 1.0f, 1e-5f);
  EXPECT_NEAR(p.z * 50.0f + p.w, 0.0f, 1e-5f);
  fog.m_Enabled = false;
  heightShader->SetInstance(&instance);
  // With the fog off the plane is all zero and gives 0 at every height; the earlier slope must not
  // stay behind.
  ExpectRegister(Read(plane), 0.0f, 0.0f, 0.0f, 0.0f);
  ExpectRegister(Read(heightConst), 0.0f, 0.0f, 0.0f, 0.0f);
  m_Renderer->SetEnvironment(nullptr);
}

TEST_F(ShaderConstantsTest, TextureTransformsAndBindConstants) {
  ShaderKey key;
  key.m_TextureTransform = 1;
  CDynamicShader* shader = Shader(key);
  ASSERT_NE(shader, nullptr);
  const int32_t uv = shader->GetConstantRegister(kConstUvXform0);
  CFakeSource source;
  CFakeInstance instance(&source);
  COrientation shift;
  shift.SetIdentity();
  shift.GetPosition()->Set(0.25f, 0.5f, 0.0f);
  // Indexed by part: part 0 has no transform, part 1 shifts by (0.25, 0.5).
  instance.m_TextureTransforms = {nullptr, &shift};
  shader->SetInstance(&instance);
  shader->SetPart(&instance, 1, nullptr);
  // The transform is written as rows with the offset in w, as the bone matrices are.
  ExpectRegister(Read(uv), 1.0f, 0.0f, 0.0f, 0.25f);
  ExpectRegister(Read(uv + 1), 0.0f, 1.0f, 0.0f, 0.5f);
  shader->SetPart(&instance, 0, nullptr);
  // A part without a transform gets the identity, or it would inherit the shift of the part drawn
  // before it.
  ExpectRegister(Read(uv), 1.0f, 0.0f, 0.0f, 0.0f);

  shader->OnBind();
  // The linked code may not use this constant, and then there is no register to check.
  if (shader->GetConstantRegister(kConstConstants) != -1)
    ExpectRegister(Read(shader->GetConstantRegister(kConstConstants)), 0.0f, 1.0f, 2.0f, 256.0f);
  EXPECT_EQ(RS(plat::gfx::RenderState::Lighting), 0u);
  // Binding sets texture stage 2 to read coordinate set 2, whatever was selected before.
  EXPECT_EQ(TSS(2, plat::gfx::TextureStageState::TexCoordIndex), 2u);
}

}  // namespace
