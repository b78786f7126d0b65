// The environment context: what it owns and what it only carries, the
// render context borrowing its fog slot for a while, and the renderer
// choosing its shaders by the fog of the environment the render context
// hands it.

#include <gtest/gtest.h>

#include <memory>

#include "../device/FakeSource.h"
#include "../device/NullRenderer.h"
#include "RecordingRasterizer.h"
#include "render/device/RasterizerInterface.h"
#include "render/device/ShaderManager.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/RenderContext.h"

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

class EnvironmentShaderChoice : public vntest::NullRendererTest {
 protected:
  uint32_t FogMode(CD3DRasterizer& renderer) {
    CFakeSource source;
    ShaderKey key;
    renderer.GetShaderManager()->BuildShaderKey(key, {&source});
    return key.m_FogMode;
  }
};

// Height fog (mode 2) only for fog that is on and not constant; range fog
// (mode 1) otherwise, and without an environment.
TEST_F(EnvironmentShaderChoice, TheEnvironmentsFogChoosesTheFogMode) {
  CD3DRasterizer& renderer = Start();
  CRasterizerInterface* const previous = GetRasterizer();
  SetRasterizer(&renderer);
  CRenderContext context;
  CEnvironmentContext environment;
  context.Init(&renderer, &environment);
  struct Case {
    const char* name;
    uint8_t on, constant;
    uint32_t mode;
  } cases[] = {
      {"fog on", 1, 0, 2},
      {"fog off", 0, 0, 1},
      {"constant fog", 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    environment.m_pFog->m_Enabled = c.on;
    environment.m_pFog->m_ConstantFog = c.constant;
    EXPECT_EQ(FogMode(renderer), c.mode);
  }
  // The fog the render context puts in the environment's slot (the sky's)
  // is the one the renderer reads.
  CFogState* own = environment.m_pFog;
  CFogState sky;
  sky.m_Enabled = 1;
  sky.m_ConstantFog = 0;
  context.SetFog(&sky);
  EXPECT_EQ(FogMode(renderer), 2u);
  context.SetFog(own);
  EXPECT_EQ(FogMode(renderer), 1u);
  own->m_ConstantFog = 0;
  context.SetEnvironment(nullptr);
  EXPECT_EQ(FogMode(renderer), 1u);
  SetRasterizer(previous);
}

}  // namespace
