// The framework level's load screen: a random sprite of the level's
// load-screen art, centred, whose frame follows the load's steps; no screen
// when the level names no art or art that does not map.

#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "framework/level/LevelLoadScreen.h"
#include "tests/framework/cursor/CursorArtFixture.h"
#include "tests/framework/level/LevelFixtures.h"
#include "ui/Sprite.h"

using namespace vntest;

namespace {

TEST(LevelLoadScreen, ARandomSpriteIsCentredAndShowsTheLastStepItHasAFrameFor) {
  ScopedTempDir dir;
  LogCapture log;
  const struct {
    int frames;
    int shown;  // the framework's load ends at step 2
  } cases[] = {{1, 0}, {2, 1}, {5, 2}};
  for (const auto& c : cases) {
    LevelWorld world;
    const int width = world.GetScreenWidth(), height = world.GetScreenHeight();
    // Larger than the screen: it hangs over every edge by the same amount.
    const std::vector<CursorFrame> frames(size_t(c.frames), Frame(width + 40, height + 20));
    WriteBytes("load.art", BuildArtSet({{"First", frames}, {"Second", frames}}));
    world.LoadLevel("LoadScreenUI = load.art\n", nullptr);
    auto* screen = dynamic_cast<CLevelLoadScreen*>(world.FindLayerByName("LoadScreen"));
    ASSERT_NE(screen, nullptr) << c.frames;
    EXPECT_TRUE(screen->IsDead()) << "deleted at the world's first tick";
    ASSERT_NE(screen->GetSprite(), nullptr);
    EXPECT_EQ(screen->GetX(), -20);
    EXPECT_EQ(screen->GetY(), -10);
    EXPECT_EQ(screen->GetSprite()->GetFrame(), c.shown) << c.frames;
  }
}

TEST(LevelLoadScreen, NoArtNoScreen) {
  ScopedTempDir dir;
  LogCapture log;
  WriteText("plain.art", "not an art set");
  WriteBytes("empty.art", BuildArtSet({}));
  for (const char* text : {"NumTerrainMeshes = 0\n", "LoadScreenUI = missing.art\n",
                           "LoadScreenUI = plain.art\n", "LoadScreenUI = empty.art\n"}) {
    LevelWorld world;
    world.LoadLevel(text, nullptr);
    EXPECT_EQ(world.FindLayerByName("LoadScreen"), nullptr) << text;
  }
}

}  // namespace
