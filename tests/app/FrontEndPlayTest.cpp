// The program's own start-up played headless from the splash to a
// challenge's results, as a player does it: the shell with the program's game
// parts on the demo data, fed mouse and key events through the platform
// layer. A click skips the splash, Play opens the profiles, a name is typed,
// Start, 'c' for the challenges, the tutorial is first, Start; the tutorial
// runs through its stages to its results. Then the main menu's other
// pages the same way.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ScopedEnvironment.h"
#include "TestSupport.h"
#include "core/settings/GameSettings.h"
#include "framework/application/AppShell.h"
#include "framework/world/GameWorld.h"
#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"
#include "platform/input/VirtualKeys.h"
#include "platform/time/Time.h"
#include "platform/window/Window.h"
#include "rules/ChallengeScreens.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "screens/CreditsScreen.h"
#include "screens/EnterNameDialog.h"
#include "screens/PellowGeneralDisplay.h"
#include "screens/PlayerProfile.h"
#include "sound/DMusicScript.h"
#include "sound/SoundMan.h"
#include "ui/Sprite.h"
#include "ui/UITextField.h"

namespace vk = plat::input;

namespace {

class FrontEndPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data",
                          std::filesystem::copy_options::recursive);
    // Windows without a display, whatever the tests before this one left.
    setenv("VN_HEADLESS", "1", 1);
    vk::ResetKeyboard();
    vk::ResetMouse();
    plat::time::SetTimeSource([this] { return m_Now; });
    CreateSettings();
    ASSERT_TRUE(RegisterWindowClass(nullptr));
    ASSERT_TRUE(CreateMainWindow(nullptr, plat::window::SW_SHOWNORMAL));
    ASSERT_TRUE(GameInit(GetMainWindow(), nullptr));
  }
  void TearDown() override {
    AppShutdown();
    plat::window::Shutdown();
    plat::time::SetTimeSource({});
    *GetPlayerProfile() = CPlayerProfile();
    vk::ResetMouse();
    vk::ResetKeyboard();
  }

  // Frames of a tenth of a second each, the window's messages handled
  // before each as the program's loop does.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      plat::window::MSG message;
      while (plat::window::PeekMessage(&message, nullptr, true)) plat::window::DispatchMessage(&message);
      m_Now += 100;
      ASSERT_NE(AppTick(), 0);
    }
  }

  // The top live layer's name.
  std::string Top() const {
    const auto& layers = GetAppWorld()->GetLayers();
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
      if (!(*it)->IsDead() && std::string((*it)->GetName()) != "MessageManager") return (*it)->GetName();
    }
    return "";
  }

  // Frames until the named page is on top; false when it never comes.
  bool WaitFor(const char* page, int limit = 100) {
    for (int i = 0; i < limit; ++i) {
      if (Top() == page) return true;
      Frames(1);
    }
    return Top() == page;
  }

  // The name dialog's text, while it is open.
  std::string TypedName() const {
    auto* dialog = dynamic_cast<CEnterNameDialog*>(GetAppWorld()->FindLayerByName("EnterNameDialog"));
    const char* line = dialog != nullptr ? dialog->GetNameField()->GetLine(0) : nullptr;
    return line != nullptr ? line : "";
  }

  void ClickAt(int x, int y) {
    vk::MouseMotionEvent(x, y);
    Frames(1);
    vk::MouseButtonEvent(vk::kMouseLeft, true, x, y);
    Frames(1);
    vk::MouseButtonEvent(vk::kMouseLeft, false, x, y);
    Frames(2);
  }

  // A click at a point of the menus' 800 x 600 layouts, which stand
  // centred on the screen.
  void ClickPage(int x, int y) { ClickAt(PageX() + x, PageY() + y); }
  int PageX() const { return (GetAppWorld()->GetScreenWidth() - 800) / 2; }
  int PageY() const { return (GetAppWorld()->GetScreenHeight() - 600) / 2; }

  void Press(uint8_t key) {
    vk::KeyEvent(key, true, false);
    Frames(1);
    vk::KeyEvent(key, false, false);
    Frames(1);
  }

  vntest::ScopedTempDir m_Dir;
  vntest::ScopedEnvironment m_Environment{"VN_HEADLESS"};
  vntest::LogCapture m_Log;
  uint32_t m_Now = 100000;
};

TEST_F(FrontEndPlay, FromTheSplashThroughTheMenusToATutorialsResults) {
  ASSERT_TRUE(WaitFor("SplashScreen", 10)) << Top();
  Frames(3);
  ClickAt(400, 300);
  ASSERT_TRUE(WaitFor("MainScreen", 10)) << Top();
  // The main menu starts the menu theme from the demo data's music script.
  CSoundMan* sound = GetSoundMan();
  ASSERT_NE(sound, nullptr);
  EXPECT_TRUE(sound->IsSoundActive(sound->m_CurrentMusic));
  ASSERT_NE(GetCurrentMusicScript(), nullptr);
  EXPECT_EQ(GetCurrentMusicScript()->GetStreamCount(), 1u);
  Frames(3);
  // The demo layout puts Play first, below the title.
  ClickPage(400, 192);
  ASSERT_TRUE(WaitFor("EnterNameDialog", 10)) << Top();
  Frames(3);
  for (uint8_t key : {'T', 'E', 'S', 'S'}) Press(key);
  Press(vk::VK_RETURN);
  ASSERT_TRUE(WaitFor("SelectProfileScreen", 10)) << Top() << " typed: '" << TypedName() << "'";
  EXPECT_EQ(GetPlayerProfile()->m_Name, "tess");
  Frames(3);
  Press(vk::VK_RETURN);
  ASSERT_TRUE(WaitFor("PlaySelectScreen", 10)) << Top();
  Frames(3);
  Press('C');
  ASSERT_TRUE(WaitFor("ChallengeScreen", 10)) << Top();
  Frames(3);
  Press(vk::VK_RETURN);

  // The tutorial's orders are closed as they come up; its stages move on by
  // their timers.
  bool results = false;
  for (int i = 0; i < 3000 && !results; ++i) {
    Frames(1);
    const std::string top = Top();
    if (top == "ObjectiveScreen") Press(vk::VK_ESCAPE);
    results = top == "ResultsScreen";
  }
  ASSERT_TRUE(results) << Top();
  CVarnholtLevel* level = GetVarnholtLevel();
  ASSERT_NE(level, nullptr);
  ASSERT_NE(level->GetGameLogic(), nullptr);
  EXPECT_EQ(level->GetGameLogic()->m_ChallengeNumber, 0);
  EXPECT_TRUE(std::filesystem::exists("profiles/tess/tess.prf"));
}

}  // namespace

namespace {

// The main menu's other pages, by mouse and keys: the options take a screen
// size and a music volume and keep them, the credits speed up while the
// button is held, the mascot's lessons turn a page; Enter and Escape lead
// back to the menu.
TEST_F(FrontEndPlay, TheOptionsCreditsAndMascotPagesFromTheMainMenu) {
  ASSERT_TRUE(WaitFor("SplashScreen", 10)) << Top();
  Frames(3);
  // The press that skips the splash, held and moved over the menu's Pellow
  // button as the menu comes up, presses nothing there.
  const int px = PageX() + 400, py = PageY() + 430;
  vk::MouseMotionEvent(px, py);
  Frames(1);
  vk::MouseButtonEvent(vk::kMouseLeft, true, px, py);
  for (int y = 1; y < 6; ++y) {
    Frames(1);
    vk::MouseMotionEvent(px, py + y);
  }
  Frames(1);
  vk::MouseButtonEvent(vk::kMouseLeft, false, px, py + 6);
  Frames(6);
  ASSERT_EQ(Top(), "MainScreen");
  Frames(3);

  // The demo layouts: the menu's buttons stand in one column on 800 x 600;
  // the options page is centred on the screen.
  ClickPage(400, 252);
  ASSERT_TRUE(WaitFor("OptionsScreen", 10)) << Top();
  Frames(3);
  const int ox = (GetAppWorld()->GetScreenWidth() - 800) / 2;
  const int oy = (GetAppWorld()->GetScreenHeight() - 600) / 2;
  ClickAt(ox + 367, oy + 147);               // "screen1280"
  vk::MouseMotionEvent(ox + 545, oy + 236);  // the music bar's fourth step
  Frames(1);
  vk::MouseButtonEvent(vk::kMouseLeft, true, ox + 545, oy + 236);
  Frames(2);
  vk::MouseButtonEvent(vk::kMouseLeft, false, ox + 545, oy + 236);
  Frames(2);
  Press(vk::VK_RETURN);
  ASSERT_TRUE(WaitFor("MainScreen", 10)) << Top();
  CGameSettings stored;
  ASSERT_TRUE(stored.Load());
  EXPECT_EQ(stored.GetData().m_Width, 1280u);
  EXPECT_EQ(stored.GetData().m_Height, 960u);
  EXPECT_FLOAT_EQ(stored.GetAudio().m_Volume2, 0.25f);
  EXPECT_FLOAT_EQ(GetSoundMan()->GetCategoryVolume(kMusicCategory), 0.25f);
  Frames(3);

  ClickPage(400, 372);
  ASSERT_TRUE(WaitFor("CreditsScreen", 10)) << Top();
  Frames(3);
  auto* credits = dynamic_cast<CCreditsScreen*>(GetAppWorld()->FindLayerByName("CreditsScreen"));
  ASSERT_NE(credits, nullptr);
  vk::MouseButtonEvent(vk::kMouseLeft, true, 400, 300);
  Frames(2);
  EXPECT_FLOAT_EQ(credits->GetField()->GetScrollSpeed(), CCreditsScreen::kFastScrollSpeed);
  vk::MouseButtonEvent(vk::kMouseLeft, false, 400, 300);
  Frames(2);
  EXPECT_FLOAT_EQ(credits->GetField()->GetScrollSpeed(), CCreditsScreen::kScrollSpeed);
  Press(vk::VK_ESCAPE);
  ASSERT_TRUE(WaitFor("MainScreen", 10)) << Top();
  Frames(3);

  ClickPage(400, 432);
  ASSERT_TRUE(WaitFor("PellowMainScreen", 10)) << Top();
  Frames(3);
  ClickPage(430, 236);  // Learn
  ASSERT_TRUE(WaitFor("PellowLearnScreen", 10)) << Top();
  Frames(3);
  ClickPage(430, 392);  // Tool
  ASSERT_TRUE(WaitFor("PellowGeneralDisplay", 10)) << Top();
  Frames(3);
  auto* pages = dynamic_cast<CPellowGeneralDisplay*>(GetAppWorld()->FindLayerByName("PellowGeneralDisplay"));
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->GetTopic(), kTopicTool);
  ClickPage(665, 565);  // Next
  EXPECT_EQ(pages->GetPage()->GetFrame(), 1);
  for (const char* page : {"PellowLearnScreen", "PellowMainScreen", "MainScreen"}) {
    Press(vk::VK_ESCAPE);
    ASSERT_TRUE(WaitFor(page, 10)) << Top();
    Frames(3);
  }
}

}  // namespace
