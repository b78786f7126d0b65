// The level's load screen: the backdrop, a random tip and the match of the
// scenario's art set, laid out for the display width; a tip sprite without
// frames shows no tip, and the match lights once the rules are set up.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "framework/world/GameActionLayer.h"
#include "rules/LoadScreen.h"
#include "rules/VarnholtWorld.h"
#include "tests/framework/cursor/CursorArtFixture.h"
#include "ui/Sprite.h"

using namespace vntest;

namespace {

// The three sprites of every layout; the 1024 layout's tip has no frames.
// The backdrops tell themselves apart by their frame counts (1, 2 and 4).
void WriteLoadScreenArt(const char* path) {
  auto frames = [](int n) { return std::vector<CursorFrame>(size_t(n), Frame(2, 2)); };
  const std::vector<CursorFrame> three = frames(3);
  WriteBytes(path, BuildArtSet({{"Background_800", frames(1)},
                                {"Background_1024", frames(2)},
                                {"Background_1280", frames(4)},
                                {"Tip_800", three},
                                {"Tip_1024", {}},
                                {"Tip_1280", three},
                                {"Match", three}}));
}

TEST(LoadScreen, TheSpritesAreLaidOutForTheDisplayWidth) {
  ScopedTempDir dir;
  WriteLoadScreenArt("load.art");
  const struct {
    int width;
    int backgroundFrames;
    bool tip;
    int matchX, matchY, matchFrame;
  } cases[] = {
      {800, 1, true, 416, 428, 0},
      {1024, 2, false, 532, 548, 1},
      {1280, 4, true, 666, 685, 2},
      {1600, 4, true, 666, 685, 2},
  };
  for (const auto& c : cases) {
    CLoadScreen screen;
    ASSERT_TRUE(screen.Build("load.art", c.width)) << c.width;
    CLoadScreenSprite* background = screen.FindElement(1);
    ASSERT_NE(background, nullptr) << c.width;
    ASSERT_NE(background->m_Sprite, nullptr) << c.width;
    EXPECT_EQ(background->m_Sprite->GetFrameCount(), c.backgroundFrames) << c.width;
    EXPECT_EQ(background->m_X, 0);
    CLoadScreenSprite* tip = screen.FindElement(-1);
    EXPECT_EQ(tip != nullptr, c.tip) << c.width;
    if (tip != nullptr) {
      EXPECT_GE(tip->m_Frame, 0);
      EXPECT_LT(tip->m_Frame, 3);
    }
    CLoadScreenSprite* match = screen.FindElement(999);
    ASSERT_NE(match, nullptr) << c.width;
    EXPECT_EQ(match->m_X, c.matchX) << c.width;
    EXPECT_EQ(match->m_Y, c.matchY) << c.width;
    EXPECT_EQ(match->m_Frame, c.matchFrame) << c.width;
    EXPECT_EQ(match->m_State, 0) << "unlit until the rules are set up";
  }

  // Not an art set: nothing is laid out.
  WriteText("plain.art", "not an art set");
  CLoadScreen screen;
  EXPECT_FALSE(screen.Build("plain.art", 800));
  EXPECT_EQ(screen.FindElement(1), nullptr);
}

TEST(LoadScreen, ALevelShowsItsArtWhileLoadingAndLightsTheMatch) {
  ScopedTempDir dir;
  LogCapture log;
  WriteLoadScreenArt("load.art");
  WriteText("level.ini", "LoadScreenUI = load.art\n");
  CVarnholtWorld world(nullptr, nullptr, nullptr);
  world.LoadLevel("level.ini", nullptr);
  auto* screen = dynamic_cast<CLoadScreen*>(world.FindLayerByName("LoadScreen"));
  ASSERT_NE(screen, nullptr);
  CLoadScreenSprite* match = screen->FindElement(999);
  ASSERT_NE(match, nullptr);
  EXPECT_EQ(match->m_State, 1);
}

TEST(LoadScreen, ALevelNamingNoArtShowsNone) {
  ScopedTempDir dir;
  LogCapture log;
  WriteText("bare.ini", "NumTerrainMeshes = 0\n");
  CVarnholtWorld world(nullptr, nullptr, nullptr);
  world.LoadLevel("bare.ini", nullptr);
  EXPECT_NE(world.GetLevel(), nullptr);
  EXPECT_EQ(world.FindLayerByName("LoadScreen"), nullptr);
}

}  // namespace
