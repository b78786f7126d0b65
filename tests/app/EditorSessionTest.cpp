// The designers' editors in a level, driven by a designer's hands only: the
// program's own start-up on a copy of the shipped data/, the menus into the
// tutorial, then each editor opened by its typed code or its keys, used with
// clicks and keys, and closed by its own button; at the end SIGTERM ends the
// session as closing the window does. On a virtual X display when Xvfb is
// installed (the OpenGL device draws the editors' screens), otherwise on the
// null device. Under the sanitizers' build (scripts/fuzz) a fault of memory
// anywhere on the way fails the test.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GameTicks.h"
#include "ScopedEnvironment.h"
#include "TestSupport.h"
#include "VirtualDisplay.h"
#include "core/ini/IniCache.h"
#include "core/params/ParamManager.h"
#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUITextField.h"
#include "core/ui3d/BaseUIContainer.h"
#include "editors/bitmap/3DBitmapEditor.h"
#include "editors/bitmap/BaseBrush.h"
#include "editors/leveledit/EditLayer.h"
#include "editors/paramedit/EditNavigator.h"
#include "editors/paramedit/ParamEditor.h"
#include "editors/ui3d/3DUIManager.h"
#include "fire/FireMatrix.h"
#include "framework/application/AppShell.h"
#include "framework/world/DebugSwitches.h"
#include "framework/world/GameWorld.h"
#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"
#include "platform/input/VirtualKeys.h"
#include "platform/window/Window.h"
#include "render/device/RasterizerInterface.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/BitmapLayerDescriptor.h"
#include "rules/RulesHost.h"
#include "rules/VarnholtLevel.h"
#include "screens/CommandLayer.h"
#include "screens/ObjectiveScreen.h"
#include "screens/PlayerProfile.h"
#include "units/UnitLevel.h"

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

class EditorSession : public ::testing::Test {
 protected:
  void SetUp() override {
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
    // What the start-up installs is put back as it was for the tests after
    // this one.
    m_Parts = GetAppGameParts();
    m_RulesHost = GetRulesHost();
    // The program's start-up, in the order of its main and WinMain.
    plat::window::InstallQuitSignals();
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
    if (GetAppWorld() != nullptr) AppShutdown();
    plat::window::Shutdown();
    SetAppGameParts(m_Parts);
    InstallRulesHost(m_RulesHost);
    *GetPlayerProfile() = CPlayerProfile();
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    DebugSwitches::EngineDiagnostics = false;
    DebugSwitches::GameDiagnostics = false;
    DebugSwitches::CheatsEnabled = false;
    vk::ResetMouse();
    vk::ResetKeyboard();
  }

  // The window's messages, as the program's loop takes them between frames.
  void Pump() {
    plat::window::MSG message;
    while (!m_Quit && plat::window::PeekMessage(&message, nullptr, false)) {
      if (plat::window::GetMessage(&message, nullptr) == 0) {
        m_Quit = true;
        return;
      }
      plat::window::TranslateMessage(&message);
      plat::window::DispatchMessage(&message);
    }
  }
  void Loop() {
    ASSERT_FALSE(m_Quit) << "the program was told to quit";
    Pump();
    if (!m_Quit) {
      ASSERT_NE(AppTick(), 0) << "the program ended";
    }
  }
  // The loop for a while of real time and at least one game tick.
  void Run(double seconds) {
    vntest::RunPasses(seconds, [&] { Loop(); }, [&] { return HasFailure() || m_Quit; });
  }
  bool RunUntil(const std::function<bool()>& done, double seconds = kPatience) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (Clock::now() >= until || HasFailure() || m_Quit) return false;
      Loop();
    }
    return true;
  }

  std::string Top() const {
    const auto& layers = GetAppWorld()->GetLayers();
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
      if (!(*it)->IsDead() && std::string((*it)->GetName()) != "MessageManager") return (*it)->GetName();
    }
    return "";
  }
  bool WaitFor(const char* page) {
    return RunUntil([&] { return Top() == page; });
  }

  // --- the designer's hands ---
  void Click(Point p, int button = vk::kMouseLeft) {
    vk::MouseMotionEvent(p.x, p.y);
    Run(0.05);
    vk::MouseButtonEvent(button, true, p.x, p.y);
    Run(0.05);
    vk::MouseButtonEvent(button, false, p.x, p.y);
    Run(0.1);
  }
  void Key(uint8_t key) {
    vk::KeyEvent(key, true, false);
    Run(0.05);
    vk::KeyEvent(key, false, false);
    Run(0.05);
  }
  // A word typed on the keyboard, each letter a key press.
  void Type(const char* word) {
    for (const char* c = word; *c != '\0'; ++c) {
      const char upper = (*c >= 'a' && *c <= 'z') ? char(*c - 'a' + 'A') : *c;
      Key(uint8_t(upper));
    }
  }
  void HoldKeys(std::initializer_list<uint8_t> keys, double seconds) {
    for (uint8_t key : keys) vk::KeyEvent(key, true, false);
    Run(seconds);
    for (uint8_t key : keys) vk::KeyEvent(key, false, false);
    Run(0.1);
  }

  int ScreenW() const { return GetAppWorld()->GetScreenWidth(); }
  int ScreenH() const { return GetAppWorld()->GetScreenHeight(); }
  Point Page(int x, int y) const { return {(ScreenW() - 800) / 2 + x, (ScreenH() - 600) / 2 + y}; }
  Point Middle() const { return {ScreenW() / 2, ScreenH() / 2}; }

  // Where a control of an editor's screen shows: the middle of the screen
  // points that hit it, as a designer aims at what is drawn; false when it
  // shows nowhere.
  bool ControlPoint(C3DUIElement* control, Point& out) const {
    if (control == nullptr) return false;
    long sumX = 0, sumY = 0, count = 0;
    for (int y = 0; y < ScreenH(); y += 4) {
      for (int x = 0; x < ScreenW(); x += 4) {
        if (!control->HitTest(x, y)) continue;
        sumX += x;
        sumY += y;
        ++count;
      }
    }
    if (count == 0) return false;
    out = {int(sumX / count), int(sumY / count)};
    return true;
  }
  // The caption a designer reads on a button: the text of the caption field
  // of the screen that shows over the button's middle, laid out to be drawn;
  // empty when none does.
  std::string CaptionOver(const CBaseUIContainer* screen, C3DUIElement* button) const {
    Point p;
    if (screen == nullptr || !ControlPoint(button, p)) return "";
    std::string found;
    std::function<void(const CBaseUIContainer*)> walk = [&](const CBaseUIContainer* container) {
      for (int i = 0; i < container->GetNumChildren() && found.empty(); ++i) {
        C3DUIElement* child = container->GetChild(i);
        auto* field = dynamic_cast<C3DUITextField*>(child);
        if (field != nullptr && std::string(field->GetName()) == "Caption" && field->GetNumLines() == 1 &&
            field->GetNumLineTexts() == 1 && field->HitTest(p.x, p.y))
          found = field->GetLine(0);
        if (auto* inner = dynamic_cast<const CBaseUIContainer*>(child)) walk(inner);
      }
    };
    walk(screen);
    return found;
  }
  void ClickControl(C3DUIElement* control, const char* what) {
    Point p;
    ASSERT_TRUE(ControlPoint(control, p)) << what << " shows nowhere on the screen";
    Click(p);
  }

  // From the splash through the menus into the tutorial, its objectives
  // closed as a player closes them.
  void EnterTutorial() {
    ASSERT_TRUE(WaitFor("SplashScreen")) << Top();
    Run(0.3);
    Click({400, 300});
    ASSERT_TRUE(WaitFor("MainScreen")) << Top();
    Run(0.3);
    Click(Page(400, 192));  // Play
    ASSERT_TRUE(WaitFor("EnterNameDialog")) << Top();
    Run(0.3);
    Type("ASH");
    Key(vk::VK_RETURN);
    ASSERT_TRUE(WaitFor("SelectProfileScreen")) << Top();
    Run(0.3);
    Key(vk::VK_RETURN);
    ASSERT_TRUE(WaitFor("PlaySelectScreen")) << Top();
    Run(0.3);
    Key('C');
    ASSERT_TRUE(WaitFor("ChallengeScreen")) << Top();
    Run(0.3);
    // The tutorial opens its goals a few seconds in: the level is ours once
    // they have been shown and closed.
    CObjectiveScreen::ForgetLastObjective();
    Key(vk::VK_RETURN);
    ASSERT_TRUE(RunUntil([&] {
      const std::string top = Top();
      if (top == "ObjectiveScreen") {
        vk::KeyEvent(vk::VK_ESCAPE, true, false);
        Run(0.0);
        vk::KeyEvent(vk::VK_ESCAPE, false, false);
        Run(0.0);
      }
      return Level() != nullptr && Level()->GetFire() != nullptr && top == "ChallengeLogic" &&
             !CObjectiveScreen::GetLastObjective().empty();
    })) << Top();
    Run(0.5);
  }
  // The bitmap editor's flat view in the last frame: the screen points whose
  // pick lands inside the layer, against the panel's colour just beside the
  // view (the layer's columns run from the camera's right to its left).
  void ExpectFlatViewShowsTheLayer(C3DBitmapEditor* editor) {
    CRasterizerInterface* renderer = GetAppWorld()->GetRenderContext()->GetRasterizer();
    ASSERT_NE(renderer, nullptr);
    CSurfaceLock* lock = renderer->LockBackBuffer();
    ASSERT_TRUE(lock != nullptr && lock->m_Pixels != nullptr && lock->m_BytesPerTexel == 4);
    const auto pixel = [lock](int x, int y) {
      const auto* row = static_cast<const uint8_t*>(lock->m_Pixels) + size_t(y) * lock->m_Pitch;
      return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFFu;
    };
    const auto near = [](uint32_t a, uint32_t b) {
      for (int shift : {16, 8, 0})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 6) return false;
      return true;
    };
    // The layer's own texels, under the view's pixels: the view shows them
    // as bright as they are (a view drawn from the texture's smaller levels
    // is blurred, never darker).
    int32_t layerW = 0, layerH = 0;
    const uint32_t* texels = TexturePixels32(editor->GetCurrentLayer()->GetTexture(), layerW, layerH);
    ASSERT_NE(texels, nullptr);
    const auto brightness = [](uint32_t c) {
      return double((c >> 16) & 0xFF) + double((c >> 8) & 0xFF) + double(c & 0xFF);
    };
    double shownLight = 0.0, layerLight = 0.0;
    std::vector<uint32_t> view;
    uint32_t panel = 0;
    bool panelFound = false;
    const int w = std::min<int>(ScreenW(), int(lock->m_Width)), h = std::min<int>(ScreenH(), int(lock->m_Height));
    for (int y = 0; y < h; y += 8) {
      for (int x = 0; x < w; x += 8) {
        float point[2] = {float(x), float(y)};
        if (editor->PickPoint(point, 1) != 1) continue;
        if (point[0] > 0.05f && point[0] < 0.95f && point[1] > 0.05f && point[1] < 0.95f) {
          view.push_back(pixel(x, y));
          const int tx = std::clamp(int(point[0] * float(layerW)), 0, layerW - 1);
          const int ty = std::clamp(int(point[1] * float(layerH)), 0, layerH - 1);
          shownLight += brightness(view.back());
          layerLight += brightness(texels[size_t(ty) * size_t(layerW) + size_t(tx)]);
        } else if (!panelFound && point[0] > 1.02f && point[0] < 1.08f && point[1] > 0.2f &&
                   point[1] < 0.8f) {
          panel = pixel(x, y), panelFound = true;
        }
      }
    }
    renderer->UnlockBackBuffer();
    ASSERT_GT(view.size(), 100u) << "the flat view on the screen";
    ASSERT_TRUE(panelFound) << "the panel beside the view";
    const auto panelLike = std::count_if(view.begin(), view.end(), [&](uint32_t p) { return near(p, panel); });
    EXPECT_LT(size_t(panelLike) * 10, view.size())
        << panelLike << " of " << view.size() << " view pixels show the panel's colour " << std::hex << panel;
    EXPECT_GT(shownLight, 0.9 * layerLight) << "the view is darker than the layer";
    EXPECT_LT(shownLight, 1.1 * layerLight) << "the view is lighter than the layer";
  }
  // The screen point whose pick on the flat view lands nearest the layer
  // point (u, v).
  bool ViewPoint(C3DBitmapEditor* editor, float u, float v, Point& out) const {
    float best = 0.02f;
    bool found = false;
    for (int y = 0; y < ScreenH(); y += 4) {
      for (int x = 0; x < ScreenW(); x += 4) {
        float point[2] = {float(x), float(y)};
        if (editor->PickPoint(point, 1) != 1) continue;
        const float d = std::fabs(point[0] - u) + std::fabs(point[1] - v);
        if (d < best) best = d, out = {x, y}, found = true;
      }
    }
    return found;
  }
  // A stroke of the left button from one screen point to another, in steps.
  void Drag(Point from, Point to) {
    vk::MouseMotionEvent(from.x, from.y);
    Run(0.05);
    vk::MouseButtonEvent(vk::kMouseLeft, true, from.x, from.y);
    Run(0.05);
    for (int i = 1; i <= 12; ++i) {
      vk::MouseMotionEvent(from.x + (to.x - from.x) * i / 12, from.y + (to.y - from.y) * i / 12);
      Run(0.05);
    }
    vk::MouseButtonEvent(vk::kMouseLeft, false, to.x, to.y);
    Run(0.1);
  }
  static std::vector<uint32_t> LayerPixels(C3DBitmapEditor* editor) {
    int32_t w = 0, h = 0;
    CBitmapLayerDescriptor* layer = editor->GetCurrentLayer();
    const uint32_t* texels = layer != nullptr ? TexturePixels32(layer->GetTexture(), w, h) : nullptr;
    if (texels == nullptr) return {};
    return std::vector<uint32_t>(texels, texels + size_t(w) * size_t(h));
  }
  CVarnholtLevel* Level() const { return GetVarnholtLevel(); }
  CCommandLayer* Commands() const {
    return Level() != nullptr ? dynamic_cast<CCommandLayer*>(Level()->GetCommandLayer()) : nullptr;
  }

  vntest::ScopedTempDir m_Dir;
  vntest::ScopedEnvironment m_Environment{"XDG_CONFIG_HOME", "DISPLAY", "VN_HEADLESS", "SDL_VIDEODRIVER",
                                          "WAYLAND_DISPLAY"};
  vntest::LogCapture m_Log;
  std::unique_ptr<vntest::VirtualDisplay> m_Display;
  bool m_Quit = false;
  AppGameParts m_Parts;
  RulesHost m_RulesHost;
};

// Each editor in turn in the tutorial, then SIGTERM: the navigator lists the
// fire's parameter file and opens it in the parameter editor, the edit layer
// places a unit where the designer clicks, the bitmap editor shows the
// ground map as it is, takes a brush size typed into its box and paints a
// stroke across the map, each closes by its own button, and the session ends
// as the program's loop ends it. Every step waits for what it needs, however
// slow the build, and nothing follows the bitmap editor that the end of the
// tutorial could get in the way of.
TEST_F(EditorSession, EachEditorOpensWorksAndClosesInALevelAndSigtermEndsTheSession) {
  EnterTutorial();

  // The navigator needs engine debugging: its code alone opens nothing.
  Type("OwlView");
  Run(0.2);
  EXPECT_EQ(CEditNavigator::GetInstance(), nullptr);
  Type("OwlProbe");
  Type("OwlView");
  ASSERT_TRUE(WaitFor("EditNavigator")) << Top();
  CEditNavigator* navigator = CEditNavigator::GetInstance();
  ASSERT_NE(navigator, nullptr);
  ASSERT_NE(navigator->GetTypeList(), nullptr);
  ASSERT_NE(navigator->GetFileList(), nullptr);
  EXPECT_EQ(navigator->GetTypeList()->GetNumLines(), int32_t(navigator->GetProfiles().size()));
  // The fire's constants come first, their file listed and chosen; each
  // line of the lists is laid out in the screen's font to be drawn.
  ASSERT_GE(navigator->GetFileList()->GetNumLines(), 1);
  EXPECT_STREQ(navigator->GetFileList()->GetLine(0), "Fire.ini");
  for (C3DUITextField* list : {navigator->GetTypeList(), navigator->GetFileList()})
    EXPECT_EQ(list->GetNumLineTexts(), list->GetNumLines()) << "lines the screen does not draw";
  // Escape is not the navigator's: it stays until Done.
  Key(vk::VK_ESCAPE);
  EXPECT_EQ(CEditNavigator::GetInstance(), navigator);
  // The buttons say what they do.
  EXPECT_EQ(CaptionOver(navigator->Get3DUIManager(), navigator->GetEditButton()), "Edit");
  EXPECT_EQ(CaptionOver(navigator->Get3DUIManager(), navigator->GetDoneButton()), "Done");
  ClickControl(navigator->GetEditButton(), "the navigator's Edit");
  ASSERT_TRUE(RunUntil([&] { return GetParamManager()->IsEditorOpen(); })) << Top();
  auto* editor = dynamic_cast<CParamEditor*>(GetParamManager()->GetEditor());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetFileName(), "data/Fire.ini");
  EXPECT_NE(editor->GetRoot(), nullptr) << "the file's values are shown as a tree";
  // The open editors draw every frame without a word on the log (a draw
  // the device refused was once logged a hundred and forty times a second).
  m_Log.Clear();
  Run(5.0);
  const std::string log = m_Log.Text();
  EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 5) << log;
  EXPECT_FALSE(m_Log.Contains("GlDevice:")) << log;
  ClickControl(navigator->GetDoneButton(), "the navigator's Done");
  ASSERT_TRUE(RunUntil([&] { return CEditNavigator::GetInstance() == nullptr; })) << Top();
  EXPECT_FALSE(GetParamManager()->IsEditorOpen());
  EXPECT_EQ(Top(), "ChallengeLogic");

  // The level edit layer: Shift+Ctrl+E, a unit placed by a click, the fire
  // class's keys, Done.
  HoldKeys({vk::VK_SHIFT, vk::VK_CONTROL, 'E'}, 0.3);
  ASSERT_TRUE(RunUntil([&] { return GetAppWorld()->FindLayerByName("EditLayer") != nullptr; })) << Top();
  auto* layer = dynamic_cast<CEditLayer*>(GetAppWorld()->FindLayerByName("EditLayer"));
  ASSERT_NE(layer, nullptr);
  ASSERT_NE(layer->GetClassList(), nullptr);
  EXPECT_EQ(layer->GetClassList()->GetNumLines(), 4);
  ASSERT_NE(layer->GetTypeList(), nullptr);
  EXPECT_GE(layer->GetTypeList()->GetNumLines(), 1) << "the unit types to place";
  for (C3DUITextField* list : {layer->GetClassList(), layer->GetTypeList()})
    EXPECT_EQ(list->GetNumLineTexts(), list->GetNumLines()) << "lines the screen does not draw";
  ASSERT_NE(Level(), nullptr);
  EXPECT_TRUE(Level()->IsEditMode());
  const size_t units = Level()->GetUnitList().size();
  Click(Middle());
  ASSERT_TRUE(RunUntil([&] { return Level()->GetUnitList().size() > units; }, 20.0))
      << "a click on the ground placed no unit";
  EXPECT_EQ(CaptionOver(layer->Get3DUIManager(), layer->GetDoneButton()), "Done");
  ClickControl(layer->GetDoneButton(), "the edit layer's Done");
  ASSERT_TRUE(RunUntil([&] { return GetAppWorld()->FindLayerByName("EditLayer") == nullptr; })) << Top();
  ASSERT_NE(Level(), nullptr) << "Done closed the level";
  EXPECT_FALSE(Level()->IsEditMode());
  EXPECT_EQ(Top(), "ChallengeLogic");

  // The ground-type bitmap editor, last: it puts the fire out as it opens
  // and closes, which passes the tutorial, and the results then take the
  // clicks. A click on the terrain paints under it.
  Type("KSpan1");
  ASSERT_TRUE(WaitFor("BitmapEditor")) << Top();
  auto* bitmap = dynamic_cast<C3DBitmapEditor*>(CBaseBitmapEditor::GetActive());
  ASSERT_NE(bitmap, nullptr);
  ASSERT_NE(bitmap->GetCurrentLayer(), nullptr);
  EXPECT_GE(bitmap->GetPalette().size(), 2u) << "the ground types to paint with";
  if (m_Display != nullptr) {
    // The flat view shows the layer on the OpenGL device, frame after frame:
    // few of its pixels have the colour of the panel beside it.
    Run(1.0);
    ExpectFlatViewShowsTheLayer(bitmap);
  }
  // The brush's size is typed into its box (the brushes start a metre
  // wide, less than one of the ground map's pixels): a stroke across the
  // top of the view then paints a band of the map.
  auto* brushSize = dynamic_cast<C3DUITextField*>(bitmap->Get3DUIManager()->FindChildAnywhere("BrushSize"));
  ASSERT_NE(brushSize, nullptr);
  ClickControl(brushSize, "the brush size's box");
  Key(vk::VK_END);
  for (int i = 0; i < 4; ++i) Key(vk::VK_BACK);
  Type("100");
  CBaseBrush* brush = bitmap->GetBrush(bitmap->GetPrimaryBrush());
  ASSERT_NE(brush, nullptr);
  ASSERT_TRUE(RunUntil([&] { return brush->GetProperties()->radius == 50.0f; }, 20.0))
      << "the box says \"" << (brushSize->GetNumLines() > 0 ? brushSize->GetLine(0) : "") << "\"";
  const std::vector<uint32_t> unpainted = LayerPixels(bitmap);
  ASSERT_FALSE(unpainted.empty());
  Point from, to;
  ASSERT_TRUE(ViewPoint(bitmap, 0.1f, 0.85f, from)) << "the view's top left on the screen";
  ASSERT_TRUE(ViewPoint(bitmap, 0.9f, 0.85f, to)) << "the view's top right on the screen";
  Drag(from, to);
  const std::vector<uint32_t> painted = LayerPixels(bitmap);
  ASSERT_EQ(painted.size(), unpainted.size());
  size_t changed = 0;
  for (size_t i = 0; i < painted.size(); ++i) changed += painted[i] != unpainted[i] ? 1 : 0;
  EXPECT_GT(changed, 40u) << "pixels a stroke 100 m wide changed";
  Click(Middle());
  Run(0.5);
  C3DUIElement* close = bitmap->Get3DUIManager()->FindChildAnywhere("Close");
  EXPECT_EQ(CaptionOver(bitmap->Get3DUIManager(), close), "Close");
  ClickControl(close, "the bitmap editor's Close");
  ASSERT_TRUE(RunUntil([&] { return CBaseBitmapEditor::GetActive() == nullptr; })) << Top();
  ASSERT_NE(Level(), nullptr);

  // SIGTERM posts the quit message; the loop ends and the program shuts
  // down with the level and its avatars on the terrain.
  m_Log.Clear();
  ASSERT_EQ(raise(SIGTERM), 0);
  ASSERT_TRUE(RunUntil([&] { return m_Quit; })) << "SIGTERM posted no quit";
  AppShutdown();
  EXPECT_EQ(GetAppWorld(), nullptr);
}

}  // namespace
