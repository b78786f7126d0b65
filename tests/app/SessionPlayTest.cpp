// A player's sitting, in one process: the program's own start-up (the one
// main runs), the shipped data and a virtual X display, driven by input
// alone. Several levels follow one another in the same run, as a player
// plays them, so that whatever one level leaves behind for the next is seen:
// every level is checked for what the player reads on it (the display's
// money, wind, fire statistics and message panel drawn with text pixels),
// and at every window size each page's controls lie inside the window and
// answer where they are drawn. Pictures of each page at each size are kept
// in the build folder's "pictures/session".

#include <dlfcn.h>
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

#include "ScopedEnvironment.h"
#include "TestSupport.h"
#include "VirtualDisplay.h"
#include "XClient.h"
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
#include "render/scene/RenderContext.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/HUD.h"
#include "screens/PlayerProfile.h"
#include "screens/ResultsScreen.h"
#include "ui/Sprite.h"
#include "ui/UIButton.h"
#include "ui/UIButtonGroup.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UITextField.h"
#include "units/UnitConstDef.h"
#include "units/UnitLevel.h"
#include "units/VNUnit.h"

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
    for (int x = area.left; x < area.right; ++x)
      ++histogram[std::clamp(Luminance(PixelAt(image, x, y)), 0, 255)];
  const int background =
      int(std::max_element(std::begin(histogram), std::end(histogram)) - std::begin(histogram));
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
    std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data",
                          std::filesystem::copy_options::recursive);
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
    m_Pointer.reset();
    m_Display.reset();
    // The program's game parts and hosts stay as its start-up installed
    // them; the quit signals it took go back.
    sigaction(SIGTERM, &m_SavedTerm, nullptr);
    sigaction(SIGINT, &m_SavedInt, nullptr);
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
    const std::string program = m_Dir.Path() + "/Varnholt";
    const char* argv[] = {program.c_str()};
    int result = -1;
    ProgramStartOptions options;
    options.folder = m_Dir.Path().c_str();
    m_Running = StartProgram(1, argv, result, options);
    ASSERT_TRUE(m_Running) << "the program ended at its start with " << result;
    m_Pointer = std::make_unique<vntest::XPointer>();
    ASSERT_TRUE(m_Pointer->Load(m_Display->Display())) << "libX11 is not available";
  }
  // The program quit by the player: its loop ends, main's end runs.
  void Ended() {
    m_Running = false;
    EndProgram();
    m_Pointer.reset();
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
    while (Clock::now() < until && !HasFatalFailure()) Loop();
  }
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (Clock::now() >= until || HasFatalFailure()) return false;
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

  // The top page, as a 2D layer.
  CUIActionLayer* TopPage() const {
    return GetAppWorld() != nullptr
               ? dynamic_cast<CUIActionLayer*>(GetAppWorld()->FindLayerByName(Top().c_str()))
               : nullptr;
  }
  // The middle of a button as the player sees it: the middle of the screen
  // points its picture covers.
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
  // Every element of a manager and of the managers it holds.
  static void ForEachElement(CUIManager* manager, const std::function<void(CUIElement*)>& visit) {
    if (manager == nullptr) return;
    for (int i = 0; i < manager->GetNumElements(); ++i) {
      CUIElement* element = manager->GetElement(i);
      visit(element);
      if (auto* inner = dynamic_cast<CUIManager*>(element)) ForEachElement(inner, visit);
    }
  }
  static CUIButton* FirstButton(CUIManager* manager) {
    CUIButton* found = nullptr;
    ForEachElement(manager, [&](CUIElement* element) {
      auto* button = dynamic_cast<CUIButton*>(element);
      if (found == nullptr && button != nullptr && button->m_Sprite != nullptr &&
          button->m_State != kUIHidden)
        found = button;
    });
    return found;
  }
  // Where the button's picture stands, wherever that is.
  static Area ButtonArea(CUIButton* button) {
    int32_t r[4] = {};
    button->m_Sprite->GetRect(r);
    return {r[0], r[1], r[2], r[3]};
  }
  // A click on the top page's button.
  void ClickButton(int32_t id) {
    CUIActionLayer* page = TopPage();
    ASSERT_NE(page, nullptr) << Top();
    Point at;
    CUIElement* found = nullptr;
    ForEachElement(page->GetUIManager(), [&](CUIElement* element) {
      if (found == nullptr && element->m_Id == id && dynamic_cast<CUIButton*>(element) != nullptr)
        found = element;
    });
    ASSERT_TRUE(ButtonPoint(found, at)) << Top() << " has no button " << id;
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
    // A promotion the level earned may show on the way.
    ASSERT_TRUE(RunUntil([&] { return Top() == "MainScreen" || Top() == "PromotionScreen"; }, kPatience))
        << Top();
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
    const std::string path =
        (folder / (std::to_string(ScreenW()) + "x" + std::to_string(ScreenH()) + "-" + name + ".bmp"))
            .string();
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
    // The statistics fill in over the first seconds; the message panel
    // slides up from the bottom with the level's first message.
    ASSERT_TRUE(RunUntil([&] { return hud->GetStatLabels()->GetNumItems() > 0; }, kPatience));
    CUIButtonGroup* banner = hud->GetBannerPanel();
    const bool message = RunUntil(
        [&] {
          CloseObjectives();
          const Area text = RectOf(hud->GetBannerText());
          return hud->GetBannerText()->GetNumItems() > 0 && banner->m_OffsetY + text.bottom < ScreenH();
        },
        20.0);
    if (!message) Run(2.0);
    CloseObjectives();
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
    // The message panel's text stands in the panel, wherever it has slid.
    Area& panel = texts[3].area;
    panel = {panel.left + banner->m_OffsetX, panel.top + banner->m_OffsetY, panel.right + banner->m_OffsetX,
             panel.bottom + banner->m_OffsetY};
    for (const Text& text : texts) {
      // Not every level sends a message to the panel in its first seconds.
      if (&text == &texts[3] && !message) continue;
      // Inside the box only, clear of its panel's frame.
      const Area inside{text.area.left + 3, text.area.top + 2, text.area.right - 3, text.area.bottom - 2};
      EXPECT_GT(TextPixels(picture, inside), 12)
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

  // --- whole pages ---
  void ToMainMenu() {
    ASSERT_TRUE(WaitFor("SplashScreen")) << Top();
    Run(0.3);
    Click({ScreenW() / 2, ScreenH() / 2});
    ASSERT_TRUE(WaitFor("MainScreen")) << Top();
    Run(0.5);
  }
  // From the main menu to the challenge page: Play, the profile (a new
  // one the first time), 'C'.
  void ToPlaySelect() {
    ClickButton(1);  // Play
    ASSERT_TRUE(
        RunUntil([&] { return Top() == "EnterNameDialog" || Top() == "SelectProfileScreen"; }, kPatience))
        << Top();
    Run(0.3);
    if (Top() == "EnterNameDialog") {
      for (uint8_t key : {'A', 'S', 'H'}) Key(key);
      Key(vk::VK_RETURN);
      ASSERT_TRUE(WaitFor("SelectProfileScreen")) << Top();
      Run(0.3);
    }
    Key(vk::VK_RETURN);
    ASSERT_TRUE(WaitFor("PlaySelectScreen")) << Top();
    Run(0.3);
  }
  // To the challenge page from wherever the menus stand.
  void ToChallenges() {
    if (Top() == "ChallengeScreen") return;
    if (Top() != "PlaySelectScreen") ToPlaySelect();
    if (HasFatalFailure()) return;
    Key('C');
    ASSERT_TRUE(WaitFor("ChallengeScreen")) << Top();
    Run(0.5);
  }
  // A row of the challenge list, clicked where it is drawn.
  void SelectRow(int row) {
    CUIActionLayer* page = TopPage();
    ASSERT_NE(page, nullptr);
    CUIListBox* list = nullptr;
    ForEachElement(page->GetUIManager(), [&](CUIElement* element) {
      if (list == nullptr) list = dynamic_cast<CUIListBox*>(element);
    });
    ASSERT_NE(list, nullptr) << "no list on " << Top();
    ASSERT_GT(list->GetNumItems(), row);
    const Area area = RectOf(list);
    Click({(area.left + area.right) / 2,
           area.top + list->m_MarginY + list->GetRowHeight() * row + list->GetRowHeight() / 2});
    Run(0.3);
    EXPECT_EQ(list->GetSelection(), row) << "list at " << area.left << "," << area.top << " - " << area.right
                                         << "," << area.bottom << ", rows of " << list->GetRowHeight();
  }
  void StartSelectedChallenge() {
    ClickButton(0);  // Start
    ASSERT_TRUE(EnterLevel()) << Top();
    Run(0.5);
  }
  void PlayInstantAction(const std::string& name) {
    if (Top() != "PlaySelectScreen") ToPlaySelect();
    if (HasFatalFailure()) return;
    Key('I');
    ASSERT_TRUE(WaitFor("InstantActionScreen")) << Top();
    Run(0.3);
    CheckPage("instant-action");
    Key(vk::VK_RETURN);
    ASSERT_TRUE(EnterLevel()) << Top();
    CheckDisplayTexts(name);
    if (HasFatalFailure()) return;
    BackToTheMenus(name);
    if (HasFatalFailure()) return;
    ToMainMenuFromMenus();
  }
  // The main menu's Quit: the program's loop ends, main's end runs, and
  // nothing is left in the runtime folder.
  void Quit() {
    ASSERT_EQ(Top(), "MainScreen");
    Point at;
    ASSERT_TRUE(ButtonPoint(TopPage()->GetUIManager()->FindElement(6), at));
    vk::MouseMotionEvent(at.x, at.y);
    Run(0.1);
    vk::MouseButtonEvent(vk::kMouseLeft, true, at.x, at.y);
    Run(0.1);
    vk::MouseButtonEvent(vk::kMouseLeft, false, at.x, at.y);
    const auto until = Clock::now() + std::chrono::duration<double>(kPatience);
    while (AppLoopPass()) ASSERT_LT(Clock::now(), until) << "the program did not end; " << Top();
    Ended();
    for (const auto& entry : std::filesystem::directory_iterator(Runtime()))
      EXPECT_NE(entry.path().filename().string().rfind("varnholt-", 0), 0u)
          << entry.path() << " is left behind";
  }

  // A page of objectives the scenario opened over the level, closed as a
  // player does.
  void CloseObjectives() {
    if (Top() != "ObjectiveScreen") return;
    vk::KeyEvent(vk::VK_ESCAPE, true, false);
    Loop();
    vk::KeyEvent(vk::VK_ESCAPE, false, false);
    Loop();
  }
  // Game time at the display's fastest speed, by its button.
  void FastestSpeed() {
    CloseObjectives();
    Point button;
    ASSERT_TRUE(ButtonPoint(Hud()->FindElement(kHudSpeed3), button));
    Click(button);
    ASSERT_EQ(Logic()->GetGameSpeed(), 2);
  }
  // A tutorial played by the mouse as its orders say, until its results
  // come: every four seconds of game time the player buys what the
  // purchase panel offers of crews, engines and helicopters, holds the game
  // (Space), takes the camera by the minimap to where the units and the
  // flames nearest them show, picks each unit in view with a click and sends
  // it with a right click on the flames nearest it (water where it burns),
  // and lets the game go on.
  bool PlayTutorialToResults(double seconds) {
    double last = -10.0;
    return RunUntil(
        [&] {
          const std::string top = Top();
          if (top == "ObjectiveScreen") {
            vk::KeyEvent(vk::VK_ESCAPE, true, false);
            Loop();
            vk::KeyEvent(vk::VK_ESCAPE, false, false);
          } else if (top == "ChallengeLogic" && Level() != nullptr && Level()->GetGameTime() - last >= 4.0) {
            PlayerTurn();
            last = Level() != nullptr ? Level()->GetGameTime() : last;
          }
          return Top() == "ResultsScreen";
        },
        seconds);
  }
  void PlayerTurn() {
    CHUD* hud = Hud();
    CGameLogic* logic = Logic();
    auto* world = dynamic_cast<CVarnholtWorld*>(GetAppWorld());
    if (hud == nullptr || logic == nullptr || world == nullptr || world->GetConstants() == nullptr) return;
    for (const auto& record : hud->GetPurchaseRecords()) {
      const UnitConstants* type = GetUnitType(*world->GetConstants(), uint32_t(record.unitType));
      if (type == nullptr || logic->GetAvailableUnitCount(uint32_t(record.unitType)) == 0) continue;
      const std::string name = type->Name != nullptr ? type->Name : "";
      if (name != "crew" && name != "helicopter" && name != "pumptruck") continue;
      if (type->ResourceCost * float(record.groupSize) > logic->GetMoney()) continue;
      Point at;
      if (ButtonPoint(hud->FindElement(record.buttonId), at)) Click(at);
    }
    // The game held (Space) while the player looks and gives the orders.
    Key(vk::VK_SPACE);
    std::vector<C3DVector> flames;
    std::vector<CVNUnit*> units;
    CFireMatrix* fire = Level()->GetFire();
    for (FireNode* node = fire != nullptr ? fire->GetActiveHead() : nullptr; node != nullptr;
         node = node->m_Next)
      if (node->m_Intensity > 0.0f) flames.push_back(node->m_Position);
    C3DVector centre;
    for (uint32_t id : Level()->GetUnitList()) {
      CVNUnit* unit = CUnitLevel::GetUnit(id);
      if (unit != nullptr && !unit->IsDead()) units.push_back(unit);
    }
    const auto nearestTo = [&](const C3DVector& at) {
      const C3DVector* nearest = &flames.front();
      for (const C3DVector& f : flames) {
        if ((f - at).Length() < (*nearest - at).Length()) nearest = &f;
      }
      return *nearest;
    };
    if (!flames.empty() && !units.empty()) {
      for (CVNUnit* unit : units) centre += unit->GetPosition() * (1.0f / float(units.size()));
      // The camera between the units and the flames nearest them, by the
      // minimap; then each unit it shows is picked and sent with a right
      // click on the flames nearest it.
      float mx = 0.0f, my = 0.0f;
      hud->WorldToMinimap((centre + nearestTo(centre)) * 0.5f, mx, my);
      Click({int(std::lround(mx)), int(std::lround(my))});
      Run(0.2);
      for (CVNUnit* unit : units) {
        Point at, flame;
        if (!OnScreen(unit->GetPosition(), at) || !OnScreen(nearestTo(unit->GetPosition()), flame)) continue;
        Click(at);
        Click(flame, vk::kMouseRight);
      }
    }
    Key(vk::VK_SPACE);
  }
  // Where the player's camera showed a world point in the last frame;
  // false behind the camera or outside the picture.
  bool OnScreen(const C3DVector& point, Point& out) const {
    CRenderContext* context = GetAppWorld()->GetRenderContext();
    const C3DVector view = context->GetCamera().m_Orientation.InverseTransformPoint(point);
    ViewVertex vertex;
    context->ProjectViewVertex(vertex, view.x, view.y, view.z, 0);
    if (vertex.IsBehindNear()) return false;
    out = {int(std::lround(vertex.sx)), int(std::lround(vertex.sy))};
    return out.x >= 0 && out.y >= 0 && out.x < ScreenW() && out.y < ScreenH();
  }
  // From the results through any promotion back to the menus: each page
  // shows text and a button; Continue, then (should the level still run
  // below) Escape, Exit, Yes.
  void BackToTheMenus(const std::string& name) {
    auto inMenus = [&] {
      const std::string top = Top();
      return top == "MainScreen" || top == "PlaySelectScreen" || top == "ChallengeScreen";
    };
    const auto until = Clock::now() + std::chrono::duration<double>(kPatience);
    while (!inMenus() && Clock::now() < until && !HasFatalFailure()) {
      const std::string top = Top();
      if (top == "ResultsScreen" || top == "PromotionScreen") {
        Run(1.0);
        CheckPage(name + "-" + top);
        // Continue where there is one.
        auto* button = dynamic_cast<CUIButton*>(TopPage()->GetUIManager()->FindElement(2));
        if (top != "ResultsScreen" || button == nullptr) button = FirstButton(TopPage()->GetUIManager());
        if (top == "ResultsScreen") {
          EXPECT_NE(button, nullptr) << "no button on " << top;
        }
        // Without one, a click in a corner, where no page below has a
        // control.
        Point at{4, 4};
        if (button != nullptr) {
          ASSERT_TRUE(ButtonPoint(button, at));
        }
        Click(at);
        RunUntil([&] { return Top() != top; }, kPatience);
      } else if (top == "ObjectiveScreen") {
        Key(vk::VK_ESCAPE);
      } else if (Level() != nullptr && top != "ExitMenu" && top != "AreYouSure" && top != "LoadScreen") {
        LeaveLevel();
      } else {
        Run(0.2);
      }
    }
    ASSERT_TRUE(RunUntil(inMenus, kPatience)) << Top();
    Run(0.3);
  }

  // From the challenge page or the play selection back to the main menu
  // by their Back buttons.
  void ToMainMenuFromMenus() {
    if (Top() == "ChallengeScreen") {
      ClickButton(1);
      ASSERT_TRUE(WaitFor("PlaySelectScreen")) << Top();
      Run(0.3);
    }
    if (Top() == "PlaySelectScreen") {
      ClickButton(0);
      ASSERT_TRUE(WaitFor("MainScreen")) << Top();
      Run(0.3);
    }
    ASSERT_EQ(Top(), "MainScreen");
  }

  // The Goals page from the display's button: its title and objective text.
  void CheckGoals(const std::string& name) {
    Point at;
    ASSERT_TRUE(ButtonPoint(Hud()->FindElement(kHudObjectives), at));
    Click(at);
    ASSERT_TRUE(WaitFor("ObjectiveScreen")) << Top();
    Run(1.0);
    plat::gfx::image::Image picture;
    ASSERT_TRUE(TakePicture(name + "-goals", picture));
    // The title stands on the page's top line; the objective's lines fill
    // the page below it.
    const Area below{ScreenW() / 2 - 300, ScreenH() / 2 - 80, ScreenW() / 2 + 300, ScreenH() / 2 + 200};
    EXPECT_GT(TextPixels(picture, below), 200) << "Goals without its text";
    Key(vk::VK_ESCAPE);
    ASSERT_TRUE(RunUntil([&] { return Top() != "ObjectiveScreen"; }, kPatience));
  }

  // An instant click (its press and release in one frame) on the music
  // bar's seventh step sets the music to that level.
  void InstantClickOnTheMusicBar() {
    Point at;
    ASSERT_TRUE(ButtonPoint(TopPage()->GetUIManager()->FindElement(300 + 6), at));
    vk::MouseMotionEvent(at.x, at.y);
    Run(0.1);
    vk::MouseButtonEvent(vk::kMouseLeft, true, at.x, at.y);
    vk::MouseButtonEvent(vk::kMouseLeft, false, at.x, at.y);
    Run(0.3);
    EXPECT_FLOAT_EQ(GetAppSettings()->GetAudio().m_Volume2, 6.0f / 12.0f);
  }

  // Every control of a page lies inside the window the X server shows and
  // answers the pointer where it is drawn; the page's picture is kept.
  void CheckPage(const std::string& name) {
    SCOPED_TRACE(name);
    plat::gfx::image::Image picture;
    ASSERT_TRUE(TakePicture(name, picture));
    int w = 0, h = 0;
    ASSERT_TRUE(vntest::ServerWindowSize(m_Display->Display(), w, h));
    EXPECT_EQ(ScreenW(), w) << "the pages are laid out for another width than the window's";
    EXPECT_EQ(ScreenH(), h) << "the pages are laid out for another height than the window's";
    EXPECT_EQ(int(picture.width), w);
    EXPECT_EQ(int(picture.height), h);
    EXPECT_GT(TextPixels(picture, {0, 0, ScreenW(), ScreenH()}), 200) << "a page without words";
    CUIActionLayer* page = TopPage();
    ASSERT_NE(page, nullptr) << Top();
    const std::string top = Top();
    int buttons = 0;
    ForEachElement(page->GetUIManager(), [&](CUIElement* element) {
      auto* button = dynamic_cast<CUIButton*>(element);
      if (button == nullptr || button->m_Sprite == nullptr || button->m_State == kUIHidden) return;
      ++buttons;
      const Area area = ButtonArea(button);
      EXPECT_TRUE(area.left >= 0 && area.top >= 0 && area.right <= w && area.bottom <= h)
          << "button " << button->m_Id << " at " << area.left << "," << area.top << " - " << area.right << ","
          << area.bottom << " lies outside the " << w << " x " << h << " window";
      Point at;
      if (!ButtonPoint(button, at)) return;
      m_Pointer->MoveTo(at.x, at.y);
      int x = -1, y = -1;
      RunUntil(
          [&] {
            vk::GetCursorClientPos(&x, &y);
            return x == at.x && y == at.y;
          },
          10.0);
      EXPECT_EQ(x, at.x) << "button " << button->m_Id << ": the pointer sent to it lands elsewhere";
      EXPECT_EQ(y, at.y) << "button " << button->m_Id << ": the pointer sent to it lands elsewhere";
      EXPECT_TRUE(button->HitTest(x, y)) << "button " << button->m_Id;
    });
    // The promotion screen has no control: a click anywhere closes it, and
    // its art shows where to click.
    if (top != "PromotionScreen") {
      EXPECT_GT(buttons, 0) << "no control on " << top;
    }
    m_Pointer->MoveTo(0, 0);
    Run(0.2);
  }

  vntest::ScopedEnvironment m_Environment{"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "DISPLAY",
                                          "VN_HEADLESS",     "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"};
  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  std::unique_ptr<vntest::VirtualDisplay> m_Display;
  std::unique_ptr<vntest::XPointer> m_Pointer;
  bool m_Running = false;
  struct sigaction m_SavedTerm {};
  struct sigaction m_SavedInt {};
};

TEST_F(SessionPlay, ASittingOfSeveralLevelsAtEverySize) {
  // On a 1024 x 768 desktop, full screen as a first start sets it.
  ASSERT_NO_FATAL_FAILURE(Start("1024x768x24"));
  ASSERT_NO_FATAL_FAILURE(ToMainMenu());
  ASSERT_NO_FATAL_FAILURE(CheckPage("main"));
  ASSERT_NO_FATAL_FAILURE(ToChallenges());
  ASSERT_NO_FATAL_FAILURE(CheckPage("challenges"));
  ASSERT_NO_FATAL_FAILURE(StartSelectedChallenge());
  ASSERT_NO_FATAL_FAILURE(CheckDisplayTexts("tutorial1"));
  ASSERT_NO_FATAL_FAILURE(FastestSpeed());
  ASSERT_NO_FATAL_FAILURE(CheckGoals("tutorial1"));
  ASSERT_TRUE(PlayTutorialToResults(600.0)) << Top();
  ASSERT_NO_FATAL_FAILURE(BackToTheMenus("tutorial1"));

  // The second tutorial, the second level of the run.
  ASSERT_NO_FATAL_FAILURE(ToChallenges());
  ASSERT_NO_FATAL_FAILURE(SelectRow(1));
  ASSERT_NO_FATAL_FAILURE(StartSelectedChallenge());
  ASSERT_NO_FATAL_FAILURE(CheckDisplayTexts("tutorial2"));
  ASSERT_NO_FATAL_FAILURE(FastestSpeed());
  ASSERT_NO_FATAL_FAILURE(CheckGoals("tutorial2"));
  ASSERT_TRUE(PlayTutorialToResults(600.0)) << Top();
  ASSERT_NO_FATAL_FAILURE(BackToTheMenus("tutorial2"));

  // The Easy tier, opened by the two tutorials: its first challenge.
  ASSERT_NO_FATAL_FAILURE(ToChallenges());
  ASSERT_NO_FATAL_FAILURE(ClickButton(4));  // the right arrow
  Run(0.5);
  ASSERT_NO_FATAL_FAILURE(SelectRow(0));
  ASSERT_NO_FATAL_FAILURE(CheckPage("challenges-easy"));
  ASSERT_NO_FATAL_FAILURE(StartSelectedChallenge());
  ASSERT_NO_FATAL_FAILURE(CheckDisplayTexts("easy1"));
  ASSERT_NO_FATAL_FAILURE(BackToTheMenus("easy1"));
  ASSERT_NO_FATAL_FAILURE(ToMainMenuFromMenus());

  // Options: 800 x 600 and the volume bars, then a level.
  ASSERT_NO_FATAL_FAILURE(ClickButton(2));  // Options
  ASSERT_TRUE(WaitFor("OptionsScreen")) << Top();
  Run(0.3);
  ASSERT_NO_FATAL_FAILURE(CheckPage("options"));
  ASSERT_NO_FATAL_FAILURE(ClickButton(3));  // 800 x 600
  Run(0.3);
  EXPECT_EQ(GetAppSettings()->GetData().m_Width, 800u);
  ASSERT_NO_FATAL_FAILURE(InstantClickOnTheMusicBar());
  ASSERT_NO_FATAL_FAILURE(ClickButton(0));  // Back
  ASSERT_TRUE(WaitFor("MainScreen")) << Top();
  ASSERT_NO_FATAL_FAILURE(PlayInstantAction("instant-after-options"));
  ASSERT_NO_FATAL_FAILURE(Quit());

  // The next start in a window, F12 held as it starts: 800 x 600.
  vk::KeyEvent(vk::VK_F12, true, false);
  ASSERT_NO_FATAL_FAILURE(Start("1024x768x24"));
  vk::KeyEvent(vk::VK_F12, false, false);
  ASSERT_EQ(GetAppSettings()->GetData().m_Fullscreen, 0);
  ASSERT_NO_FATAL_FAILURE(ToMainMenu());
  EXPECT_EQ(ScreenW(), 800);
  EXPECT_EQ(ScreenH(), 600);
  ASSERT_NO_FATAL_FAILURE(CheckPage("main"));
  ASSERT_NO_FATAL_FAILURE(ToChallenges());
  ASSERT_NO_FATAL_FAILURE(CheckPage("challenges"));
  ASSERT_NO_FATAL_FAILURE(StartSelectedChallenge());
  ASSERT_NO_FATAL_FAILURE(CheckDisplayTexts("tutorial1"));
  ASSERT_NO_FATAL_FAILURE(BackToTheMenus("tutorial1"));
  ASSERT_NO_FATAL_FAILURE(ToMainMenuFromMenus());
  ASSERT_NO_FATAL_FAILURE(PlayInstantAction("instant"));
  ASSERT_NO_FATAL_FAILURE(Quit());

  // Full screen again (F12 as it starts) on a 1280 x 1024 desktop.
  vk::KeyEvent(vk::VK_F12, true, false);
  ASSERT_NO_FATAL_FAILURE(Start("1280x1024x24"));
  vk::KeyEvent(vk::VK_F12, false, false);
  ASSERT_NE(GetAppSettings()->GetData().m_Fullscreen, 0);
  ASSERT_NO_FATAL_FAILURE(ToMainMenu());
  EXPECT_EQ(ScreenW(), 1280);
  EXPECT_EQ(ScreenH(), 1024);
  ASSERT_NO_FATAL_FAILURE(CheckPage("main"));
  ASSERT_NO_FATAL_FAILURE(ToChallenges());
  ASSERT_NO_FATAL_FAILURE(CheckPage("challenges"));
  ASSERT_NO_FATAL_FAILURE(StartSelectedChallenge());
  ASSERT_NO_FATAL_FAILURE(CheckDisplayTexts("tutorial1"));
  ASSERT_NO_FATAL_FAILURE(BackToTheMenus("tutorial1"));
  ASSERT_NO_FATAL_FAILURE(ToMainMenuFromMenus());
  ASSERT_NO_FATAL_FAILURE(PlayInstantAction("instant"));
  ASSERT_NO_FATAL_FAILURE(Quit());
}

}  // namespace
