// The application shell without a display: start-up, frames, and the ways
// the program shuts down.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "TestSupport.h"
#include "core/settings/GameSettings.h"
#include "framework/application/AppShell.h"
#include "framework/world/GameActionLayer.h"
#include "framework/world/GameWorld.h"
#include "platform/time/Time.h"
#include "platform/window/Window.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"

using namespace plat::window;

namespace {

using AppShellTest = vntest::ShellFixture;

// A start clears what writes of the program's own files left when a former
// run ended mid-write (the temporaries beside settings, caches, profiles, the
// settings store and the game's files), and nothing else.
TEST(AppStart, ClearsTheTemporariesOfInterruptedSavesOfItsOwnFilesOnly) {
  vntest::ScopedTempDir dir;
  const std::string config = dir.Path() + "/config";
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string keptConfig = oldConfig != nullptr ? oldConfig : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  static const char* const kGameFiles[] = {"data/best.his", nullptr};
  const AppGameParts keptParts = GetAppGameParts();
  AppGameParts parts = keptParts;
  parts.savedFiles = kGameFiles;
  SetAppGameParts(parts);

  for (const char* folder : {"data/fonts", "data/levels", "profiles/ann", "config/varnholt"})
    std::filesystem::create_directories(folder);
  const std::vector<std::string> left = {
      "settings.dat.vntmp.abcdefabcdef",      "data/inicache.bin.vntmp.abcdefabcdef",
      "data/fonts/arial_1.qwf.vntmp.x",       "profiles/ann/ann.prf.vntmp.abcdefabcdef",
      "config/varnholt/registry.txt.vntmp.y", "data/best.his.vntmp.z",
  };
  const std::vector<std::string> kept = {
      "settings.dat",
      "notes.txt.vntmp.abcdefabcdef",
      "data/levels/other.bin.vntmp.abcdefabcdef",
      "profiles/ann/ann.prf",
  };
  for (const std::string& file : left) vntest::WriteText(file, "cut short");
  for (const std::string& file : kept) vntest::WriteText(file, "kept");

  EXPECT_EQ(RemoveInterruptedSaves(), left.size());
  for (const std::string& file : left) EXPECT_FALSE(std::filesystem::exists(file)) << file;
  for (const std::string& file : kept) EXPECT_TRUE(std::filesystem::exists(file)) << file;

  SetAppGameParts(keptParts);
  if (oldConfig != nullptr) {
    setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

TEST_F(AppShellTest, StartUpOpensTheWindowAndTheFirstScreen) {
  HWND window = GetMainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(GetWindowText(window), "Varnholt");
  RECT client;
  ASSERT_TRUE(GetClientRect(window, &client));
  EXPECT_EQ(client.right, 800);
  EXPECT_EQ(client.bottom, 600);
  EXPECT_EQ(GetFocus(), window);

  CGameWorld* world = GetAppWorld();
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(GetGameWorld(), world);
  ASSERT_EQ(world->GetLayers().size(), 1u);
  EXPECT_STREQ(world->GetLayers()[0]->GetName(), "FirstScreen");
  EXPECT_EQ(GetVideoModeState(), VideoModeState::UserInterface);
  EXPECT_EQ(world->GetScreenWidth(), 800);
  EXPECT_EQ(world->GetScreenHeight(), 600);
  // The interface mode asks for 16 bits, but a window shows in the
  // desktop's format.
  EXPECT_EQ(ScreenBitDepth, 32);
  EXPECT_EQ(GetFrameClock(), m_Now);
  ASSERT_NE(GetAppSettings(), nullptr);
  // Windowed play is 800 x 600 whatever the settings hold.
  EXPECT_EQ(GetAppSettings()->GetData().m_Width, 800u);
  EXPECT_EQ(GetAppSettings()->GetData().m_Height, 600u);

  // The render mode re-initialises the device once; switching back too.
  CD3DRasterizer* renderer = world->GetRenderContext()->GetDeviceRasterizer();
  ASSERT_NE(renderer, nullptr);
  // Every later initialisation first releases what lives on the device.
  vntest::LogCapture log;
  auto inits = [&log] {
    size_t count = 0;
    for (size_t at = log.Text().find("Rasterizer: Memory Left After Release"); at != std::string::npos;
         at = log.Text().find("Rasterizer: Memory Left After Release", at + 1))
      ++count;
    return count;
  };
  SetProperVideoModeForRender();
  SetProperVideoModeForRender();
  EXPECT_EQ(GetVideoModeState(), VideoModeState::Render);
  EXPECT_EQ(renderer->m_ConstructionFlag, 0);
  EXPECT_EQ(inits(), 1u);
  SetProperVideoModeForUserInterface();
  EXPECT_EQ(inits(), 2u);
  EXPECT_EQ(GetVideoModeState(), VideoModeState::UserInterface);
}

TEST_F(AppShellTest, FramesTurnRealTimeIntoTicks) {
  CGameWorld* world = GetAppWorld();
  struct Case {
    const char* what;
    float scale;
    uint32_t advance;
    uint32_t ticks;
    float tickLength;
    int32_t clockBehindNow;  // how far the frame clock stays behind now
  };
  const Case cases[] = {
      {"50 ms give one tick of 50 ms", 1.0f, 50, 1, 0.05f, 0},
      {"20 ms run nothing and build up", 1.0f, 20, 0, 0.05f, 20},
      {"20 more run one tick of 40 ms", 1.0f, 20, 1, 0.04f, 0},
      {"a stall is capped and the surplus dropped", 1.0f, 250, 1, 0.1f, 33},
      // 800 game ms: six ticks of 133 (798); 99 real ms are taken, 1 stays owed.
      {"eightfold speed ticks 133 ms steps", 8.0f, 67, 6, 0.133f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world->SetTimeScale(c.scale);
    uint32_t before = world->GetTickCount();
    m_Now += c.advance;
    EXPECT_EQ(AppTick(), 1);
    EXPECT_EQ(world->GetTickCount() - before, c.ticks);
    EXPECT_FLOAT_EQ(world->GetTickLength(), c.tickLength);
    EXPECT_EQ(static_cast<int32_t>(m_Now - GetFrameClock()), c.clockBehindNow);
  }
}

TEST_F(AppShellTest, EmptyLayerStackShutsTheProgramDown) {
  CGameWorld* world = GetAppWorld();
  world->GetLayers()[0]->MarkDead();
  m_Now += 40;
  EXPECT_EQ(AppTick(), 1);  // the tick deletes the splash
  EXPECT_FALSE(world->IsRunning());
  EXPECT_TRUE(m_Log.Contains("Erasing Layer"));
  EXPECT_FALSE(m_Log.Contains("Program should quit normally now..."));

  EXPECT_EQ(AppTick(), 0);
  EXPECT_EQ(GetAppWorld(), nullptr);
  EXPECT_EQ(GetGameWorld(), nullptr);
  EXPECT_EQ(GetAppSettings(), nullptr);
  EXPECT_TRUE(m_Log.Contains("Program should quit normally now...\n"));
  // The quit comes once the queue holds nothing else.
  MSG msg;
  bool quit = false;
  while (!quit && PeekMessage(&msg, nullptr, true)) quit = msg.message == WM_QUIT;
  EXPECT_TRUE(quit);
  // Without a world there is nothing to run, and a second shutdown does nothing.
  EXPECT_EQ(AppTick(), 0);
  m_Log.Clear();
  AppShutdown();
  EXPECT_FALSE(m_Log.Contains("Program should quit normally now..."));
}

TEST_F(AppShellTest, ClosingTheWindowShutsDownThroughItsDestruction) {
  HWND window = GetMainWindow();
  ASSERT_TRUE(PostMessage(window, WM_CLOSE, 0, 0));
  MSG msg;
  int quit = -1;
  while (PeekMessage(&msg, nullptr, false)) {
    if (GetMessage(&msg, nullptr) == 0) {
      quit = static_cast<int>(msg.wParam);
      break;
    }
    DispatchMessage(&msg);
  }
  EXPECT_EQ(quit, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(GetAppWorld(), nullptr);
  EXPECT_TRUE(m_Log.Contains("Program should quit normally now..."));
  EXPECT_EQ(AppTick(), 0);
}

TEST_F(AppShellTest, ActivationReachesTheWorld) {
  HWND window = GetMainWindow();
  CGameWorld* world = GetAppWorld();
  EXPECT_TRUE(world->IsActive());
  // Hidden, the window loses the focus; the world hears of it.
  ShowWindow(window, SW_HIDE);
  MSG msg;
  while (PeekMessage(&msg, nullptr, true)) DispatchMessage(&msg);
  EXPECT_FALSE(world->IsActive());
  EXPECT_TRUE(m_Log.Contains("GGameWorld: Deactivating Window."));
  // Without the focus time is dropped, not owed.
  uint32_t ticks = world->GetTickCount();
  m_Now += 60;
  EXPECT_EQ(AppTick(), 1);
  EXPECT_EQ(world->GetTickCount(), ticks);
  EXPECT_EQ(GetFrameClock(), m_Now);

  ShowWindow(window, SW_SHOWNORMAL);
  while (PeekMessage(&msg, nullptr, true)) DispatchMessage(&msg);
  EXPECT_TRUE(world->IsActive());
  EXPECT_TRUE(m_Log.Contains("GGameWorld: Activating Window."));
}

}  // namespace
