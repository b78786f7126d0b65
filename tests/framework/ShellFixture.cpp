#include "ShellFixture.h"

#include "core/settings/GameSettings.h"
#include "framework/application/AppShell.h"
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

void ShellFixture::SetUp() {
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
}

}  // namespace vntest
