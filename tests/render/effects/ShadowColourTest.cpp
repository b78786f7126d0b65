// Shadow colours: the light's colour by its slant and the shadow intensity,
// scaled for a caster by its opacity, the light's weight and the fog's fade
// between the camera and the caster.

#include <gtest/gtest.h>

#include "render/device/FogState.h"
#include "render/effects/ShadowColour.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "tests/support/PlainLight.h"

namespace {

TEST(ShadowColour, TheCastersOpacityWeightAndFogScaleTheLightsShadowColour) {
  vntest::PlainLight sun;
  sun.m_Color[0] = 1.0f, sun.m_Color[1] = 0.5f, sun.m_Color[2] = 0.25f;
  sun.m_World.SetIdentity();
  sun.m_World.rows[0].Set(0.6f, 0.0f, -0.8f);
  struct Case {
    const char* name;
    float opacity, factor;
    bool fog, constant;
    float fogOffset;
    float casterZ;
    float scale;  // of the light's shadow colour
  } cases[] = {
      {"no fog", 1.0f, 1.0f, false, true, 0.0f, 0.0f, 1.0f},
      {"half seen, half weight", 0.5f, 0.5f, false, true, 0.0f, 0.0f, 0.25f},
      // 50 units away, visibility 100: half the fog.
      {"constant fog", 1.0f, 1.0f, true, true, 0.0f, 0.0f, 0.5f},
      // Half as deep in the layer (end 10, scale 0.1, z 5): a quarter.
      {"in the fog layer", 1.0f, 1.0f, true, false, 0.0f, 5.0f, 0.75f},
      {"above the fog layer", 1.0f, 1.0f, true, false, 0.0f, 20.0f, 1.0f},
      // The camera's own fog is the least there is.
      {"camera in fog", 1.0f, 1.0f, true, true, 0.9f, 0.0f, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRenderContext context;
    CEnvironmentContext environment;
    CFogState fog;
    fog.m_Enabled = c.fog ? 1 : 0;
    fog.m_ConstantFog = c.constant ? 1 : 0;
    fog.m_EndElevation = 10.0f;
    fog.m_ElevationScale = 0.1f;
    fog.m_InverseVisibility = 0.01f;
    fog.m_FogOffset = c.fogOffset;
    environment.m_pFog = &fog;
    context.SetEnvironment(&environment);
    context.m_Camera.m_Orientation.position.Set(-50.0f, 0.0f, c.casterZ);
    CMeshInstance caster;
    COrientation at;
    at.position.Set(0.0f, 0.0f, c.casterZ);
    caster.SetLocalTransform(at);
    caster.SetOpacity(c.opacity);
    float r = 0, g = 0, b = 0;
    GetShadowStrengthColour(r, g, b, caster, sun, c.factor, context);
    // |z| 0.8 x intensity 0.75 = 0.6 of the light's colour.
    EXPECT_NEAR(r, 0.6f * c.scale, 1e-5f);
    EXPECT_NEAR(g, 0.3f * c.scale, 1e-5f);
    EXPECT_NEAR(b, 0.15f * c.scale, 1e-5f);
    EXPECT_NEAR(GetShadowStrength(caster, sun, c.factor, context), 0.6f * c.scale, 1e-5f) << "the largest";
    context.SetEnvironment(nullptr);
  }
}

}  // namespace
