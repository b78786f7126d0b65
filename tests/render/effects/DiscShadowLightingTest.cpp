// The lighting code's answers for disc shadows: the first shadow-casting
// light of an instance's cached light state, and its ground shadow colour.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/device/Light.h"
#include "render/effects/DiscShadowLighting.h"
#include "render/device/FogState.h"
#include "render/effects/ImposterSet.h"
#include "render/effects/ShadowColour.h"
#include "render/effects/ShadowSet.h"
#include "render/scene/LightList.h"
#include "render/scene/DiscShadow.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "tests/support/PlainLight.h"

namespace {

// Only the shadows flag makes a light a caster, so ambient and lamp are skipped at full weight.
// Entry order decides among casters: moon's weight of 1.0 in the second case does not beat sun's
// 0.8, which comes first.
TEST(DiscShadowLighting, TheFirstShadowCastingLightOfTheLightStateCasts) {
  vntest::PlainLight ambient, lamp, sun, moon;
  ambient.m_LightFlags = kLightFlagLights;
  lamp.m_LightFlags = kLightFlagLights;
  sun.m_LightFlags = moon.m_LightFlags = kLightFlagLights | kLightFlagShadows;
  struct Entry {
    CLight* light;
    float weight;
  };
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    const CLight* caster;
    float value;
  } cases[] = {
      {"no light casts", {{&ambient, 1.0f}, {&lamp, 1.0f}}, nullptr, 0.0f},
      {"the first caster after others", {{&ambient, 1.0f}, {&sun, 0.8f}, {&moon, 1.0f}}, &sun, 0.8f},
      {"an unresolved entry is passed over", {{nullptr, 1.0f}, {&moon, 0.3f}, {&sun, 1.0f}}, &moon, 0.3f},
      {"a caster faded to nothing is passed over", {{&sun, 0.0f}, {&moon, 0.5f}}, &moon, 0.5f},
  };
  CMeshInstance instance;
  CShadowCaster caster;
  EXPECT_FALSE(FindDiscShadowCaster(instance, caster)) << "no light state";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCachedLightState state;
    for (const Entry& e : c.entries) {
      auto entry = std::make_unique<CLightShadowState>();
      entry->m_pLight = e.light;
      entry->m_Weight = e.weight;
      state.m_Entries.push_back(std::move(entry));
    }
    instance.m_pLightState = &state;
    // Starting from a fresh caster keeps the previous case's light and weight from passing as this
    // case's answer.
    caster = CShadowCaster();
    EXPECT_EQ(FindDiscShadowCaster(instance, caster), c.caster != nullptr);
    EXPECT_EQ(caster.m_pLight, c.caster);
    // The comparison is exact, so the weight has to come through without any arithmetic on it.
    EXPECT_EQ(caster.m_Value, c.value) << "the cached weight";
    // state dies at the end of this pass while instance lives on, so the pointer is cleared before
    // it can dangle.
    instance.m_pLightState = nullptr;
  }
}

TEST(DiscShadowLighting, TheShadowTakesTheLightsColourByItsSlantAndTheShadowIntensity) {
  vntest::PlainLight sun;
  sun.m_Color[0] = 1.0f, sun.m_Color[1] = 0.5f, sun.m_Color[2] = 0.0f;
  sun.m_World.SetIdentity();
  // The first row is the light's direction, and its downward part of 0.8 scales the colour: red is
  // 1.0 * 0.8 * 0.5 = 0.4 and green 0.5 * 0.8 * 0.5 = 0.2.
  sun.m_World.rows[0].Set(0.6f, 0.0f, -0.8f);
  CMeshInstance instance;
  CRenderContext context;
  SetShadowIntensity(0.5f);
  float rgb[3] = {};
  ComputeDiscShadowColour(rgb, instance, sun, 1.0f, context);
  // The intensity is held outside the objects of this test, so it is set to 0.75 before the
  // expectations run; rgb is already computed and keeps the 0.5.
  SetShadowIntensity(0.75f);
  EXPECT_FLOAT_EQ(rgb[0], 0.4f);
  EXPECT_FLOAT_EQ(rgb[1], 0.2f);
  EXPECT_FLOAT_EQ(rgb[2], 0.0f);
}

}  // namespace
