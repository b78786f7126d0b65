// A player's sitting, in one process: the program's own start-up (the one
// main runs), the shipped data and a virtual X display, driven by input
// alone. Several levels follow one another in the same run, as a player
// plays them, so that whatever one level leaves behind for the next is seen:
// every level is checked for what the player reads on it (the display's
// money, wind and fire statistics drawn with text pixels) and hears (the
// music); the tutorial's message panel (clear of the display's other
// panels), tooltip, flames and smoke seen from its opening camera and a
// quick `D` order; the plants a summer fire burnt out, charred rather
// than black; the in-game menu and quit question clear of the
// display's panels; the words of the results (a challenge's end message and
// the verdict its score gives, the scores of an instant-action fire the
// player held) and of the promotion, whose click starts nothing on the page
// it hides; and at every window size each page's controls lie inside the
// window and answer where they are drawn. The first start renders its
// texture fonts itself (no cache of them yet), the next reads caches as an
// older version wrote them.
// Pictures of each page at each size are kept in the build folder's
// "pictures/session".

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

#include "GameTicks.h"
#include "PlayerView.h"
#include "ScopedEnvironment.h"
#include "TestSupport.h"
#include "VirtualDisplay.h"
#include "XClient.h"
#include "app/ProgramStart.h"
#include "core/settings/GameSettings.h"
#include "fire/BurnableTerrainDecoration.h"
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
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "screens/HUD.h"
#include "screens/HUDShared.h"
#include "screens/InstantActionScreen.h"
#include "screens/PlayerProfile.h"
#include "screens/ResultsScreen.h"
#include "sound/DMusicScript.h"
#include "sound/VorbisActiveSound.h"
#include "ui/Sprite.h"
#include "ui/TextureFont.h"
#include "ui/UIButton.h"
#include "ui/UIButtonGroup.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"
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
// Flame light: bright red, green well below it, blue below green.
bool IsFlame(uint32_t argb) {
  const int r = int((argb >> 16) & 0xFF), g = int((argb >> 8) & 0xFF), b = int(argb & 0xFF);
  return r > 180 && r > g + 50 && g > b;
}
// Smoke over the ground: light, nearly grey with a warm cast (the smoke's
// light grey laid over grass or charred ground), unlike grass (green above
// red), dirt (blue well below green), charred ground (dark) and flames.
bool IsSmoke(uint32_t argb) {
  const int r = int((argb >> 16) & 0xFF), g = int((argb >> 8) & 0xFF), b = int(argb & 0xFF);
  const int luminance = Luminance(argb);
  return !IsFlame(argb) && r >= g && g >= b && g - b < 20 && r - g < 45 && luminance > 70 && luminance < 200;
}
bool Inside(const Area& area, int x, int y) {
  return x >= area.left && x <= area.right && y >= area.top && y <= area.bottom;
}
// Two areas (edges inside) share a pixel.
bool Overlap(const Area& a, const Area& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}
std::string Describe(const Area& a) {
  return std::to_string(a.left) + "," + std::to_string(a.top) + " - " + std::to_string(a.right) + "," +
         std::to_string(a.bottom);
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

// Words on a backdrop shaded from top to bottom: text pixels counted band
// by band, each band against its own background.
int WordPixels(const plat::gfx::image::Image& image, const Area& area) {
  int count = 0;
  for (int top = area.top; top < area.bottom; top += 16)
    count += TextPixels(image, {area.left, top, area.right, std::min(top + 16, area.bottom)});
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
  // The loop for a while of real time and at least one game tick.
  void Run(double seconds) {
    vntest::RunPasses(seconds, [&] { Loop(); }, [&] { return HasFatalFailure(); });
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

  // The texture fonts' cache files in the install's data folder.
  static std::vector<std::string> FontCaches() {
    std::vector<std::string> files;
    if (!std::filesystem::is_directory("data/fonts")) return files;
    for (const auto& entry : std::filesystem::directory_iterator("data/fonts"))
      if (entry.path().extension() == ".qwf") files.push_back(entry.path().string());
    return files;
  }
  // The texture fonts' caches as the versions before the display's texts
  // showed on every level of a run wrote them: their glyph textures without
  // the mark that keeps the texels once uploaded.
  static void AsOlderFontCaches() {
    const std::vector<std::string> files = FontCaches();
    ASSERT_FALSE(files.empty()) << "the first start wrote no texture-font cache";
    for (const std::string& file : files) {
      CTextureFont font;
      ASSERT_TRUE(font.LoadCache(file.c_str())) << file;
      ASSERT_TRUE(font.GetTexture() != nullptr && font.GetTexture()->GetBitmap() != nullptr) << file;
      font.GetTexture()->GetBitmap()->GetDesc().m_Flags &= ~uint32_t(kBitmapKeepTexels);
      ASSERT_TRUE(font.SaveCache(file.c_str())) << file;
    }
  }

  // Where the plants the fire has burnt out stand: the middle of each one's
  // box.
  std::vector<C3DVector> BurntPlants() const {
    std::vector<C3DVector> burnt;
    CRenderablePatchGrid* grid = Level() != nullptr ? Level()->GetPatchGrid() : nullptr;
    if (grid == nullptr) return burnt;
    for (CRenderablePatchSquare* patch : grid->GetPatchList())
      for (CTerrainDecoration& plant : patch->GetDecorations()) {
        if (plant.m_Instance == nullptr || plant.IsRemoved()) continue;
        auto* burnable = dynamic_cast<CBurnableTerrainDecoration*>(plant.GetGDI());
        if (burnable == nullptr || burnable->GetBurnLevel() < 1.0f) continue;
        const CBox& box = plant.GetBounds();
        burnt.push_back((box.min + box.max) * 0.5f);
      }
    return burnt;
  }
  // Once the fire has burnt plants out, the camera taken there by the
  // minimap shows charred plants on charred ground: dark, but none drawn
  // as a hole of pure black.
  void CheckBurntGround(const std::string& name) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(RunUntil(
        [&] {
          CloseObjectives();
          return BurntPlants().size() >= 10 || Top() == "ResultsScreen";
        },
        kPatience))
        << "the fire burnt no plants";
    ASSERT_NE(Top(), "ResultsScreen") << "the level ended before the fire burnt plants";
    std::vector<C3DVector> burnt = BurntPlants();
    C3DVector middle;
    for (const C3DVector& plant : burnt) middle += plant * (1.0f / float(burnt.size()));
    float mx = 0.0f, my = 0.0f;
    Hud()->WorldToMinimap(middle, mx, my);
    Click({int(std::lround(mx)), int(std::lround(my))});
    Run(0.3);
    plat::gfx::image::Image picture;
    ASSERT_TRUE(TakePicture(name + "-burnt", picture));
    burnt = BurntPlants();
    const std::vector<Area> display = DisplayAreas();
    const int reach = std::max(ScreenW() / 128, 4);
    std::vector<uint8_t> seen(size_t(ScreenW()) * size_t(ScreenH()), 0);
    int shown = 0, looked = 0, black = 0;
    for (const C3DVector& plant : burnt) {
      Point at;
      if (!OnScreen(plant, at)) continue;
      if (std::any_of(display.begin(), display.end(), [&](const Area& a) { return Inside(a, at.x, at.y); }))
        continue;
      ++shown;
      for (int y = std::max(at.y - reach, 0); y <= std::min(at.y + reach, int(picture.height) - 1); ++y)
        for (int x = std::max(at.x - reach, 0); x <= std::min(at.x + reach, int(picture.width) - 1); ++x) {
          uint8_t& done = seen[size_t(y) * size_t(ScreenW()) + size_t(x)];
          if (done != 0) continue;
          done = 1;
          ++looked;
          const uint32_t argb = PixelAt(picture, x, y);
          const int brightest =
              std::max({int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)});
          black += brightest < 10 ? 1 : 0;
        }
    }
    ASSERT_GE(shown, 5) << "the camera shows " << shown << " of " << burnt.size() << " burnt plants";
    EXPECT_LT(black, looked / 100 + 5)
        << black << " of " << looked << " pixels round " << shown << " burnt plants are black";
  }

  // --- the player's hands ---
  // Each step waits the seconds given, one frame at least.
  void Press(int button, Point p, double pause = 0.05) {
    vk::MouseMotionEvent(p.x, p.y);
    Run(pause);
    vk::MouseButtonEvent(button, true, p.x, p.y);
    Run(pause);
  }
  void Release(int button, Point p, double pause = 0.1) {
    vk::MouseButtonEvent(button, false, p.x, p.y);
    Run(pause);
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
  // An in-game dialog stands clear of the display's panels, which stay
  // drawn around it.
  void CheckDialogClearOfTheDisplay() {
    if (Hud() == nullptr) return;
    const std::string page = Top();
    plat::gfx::image::Image picture;
    ASSERT_TRUE(TakePicture(page, picture));
    CUIActionLayer* dialog = TopPage();
    ASSERT_NE(dialog, nullptr);
    auto* frame = dynamic_cast<CUISprite*>(dialog->GetUIManager()->GetElement(0));
    ASSERT_TRUE(frame != nullptr && frame->m_Sprite != nullptr) << page;
    const Area area = SpriteArea(frame->m_Sprite, frame->m_X, frame->m_Y);
    for (const Area& panel : DisplayAreas())
      EXPECT_FALSE(Overlap(area, panel))
          << page << " at " << Describe(area) << " covers the display's " << Describe(panel);
  }
  // Escape, Exit, Yes: from a level back to the main menu.
  void LeaveLevel() {
    Key(vk::VK_ESCAPE);
    ASSERT_TRUE(WaitFor("ExitMenu")) << Top();
    Run(0.3);
    ASSERT_NO_FATAL_FAILURE(CheckDialogClearOfTheDisplay());
    ClickButton(2);  // Exit
    ASSERT_TRUE(WaitFor("AreYouSure")) << Top();
    Run(0.3);
    ASSERT_NO_FATAL_FAILURE(CheckDialogClearOfTheDisplay());
    ClickButton(0);  // Yes
    // A promotion the level earned may show on the way.
    ASSERT_TRUE(RunUntil([&] { return Top() == "MainScreen" || Top() == "PromotionScreen"; }, kPatience))
        << Top();
    Run(0.3);
  }

  CVarnholtLevel* Level() const { return GetVarnholtLevel(); }
  CGameLogic* Logic() const { return Level() != nullptr ? Level()->GetGameLogic() : nullptr; }
  CHUD* Hud() const { return Level() != nullptr ? dynamic_cast<CHUD*>(Level()->GetHUD()) : nullptr; }
  CCommandLayer* Commands() const {
    return Level() != nullptr ? dynamic_cast<CCommandLayer*>(Level()->GetCommandLayer()) : nullptr;
  }

  // Where the player's camera showed a world point in the last frame; false
  // behind the camera or outside the window.
  bool OnScreen(const C3DVector& point, Point& out) const {
    return vntest::WorldPointOnScreen(point, out.x, out.y);
  }
  // The pictures the display drew in the last frame: its panels, buttons
  // and the message panel wherever it has slid.
  std::vector<Area> DisplayAreas(const CSprite* except = nullptr) const {
    std::vector<Area> areas;
    CollectAreas(Hud()->GetUIManager(), 0, 0, except, areas);
    return areas;
  }
  // Where a manager's shown sprites and buttons stand on the screen: a
  // group that draws its members shifted adds its offset, a button's sprite
  // stands at the button's place, a picture's at the picture's.
  static void CollectAreas(CUIManager* manager, int dx, int dy, const CSprite* except,
                           std::vector<Area>& areas) {
    for (int i = 0; manager != nullptr && i < manager->GetNumElements(); ++i) {
      CUIElement* element = manager->GetElement(i);
      if (element->m_State == kUIHidden) continue;
      if (auto* group = dynamic_cast<CUIButtonGroup*>(element)) {
        if (group->m_Locked == 0)
          CollectAreas(group, dx + (group->m_UseOffset != 0 ? group->m_OffsetX : 0),
                       dy + (group->m_UseOffset != 0 ? group->m_OffsetY : 0), except, areas);
        continue;
      }
      if (auto* inner = dynamic_cast<CUIManager*>(element)) {
        CollectAreas(inner, dx, dy, except, areas);
        continue;
      }
      auto* button = dynamic_cast<CUIButton*>(element);
      auto* picture = dynamic_cast<CUISprite*>(element);
      CSprite* sprite = button != nullptr    ? button->m_Sprite
                        : picture != nullptr ? picture->m_Sprite
                                             : nullptr;
      if (sprite == nullptr || sprite == except) continue;
      const Area area = SpriteArea(sprite, dx + (picture != nullptr ? picture->m_X : 0),
                                   dy + (picture != nullptr ? picture->m_Y : 0));
      areas.push_back(area);
    }
  }
  // A sprite's current frame on the screen, drawn at x, y plus its own place.
  static Area SpriteArea(const CSprite* sprite, int x, int y) {
    int32_t r[4] = {};
    sprite->GetRect(r);
    return {r[0] + x, r[1] + y, r[2] + x, r[3] + y};
  }
  // Pixels of a kind that the level's view shows over its burning ground:
  // near a burning node's place on the screen, off the display. A flame
  // stands on its node and rises above it; smoke rises higher.
  int FirePixels(const plat::gfx::image::Image& picture, bool (*kind)(uint32_t), int rise) const {
    CFireMatrix* fire = Level()->GetFire();
    const std::vector<Area> display = DisplayAreas();
    const int side = ScreenW() / 64, above = ScreenH() / rise, below = ScreenH() / 100;
    std::vector<uint8_t> seen(size_t(ScreenW()) * size_t(ScreenH()), 0);
    int count = 0;
    for (FireNode* node = fire != nullptr ? fire->GetActiveHead() : nullptr; node != nullptr;
         node = node->m_Next) {
      Point at;
      if (node->m_Intensity <= 0.0f || !OnScreen(node->m_Position, at)) continue;
      for (int y = std::max(at.y - above, 0); y <= std::min(at.y + below, int(picture.height) - 1); ++y)
        for (int x = std::max(at.x - side, 0); x <= std::min(at.x + side, int(picture.width) - 1); ++x) {
          uint8_t& done = seen[size_t(y) * size_t(ScreenW()) + size_t(x)];
          if (done != 0) continue;
          done = 1;
          if (!kind(PixelAt(picture, x, y))) continue;
          if (std::any_of(display.begin(), display.end(), [&](const Area& a) { return Inside(a, x, y); }))
            continue;
          ++count;
        }
    }
    return count;
  }
  int BurningNodes() const {
    CFireMatrix* fire = Level() != nullptr ? Level()->GetFire() : nullptr;
    int count = 0;
    for (FireNode* node = fire != nullptr ? fire->GetActiveHead() : nullptr; node != nullptr;
         node = node->m_Next)
      count += node->m_Intensity > 0.0f ? 1 : 0;
    return count;
  }
  // Once the level's fire burns, the camera the level opens with shows
  // its flames.
  void CheckFlames(const std::string& name) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(RunUntil(
        [&] {
          CloseObjectives();
          return BurningNodes() >= 100;
        },
        kPatience))
        << "the fire did not grow: " << BurningNodes() << " burning nodes";
    plat::gfx::image::Image picture;
    ASSERT_TRUE(TakePicture(name + "-flames", picture));
    // A hundred flame pixels on a 1024 x 768 screen, as many for its area
    // at another size.
    const int least = 100 * ScreenW() * ScreenH() / (1024 * 768);
    EXPECT_GT(FirePixels(picture, IsFlame, 16), least)
        << "no flames shown over " << BurningNodes() << " burning nodes";
  }
  // Smoke drifts over the burning level. It comes from nodes that burn low,
  // as they catch and as they die down: a moment when every node in view
  // burns high shows none, so a few frames are looked at until it shows.
  void CheckSmoke(const std::string& name) {
    SCOPED_TRACE(name);
    const int least = 500 * ScreenW() * ScreenH() / (1024 * 768);
    plat::gfx::image::Image picture;
    int smoke = 0;
    for (int look = 0; look < 8 && smoke <= least; ++look) {
      if (look > 0) Run(0.25);
      ASSERT_TRUE(TakePicture(name + "-smoke", picture));
      smoke = FirePixels(picture, IsSmoke, 8);
    }
    EXPECT_GT(smoke, least) << "no smoke over " << BurningNodes() << " burning nodes";
  }

  // The music the sound layer plays now: the files of the current music's
  // streams that have not ended.
  static std::vector<std::string> Music() {
    std::vector<std::string> files;
    const CDMusicScript* music = GetCurrentMusicScript();
    for (size_t i = 0; music != nullptr && i < music->GetStreamCount(); ++i) {
      const CVorbisActiveSound* stream = music->GetStreamSound(i);
      if (stream != nullptr && stream->GetStream() != nullptr && !stream->GetStream()->ended)
        files.emplace_back(std::filesystem::path(music->GetStreamFile(i)).filename().string());
    }
    return files;
  }
  void CheckMusic(const std::string& where) {
    EXPECT_TRUE(RunUntil([&] { return !Music().empty(); }, 30.0)) << "no music plays " << where;
  }

  // Where a button answers the pointer on the screen.
  Area HitArea(CUIButton* button) const {
    Area area{ScreenW(), ScreenH(), -1, -1};
    for (int y = 0; y < ScreenH(); ++y)
      for (int x = 0; x < ScreenW(); ++x) {
        if (!button->HitTest(x, y)) continue;
        area = {std::min(area.left, x), std::min(area.top, y), std::max(area.right, x),
                std::max(area.bottom, y)};
      }
    return area;
  }
  // The pointer resting on a purchase button: its tooltip is drawn beside
  // the pointer, clear of the button it names.
  void CheckTooltip(const std::string& name) {
    SCOPED_TRACE(name);
    CUIButton* button = nullptr;
    ForEachElement(Hud()->GetUIManager(), [&](CUIElement* element) {
      auto* candidate = dynamic_cast<CUIButton*>(element);
      if (button == nullptr && candidate != nullptr && candidate->m_Sprite != nullptr &&
          candidate->m_State != kUIHidden && !candidate->m_TooltipText.empty())
        button = candidate;
    });
    ASSERT_NE(button, nullptr) << "no button of the display has a tooltip";
    Point at;
    ASSERT_TRUE(ButtonPoint(button, at));
    vk::MouseMotionEvent(at.x, at.y);
    CUIListBox* box = Hud()->GetCursorMessageBox();
    ASSERT_TRUE(RunUntil([&] { return box->GetNumItems() > 0; }, 30.0))
        << "no tooltip for " << button->m_TooltipText;
    Run(0.2);
    plat::gfx::image::Image picture;
    ASSERT_TRUE(TakePicture(name + "-tooltip", picture));
    const Area pressed = HitArea(button);
    const int top = box->m_Rect[1] + box->m_MarginY, bottom = top + box->GetNumItems() * box->GetRowHeight();
    EXPECT_TRUE(bottom <= pressed.top || top >= pressed.bottom)
        << "the tooltip's rows " << top << ".." << bottom << " cross its button's " << pressed.top << ".."
        << pressed.bottom;
    EXPECT_GT(TextPixels(picture, {box->m_Rect[0], top, std::min(box->m_Rect[2], ScreenW()), bottom}), 40)
        << "the tooltip is not drawn";
    vk::MouseMotionEvent(ScreenW() / 2, ScreenH() / 2);
    Run(0.2);
  }

  // With a crew member selected by a click, `D` pressed and let go inside
  // one frame puts the command layer into laying a dug line; a right click
  // takes the order back.
  void QuickLineOrder() {
    Point at;
    const auto crewInView = [&] {
      for (uint32_t id : Level()->GetUnitList()) {
        CVNUnit* unit = CUnitLevel::GetUnit(id);
        const char* type = unit != nullptr ? unit->Type().Name : nullptr;
        if (type != nullptr && std::string(type) == "crew" && OnScreen(unit->GetPosition(), at)) return true;
      }
      return false;
    };
    ASSERT_TRUE(RunUntil(crewInView, kPatience)) << "no crew in the camera's view";
    Click(at);
    Run(0.6);  // past the double-click time
    ASSERT_FALSE(Commands()->GetSelection().empty())
        << "the crew at " << at.x << "," << at.y << " was not selected";
    vk::KeyEvent('D', true, false);
    vk::KeyEvent('D', false, false);
    EXPECT_TRUE(RunUntil([&] { return Commands()->GetCommandMode() == kModeNarrowLine; }, 10.0))
        << "a quick D was lost";
    Click(at, vk::kMouseRight);
    EXPECT_TRUE(RunUntil([&] { return Commands()->GetCommandMode() == kModeNone; }, 10.0));
  }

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

  // What the player reads on the display: money, wind and the fire
  // statistics each drawn with text.
  void CheckDisplayTexts(const std::string& name) {
    SCOPED_TRACE(name);
    CHUD* hud = Hud();
    ASSERT_NE(hud, nullptr);
    CheckMusic("in the level");
    // The statistics fill in over the first seconds.
    ASSERT_TRUE(RunUntil([&] { return hud->GetStatLabels()->GetNumItems() > 0; }, kPatience));
    CloseObjectives();
    plat::gfx::image::Image picture;
    ASSERT_TRUE(TakePicture(name, picture));
    EXPECT_EQ(int(picture.width), ScreenW());
    EXPECT_EQ(int(picture.height), ScreenH());
    const struct {
      const char* what;
      Area area;
    } texts[] = {{"money", RectOf(hud->GetMoneyText())},
                 {"wind", RectOf(hud->GetWindText())},
                 {"fire statistics", RectOf(hud->GetStatLabels())}};
    const std::vector<Area> panels = DisplayAreas();
    for (const auto& text : texts) {
      // Inside the box only, clear of its panel's frame: a box may reach
      // past its panel (the money's runs onto the minimap's rim), whose
      // rims would pass for text.
      Area inside{text.area.left + 3, text.area.top + 2, text.area.right - 3, text.area.bottom - 2};
      const Point middle{(text.area.left + text.area.right) / 2, (text.area.top + text.area.bottom) / 2};
      const Area* under = nullptr;
      for (const Area& panel : panels)
        if (Inside(panel, middle.x, middle.y) &&
            (under == nullptr || (panel.right - panel.left) * (panel.bottom - panel.top) <
                                     (under->right - under->left) * (under->bottom - under->top)))
          under = &panel;
      if (under != nullptr)
        inside = {std::max(inside.left, under->left + 3), std::max(inside.top, under->top + 3),
                  std::min(inside.right, under->right - 3), std::min(inside.bottom, under->bottom - 3)};
      EXPECT_GT(TextPixels(picture, inside), 12)
          << "no " << text.what << " drawn at " << text.area.left << "," << text.area.top << " - "
          << text.area.right << "," << text.area.bottom;
    }
  }

  // The display's message panel slides up with the level's first message
  // (the tutorial warns of its wind shift) and shows its text.
  void CheckMessagePanel(const std::string& name) {
    SCOPED_TRACE(name);
    CHUD* hud = Hud();
    ASSERT_NE(hud, nullptr);
    CUIButtonGroup* banner = hud->GetBannerPanel();
    auto* backdrop = dynamic_cast<CUISprite*>(banner->FindElement(kHudBanner));
    ASSERT_TRUE(backdrop != nullptr && backdrop->m_Sprite != nullptr);
    ASSERT_TRUE(RunUntil(
        [&] {
          CloseObjectives();
          return hud->GetBannerText()->GetNumItems() > 0 && hud->GetMessages().m_BannerSlideState == 0;
        },
        kPatience))
        << "no message came to the display";
    plat::gfx::image::Image picture;
    ASSERT_TRUE(TakePicture(name + "-message", picture));
    // At rest the panel lies inside the window, clear of the display's
    // other panels and buttons.
    const Area panel =
        SpriteArea(backdrop->m_Sprite, banner->m_OffsetX + backdrop->m_X, banner->m_OffsetY + backdrop->m_Y);
    EXPECT_TRUE(panel.left >= 0 && panel.top >= 0 && panel.right < ScreenW() && panel.bottom < ScreenH())
        << "the message panel at " << Describe(panel) << " runs out of the window";
    for (const Area& other : DisplayAreas(backdrop->m_Sprite)) {
      EXPECT_FALSE(Overlap(panel, other))
          << "the message panel at " << Describe(panel) << " runs under " << Describe(other);
    }
    const Area text = RectOf(hud->GetBannerText());
    const Area inside{text.left + banner->m_OffsetX + 3, text.top + banner->m_OffsetY + 2,
                      text.right + banner->m_OffsetX - 3, text.bottom + banner->m_OffsetY - 2};
    EXPECT_GT(TextPixels(picture, inside), 150)
        << "the message '" << hud->GetBannerText()->GetItem(0) << "' is not drawn at " << inside.left << ","
        << inside.top << " - " << inside.right << "," << inside.bottom;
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
  // One instant-action scenario from the play selection: left at once, or
  // the fifth of summer (its fires in the brush at the forest's edge)
  // played until it is held, its burnt plants looked at on the way. Held,
  // it is scored for every measure, the lives and buildings it lost among
  // them. Double speed: at the fastest the fire outruns the player.
  enum class Ending { kLeftAtOnce, kHeld };
  void PlayInstantAction(const std::string& name, Ending ending = Ending::kLeftAtOnce) {
    if (Top() != "PlaySelectScreen") ToPlaySelect();
    if (HasFatalFailure()) return;
    Key('I');
    ASSERT_TRUE(WaitFor("InstantActionScreen")) << Top();
    Run(0.3);
    CheckPage("instant-action");
    if (ending == Ending::kHeld) {
      ASSERT_NO_FATAL_FAILURE(ClickButton(CInstantActionScreen::kSeasonRightArrow));
      Run(0.3);
      for (int i = 0; i < 4; ++i) {
        ASSERT_NO_FATAL_FAILURE(ClickButton(CInstantActionScreen::kRightArrow));
        Run(0.3);
      }
    }
    Key(vk::VK_RETURN);
    ASSERT_TRUE(EnterLevel()) << Top();
    CheckDisplayTexts(name);
    if (HasFatalFailure()) return;
    if (ending == Ending::kHeld) {
      ASSERT_NO_FATAL_FAILURE(DoubleSpeed());
      ASSERT_NO_FATAL_FAILURE(CheckBurntGround(name));
      ASSERT_TRUE(PlayToAPass(name));
    }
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
    Run(0.0);
    vk::KeyEvent(vk::VK_ESCAPE, false, false);
    Run(0.0);
  }
  // Game time at the display's fastest speed, by its button.
  void FastestSpeed() { Speed(kHudSpeed3, 2); }
  // Game time at the display's double speed, by its button.
  void DoubleSpeed() { Speed(kHudSpeed2, 1); }
  void Speed(int buttonId, int32_t speed) {
    CloseObjectives();
    Point button;
    ASSERT_TRUE(ButtonPoint(Hud()->FindElement(buttonId), button));
    Click(button);
    ASSERT_EQ(Logic()->GetGameSpeed(), speed);
  }
  // A level played by the mouse as a tutorial's orders say, until its
  // results come: every four seconds of game time the player buys what the
  // purchase panel offers of crews, engines and helicopters, holds the game
  // (Space), takes the camera by the minimap to where the units and the
  // flames nearest them show, picks each unit in view with a click and sends
  // it with a right click on the flames nearest it (water where it burns),
  // and lets the game go on.
  bool PlayerToResults(double seconds) {
    double last = -10.0;
    return RunUntil(
        [&] {
          const std::string top = Top();
          if (top == "ObjectiveScreen") {
            CloseObjectives();
          } else if (top == "ChallengeLogic" && Level() != nullptr && Level()->GetGameTime() - last >= 4.0) {
            PlayerTurn();
            last = Level() != nullptr ? Level()->GetGameTime() : last;
          }
          return Top() == "ResultsScreen";
        },
        seconds);
  }
  // A level played until it is passed: a player who loses one retries it
  // from its results (the scripted player's turns come by game time, but a
  // loaded machine's frames can still let the fire outrun them); three tries
  // at most.
  bool PlayToAPass(const std::string& name) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
      if (!PlayerToResults(600.0)) {
        ADD_FAILURE() << name << ": no results; on top " << Top();
        return false;
      }
      auto* results = dynamic_cast<CResultsScreen*>(GetAppWorld()->FindLayerByName("ResultsScreen"));
      if (results == nullptr) return false;
      if (results->GetScore().m_Passed != 0) return true;
      if (attempt == 3) break;
      Point retry;
      if (!ButtonPoint(results->GetUIManager()->FindElement(1), retry)) {
        ADD_FAILURE() << name << ": the results have no Retry";
        return false;
      }
      Click(retry);
      if (!RunUntil([&] { return Top() != "ResultsScreen"; }, kPatience)) return false;
    }
    ADD_FAILURE() << name << " was lost three times by the scripted player";
    return false;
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
        QuickClick(at);
        QuickClick(flame, vk::kMouseRight);
      }
    }
    Key(vk::VK_SPACE);
  }
  // A click as quick as a hand's on a held game: the pointer there in one
  // frame, pressed in the next, released in the one after.
  void QuickClick(Point p, int button = vk::kMouseLeft) {
    Press(button, p, 0.0);
    Release(button, p, 0.0);
  }
  bool PauseSignShown() const {
    const CUIElement* sign = Hud() != nullptr ? Hud()->FindElement(kHudPauseSign) : nullptr;
    return sign != nullptr && sign->m_State != kUIHidden;
  }
  // From the results through any promotion back to the menus: each page
  // shows text and a button; Continue, then (should the level still run
  // below) Escape, Exit, Yes.
  void BackToTheMenus(const std::string& name, bool listenAfterResults = false) {
    auto inMenus = [&] {
      const std::string top = Top();
      return top == "MainScreen" || top == "PlaySelectScreen" || top == "ChallengeScreen";
    };
    const auto until = Clock::now() + std::chrono::duration<double>(3 * kPatience);
    while (!inMenus() && Clock::now() < until && !HasFatalFailure()) {
      const std::string top = Top();
      if (top == "ResultsScreen") {
        ASSERT_NO_FATAL_FAILURE(ContinueFromResults(name, listenAfterResults));
      } else if (top == "PromotionScreen") {
        ASSERT_NO_FATAL_FAILURE(ClosePromotion(name));
      } else if (top == "ObjectiveScreen") {
        Key(vk::VK_ESCAPE);
      } else if (top == "ChallengeLogic" && PauseSignShown()) {
        // The player's hold (Space) landed in the level's last frame: the
        // level reads "Paused" after its results; Resume first.
        Point resume;
        ASSERT_TRUE(ButtonPoint(Hud()->FindElement(kHudResume), resume));
        Click(resume);
        ASSERT_FALSE(PauseSignShown());
      } else if (Level() != nullptr && top != "ExitMenu" && top != "AreYouSure" && top != "LoadScreen") {
        LeaveLevel();
      } else {
        Run(0.2);
      }
    }
    ASSERT_TRUE(RunUntil(inMenus, kPatience)) << Top();
    Run(0.3);
  }

  // What the results say, drawn: after a challenge its end message and
  // whether it was passed; after instant action, once revealed, the score
  // of every measure, the best score before and the new one. Then
  // Continue, and the level plays on; listened to, its music goes on after
  // the results' sting.
  void ContinueFromResults(const std::string& name, bool listen) {
    auto* results = dynamic_cast<CResultsScreen*>(TopPage());
    ASSERT_NE(results, nullptr);
    if (!results->IsChallenge()) {
      ASSERT_TRUE(RunUntil([&] { return results->GetRevealStage() >= 18; }, kPatience))
          << "the scores stopped at stage " << results->GetRevealStage();
    }
    Run(1.0);
    plat::gfx::image::Image picture;
    ASSERT_NO_FATAL_FAILURE(CheckPage(name + "-ResultsScreen", &picture));
    const auto drawn = [&](const Area& area) {
      return TextPixels(picture, {area.left + 2, area.top + 2, area.right - 2, area.bottom - 2});
    };
    if (results->IsChallenge()) {
      // Two lines at least: the end message and the verdict, the one the
      // score says.
      EXPECT_GT(drawn(RectOf(results->GetMessage())), 400) << "the end message is not drawn";
      const auto bare = [](std::string text) {
        std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
        return text;
      };
      std::string said;
      for (uint32_t i = 0; results->GetMessage()->GetLine(i) != nullptr; ++i)
        said += results->GetMessage()->GetLine(i);
      const char* verdict = hud::Translated(results->GetScore().m_Passed != 0 ? "RPassed" : "RFail");
      EXPECT_FALSE(bare(verdict).empty());
      EXPECT_NE(bare(said).find(bare(verdict)), std::string::npos) << "the results say '" << said << "'";
    } else {
      CUIListBox* scores = results->GetScores();
      ASSERT_NE(scores, nullptr);
      // A score's line ends in a line break: the list's last line is the
      // empty one after the last score.
      int shown = 0;
      for (int i = 0; i < scores->GetNumItems(); ++i) {
        const std::string item = scores->GetItem(i);
        shown += item.empty() ? 0 : 1;
        EXPECT_NE(item.rfind("-0.00", 0), 0u) << "score " << i << ": " << item;
      }
      EXPECT_EQ(shown, 7) << "a score for each measure";
      EXPECT_GT(drawn(RectOf(scores)), 7 * 40) << "the scores are not drawn";
      EXPECT_GT(drawn(RectOf(results->GetMeasures())), 5 * 60) << "the measures are not drawn";
      EXPECT_GT(drawn(RectOf(results->GetPreviousBestField())), 40) << "the best score before is not drawn";
      EXPECT_GT(drawn(RectOf(results->GetScoreField())), 40) << "the score is not drawn";
      const char* line = results->GetScoreField() != nullptr ? results->GetScoreField()->GetLine(0) : nullptr;
      const std::string score = line != nullptr ? line : "";
      EXPECT_NE(score.rfind("-0.00", 0), 0u) << "your score: " << score;
    }
    if (listen) {
      // The results' sting plays once and the level's music follows it,
      // while the results stay up and the level stands. (A stream thread
      // starved by a busy machine may miss the hand-over and play the
      // sting again: music all the same, unlike silence.)
      const auto since = Clock::now();
      const auto goesOn = [&] {
        const std::vector<std::string> files = Music();
        const bool sting = std::all_of(files.begin(), files.end(), [](const std::string& file) {
          return file == "win.ogg" || file == "lose.ogg";
        });
        return !files.empty() && (!sting || Clock::now() - since > std::chrono::seconds(20));
      };
      EXPECT_TRUE(RunUntil(goesOn, 60.0)) << "the music stopped after the results' sting";
    }
    auto* button = dynamic_cast<CUIButton*>(results->GetUIManager()->FindElement(2));
    Point at;
    ASSERT_TRUE(ButtonPoint(button, at)) << "no Continue on the results";
    Click(at);
    ASSERT_TRUE(RunUntil([&] { return Top() != "ResultsScreen"; }, kPatience));
  }

  // The promotion shows its words; a click on it where the page it hides
  // has a control (the main menu's Options) closes it and starts nothing
  // on that page.
  void ClosePromotion(const std::string& name) {
    Run(1.0);
    plat::gfx::image::Image picture;
    ASSERT_NO_FATAL_FAILURE(CheckPage(name + "-PromotionScreen", &picture));
    // The words stand on the rank's backdrop, right of its emblem.
    auto* backdrop = dynamic_cast<CUISprite*>(TopPage()->GetUIManager()->GetElement(0));
    ASSERT_TRUE(backdrop != nullptr && backdrop->m_Sprite != nullptr);
    const Area words{backdrop->m_X + 180, backdrop->m_Y + 8,
                     backdrop->m_X + backdrop->m_Sprite->GetWidth() - 8,
                     backdrop->m_Y + backdrop->m_Sprite->GetHeight() - 8};
    EXPECT_GT(WordPixels(picture, words), 1000) << "the promotion says nothing";
    CUIActionLayer* below = nullptr;
    bool above = true;
    const auto& layers = GetAppWorld()->GetLayers();
    for (auto it = layers.rbegin(); it != layers.rend() && below == nullptr; ++it) {
      const std::string layer = (*it)->GetName();
      if ((*it)->IsDead() || layer == "MessageManager") continue;
      if (above) {
        above = layer != "PromotionScreen";
        continue;
      }
      below = dynamic_cast<CUIActionLayer*>(*it);
    }
    ASSERT_NE(below, nullptr) << "no page under the promotion";
    const std::string page = below->GetName();
    CUIElement* control =
        page == "MainScreen" ? below->GetUIManager()->FindElement(2) : FirstButton(below->GetUIManager());
    Point at;
    ASSERT_TRUE(ButtonPoint(control, at)) << "no control on " << page;
    Click(at);
    ASSERT_TRUE(RunUntil([&] { return Top() != "PromotionScreen"; }, kPatience));
    // What the click would have started shows within a few frames.
    for (int frame = 0; frame < 20; ++frame) Loop();
    Run(0.5);
    ASSERT_EQ(Top(), page) << "the click on the promotion reached the page below it";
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
  void CheckPage(const std::string& name, plat::gfx::image::Image* shown = nullptr) {
    SCOPED_TRACE(name);
    plat::gfx::image::Image own;
    plat::gfx::image::Image& picture = shown != nullptr ? *shown : own;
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
  // On a 1024 x 768 desktop, full screen as a first start sets it. The
  // texture fonts are rendered by this start (no cache of them yet), kept
  // across its levels and cached for the next start.
  for (const std::string& file : FontCaches()) std::filesystem::remove(file);
  ASSERT_NO_FATAL_FAILURE(Start("1024x768x24"));
  ASSERT_NO_FATAL_FAILURE(ToMainMenu());
  ASSERT_NO_FATAL_FAILURE(CheckMusic("on the main menu"));
  ASSERT_NO_FATAL_FAILURE(CheckPage("main"));
  ASSERT_NO_FATAL_FAILURE(ToChallenges());
  ASSERT_NO_FATAL_FAILURE(CheckPage("challenges"));
  ASSERT_NO_FATAL_FAILURE(StartSelectedChallenge());
  ASSERT_NO_FATAL_FAILURE(CheckDisplayTexts("tutorial1"));
  ASSERT_NO_FATAL_FAILURE(QuickLineOrder());
  ASSERT_NO_FATAL_FAILURE(CheckTooltip("tutorial1"));
  ASSERT_NO_FATAL_FAILURE(FastestSpeed());
  ASSERT_NO_FATAL_FAILURE(CheckFlames("tutorial1"));
  ASSERT_NO_FATAL_FAILURE(CheckMessagePanel("tutorial1"));
  ASSERT_NO_FATAL_FAILURE(CheckSmoke("tutorial1"));
  ASSERT_NO_FATAL_FAILURE(CheckGoals("tutorial1"));
  ASSERT_TRUE(PlayToAPass("tutorial1"));
  ASSERT_NO_FATAL_FAILURE(BackToTheMenus("tutorial1", true));

  // The second tutorial, the second level of the run.
  ASSERT_NO_FATAL_FAILURE(ToChallenges());
  ASSERT_NO_FATAL_FAILURE(SelectRow(1));
  ASSERT_NO_FATAL_FAILURE(StartSelectedChallenge());
  ASSERT_NO_FATAL_FAILURE(CheckDisplayTexts("tutorial2"));
  ASSERT_NO_FATAL_FAILURE(FastestSpeed());
  ASSERT_NO_FATAL_FAILURE(CheckGoals("tutorial2"));
  ASSERT_TRUE(PlayToAPass("tutorial2"));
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

  // The next start in a window, F12 held as it starts: 800 x 600. Its
  // texture fonts come from caches an older version wrote.
  ASSERT_NO_FATAL_FAILURE(AsOlderFontCaches());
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
  ASSERT_NO_FATAL_FAILURE(FastestSpeed());
  ASSERT_NO_FATAL_FAILURE(CheckFlames("tutorial1"));
  ASSERT_NO_FATAL_FAILURE(CheckMessagePanel("tutorial1"));
  ASSERT_NO_FATAL_FAILURE(CheckSmoke("tutorial1"));
  ASSERT_NO_FATAL_FAILURE(BackToTheMenus("tutorial1"));
  ASSERT_NO_FATAL_FAILURE(ToMainMenuFromMenus());
  ASSERT_NO_FATAL_FAILURE(PlayInstantAction("instant-summer", Ending::kHeld));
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
  ASSERT_NO_FATAL_FAILURE(FastestSpeed());
  ASSERT_NO_FATAL_FAILURE(CheckFlames("tutorial1"));
  ASSERT_NO_FATAL_FAILURE(CheckMessagePanel("tutorial1"));
  ASSERT_NO_FATAL_FAILURE(CheckSmoke("tutorial1"));
  ASSERT_NO_FATAL_FAILURE(BackToTheMenus("tutorial1"));
  ASSERT_NO_FATAL_FAILURE(ToMainMenuFromMenus());
  ASSERT_NO_FATAL_FAILURE(PlayInstantAction("instant"));
  ASSERT_NO_FATAL_FAILURE(Quit());
}

}  // namespace
