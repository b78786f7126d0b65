// The environment context: what it owns and what it only carries, and the
// render context borrowing its fog slot for a while.

#include <gtest/gtest.h>

#include <memory>

#include "RecordingRasterizer.h"
#include "render/scene/EnvironmentContext.h"

namespace {

TEST(EnvironmentContext, StartsWithItsOwnLightsAndDefaultFogAndEmptyLevelSlots) {
  CEnvironmentContext environment;
  ASSERT_NE(environment.m_pLights, nullptr);
  EXPECT_EQ(environment.m_pLights->GetNumLights(), 0u);
  ASSERT_NE(environment.m_pFog, nullptr);
  const CFogState defaults;
  EXPECT_EQ(environment.m_pFog->m_Enabled, defaults.m_Enabled);
  EXPECT_EQ(environment.m_pFog->m_Colour, defaults.m_Colour);
  EXPECT_EQ(environment.m_pFog->m_InverseVisibility, defaults.m_InverseVisibility);
  EXPECT_EQ(environment.m_pOctree, nullptr);
  EXPECT_EQ(environment.m_pShadowSet, nullptr);
  EXPECT_EQ(environment.m_pReflections, nullptr);
  EXPECT_EQ(environment.m_pWind, nullptr);
  EXPECT_EQ(environment.m_pLightmaps, nullptr);

  // Two environments never share their lights or fog.
  CEnvironmentContext other;
  EXPECT_NE(other.m_pLights, environment.m_pLights);
  EXPECT_NE(other.m_pFog, environment.m_pFog);
}

// A borrowed fog that is still in place when the environment goes is left
// alone, and the environment's own is freed (the leak check of a sanitizer
// build sees the latter).
TEST(EnvironmentContext, ABorrowedFogIsNotTheEnvironmentsToDelete) {
  CRecordingScene scene;
  CFogState sky;
  sky.m_Colour = 0xFF102030u;
  {
    auto environment = std::make_unique<CEnvironmentContext>();
    CFogState* own = environment->m_pFog;
    scene.context.SetEnvironment(environment.get());
    scene.context.SetFog(&sky);
    EXPECT_EQ(environment->m_pFog, &sky);
    EXPECT_EQ(scene.context.GetFogState(), &sky);
    EXPECT_EQ(scene.rasterizer.m_FogColour, 0xFF102030u);
    scene.context.SetFog(own);
    EXPECT_EQ(environment->m_pFog, own);
    scene.context.SetFog(&sky);
    scene.context.SetEnvironment(nullptr);
  }
  sky.m_Colour = 0xFF405060u;  // still alive
  EXPECT_EQ(sky.m_Colour, 0xFF405060u);
}

}  // namespace
