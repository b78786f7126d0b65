// The lighting code's answers for disc shadows: the first shadow-casting
// light of an instance's cached light state, and its ground shadow colour.

#include <gtest/gtest.h>

#include <vector>

#include "render/device/Light.h"
#include "render/effects/DiscShadowLighting.h"
#include "render/effects/LevelEffectsStandIn.h"
#include "render/scene/DiscShadow.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "tests/support/PlainLight.h"

namespace {

TEST(DiscShadowLighting, TheFirstShadowCastingLightOfTheLightStateCasts) {
  vntest::PlainLight ambient, lamp, sun, moon;
  ambient.m_LightFlags = kLightFlagLights;
  lamp.m_LightFlags = kLightFlagLights;
  sun.m_LightFlags = moon.m_LightFlags = kLightFlagLights | kLightFlagShadows;
  sun.m_Weight = 0.8f;
  struct Case {
    const char* name;
    std::vector<CLight*> lights;
    const CLight* caster;
  } cases[] = {
      {"no light casts", {&ambient, &lamp}, nullptr},
      {"the first caster after others", {&ambient, &sun, &moon}, &sun},
      {"an empty slot is passed over", {nullptr, &moon, &sun}, &moon},
  };
  CMeshInstance instance;
  CShadowCaster caster;
  EXPECT_FALSE(FindDiscShadowCaster(instance, caster)) << "no light state";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CInstanceLightState state;
    state.m_Lights = c.lights;
    instance.m_pLightState = &state;
    caster = CShadowCaster();
    EXPECT_EQ(FindDiscShadowCaster(instance, caster), c.caster != nullptr);
    EXPECT_EQ(caster.m_pLight, c.caster);
    instance.m_pLightState = nullptr;
  }
}

TEST(DiscShadowLighting, TheShadowTakesTheLightsColourByItsSlantAndTheShadowIntensity) {
  vntest::PlainLight sun;
  sun.m_Color[0] = 1.0f, sun.m_Color[1] = 0.5f, sun.m_Color[2] = 0.0f;
  sun.m_World.SetIdentity();
  sun.m_World.rows[0].Set(0.6f, 0.0f, -0.8f);
  CMeshInstance instance;
  CRenderContext context;
  SetShadowIntensity(0.5f);
  float rgb[3] = {};
  ComputeDiscShadowColour(rgb, instance, sun, 1.0f, context);
  SetShadowIntensity(0.75f);
  EXPECT_FLOAT_EQ(rgb[0], 0.4f);
  EXPECT_FLOAT_EQ(rgb[1], 0.2f);
  EXPECT_FLOAT_EQ(rgb[2], 0.0f);
}

}  // namespace
