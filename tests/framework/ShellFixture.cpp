/*
 * Starts the application shell for a test and takes it down afterwards. SetUp stores the settings
 * file before CreateSettings runs, and makes the main window before GameInit receives it.
 */
#include "ShellFixture.h"

#include "core/settings/GameSettings.h"
#include "framework/application/AppShell.h"
#include "framework/world/GameActionLayer.h"
#include "platform/time/Time.h"
#include "platform/window/Window.h"

namespace vntest {

bool WriteWindowedSettings() {
  CGameSettings stored;
  stored.SetDefaults();
  stored.GetData().m_Fullscreen = 0;
  stored.GetData().m_Width = 1280;
  stored.GetData().m_Height = 1024;
  return stored.Save();
}

namespace {

// The first screen the program hands the shell; the game's own is a screen of
// the layers above the framework.
class FirstScreen : public CGameActionLayer {
 public:
  const char* GetName() override { return "FirstScreen"; }
};

}  // namespace

void ShellFixture::SetUp() {
  AppGameParts parts;
  parts.createFirstScreen = []() -> CGameActionLayer* { return new FirstScreen(); };
  SetAppGameParts(parts);
  // The lambda reads m_Now through this, so the clock must not outlive the fixture. TearDown swaps
  // in an empty source, but only after the shell and the window have shut down.
  plat::time::SetTimeSource([this] { return m_Now; });
  ASSERT_TRUE(WriteWindowedSettings());
  CreateSettings();
  ASSERT_TRUE(RegisterWindowClass(nullptr));
  ASSERT_TRUE(CreateMainWindow(nullptr, plat::window::SW_SHOWNORMAL));
  ASSERT_TRUE(GameInit(GetMainWindow(), nullptr));
}

void ShellFixture::TearDown() {
  AppShutdown();
  plat::window::Shutdown();
  plat::time::SetTimeSource({});
  SetAppGameParts(AppGameParts());
}

}  // namespace vntest
