// The game played as a player plays it: the program's own start-up (its game
// parts, its settings, its window and its world) on a copy of the shipped
// data/, driven only by mouse moves, clicks and keys through the platform's
// input queue and by the real clock. On a virtual X display when Xvfb is
// installed (the OpenGL device draws, and pictures of the level are taken
// from the player's camera), otherwise on the null device.
//
// Through the menus into the tutorial: the units the level shows, a crew
// picked by a click and by a drag box and sent to a point, a unit bought
// from the display, the camera moved by keys, the screen's edges and the
// minimap, the fire growing, a fire line the crews dig between them and the
// fire, the scooper's water on the fire, the scorched area on the display
// and on the results screen the scenario's own rules bring. And one instant-action
// scenario played to its end.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "GameTicks.h"
#include "PlayerView.h"
#include "ScopedEnvironment.h"
#include "TestSupport.h"
#include "VirtualDisplay.h"
#include "XClient.h"
#include "core/ini/IniCache.h"
#include "fire/FireMatrix.h"
#include "fire/FireNode.h"
#include "framework/application/AppShell.h"
#include "framework/level/SwoopCam.h"
#include "framework/world/GameWorld.h"
#include "platform/gfx/Formats.h"
#include "platform/gfx/image/Image.h"
#include "platform/gfx/image/ImageFiles.h"
#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"
#include "platform/input/VirtualKeys.h"
#include "platform/window/PointerCapture.h"
#include "platform/window/Window.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Texture.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/ChallengeLogic.h"
#include "rules/ChallengeScreens.h"
#include "rules/GameLogic.h"
#include "rules/RulesHost.h"
#include "rules/VarnholtLevel.h"
#include "screens/CommandLayer.h"
#include "screens/HUD.h"
#include "screens/InstantActionScreen.h"
#include "screens/ObjectiveScreen.h"
#include "screens/PlayerProfile.h"
#include "screens/ResultsScreen.h"
#include "ui/UIButton.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "units/UnitAction.h"
#include "units/UnitConstDef.h"
#include "units/UnitLevel.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace vk = plat::input;
using Clock = std::chrono::steady_clock;

namespace {

// Every wait ends as soon as what it waits for comes; the bounds only stop a
// program that never gets there (a sanitizer build on a busy machine is
// several times slower than a normal one).
constexpr double kMenuPatience = 60.0;

struct Point {
  int x = 0, y = 0;
};

// A picture's pixel as 0xAARRGGBB; row 0 is the top of the screen.
uint32_t PixelAt(const plat::gfx::image::Image& image, int x, int y) {
  const uint32_t size = plat::gfx::BytesPerPixel(image.format);
  return plat::gfx::image::ReadTexel(image.format, image.Row(uint32_t(y)) + size_t(x) * size,
                                     image.palette.data());
}
struct Rgb {
  int r, g, b;
};
Rgb Channels(uint32_t argb) {
  return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
}
// The sky deepens from the horizon's grey-blue to blue overhead; the demo's
// ground (grass, dry grass, dirt, rock, trees) is green to brown, never
// bluest; what nothing covers is black.
bool IsDeepBlue(uint32_t argb) {
  const Rgb c = Channels(argb);
  return c.b > c.r + 50 && c.b >= c.g;
}
bool IsBlack(uint32_t argb) {
  const Rgb c = Channels(argb);
  return c.r + c.g + c.b < 30;
}
bool IsGround(uint32_t argb) {
  const Rgb c = Channels(argb);
  return !IsBlack(argb) && c.b < std::max(c.r, c.g);
}
// Flames and embers: bright, red well above green, green above blue.
bool IsFire(uint32_t argb) {
  const Rgb c = Channels(argb);
  return c.r > 180 && c.r > c.g + 50 && c.g > c.b;
}
// A part of the screen, in the layout of the 1024 x 768 display: the
// display's panels stand in the corners and along the top, so these parts
// show the level alone.
struct Area {
  int left, top, right, bottom;
};
// Where the sky shows over the valley, and the bottom third of the view.
constexpr Area kUpperView{120, 40, 785, 200};
constexpr Area kLowerView{210, 512, 790, 700};
// The whole view between the panels.
constexpr Area kView{120, 40, 785, 700};
// How many pixels of an area (every second one in each direction) pass a
// test, and their share.
template <typename Test>
int Count(const plat::gfx::image::Image& image, const Area& area, Test test) {
  int hits = 0;
  for (int y = area.top; y < area.bottom && y < int(image.height); y += 2)
    for (int x = area.left; x < area.right && x < int(image.width); x += 2) hits += test(PixelAt(image, x, y)) ? 1 : 0;
  return hits;
}
template <typename Test>
float Share(const plat::gfx::image::Image& image, const Area& area, Test test) {
  const int all = Count(image, area, [](uint32_t) { return true; });
  return all != 0 ? float(Count(image, area, test)) / float(all) : 0.0f;
}

class LevelPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    // A player's machine: the install folder with its data, a display when
    // there is one, nothing else.
    std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data",
                          std::filesystem::copy_options::recursive);
    setenv("XDG_CONFIG_HOME", (m_Dir.Path() + "/config").c_str(), 1);
    if (vntest::OnPath("Xvfb")) {
      m_Display = std::make_unique<vntest::VirtualDisplay>(m_Dir.Path() + "/xvfb.log");
      if (m_Display->Display().empty()) m_Display.reset();
    }
    if (m_Display != nullptr) {
      setenv("DISPLAY", m_Display->Display().c_str(), 1);
      unsetenv("VN_HEADLESS");
      unsetenv("SDL_VIDEODRIVER");
      unsetenv("WAYLAND_DISPLAY");
    } else {
      setenv("VN_HEADLESS", "1", 1);
    }
    vk::ResetKeyboard();
    vk::ResetMouse();
    // The program's start-up, in the order of its WinMain.
    InitFrameSteps();
    LoadIniCache();
    CreateSettings();
    ASSERT_TRUE(RegisterWindowClass(nullptr));
    ASSERT_TRUE(CreateMainWindow(nullptr, plat::window::SW_SHOWNORMAL)) << plat::window::GetWindowError();
    Pump();
    ASSERT_TRUE(GameInit(GetMainWindow(), nullptr));
    ASSERT_NE(AppTick(), 0);
  }
  void TearDown() override {
    // The program's game parts and hosts stay as its start-up installed
    // them; what the case changed goes back.
    if (GetAppWorld() != nullptr) AppShutdown();
    plat::window::Shutdown();
    *GetPlayerProfile() = CPlayerProfile();
    vk::ResetMouse();
    vk::ResetKeyboard();
  }

  bool OnDisplay() const { return m_Display != nullptr; }

  // The window's messages, as the program's loop takes them between frames.
  void Pump() {
    plat::window::MSG message;
    while (plat::window::PeekMessage(&message, nullptr, false)) {
      if (plat::window::GetMessage(&message, nullptr) == 0) {
        m_Quit = true;
        return;
      }
      plat::window::TranslateMessage(&message);
      plat::window::DispatchMessage(&message);
    }
  }
  // One pass of the program's loop.
  void Loop() {
    ASSERT_FALSE(m_Quit);
    Pump();
    ASSERT_NE(AppTick(), 0) << "the program ended";
  }
  // The program's loop for a while of real time and at least one game tick.
  void Run(double seconds) {
    vntest::RunPasses(seconds, [&] { Loop(); }, [&] { return HasFailure(); });
  }
  // The objectives page closed as a player closes it (Escape), a tick after
  // each key, so that the next look finds it gone rather than Escape twice.
  void CloseObjectives() {
    vk::KeyEvent(vk::VK_ESCAPE, true, false);
    Run(0.0);
    vk::KeyEvent(vk::VK_ESCAPE, false, false);
    Run(0.0);
  }
  // The loop until `done` holds; false when it did not within the time.
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (Clock::now() >= until || HasFailure()) return false;
      Loop();
    }
    return true;
  }

  // The top live layer's name.
  std::string Top() const {
    const auto& layers = GetAppWorld()->GetLayers();
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
      if (!(*it)->IsDead() && std::string((*it)->GetName()) != "MessageManager") return (*it)->GetName();
    }
    return "";
  }
  bool WaitFor(const char* page, double seconds = kMenuPatience) {
    return RunUntil([&] { return Top() == page; }, seconds);
  }

  // --- the player's hands ---
  void MoveTo(Point p) {
    vk::MouseMotionEvent(p.x, p.y);
    Run(0.05);
  }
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
  // A press at `from`, moved in steps to `to` over half a second, released.
  void Drag(Point from, Point to) {
    Press(vk::kMouseLeft, from);
    for (int step = 1; step <= 10; ++step) {
      vk::MouseMotionEvent(from.x + (to.x - from.x) * step / 10, from.y + (to.y - from.y) * step / 10);
      Run(0.05);
    }
    Release(vk::kMouseLeft, to);
  }
  void Key(uint8_t key) {
    vk::KeyEvent(key, true, false);
    Run(0.05);
    vk::KeyEvent(key, false, false);
    Run(0.05);
  }
  void HoldKey(uint8_t key, double seconds) {
    vk::KeyEvent(key, true, false);
    Run(seconds);
    vk::KeyEvent(key, false, false);
    Run(0.05);
  }
  // Holds the key until `done` holds (a loaded machine's frames bring less
  // game time a second); false when it did not within the time.
  bool HoldKeyUntil(uint8_t key, const std::function<bool()>& done, double seconds = kMenuPatience) {
    vk::KeyEvent(key, true, false);
    const bool reached = RunUntil(done, seconds);
    vk::KeyEvent(key, false, false);
    Run(0.05);
    return reached;
  }

  int ScreenW() const { return GetAppWorld()->GetScreenWidth(); }
  int ScreenH() const { return GetAppWorld()->GetScreenHeight(); }
  // A point of the menus' 800 x 600 layouts, which stand centred.
  Point Page(int x, int y) const { return {(ScreenW() - 800) / 2 + x, (ScreenH() - 600) / 2 + y}; }

  // From the splash to the play selection, with a new profile.
  void ToPlaySelection() {
    ASSERT_TRUE(WaitFor("SplashScreen")) << Top();
    Run(0.3);
    Click({400, 300});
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

  // --- what the player sees of the level ---
  CVarnholtLevel* Level() const { return GetVarnholtLevel(); }
  CGameLogic* Logic() const { return Level() != nullptr ? Level()->GetGameLogic() : nullptr; }
  CHUD* Hud() const { return Level() != nullptr ? dynamic_cast<CHUD*>(Level()->GetHUD()) : nullptr; }
  CCommandLayer* Commands() const {
    return Level() != nullptr ? dynamic_cast<CCommandLayer*>(Level()->GetCommandLayer()) : nullptr;
  }
  CSwoopCam* Camera() const { return Level() != nullptr ? Level()->GetSwoopCam() : nullptr; }

  // Waits in the level for its goals panel to open and be closed (Escape,
  // as a player does) until the level runs under its display. Every
  // shipped challenge opens one a few seconds in.
  bool EnterLevel() {
    CObjectiveScreen::ForgetLastObjective();
    return RunUntil(
        [&] {
          const std::string top = Top();
          if (top == "ObjectiveScreen") CloseObjectives();
          return Level() != nullptr && Hud() != nullptr && Commands() != nullptr && Logic() != nullptr &&
                 top != "ObjectiveScreen" && top != "LoadScreen" &&
                 !CObjectiveScreen::GetLastObjective().empty();
        },
        kMenuPatience);
  }

  // Where the player's camera showed a world point in the last frame;
  // false behind the camera or outside the picture.
  bool OnScreen(const C3DVector& point, Point& out) const {
    return vntest::WorldPointOnScreen(point, out.x, out.y);
  }
  // The ground under a map point.
  C3DVector Ground(float x, float y) const {
    C3DVector ground(x, y, 0.0f), normal;
    Level()->GetPatchGrid()->GetGroundPointAndNormal(x, y, ground, normal, -1);
    return ground;
  }

  std::vector<CVNUnit*> Units(const char* typeName = nullptr) const {
    std::vector<CVNUnit*> units;
    if (Level() == nullptr) return units;
    for (uint32_t id : Level()->GetUnitList()) {
      CVNUnit* unit = CUnitLevel::GetUnit(id);
      if (unit == nullptr) continue;
      const char* name = unit->Type().Name;
      if (typeName == nullptr || (name != nullptr && std::string(name) == typeName)) units.push_back(unit);
    }
    return units;
  }
  float Burning() const {
    CFireMatrix* fire = Level() != nullptr ? Level()->GetFire() : nullptr;
    return fire != nullptr ? float(fire->GetActiveCount()) : 0.0f;
  }
  // The nodes burning now (a flame, not only heat or embers).
  int Flames() const {
    int count = 0;
    CFireMatrix* fire = Level() != nullptr ? Level()->GetFire() : nullptr;
    for (FireNode* node = fire != nullptr ? fire->GetActiveHead() : nullptr; node != nullptr; node = node->m_Next)
      count += node->m_Intensity > 0.0f ? 1 : 0;
    return count;
  }
  float Scorched() const {
    CFireMatrix* fire = Level() != nullptr ? Level()->GetFire() : nullptr;
    return fire != nullptr ? fire->GetAreaScorched() : 0.0f;
  }
  // The display's line for a statistic ("Acres Burnt: "); a list's lines
  // end with their line break.
  std::string HudStatistic(const char* label) const {
    CHUD* hud = Hud();
    if (hud == nullptr || hud->GetStatLabels() == nullptr || hud->GetStatValues() == nullptr) return "";
    auto line = [](const char* item) {
      std::string text = item != nullptr ? item : "";
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      return text;
    };
    for (int i = 0; i < hud->GetStatLabels()->GetNumItems(); ++i) {
      if (line(hud->GetStatLabels()->GetItem(i)) == label && i < hud->GetStatValues()->GetNumItems())
        return line(hud->GetStatValues()->GetItem(i));
    }
    return "";
  }

  // The middle of a display button, as the player sees it: the middle of
  // the screen points its picture covers.
  bool ButtonPoint(int32_t id, Point& out) const {
    return ElementPoint(dynamic_cast<CUIButton*>(Hud() != nullptr ? Hud()->FindElement(id) : nullptr), out);
  }
  bool ElementPoint(CUIButton* button, Point& out) const {
    if (button == nullptr || button->m_Sprite == nullptr || button->m_State == kUIHidden) return false;
    long sumX = 0, sumY = 0, count = 0;
    for (int y = 0; y < ScreenH(); y += 2) {
      for (int x = 0; x < ScreenW(); x += 2) {
        if (!button->HitTest(x, y)) continue;
        sumX += x;
        sumY += y;
        ++count;
      }
    }
    if (count == 0) return false;
    out = {int(sumX / count), int(sumY / count)};
    return true;
  }

  vntest::ScopedTempDir m_Dir;
  vntest::ScopedEnvironment m_Environment{"XDG_CONFIG_HOME", "DISPLAY", "VN_HEADLESS", "SDL_VIDEODRIVER",
                                          "WAYLAND_DISPLAY"};
  vntest::LogCapture m_Log;
  std::unique_ptr<vntest::VirtualDisplay> m_Display;
  bool m_Quit = false;

  // Into the tutorial from the play selection; its crew is on the map.
  void EnterTutorial() {
    ToPlaySelection();
    Key('C');
    ASSERT_TRUE(WaitFor("ChallengeScreen")) << Top();
    Run(0.3);
    Key(vk::VK_RETURN);
    ASSERT_TRUE(EnterLevel()) << Top();
    EXPECT_EQ(Logic()->m_ChallengeNumber, 0);
    ASSERT_TRUE(RunUntil([&] { return Units("crew").size() >= 3; }, 30.0)) << Units().size();
    Run(0.5);
  }

  // The crews the camera shows, with where it shows them.
  std::vector<std::pair<CVNUnit*, Point>> CrewInView() const {
    std::vector<std::pair<CVNUnit*, Point>> seen;
    for (CVNUnit* unit : Units("crew")) {
      Point p;
      if (OnScreen(unit->GetPosition(), p)) seen.emplace_back(unit, p);
    }
    return seen;
  }
  // A drag box around every crew member the camera shows, as a player takes
  // them all; the ids the command layer then holds.
  std::vector<uint32_t> DragBoxAround(const std::vector<std::pair<CVNUnit*, Point>>& seen) {
    int left = ScreenW(), top = ScreenH(), right = 0, bottom = 0;
    for (const auto& [unit, p] : seen) {
      left = std::min(left, p.x);
      top = std::min(top, p.y);
      right = std::max(right, p.x);
      bottom = std::max(bottom, p.y);
    }
    Drag({left - 40, top - 40}, {right + 40, bottom + 40});
    Run(0.2);
    const ObjectIdSet& selection = Commands()->GetSelection();
    return std::vector<uint32_t>(selection.begin(), selection.end());
  }
  // How many of the crew are still in the world and at the given action.
  static int CrewAtAction(const std::vector<uint32_t>& crew, int32_t kind) {
    int count = 0;
    for (uint32_t id : crew) {
      CVNUnit* unit = CUnitLevel::GetUnit(id);
      if (unit != nullptr && unit->GetActionKind() == kind) ++count;
    }
    return count;
  }

  // Game time at the display's fastest speed (its speed buttons, as a
  // player sets it).
  void FastestSpeed() {
    Point button;
    ASSERT_TRUE(ButtonPoint(kHudSpeed3, button));
    Click(button);
    ASSERT_EQ(Logic()->GetGameSpeed(), 2);
  }
  // Closes the objectives and other pages the scenario opens over the
  // level, as a player does, until the results come; false when they do not.
  bool PlayToResults(double seconds) {
    return RunUntil(
        [&] {
          const std::string top = Top();
          if (top == "ObjectiveScreen") CloseObjectives();
          return top == "ResultsScreen";
        },
        seconds);
  }
  float HorizontalDistance(C3DVector a, const C3DVector& b) const {
    a -= b;
    a.z = 0.0f;
    return a.Length();
  }
  // A click on the minimap at a world point, as a player looks somewhere:
  // true once the view stands over it and a frame has been drawn from there.
  // The view jumps at once, but a slow frame may delay the tick that takes
  // the click.
  bool LookThroughMinimap(const C3DVector& at) {
    float mx = 0.0f, my = 0.0f;
    Hud()->WorldToMinimap(at, mx, my);
    Click({int(std::lround(mx)), int(std::lround(my))});
    const bool there = RunUntil(
        [&] { return Camera() != nullptr && HorizontalDistance(Camera()->m_FocalPoint, at) < 15.0f; },
        kMenuPatience);
    Run(0.5);
    return there;
  }

  // --- pictures of what the player sees ---
  // The program's own screenshot of the next frame (its renderer saves the
  // back buffer when it presents), kept in the build folder's "pictures" as
  // `name`.bmp for a person to look at, and read back from that file as
  // any picture viewer reads it.
  bool TakePicture(const char* name, plat::gfx::image::Image& out) {
    CD3DRasterizer* renderer = GetD3DRasterizer();
    if (renderer == nullptr) return false;
    const std::filesystem::path folder = std::filesystem::path(VN_BUILD_DIR) / "pictures";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / (std::string(name) + ".bmp")).string();
    std::filesystem::remove(path);
    renderer->RequestScreenshot(path.c_str());
    if (!RunUntil([&] { return renderer->GetScreenshotName().empty(); }, 10.0)) return false;
    const std::vector<unsigned char> bytes = vntest::ReadBytes(path);
    return !bytes.empty() && plat::gfx::image::ReadBmp(bytes.data(), bytes.size(), &out);
  }

  // The ground point the camera shows at a fraction of the screen, found by
  // walking the ground (the player aims at what is drawn there).
  bool GroundAt(const C3DVector& from, const C3DVector& toward, float distance, C3DVector& out, Point& p) {
    C3DVector direction = toward - from;
    direction.z = 0.0f;
    const float length = direction.Length();
    if (length <= 0.0f) return false;
    out = Ground(from.x + direction.x / length * distance, from.y + direction.y / length * distance);
    return OnScreen(out, p);
  }
};

// The tutorial from the main menu: the level loads, its objectives close with
// Escape, and the crew its first stage brings is on the map where the
// player's camera shows it.
TEST_F(LevelPlay, TheTutorialStartsFromTheMenusWithItsCrewInView) {
  EnterTutorial();
  EXPECT_FALSE(CrewInView().empty()) << "no crew in the camera's view";
  EXPECT_EQ(Top(), "ChallengeLogic");
}

// What the player's camera shows of the tutorial as it starts, in the
// program's own screenshot as a picture viewer reads it: the display's top at
// the top (the rows stored the right way up), and nothing of the view left black or
// holding an earlier frame (the level clears no colour under its sky, so the
// ground and the sky cover every pixel between them). And a quiet log.
TEST_F(LevelPlay, TheTutorialIsPicturedTheRightWayUpWithNothingLeftBlack) {
  if (!OnDisplay()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
  EnterTutorial();
  // A few seconds of play log none of the faults that once came every frame
  // or for every object: the device refusing a draw, an animation of a node
  // the mesh lacks, a text the string table lacks.
  m_Log.Clear();
  Run(5.0);
  for (const char* fault : {"GlDevice:", "does not exist", "String table entry"})
    EXPECT_FALSE(m_Log.Contains(fault)) << m_Log.Text();
  plat::gfx::image::Image picture;
  ASSERT_TRUE(TakePicture("tutorial-start", picture));
  ASSERT_EQ(int(picture.width), ScreenW());
  ASSERT_EQ(int(picture.height), ScreenH());
  // The player's camera looks down on the base, so the display tells the
  // rows' order: the blue "Goals" button at the top left, the dark game-speed
  // panel in the corner below it.
  const Area goals{6, 6, 52, 24}, speedPanel{6, ScreenH() - 24, 52, ScreenH() - 6};
  EXPECT_GT(Share(picture, goals, IsDeepBlue), 0.5f) << "the display's top is not at the picture's top";
  EXPECT_LT(Share(picture, speedPanel, IsDeepBlue), 0.05f) << "the picture is upside down";
  EXPECT_LT(Share(picture, kUpperView, IsBlack), 0.02f) << "the view's top third is black";
  EXPECT_LT(Share(picture, kLowerView, IsBlack), 0.02f) << "the view's bottom third is black";
}

// The ground the player's camera shows: from the bottom of the view to the
// horizon. The level opens looking down on the base; the player zooms in
// (numpad +) and tilts the camera up (Insert) until the valley stretches
// away to the sky, and sees the fire burning in it.
TEST_F(LevelPlay, TheTutorialsGroundFillsThePlayersViewToTheHorizon) {
  if (!OnDisplay()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
  EnterTutorial();
  ASSERT_TRUE(RunUntil([&] { return Flames() > 20; }, 60.0)) << "no fire was lit";
  // Turned toward the fire (the minimap), zoomed in and tilted up.
  C3DVector fire;
  int nodes = 0;
  for (FireNode* node = Level()->GetFire()->GetActiveHead(); node != nullptr; node = node->m_Next, ++nodes)
    fire += node->m_Position;
  fire = fire * (1.0f / float(nodes));
  CSwoopCam* camera = Camera();
  ASSERT_NE(camera, nullptr);
  // Back from the fire, toward the base, so that it stands ahead of the camera.
  const C3DVector look = camera->m_FocalPoint;
  C3DVector back = look - fire;
  back.z = 0.0f;
  back = back * (25.0f / std::max(back.Length(), 1.0f));
  ASSERT_TRUE(LookThroughMinimap(fire + back)) << "the minimap did not take the view there";
  MoveTo({ScreenW() / 2, ScreenH() / 2});
  const float zoom = camera->m_TargetZoom, tilt = camera->m_TargetTilt;
  EXPECT_TRUE(HoldKeyUntil(vk::VK_ADD, [&] { return camera->m_TargetZoom > zoom + 0.5f; }))
      << "numpad + did not zoom in";
  EXPECT_TRUE(HoldKeyUntil(vk::VK_INSERT, [&] { return camera->m_TargetTilt > tilt + 0.2f; }))
      << "Insert did not tilt the camera";
  Run(1.0);
  plat::gfx::image::Image picture;
  ASSERT_TRUE(TakePicture("tutorial-ground", picture));
  // Below the message panel the bottom of the view is ground.
  const Area lower{kLowerView.left, kLowerView.top, kLowerView.right, 650};
  EXPECT_GT(Share(picture, lower, IsGround), 0.9f);
  // Up strips of the view (the fire's smoke stands in some), ground from
  // the bottom up to the horizon and then sky: the strip where the ground
  // reaches highest shows no row of the way up that is neither, and no
  // black above it.
  int horizon = kLowerView.bottom, strip = kView.left;
  for (int left = kView.left; left + 80 <= kView.right; left += 80) {
    int top = 650;
    for (int y = 650; y > kUpperView.top; y -= 4) {
      if (Share(picture, Area{left, y, left + 80, y + 1}, IsGround) < 0.5f) break;
      top = y;
    }
    if (top < horizon) {
      horizon = top;
      strip = left;
    }
  }
  ASSERT_GT(horizon, kUpperView.top) << "no sky above the ground";
  EXPECT_LT(horizon, kLowerView.top) << "the ground ends low in the view";
  EXPECT_LT(Share(picture, Area{strip, kUpperView.top, strip + 80, horizon - 8}, IsBlack), 0.02f);
  EXPECT_LT(Share(picture, Area{strip, kUpperView.top, strip + 80, horizon - 8}, IsGround), 0.1f)
      << "no sky above the horizon";
  EXPECT_GT(Count(picture, kView, IsFire), 50) << "no fire in the player's view";
}

// The results' continue button as the player uses it: the panel goes, the
// level's frame is drawn whole again (no pixel of the panel left behind),
// the level's pause for the panel ends and its speed is the normal one.
TEST_F(LevelPlay, ContinueOnTheResultsClosesThePanelAndTheViewIsDrawnWhole) {
  if (!OnDisplay()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
  EnterTutorial();
  ASSERT_TRUE(PlayToResults(240.0)) << Top();
  Run(1.0);
  plat::gfx::image::Image panel;
  ASSERT_TRUE(TakePicture("results", panel));
  auto* results = dynamic_cast<CResultsScreen*>(GetAppWorld()->FindLayerByName("ResultsScreen"));
  ASSERT_NE(results, nullptr);
  auto* button = dynamic_cast<CUIButton*>(results->GetUIManager()->FindElement(2));
  ASSERT_NE(button, nullptr) << "no continue button";
  Point at;
  ASSERT_TRUE(ElementPoint(button, at));
  Click(at);
  EXPECT_TRUE(RunUntil([&] { return Top() == "ChallengeLogic"; }, kMenuPatience)) << Top();
  Run(1.0);
  EXPECT_EQ(Logic()->m_PauseForDialog, 0);
  EXPECT_EQ(Logic()->GetGameSpeed(), 0);
  plat::gfx::image::Image after;
  ASSERT_TRUE(TakePicture("after-continue", after));
  // The panel's buttons stand in the view's bottom third.
  int same = 0, all = 0;
  for (int y = kLowerView.top; y < kLowerView.bottom; y += 2) {
    for (int x = kLowerView.left; x < kLowerView.right; x += 2) {
      same += PixelAt(panel, x, y) == PixelAt(after, x, y) ? 1 : 0;
      ++all;
    }
  }
  EXPECT_LT(float(same) / float(all), 0.5f) << "the panel is still on the screen";
}

// The pointer in a level: the window system keeps it inside the window (so
// that the camera scrolls at the edges), the game never moves it, and the
// game's cursor is where the pointer was sent, one to one.
TEST_F(LevelPlay, InALevelThePointerLandsWhereItIsSentAndStaysInTheWindow) {
  if (!OnDisplay()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
  vntest::XPointer pointer;
  if (!pointer.Load(m_Display->Display())) GTEST_SKIP() << "libX11 is not available";
  EXPECT_TRUE(plat::window::IsPointerConfined(GetMainWindow()));
  EnterTutorial();
  EXPECT_TRUE(plat::window::IsPointerConfined(GetMainWindow()));
  for (const Point& sent : {Point{500, 400}, Point{137, 611}, Point{900, 90}}) {
    pointer.MoveTo(sent.x, sent.y);
    Run(1.0);
    int x = -1, y = -1;
    ASSERT_TRUE(pointer.Where(x, y));
    EXPECT_EQ(x, sent.x);
    EXPECT_EQ(y, sent.y);
    int gameX = -1, gameY = -1;
    vk::GetCursorClientPos(&gameX, &gameY);
    EXPECT_EQ(gameX, sent.x);
    EXPECT_EQ(gameY, sent.y);
  }
  // Relative moves while the game runs its frames all count: 25 steps of
  // 10 pixels to the left take the pointer 250 pixels.
  pointer.MoveTo(800, 400);
  Run(0.5);
  std::atomic<bool> moved{false};
  std::thread hand([&] {
    for (int step = 0; step < 25; ++step) {
      pointer.MoveBy(-10, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    moved = true;
  });
  RunUntil([&] { return moved.load(); }, 30.0);
  hand.join();
  Run(0.5);
  int x = -1, y = -1;
  ASSERT_TRUE(pointer.Where(x, y));
  EXPECT_EQ(x, 550);
  EXPECT_EQ(y, 400);
  int gameX = -1, gameY = -1;
  vk::GetCursorClientPos(&gameX, &gameY);
  EXPECT_EQ(gameX, 550);
}

// The tutorial from the main menu: the level shows its crew; a click and a
// drag box pick crews and an order given with the right button sends them
// to a point on the ground, which they reach.
TEST_F(LevelPlay, TheTutorialsCrewIsPickedAndSentByMouse) {
  EnterTutorial();
  std::vector<std::pair<CVNUnit*, Point>> seen = CrewInView();
  ASSERT_FALSE(seen.empty()) << "no crew in the camera's view";

  // A click on one crew member takes it alone.
  Click(seen[0].second);
  Run(0.6);  // past the double-click time
  const ObjectIdSet& selection = Commands()->GetSelection();
  EXPECT_EQ(selection.size(), 1u);
  EXPECT_EQ(selection.count(seen[0].first->GetId()), 1u);

  // A click on the empty ground lets it go; a box around the crew takes
  // every member the camera shows.
  DragBoxAround(seen);
  std::set<uint32_t> inBox;
  for (const auto& [unit, p] : seen) inBox.insert(unit->GetId());
  EXPECT_EQ(std::set<uint32_t>(selection.begin(), selection.end()), inBox);

  // A right click on open ground some way off sends them there.
  C3DVector centre;
  for (const auto& [unit, p] : seen) centre += unit->GetPosition() * (1.0f / float(seen.size()));
  CRenderContext* context = GetAppWorld()->GetRenderContext();
  const C3DVector eye = context->GetCamera().m_Orientation.position;
  C3DVector target;
  Point aim;
  ASSERT_TRUE(GroundAt(centre, eye, 15.0f, target, aim)) << "no ground in view in front of the crew";
  Click(aim, vk::kMouseRight);
  CVNUnit* first = seen[0].first;
  const uint32_t firstId = first->GetId();
  auto distance = [&] {
    CVNUnit* unit = CUnitLevel::GetUnit(firstId);
    if (unit == nullptr) return 1e9f;
    C3DVector d = unit->GetPosition() - target;
    d.z = 0.0f;
    return d.Length();
  };
  const float before = distance();
  EXPECT_TRUE(RunUntil([&] { return distance() < 4.0f; }, 60.0))
      << "from " << before << " to " << distance() << " m of the point";
}

// The camera as a player moves it: held arrow keys pan it, the pointer at a
// screen edge pans it, a click on the minimap takes it to that place.
TEST_F(LevelPlay, TheCameraMovesByKeysEdgesAndTheMinimap) {
  EnterTutorial();
  CSwoopCam* camera = Camera();
  ASSERT_NE(camera, nullptr);
  MoveTo({ScreenW() / 2, ScreenH() / 2});
  C3DVector before = camera->m_FocalPoint;
  HoldKey(vk::VK_RIGHT, 1.0);
  EXPECT_GT(HorizontalDistance(camera->m_FocalPoint, before), 5.0f) << "the Right key";

  // The pointer rests at each edge until the view has moved (a loaded
  // machine's frames bring less game time a second).
  for (const auto& [edge, name] : {std::pair{Point{0, ScreenH() / 2}, "the left edge"},
                                   std::pair{Point{ScreenW() / 2, ScreenH() - 1}, "the bottom edge"}}) {
    before = camera->m_FocalPoint;
    MoveTo(edge);
    EXPECT_TRUE(
        RunUntil([&] { return HorizontalDistance(camera->m_FocalPoint, before) > 5.0f; }, kMenuPatience))
        << name;
    MoveTo({ScreenW() / 2, ScreenH() / 2});
  }

  // The minimap: the crew's place on it. The view jumps there at once; a
  // slow frame may delay the tick that takes the click.
  const C3DVector crew = Units("crew").front()->GetPosition();
  float mx = 0.0f, my = 0.0f;
  Hud()->WorldToMinimap(crew, mx, my);
  C3DVector onMap;
  ASSERT_TRUE(Hud()->MinimapToWorld(mx, my, onMap)) << mx << ", " << my;
  const C3DVector from = camera->m_FocalPoint;
  Click({int(std::lround(mx)), int(std::lround(my))});
  EXPECT_TRUE(RunUntil([&] { return HorizontalDistance(camera->m_FocalPoint, crew) < 15.0f; }, kMenuPatience))
      << "the view is " << HorizontalDistance(camera->m_FocalPoint, crew) << " m from the crew (it was "
      << HorizontalDistance(from, crew) << " m before the click, aiming at "
      << HorizontalDistance(camera->m_TargetFocalPoint, crew) << " m), on top: " << Top() << ", game time "
      << GetAppWorld()->GetTotalGameTime() << " s";
}

// A crew bought from the display: the money falls by its price and the crew
// arrives from the Command Center of the tutorial's base.
TEST_F(LevelPlay, ACrewBoughtFromTheDisplayArrivesFromTheBase) {
  EnterTutorial();
  ASSERT_TRUE(
      RunUntil([&] { return Logic()->GetMoney() > 1000.0f && !Hud()->GetPurchaseRecords().empty(); }, 30.0));
  CVNStructure* centre = CUnitLevel::GetStructure(Logic()->FindCommandCenter());
  ASSERT_NE(centre, nullptr) << "the tutorial has no Command Center";
  int32_t button = -1;
  for (const CHUD::UnitButtonRecord& record : Hud()->GetPurchaseRecords()) {
    if (record.unitType == 0 && record.groupSize == 1) button = record.buttonId;
  }
  ASSERT_NE(button, -1) << "no crew on the purchase panel";
  Point at;
  ASSERT_TRUE(ButtonPoint(button, at));
  std::set<uint32_t> before;
  for (CVNUnit* unit : Units()) before.insert(unit->GetId());
  const float money = Logic()->GetMoney();
  Click(at);
  EXPECT_LT(Logic()->GetMoney(), money - 1.0f);
  CVNUnit* bought = nullptr;
  ASSERT_TRUE(RunUntil(
      [&] {
        for (CVNUnit* unit : Units("crew"))
          if (before.count(unit->GetId()) == 0) bought = unit;
        return bought != nullptr;
      },
      90.0));
  EXPECT_LT(HorizontalDistance(bought->GetPosition(), centre->GetPosition()), 80.0f);
}

// A fire line as a player cuts it in the tutorial: the crews taken by a drag
// box, the line command's hot key, the line drawn by two clicks on the
// ground between the crews and the fire's front; the crews go and dig it, and
// the ground along it is cleared of its fuel.
TEST_F(LevelPlay, TheTutorialsCrewsCutAFireLineNearTheFire) {
  EnterTutorial();
  std::vector<std::pair<CVNUnit*, Point>> seen = CrewInView();
  ASSERT_FALSE(seen.empty()) << "no crew in the camera's view";
  const std::vector<uint32_t> crew = DragBoxAround(seen);
  ASSERT_EQ(crew.size(), seen.size());

  FastestSpeed();
  ASSERT_TRUE(RunUntil([&] { return Burning() > 0.0f; }, 60.0)) << "no fire was lit";
  // Back to the normal speed (its button) while the crews walk and dig.
  Point normal;
  ASSERT_TRUE(ButtonPoint(kHudSpeed1, normal));
  Click(normal);
  // The crews' middle, and the fire's front toward them: the burning ground
  // nearest them.
  C3DVector centre;
  for (const auto& [unit, p] : seen) centre += unit->GetPosition() * (1.0f / float(seen.size()));
  C3DVector front;
  float nearest = 1e9f;
  for (FireNode* node = Level()->GetFire()->GetActiveHead(); node != nullptr; node = node->m_Next) {
    const float d = HorizontalDistance(node->m_Position, centre);
    if (d < nearest) {
      nearest = d;
      front = node->m_Position;
    }
  }
  ASSERT_LT(nearest, 1e9f);
  C3DVector toward = centre - front;
  toward.z = 0.0f;
  const float apart = toward.Length();
  ASSERT_GT(apart, 20.0f) << "the fire is at the crews";
  toward = toward * (1.0f / apart);
  // Halfway between the fire's front and the crews, across their way.
  const C3DVector middle = front + toward * (apart * 0.5f);
  const C3DVector across(-toward.y, toward.x, 0.0f);
  const C3DVector from = Ground(middle.x - across.x * 12.0f, middle.y - across.y * 12.0f);
  const C3DVector to = Ground(middle.x + across.x * 12.0f, middle.y + across.y * 12.0f);

  // The camera taken there by the minimap, as a player looks at the fire.
  ASSERT_TRUE(LookThroughMinimap(middle)) << "the minimap did not take the view there";
  Point a, b;
  ASSERT_TRUE(OnScreen(from, a) && OnScreen(to, b)) << "the line's ends are not in view";

  Key('D');
  ASSERT_EQ(Commands()->GetCommandMode(), kModeNarrowLine);
  Click(a);
  Click(b);
  EXPECT_EQ(Commands()->GetCommandMode(), kModeNone);
  auto digging = [&] { return CrewAtAction(crew, kActionBuildLine); };
  ASSERT_GT(digging(), 0) << "no crew took the line";
  EXPECT_TRUE(RunUntil([&] { return digging() == 0; }, 180.0)) << digging() << " crews still digging";

  // The line's ground: its fuel cleared along the way from end to end.
  int cleared = 0, samples = 0;
  for (int step = 1; step < 20; ++step, ++samples) {
    const float t = float(step) / 20.0f;
    const C3DVector point = from + (to - from) * t;
    // A dug line steps from square to square: a point counts when its
    // square or one beside it was dug.
    bool dug = false;
    for (const C3DVector& beside : {C3DVector(0, 0, 0), C3DVector(0.7f, 0, 0), C3DVector(-0.7f, 0, 0),
                                    C3DVector(0, 0.7f, 0), C3DVector(0, -0.7f, 0)}) {
      FireNode* node = Level()->GetFire()->GetNodeAt(point + beside, 0);
      if (node != nullptr && Level()->GetFire()->GetNodeCold(node)->m_ClearedFuel > 0.0f) dug = true;
    }
    cleared += dug ? 1 : 0;
  }
  EXPECT_GT(cleared, samples * 9 / 10) << cleared << " of " << samples << " points along the line cleared";
}

// Water from the crews as a player sprays in the tutorial: the crews taken
// by a drag box, the spray command's hot key, a stretch of ground across the
// fire's way between it and them marked by two clicks; the crews walk there
// and wet it, and when the fire comes the wet ground does not burn.
TEST_F(LevelPlay, TheTutorialsCrewsWetTheGroundAheadOfTheFireAndItDoesNotBurn) {
  EnterTutorial();
  std::vector<std::pair<CVNUnit*, Point>> seen = CrewInView();
  ASSERT_FALSE(seen.empty()) << "no crew in the camera's view";
  const std::vector<uint32_t> crew = DragBoxAround(seen);
  ASSERT_EQ(crew.size(), seen.size());
  ASSERT_TRUE(RunUntil([&] { return Flames() > 20; }, 60.0)) << "no fire was lit";
  // The fire's edge nearest the crews, and a stretch of ground across its
  // way halfway to them.
  C3DVector centre;
  for (const auto& [unit, p] : seen) centre += unit->GetPosition() * (1.0f / float(seen.size()));
  C3DVector front;
  float nearest = 1e9f;
  for (FireNode* node = Level()->GetFire()->GetActiveHead(); node != nullptr; node = node->m_Next) {
    if (node->m_Intensity <= 0.0f) continue;
    const float d = HorizontalDistance(node->m_Position, centre);
    if (d < nearest) {
      nearest = d;
      front = node->m_Position;
    }
  }
  ASSERT_LT(nearest, 1e9f);
  C3DVector toward = centre - front;
  toward.z = 0.0f;
  toward = toward * (1.0f / std::max(toward.Length(), 1.0f));
  const C3DVector across(-toward.y, toward.x, 0.0f);
  const C3DVector middle = front + toward * (nearest * 0.5f);
  const C3DVector from = Ground(middle.x - across.x * 10.0f, middle.y - across.y * 10.0f);
  const C3DVector to = Ground(middle.x + across.x * 10.0f, middle.y + across.y * 10.0f);
  ASSERT_TRUE(LookThroughMinimap(middle)) << "the minimap did not take the view there";
  Point a, b;
  ASSERT_TRUE(OnScreen(from, a) && OnScreen(to, b)) << "the stretch is not in view";
  Key('E');
  ASSERT_EQ(Commands()->GetCommandMode(), kModeSpray);
  Click(a);
  Click(b);
  EXPECT_EQ(Commands()->GetCommandMode(), kModeNone);
  auto spraying = [&] { return CrewAtAction(crew, kActionExtinguish); };
  ASSERT_EQ(spraying(), int(crew.size())) << "the crews did not take the order";
  // The ground around the stretch that holds their water, and how much of
  // it burns.
  int wet = 0, wetBurning = 0;
  auto look = [&] {
    wet = wetBurning = 0;
    std::set<FireNode*> counted;
    for (float along = -20.0f; along <= 20.0f; along += 1.0f) {
      for (float out = -12.0f; out <= 12.0f; out += 1.0f) {
        const C3DVector p = middle + across * along + toward * out;
        FireNode* node = Level()->GetFire()->GetNodeAt(p, 0);
        if (node == nullptr || node->m_Retardant <= 0.0f || !counted.insert(node).second) continue;
        ++wet;
        wetBurning += node->m_Intensity > 0.0f ? 1 : 0;
      }
    }
  };
  ASSERT_TRUE(RunUntil(
      [&] {
        look();
        return wet > 0;
      },
      90.0))
      << "no water reached the ground";
  // The fire comes to the stretch: ground there burnt out.
  auto reached = [&] {
    for (float along = -20.0f; along <= 20.0f; along += 2.0f) {
      for (float out = -12.0f; out <= 12.0f; out += 2.0f) {
        if (Level()->GetFire()->GetBurntFractionAt(middle + across * along + toward * out, true, false) > 0.5f)
          return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(RunUntil(reached, 120.0)) << "the fire never came";
  Run(10.0);
  look();
  EXPECT_GE(wet, 40) << "the crews wet too little ground";
  EXPECT_LE(wetBurning * 10, wet) << wetBurning << " of the " << wet << " wet nodes burn";
}

// Water on the tutorial's fire from the display, as soon as the fire shows:
// the scooper's button, a stroke drawn with two clicks across the whole
// burning ground; the scooper flies in and drops its load along it. The fire
// grows until the water comes; then the ground under the stroke goes out and
// the fire as a whole burns on smaller.
TEST_F(LevelPlay, TheScooperBoughtFromTheDisplayDropsWaterOnTheFire) {
  EnterTutorial();
  ASSERT_TRUE(
      RunUntil([&] { return Logic()->GetMoney() > 1000.0f && !Hud()->GetPurchaseRecords().empty(); }, 30.0));
  int32_t button = -1;
  for (const CHUD::UnitButtonRecord& record : Hud()->GetPurchaseRecords()) {
    if (record.buttonId == 11) button = record.buttonId;  // the scooper's row
  }
  ASSERT_NE(button, -1) << "no scooper on the purchase panel";
  ASSERT_TRUE(RunUntil([&] { return Flames() > 0; }, 60.0)) << "no fire was lit";
  const int lit = Flames();
  // The burning ground's middle and its reach along x.
  C3DVector fire;
  float west = 1e9f, east = -1e9f;
  int nodes = 0;
  for (FireNode* node = Level()->GetFire()->GetActiveHead(); node != nullptr; node = node->m_Next) {
    if (node->m_Intensity <= 0.0f) continue;
    fire += node->m_Position;
    west = std::min(west, node->m_Position.x);
    east = std::max(east, node->m_Position.x);
    ++nodes;
  }
  fire = fire * (1.0f / float(nodes));
  ASSERT_TRUE(LookThroughMinimap(fire)) << "the minimap did not take the view there";
  // The stroke reaches well past the fire on both sides: it grows while the
  // scooper flies in.
  const C3DVector from = Ground(west - 25.0f, fire.y), to = Ground(east + 25.0f, fire.y);
  Point a, b;
  ASSERT_TRUE(OnScreen(from, a) && OnScreen(to, b)) << "the fire is not in view";
  auto underStroke = [&] {
    int count = 0;
    for (FireNode* node = Level()->GetFire()->GetActiveHead(); node != nullptr; node = node->m_Next) {
      const C3DVector& p = node->m_Position;
      if (node->m_Intensity > 0.0f && p.x > from.x && p.x < to.x && std::fabs(p.y - fire.y) < 6.0f) ++count;
    }
    return count;
  };
  Point at;
  ASSERT_TRUE(ButtonPoint(button, at));
  const float money = Logic()->GetMoney();
  Click(at);
  ASSERT_EQ(Commands()->GetCommandMode(), kModeScooperStrike);
  Click(a);
  Click(b);
  EXPECT_EQ(Commands()->GetCommandMode(), kModeNone);
  EXPECT_LT(Logic()->GetMoney(), money - 1.0f);
  // The water on the ground under the stroke once the scooper has dropped;
  // until then the fire grows.
  auto wet = [&] {
    for (int step = 0; step <= 30; ++step) {
      FireNode* node = Level()->GetFire()->GetNodeAt(from + (to - from) * (float(step) / 30.0f), 0);
      if (node != nullptr && node->m_Retardant > 0.0f) return true;
    }
    return false;
  };
  int peak = lit;
  ASSERT_TRUE(RunUntil(
      [&] {
        peak = std::max(peak, Flames());
        return wet();
      },
      90.0))
      << "no water came down";
  EXPECT_GT(peak, lit * 3 / 2) << "the fire did not grow before the water came: " << lit << " burning nodes at first, "
                               << peak << " at most";
  const int atDrop = underStroke();
  int lowest = Flames();
  const auto until = Clock::now() + std::chrono::seconds(5);
  RunUntil(
      [&] {
        lowest = std::min(lowest, Flames());
        return Clock::now() >= until;
      },
      10.0);
  EXPECT_LT(underStroke(), atDrop / 2) << "the fire under the water burns on";
  EXPECT_LT(lowest, peak * 3 / 4) << "the fire burns on as large: " << peak << " burning nodes before the water, "
                                  << lowest << " at least after it";
}

// The tutorial's fire as a player sees it at the fastest speed: it is lit,
// it grows and burns ground (the display's "Acres Burnt" above 0), the
// scenario's own rules bring the results, which count the scorched area.
TEST_F(LevelPlay, TheTutorialsFireBurnsAndTheResultsCountIt) {
  EnterTutorial();
  FastestSpeed();
  ASSERT_TRUE(RunUntil([&] { return Burning() > 0.0f; }, 60.0)) << "no fire was lit";
  const float lit = Burning();
  float peak = lit;
  EXPECT_TRUE(RunUntil(
      [&] {
        peak = std::max(peak, Burning());
        return peak > lit * 2.0f;
      },
      60.0))
      << "the fire did not grow: " << lit << " nodes at first, " << peak << " at most";
  if (OnDisplay()) {
    // The player's camera shows the fire's flames.
    plat::gfx::image::Image picture;
    ASSERT_TRUE(TakePicture("tutorial-fire", picture));
    EXPECT_GT(Count(picture, kView, IsFire), 50) << "no fire in the player's view";
  }
  EXPECT_TRUE(RunUntil([&] { return std::atof(HudStatistic("Acres Burnt: ").c_str()) > 0.0; }, 120.0))
      << "Acres Burnt: '" << HudStatistic("Acres Burnt: ") << "'";
  ASSERT_TRUE(PlayToResults(240.0)) << Top();
  auto* results = dynamic_cast<CResultsScreen*>(GetAppWorld()->FindLayerByName("ResultsScreen"));
  ASSERT_NE(results, nullptr);
  EXPECT_GT(results->GetScore().m_AreaScorched, 0.0f);
  EXPECT_GT(Scorched(), 0.0f);
}

// While the game is held (Space's pause, the exit menu, the Goals page) a
// crew member sent walking stands where it was, and the fire and the
// challenge's clock stand with it, through ten seconds of game time each; every time the game goes on, the
// crew member walks on from where it stood to the point it was sent to.
TEST_F(LevelPlay, ACrewSentWalkingStandsWhileTheGameIsHeldAndWalksOnAfter) {
  EnterTutorial();
  std::vector<std::pair<CVNUnit*, Point>> seen = CrewInView();
  ASSERT_FALSE(seen.empty()) << "no crew in the camera's view";
  const uint32_t id = seen[0].first->GetId();
  Click(seen[0].second);
  Run(0.6);  // past the double-click time
  ASSERT_EQ(Commands()->GetSelection(), (ObjectIdSet{id}));
  // Sent some way off, toward the camera.
  const C3DVector eye = GetAppWorld()->GetRenderContext()->GetCamera().m_Orientation.position;
  C3DVector target;
  Point aim;
  ASSERT_TRUE(GroundAt(seen[0].first->GetPosition(), eye, 40.0f, target, aim)) << "no ground in view";
  Click(aim, vk::kMouseRight);
  const auto crew = [&] { return CUnitLevel::GetUnit(id); };
  const auto toGo = [&] {
    return crew() != nullptr ? HorizontalDistance(crew()->GetPosition(), target) : 1e9f;
  };
  const float sent = toGo();
  ASSERT_TRUE(RunUntil([&] { return toGo() < sent - 1.0f; }, 60.0)) << "the crew did not set off";
  FastestSpeed();

  struct Hold {
    const char* name;
    std::function<void()> hold, resume;
  };
  const auto closeWithEscape = [&] { Key(vk::VK_ESCAPE); };
  const Hold holds[] = {
      {"Space", [&] { Key(vk::VK_SPACE); }, [&] { Key(vk::VK_SPACE); }},
      {"exit menu", [&] { Key(vk::VK_ESCAPE); }, closeWithEscape},
      {"Goals page",
       [&] {
         Point goals;
         ASSERT_TRUE(ButtonPoint(kHudObjectives, goals));
         Click(goals);
         ASSERT_TRUE(WaitFor("ObjectiveScreen")) << Top();
       },
       closeWithEscape},
  };
  for (const Hold& h : holds) {
    SCOPED_TRACE(h.name);
    ASSERT_GT(toGo(), 8.0f) << "arrived before every hold was tried";
    h.hold();
    ASSERT_TRUE(Logic()->IsPaused()) << Top();
    ASSERT_NE(crew(), nullptr);
    const C3DVector at = crew()->GetPosition();
    const float energy = crew()->GetEnergy();
    const int32_t action = crew()->GetActionKind();
    const float scorched = Scorched();
    const float challengeTime = Level()->GetChallengeLogic()->GetElapsedSeconds();
    const double from = GetAppWorld()->GetTotalGameTime();
    ASSERT_TRUE(RunUntil([&] { return GetAppWorld()->GetTotalGameTime() >= from + 10.0; }, 60.0));
    ASSERT_NE(crew(), nullptr);
    EXPECT_LT(HorizontalDistance(crew()->GetPosition(), at), 0.01f)
        << "the crew walked while the game was held";
    EXPECT_EQ(crew()->GetEnergy(), energy);
    EXPECT_EQ(crew()->GetActionKind(), action);
    EXPECT_EQ(Scorched(), scorched) << "the fire burnt while the game was held";
    EXPECT_EQ(Level()->GetChallengeLogic()->GetElapsedSeconds(), challengeTime)
        << "the challenge's clock ran while the game was held";

    h.resume();
    ASSERT_FALSE(Logic()->IsPaused()) << Top();
    const float left = HorizontalDistance(at, target);
    EXPECT_TRUE(RunUntil([&] { return toGo() < left - 1.0f; }, 30.0)) << "the crew did not walk on";
  }
  EXPECT_TRUE(RunUntil([&] { return toGo() < 4.0f; }, 60.0)) << toGo() << " m short of the point";
}

// One instant-action scenario from the play selection to its end: its
// fire burns and the results come by its own rules, with ground scorched.
TEST_F(LevelPlay, AnInstantActionScenarioIsPlayedToItsEnd) {
  ToPlaySelection();
  Key('I');
  ASSERT_TRUE(WaitFor("InstantActionScreen")) << Top();
  Run(0.3);
  Key(vk::VK_RETURN);
  ASSERT_TRUE(EnterLevel()) << Top();
  FastestSpeed();
  ASSERT_TRUE(RunUntil([&] { return Burning() > 0.0f; }, 60.0)) << "no fire was lit";
  ASSERT_TRUE(PlayToResults(300.0)) << Top();
  auto* results = dynamic_cast<CResultsScreen*>(GetAppWorld()->FindLayerByName("ResultsScreen"));
  ASSERT_NE(results, nullptr);
  EXPECT_FALSE(results->IsChallenge());
  EXPECT_GT(results->GetScore().m_AreaScorched, 0.0f);
}



}  // namespace
