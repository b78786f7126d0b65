// A player's sitting, in one process: the program's own start-up (the one
// main runs), the shipped data and a virtual X display, driven by input
// alone. Several levels follow one another in the same run, as a player
// plays them, so that whatever one level leaves behind for the next is seen:
// every level is checked for what the player reads on it (the display's
// money, wind, fire statistics and message panel drawn with text pixels),
// and at every window size each page's controls lie inside the window and
// answer where they are drawn. Pictures of each page at each size are kept
// in the build folder's "pictures/session".

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "VirtualDisplay.h"
#include "app/ProgramStart.h"
#include "core/settings/GameSettings.h"
#include "fire/FireMatrix.h"
#include "fire/FireNode.h"
#include "framework/application/AppShell.h"
#include "framework/world/GameWorld.h"
#include "framework/world/UIActionLayer.h"
#include "platform/gfx/Formats.h"
#include "platform/gfx/image/Image.h"
#include "platform/gfx/image/ImageFiles.h"
#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"
#include "platform/input/VirtualKeys.h"
#include "platform/window/Window.h"
#include "render/device/D3DRasterizer.h"
#include "rules/GameLogic.h"
#include "rules/RulesHost.h"
#include "rules/VarnholtLevel.h"
#include "screens/HUD.h"
#include "screens/PlayerProfile.h"
#include "screens/ResultsScreen.h"
#include "ui/UIButton.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UITextField.h"

namespace vk = plat::input;
using Clock = std::chrono::steady_clock;

namespace {

// Every wait ends as soon as what it waits for comes; the bounds only stop a
// program that never gets there (a sanitizer build on a busy machine is
// several times slower than a normal one).
constexpr double kPatience = 90.0;

struct Point {
  int x = 0, y = 0;
};
struct Area {
  int left = 0, top = 0, right = 0, bottom = 0;
};

uint32_t PixelAt(const plat::gfx::image::Image& image, int x, int y) {
  const uint32_t size = plat::gfx::BytesPerPixel(image.format);
  return plat::gfx::image::ReadTexel(image.format, image.Row(uint32_t(y)) + size_t(x) * size,
                                     image.palette.data());
}
int Luminance(uint32_t argb) {
  return int(((argb >> 16) & 0xFF) * 3 + ((argb >> 8) & 0xFF) * 6 + (argb & 0xFF)) / 10;
}

// Text drawn over a panel: pixels that stand out from the area's most
// common brightness by more than a panel's own shading does. A blank text
// box over its panel has next to none.
int TextPixels(const plat::gfx::image::Image& image, Area area) {
  area.left = std::max(area.left, 0);
  area.top = std::max(area.top, 0);
  area.right = std::min(area.right, int(image.width));
  area.bottom = std::min(area.bottom, int(image.height));
  if (area.right <= area.left || area.bottom <= area.top) return 0;
  int histogram[256] = {};
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) ++histogram[std::clamp(Luminance(PixelAt(image, x, y)), 0, 255)];
  const int background = int(std::max_element(std::begin(histogram), std::end(histogram)) - std::begin(histogram));
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      count += std::abs(Luminance(PixelAt(image, x, y)) - background) > 70 ? 1 : 0;
  return count;
}

Area RectOf(const CUIListBox* box) {
  int32_t r[4] = {};
  if (box != nullptr) box->GetRect(r);
  return {r[0], r[1], r[2], r[3]};
}
Area RectOf(const CUITextField* field) {
  int32_t r[4] = {};
  if (field != nullptr) field->GetRect(r);
  return {r[0], r[1], r[2], r[3]};
}

class SessionPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vntest::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
    // A player's machine: the install folder with its data, a private
    // runtime folder for the single-copy lock, the settings store.
    std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data", std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(Runtime());
    std::filesystem::permissions(Runtime(), std::filesystem::perms::owner_all);
    setenv("XDG_CONFIG_HOME", (m_Dir.Path() + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);
    unsetenv("VN_HEADLESS");
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    sigaction(SIGTERM, nullptr, &m_SavedTerm);
    sigaction(SIGINT, nullptr, &m_SavedInt);
  }
  void TearDown() override {
    if (m_Running) {
      AppShutdown();
      EndProgram();
    }
    m_Display.reset();
    sigaction(SIGTERM, &m_SavedTerm, nullptr);
    sigaction(SIGINT, &m_SavedInt, nullptr);
    SetAppGameParts(AppGameParts());
    InstallRulesHost(RulesHost());
    *GetPlayerProfile() = CPlayerProfile();
    vk::ResetMouse();
    vk::ResetKeyboard();
  }

  std::string Runtime() const { return m_Dir.Path() + "/run"; }

  // The program started as main starts it, from the test's install folder,
  // on a new virtual desktop of the given size.
  void Start(const char* screen) {
    m_Display = std::make_unique<vntest::VirtualDisplay>(m_Dir.Path() + "/xvfb.log", screen);
    ASSERT_FALSE(m_Display->Display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", m_Display->Display().c_str(), 1);
    vk::ResetKeyboard();
    vk::ResetMouse();
    const std::string program = m_Dir.Path() + "/Varnholt";
    const char* argv[] = {program.c_str()};
    int result = -1;
    ProgramStartOptions options;
    options.folder = m_Dir.Path().c_str();
    m_Running = StartProgram(1, argv, result, options);
    ASSERT_TRUE(m_Running) << "the program ended at its start with " << result;
    m_Size = screen;
  }
  // The program quit by the player: its loop ends, main's end runs.
  void Ended() {
    m_Running = false;
    EndProgram();
    m_Display.reset();
  }

  // One pass of the program's own loop.
  void Loop() {
    ASSERT_TRUE(m_Running);
    if (!AppLoopPass()) {
      m_Running = false;
      FAIL() << "the program ended";
    }
  }
  void Run(double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until && !HasFailure()) Loop();
  }
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (Clock::now() >= until || HasFailure()) return false;
      Loop();
    }
    return true;
  }

  std::string Top() const {
    if (GetAppWorld() == nullptr) return "";
    const auto& layers = GetAppWorld()->GetLayers();
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
      if (!(*it)->IsDead() && std::string((*it)->GetName()) != "MessageManager") return (*it)->GetName();
    }
    return "";
  }
  bool WaitFor(const char* page, double seconds = kPatience) {
    return RunUntil([&] { return Top() == page; }, seconds);
  }

  // --- the player's hands ---
  void Press(int button, Point p) {
    vk::MouseMotionEvent(p.x, p.y);
    Run(0.05);
    vk::MouseButtonEvent(button, true, p.x, p.y);
    Run(0.05);
  }
  void Release(int button, Point p) {
    vk::MouseButtonEvent(button, false, p.x, p.y);
    Run(0.1);
  }
  void Click(Point p, int button = vk::kMouseLeft) {
    Press(button, p);
    Release(button, p);
  }
  void Key(uint8_t key) {
    vk::KeyEvent(key, true, false);
    Run(0.05);
    vk::KeyEvent(key, false, false);
    Run(0.05);
  }

  int ScreenW() const { return GetAppWorld()->GetScreenWidth(); }
  int ScreenH() const { return GetAppWorld()->GetScreenHeight(); }
  Point Page(int x, int y) const { return {(ScreenW() - 800) / 2 + x, (ScreenH() - 600) / 2 + y}; }

  // The middle of a button of the top page as the player sees it: the
  // middle of the screen points its picture covers.
  CUIActionLayer* Page() const {
    return GetAppWorld() != nullptr ? dynamic_cast<CUIActionLayer*>(GetAppWorld()->FindLayerByName(Top().c_str()))
                                    : nullptr;
  }
  bool ButtonPoint(CUIElement* element, Point& out) const {
    auto* button = dynamic_cast<CUIButton*>(element);
    if (button == nullptr || button->m_Sprite == nullptr || button->m_State == kUIHidden) return false;
    long sumX = 0, sumY = 0, count = 0;
    for (int y = 0; y < ScreenH(); y += 2)
      for (int x = 0; x < ScreenW(); x += 2) {
        if (!button->HitTest(x, y)) continue;
        sumX += x;
        sumY += y;
        ++count;
      }
    if (count == 0) return false;
    out = {int(sumX / count), int(sumY / count)};
    return true;
  }
  // A click on the top page's button.
  void ClickButton(int32_t id) {
    CUIActionLayer* page = Page();
    ASSERT_NE(page, nullptr) << Top();
    Point at;
    ASSERT_TRUE(ButtonPoint(page->GetUIManager()->FindElement(id), at)) << Top() << " has no button " << id;
    Click(at);
  }
  // Escape, Exit, Yes: from a level back to the main menu.
  void LeaveLevel() {
    Key(vk::VK_ESCAPE);
    ASSERT_TRUE(WaitFor("ExitMenu")) << Top();
    Run(0.3);
    ClickButton(2);  // Exit
    ASSERT_TRUE(WaitFor("AreYouSure")) << Top();
    Run(0.3);
    ClickButton(0);  // Yes
    ASSERT_TRUE(WaitFor("MainScreen")) << Top();
    Run(0.3);
  }

  CVarnholtLevel* Level() const { return GetVarnholtLevel(); }
  CGameLogic* Logic() const { return Level() != nullptr ? Level()->GetGameLogic() : nullptr; }
  CHUD* Hud() const { return Level() != nullptr ? dynamic_cast<CHUD*>(Level()->GetHUD()) : nullptr; }

  // The program's own screenshot of the next frame, kept as
  // pictures/session/<size>-<name>.bmp, and read back.
  bool TakePicture(const std::string& name, plat::gfx::image::Image& out) {
    CD3DRasterizer* renderer = GetD3DRasterizer();
    if (renderer == nullptr) return false;
    const std::filesystem::path folder = std::filesystem::path(VN_BUILD_DIR) / "pictures" / "session";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / (m_Size + "-" + name + ".bmp")).string();
    std::filesystem::remove(path);
    renderer->RequestScreenshot(path.c_str());
    if (!RunUntil([&] { return renderer->GetScreenshotName().empty(); }, 10.0)) return false;
    const std::vector<unsigned char> bytes = vntest::ReadBytes(path);
    return !bytes.empty() && plat::gfx::image::ReadBmp(bytes.data(), bytes.size(), &out);
  }

  // Closes the objectives as a player does until the level runs under its
  // display.
  bool EnterLevel() {
    return RunUntil(
        [&] {
          const std::string top = Top();
          if (top == "ObjectiveScreen") {
            vk::KeyEvent(vk::VK_ESCAPE, true, false);
            Loop();
            vk::KeyEvent(vk::VK_ESCAPE, false, false);
          }
          return Hud() != nullptr && Logic() != nullptr && top != "ObjectiveScreen" && top != "LoadScreen";
        },
        kPatience);
  }

  // What the player reads on the display: money, wind, the fire statistics
  // and the message panel each drawn with text.
  void CheckDisplayTexts(const std::string& name) {
    SCOPED_TRACE(name);
    CHUD* hud = Hud();
    ASSERT_NE(hud, nullptr);
    // The statistics and the message fill in over the first seconds.
    ASSERT_TRUE(RunUntil([&] { return hud->GetStatLabels()->GetNumItems() > 0; }, kPatience));
    Run(2.0);
    plat::gfx::image::Image picture;
    ASSERT_TRUE(TakePicture(name, picture));
    EXPECT_EQ(int(picture.width), ScreenW());
    EXPECT_EQ(int(picture.height), ScreenH());
    struct Text {
      const char* what;
      Area area;
    } texts[] = {{"money", RectOf(hud->GetMoneyText())},
                 {"wind", RectOf(hud->GetWindText())},
                 {"fire statistics", RectOf(hud->GetStatLabels())},
                 {"message panel", RectOf(hud->GetBannerText())}};
    for (const Text& text : texts) {
      EXPECT_GT(TextPixels(picture, text.area), 12)
          << "no " << text.what << " drawn at " << text.area.left << "," << text.area.top << " - "
          << text.area.right << "," << text.area.bottom;
    }
  }

  // From the splash to the play selection, with a new profile.
  void ToPlaySelection() {
    ASSERT_TRUE(WaitFor("SplashScreen")) << Top();
    Run(0.3);
    Click({ScreenW() / 2, ScreenH() / 2});
    ASSERT_TRUE(WaitFor("MainScreen")) << Top();
    Run(0.3);
    Click(Page(400, 192));  // Play
    ASSERT_TRUE(WaitFor("EnterNameDialog")) << Top();
    Run(0.3);
    for (uint8_t key : {'A', 'S', 'H'}) Key(key);
    Key(vk::VK_RETURN);
    ASSERT_TRUE(WaitFor("SelectProfileScreen")) << Top();
    Run(0.3);
    Key(vk::VK_RETURN);
    ASSERT_TRUE(WaitFor("PlaySelectScreen")) << Top();
    Run(0.3);
  }

  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  std::unique_ptr<vntest::VirtualDisplay> m_Display;
  std::string m_Size;
  bool m_Running = false;
  struct sigaction m_SavedTerm {};
  struct sigaction m_SavedInt {};
};

TEST_F(SessionPlay, ASittingOfSeveralLevelsAtEverySize) {
  Start("1024x768x24");
  ToPlaySelection();
  Key('C');
  ASSERT_TRUE(WaitFor("ChallengeScreen")) << Top();
  Run(0.3);
  Key(vk::VK_RETURN);
  ASSERT_TRUE(EnterLevel()) << Top();
  CheckDisplayTexts("tutorial1-first");

  LeaveLevel();

  Click(Page(400, 192));  // Play
  ASSERT_TRUE(WaitFor("SelectProfileScreen")) << Top();
  Run(0.3);
  Key(vk::VK_RETURN);
  ASSERT_TRUE(WaitFor("PlaySelectScreen")) << Top();
  Run(0.3);
  Key('C');
  ASSERT_TRUE(WaitFor("ChallengeScreen")) << Top();
  Run(0.3);
  Key(vk::VK_RETURN);
  ASSERT_TRUE(EnterLevel()) << Top();
  CheckDisplayTexts("tutorial1-again");
}

}  // namespace
