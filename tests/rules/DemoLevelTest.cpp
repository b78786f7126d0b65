// The demo level as the build installs it, loaded through the game's world
// the way a challenge loads its scenario: no error in the log, and the keys
// of its settings text in effect.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "framework/camera/GenericCam.h"
#include "framework/camera/SwoopCam.h"
#include "render/effects/LevelEffectsStandIn.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "tests/framework/level/LevelFixtures.h"
#include "units/CommandLayer.h"
#include "units/GameGrid.h"

using namespace vntest;

namespace {

const char* const kDemoLevel = "data/levels/demo/demo.ini";

TEST(DemoLevel, LoadsThroughTheWorldWithoutAnErrorLine) {
  ScopedTempDir dir;
  // The whole level folder: settings, triggers, terrain layers, ground types
  // and their textures, the site and sky meshes.
  std::filesystem::create_directories("data/levels");
  std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data/levels/demo", "data/levels/demo",
                        std::filesystem::copy_options::recursive);
  ScopedDetail detail(1.0f);
  auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);

  for (int load = 0; load < 2; ++load) {
    LogCapture log;
    world->LoadLevel(kDemoLevel, nullptr);
    CGameLevel* level = world->GetLevel();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetScenarioFile(), kDemoLevel);
    EXPECT_EQ(level->GetLevelFolder(), "data/levels/demo/");
    EXPECT_FLOAT_EQ(level->GetLightList()->m_ColorMultiplier[1], 0.95f);
    EXPECT_EQ(level->GetShadowSet()->m_Counts, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 4, 8, 4, 0}));
    EXPECT_FLOAT_EQ(GetShadowIntensity(), 0.6f);
    EXPECT_NE(level->GetPhysicsWorld(), nullptr);
    // The scenario's default observer camera, the level's observer camera and
    // its swoop camera, which is current.
    EXPECT_EQ(level->GetCameraCount(), 3u);
    auto* game = dynamic_cast<CVarnholtLevel*>(level);
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->GetSwoopCam(), nullptr);
    EXPECT_FLOAT_EQ(game->GetSwoopCam()->m_TargetTilt, 0.65f);
    EXPECT_NE(game->GetFire(), nullptr);
    ASSERT_NE(game->GetPathGrid(), nullptr);
    EXPECT_GT(game->GetPathGrid()->m_Columns, 0);
    ASSERT_NE(game->GetGameLogic(), nullptr);
    EXPECT_EQ(GetGameLogic(), game->GetGameLogic());
    EXPECT_EQ(game->GetFootprints().size(), GetNumStructureTypes(*world->GetConstants()));
    EXPECT_EQ(world->GetCurrentCamera(), level->GetCurrentCamera());
    // The terrain is built from the height layer over the level's dimensions,
    // the site's buildings stand on it as its terrain mesh, the sky is up.
    ASSERT_NE(level->GetPatchGrid(), nullptr);
    const CBox& ground = level->GetPatchGrid()->GetBounds();
    EXPECT_NEAR(ground.min.x, 0.0f, 0.01f);
    EXPECT_NEAR(ground.max.x, 1024.0f, 0.01f);
    EXPECT_NEAR(ground.max.y, 1024.0f, 0.01f);
    EXPECT_GT(ground.max.z, 100.0f);
    EXPECT_LT(ground.max.z, 150.0f);
    EXPECT_EQ(level->GetEnvironmentMeshes().size(), 1u);
    EXPECT_NE(level->GetSky(), nullptr);
    // The default observer camera stands over the valley's middle, well above
    // its floor, looking along the valley (+x).
    CGenericCam* observer = level->GetCamera(0);
    ASSERT_NE(observer, nullptr);
    const COrientation& view = observer->GetView().m_Orientation;
    EXPECT_NEAR(view.position.x, 512.0f, 2.0f);
    EXPECT_NEAR(view.position.y, 512.0f, 2.0f);
    EXPECT_GT(view.position.z, 60.0f);
    EXPECT_GT(view.rows[0].x, 0.99f);
    EXPECT_EQ(world->GetOctree(), level->GetOctree());
    // No run of the demo level is recorded: the rules layer's lookup of the
    // scenario statistics reports the missing file, and only that may.
    std::string text = log.Text();
    const std::string stats = "Error Loading File: 'data/simstats.dat'";
    for (size_t at; (at = text.find(stats)) != std::string::npos;) text.erase(at, stats.size());
    for (const char* bad : {"Error", "error", "not found", "Warning", "Could not"}) {
      EXPECT_EQ(text.find(bad), std::string::npos) << bad << " in:\n" << log.Text();
    }
    world->Tick(0.033f);
    game->GetGameLogic()->Tick(0.033f);
    EXPECT_TRUE(game->GetGameLogic()->HasStarted());
    // Once started the rules layer draws the level (whose frame starts with
    // an empty overlay list) and asks the world for a tick.
    game->GetCommandLayer()->AddOverlayObject(12345);
    world->m_TickRequested = 0;
    CSurfaceLock* lock = nullptr;
    game->GetGameLogic()->Render(world->GetRenderContext(), &lock);
    EXPECT_EQ(world->m_TickRequested, 1);
    EXPECT_TRUE(game->GetCommandLayer()->GetOverlayObjects().empty());
  }
  world->CloseLevel(true);
  EXPECT_EQ(world->GetLevel(), nullptr);
  SetShadowIntensity(0.75f);
}

}  // namespace
