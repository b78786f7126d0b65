// Each front-end page (main menu, play choice, profile, challenges, instant
// action, options, credits, the mascot's menus), and the display and the
// results screen of the shipped demo scenario played to its end (the map's
// buttons clear of the drawn map, the fire panel's lines inside it over each
// fuel; the results' rows once
// revealed: each score beside its label, each measure on its bar), drawn with the shipped data
// through the world's own frames onto the OpenGL device (SDL's off-screen
// driver) at 800 x 600 and 1024 x 768, read back, and checked widget by
// widget: every shown button and every list lies on its page (the centred
// backdrop), every button's rectangle holds a caption or a picture (pixels
// that stand out of its face), and no two widgets overlap. The pictures are
// saved in the build folder ("screen-pictures/<page>-<width>.ppm") for a
// person to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WorldFrames.h"
#include "core/settings/SettingsData.h"
#include "fire/FireMatrix.h"
#include "framework/application/AppShell.h"
#include "framework/level/SwoopCam.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/ChallengeScreens.h"
#include "rules/RulesHost.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/ChallengeScreen.h"
#include "screens/ChallengeScreenOpener.h"
#include "screens/CommandLayer.h"
#include "screens/CreditsScreen.h"
#include "screens/HUD.h"
#include "screens/HUDMinimap.h"
#include "screens/InstantActionScreen.h"
#include "screens/MainScreen.h"
#include "screens/OptionsScreen.h"
#include "screens/PellowLearnScreen.h"
#include "screens/PellowMainScreen.h"
#include "screens/PlaySelectScreen.h"
#include "screens/PlayerProfile.h"
#include "screens/ResultsScreen.h"
#include "screens/SelectProfileScreen.h"
#include "screens/ShellScreen.h"
#include "tests/screens/ScopedPlayerInterface.h"
#include "ui/ArtSet.h"
#include "ui/Font.h"
#include "ui/Sprite.h"
#include "ui/UIButton.h"
#include "ui/UIButtonGroup.h"
#include "ui/UIInputEvent.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UIScrollBar.h"
#include "ui/UIScrollListBox.h"
#include "ui/UISprite.h"
#include "ui/UITextField.h"

namespace {

struct Widget {
  std::string name;
  int32_t rect[4];  // left, top, right, bottom, inclusive
  bool button;
  bool text;     // a line of a list or a text field that holds text
  bool shifted;  // in a group that draws its members shifted (a panel that slides)
};

bool Overlap(const Widget& a, const Widget& b) {
  return a.rect[0] <= b.rect[2] && b.rect[0] <= a.rect[2] && a.rect[1] <= b.rect[3] && b.rect[1] <= a.rect[3];
}

struct Size {
  int width, height;
};

class ScreenLayout : public ::testing::TestWithParam<Size> {
 protected:
  // The player interface's parts of the units' host while the case runs.
  std::optional<vntest::ScopedPlayerInterface> m_PlayerInterface;
  std::optional<vntest::ScopedProgramChallengeScreens> m_ChallengeScreens;
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
    if (GetAdapterCount() == 0) GTEST_SKIP() << "no SDL video for the OpenGL back end";
    std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data", std::filesystem::copy_options::recursive);
    *GetPlayerProfile() = CPlayerProfile();
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    m_Renderer = m_World->EnsureDeviceRasterizer();
    ASSERT_NE(m_Renderer, nullptr);
    CSettingsData mode;
    mode.m_Width = GetParam().width;
    mode.m_Height = GetParam().height;
    mode.m_BitsPerPixel = 32;
    ASSERT_TRUE(m_Renderer->Init(nullptr, mode, false));
    m_World->GetRenderContext()->Init(m_Renderer, nullptr);
  }
  void TearDown() override {
    m_World.reset();
    m_ChallengeScreens.reset();
    m_PlayerInterface.reset();
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
    *GetPlayerProfile() = CPlayerProfile();
  }

  int W() const { return GetParam().width; }
  int H() const { return GetParam().height; }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) m_World->RunFrame(MinStep, MinStep, MinStep, MinStep, FrameBudget);
  }

  // The back buffer as 0x00RRGGBB, top row first.
  std::vector<uint32_t> Picture() {
    std::vector<uint32_t> pixels;
    CSurfaceLock* lock = m_Renderer->LockBackBuffer();
    if (lock == nullptr || lock->m_Pixels == nullptr) return pixels;
    for (int y = 0; y < H(); ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lock->m_Pixels) +
                                                          size_t(y) * lock->m_Pitch);
      for (int x = 0; x < W(); ++x) pixels.push_back(row[x] & 0xFFFFFFu);
    }
    m_Renderer->UnlockBackBuffer();
    return pixels;
  }

  void Save(const std::string& page, const std::vector<uint32_t>& pixels) const {
    const std::filesystem::path folder = std::filesystem::path(VN_BUILD_DIR) / "screen-pictures";
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / (page + "-" + std::to_string(W()) + ".ppm"), std::ios::binary);
    out << "P6\n" << W() << " " << H() << "\n255\n";
    for (uint32_t c : pixels) {
      const char rgb[3] = {char(c >> 16), char(c >> 8), char(c)};
      out.write(rgb, 3);
    }
  }

  // The shown widgets of the layer, at their places on the screen: its
  // buttons and lists, and the buttons, lists and text of its groups (a
  // group may draw its members shifted).
  static std::vector<Widget> Widgets(CUIActionLayer* layer) {
    std::vector<Widget> widgets;
    Collect(layer->GetUIManager(), "element ", 0, 0, widgets);
    return widgets;
  }
  static void Collect(CUIManager* ui, const std::string& prefix, int dx, int dy, std::vector<Widget>& widgets) {
    const auto add = [&widgets, dx, dy](const std::string& name, const int32_t rect[4], bool button, bool text) {
      Widget w{name, {rect[0] + dx, rect[1] + dy, rect[2] + dx, rect[3] + dy}, button, text, dx != 0 || dy != 0};
      widgets.push_back(w);
    };
    const auto addButton = [&add](const std::string& name, CUIButton* button) {
      if (button == nullptr || button->m_State == kUIHidden || button->m_Sprite == nullptr ||
          !button->m_Sprite->HasFrame())
        return;
      int32_t rect[4];
      button->m_Sprite->GetRect(rect);
      add(name, rect, true, false);
    };
    for (int i = 0; i < ui->GetNumElements(); ++i) {
      CUIElement* element = ui->GetElement(i);
      if (element == nullptr || element->m_State == kUIHidden) continue;
      const std::string name = prefix + std::to_string(element->m_Id);
      int32_t rect[4];
      if (auto* button = dynamic_cast<CUIButton*>(element)) {
        addButton(name, button);
      } else if (auto* list = dynamic_cast<CUIScrollListBox*>(element)) {
        list->GetRect(rect);
        add(name + " (list)", rect, false, false);
        if (list->m_ScrollBar != nullptr && list->m_HiddenRows > 0) {
          addButton(name + " up arrow", list->m_ScrollBar->m_UpButton.get());
          addButton(name + " down arrow", list->m_ScrollBar->m_DownButton.get());
        }
      } else if (auto* group = dynamic_cast<CUIButtonGroup*>(element)) {
        if (group->m_Locked != 0) continue;
        const bool shift = group->m_UseOffset != 0;
        Collect(group, name + " / ", dx + (shift ? group->m_OffsetX : 0), dy + (shift ? group->m_OffsetY : 0),
                widgets);
      } else if (auto* lines = dynamic_cast<CUIListBox*>(element)) {
        // Each line as the list draws it: its text's width at its place in
        // the row, within the list's rectangle.
        if (lines->m_Font == nullptr) continue;
        const int32_t rows = std::max(lines->GetRowHeight(), 1);
        int32_t y = lines->m_Rect[1] + lines->m_MarginY;
        for (int item = 0; item < lines->GetNumItems() && y + rows - 1 <= lines->m_Rect[3]; ++item) {
          const char* text = lines->GetItem(item);
          if (text == nullptr || *text == 0) continue;
          const int w = lines->m_Font->GetTextWidth(text, -1, false);
          const int span = lines->m_Rect[2] - lines->m_Rect[0];
          const int offset = lines->m_Alignment == 1   ? (span - w) / 2
                             : lines->m_Alignment == 2 ? span - lines->m_MarginX - w
                                                       : lines->m_MarginX;
          const int32_t line[4] = {lines->m_Rect[0] + offset, y, std::min(lines->m_Rect[0] + offset + w - 1, lines->m_Rect[2]),
                                   y + rows - 1};
          if (HasText(text)) add(name + " line " + std::to_string(item) + " \"" + text + "\"", line, false, true);
          y += rows;
        }
      } else if (auto* field = dynamic_cast<CUITextField*>(element)) {
        bool text = false;
        for (uint32_t line = 0; line < field->GetStoredLineCount(); ++line) text = text || HasText(field->GetLine(line));
        if (!text) continue;
        field->GetRect(rect);
        // A left-aligned field takes the room its lines fill from its
        // corner, not its whole box: the display's unit counts stand in the
        // corners of their buttons.
        if (field->m_Alignment == 0 && field->GetFont() != nullptr) {
          int width = 1;
          for (uint32_t line = 0; line < field->GetStoredLineCount(); ++line)
            width = std::max(width, field->GetFont()->GetTextWidth(field->GetLine(line), -1, false));
          const int height = std::max(field->GetFont()->GetLineHeight(), 1) * int(field->GetStoredLineCount());
          rect[2] = std::min(rect[2], rect[0] + width - 1);
          rect[3] = std::min(rect[3], rect[1] + height - 1);
        }
        add(name + " (text)", rect, false, true);
      }
    }
  }
  static bool HasText(const char* text) {
    for (; text != nullptr && *text != 0; ++text)
      if (*text != ' ' && *text != '\n' && *text != '\r' && *text != '\t') return true;
    return false;
  }

  // Pixels of the rectangle's inside (a few pixels in from its rim) that
  // stand out of its face: the colour most of the inside has. A line of text
  // is measured by its glyphs' own width, with no rim to step over.
  static int InkPixels(const std::vector<uint32_t>& pixels, int width, const int32_t rect[4], int inset = 3) {
    std::map<uint32_t, int> counts;
    std::vector<uint32_t> inside;
    for (int y = rect[1] + inset; y <= rect[3] - inset; ++y) {
      for (int x = rect[0] + inset; x <= rect[2] - inset; ++x) {
        const uint32_t c = pixels[size_t(y) * size_t(width) + size_t(x)];
        inside.push_back(c);
        ++counts[c & 0xF0F0F0u];
      }
    }
    if (inside.empty()) return 0;
    const uint32_t face =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    int ink = 0;
    for (uint32_t c : inside) {
      int distance = 0;
      for (int s = 0; s < 24; s += 8) distance += std::abs(int(c >> s & 0xF0) - int(face >> s & 0xF0));
      if (distance > 150) ++ink;
    }
    return ink;
  }

  void Check(const std::string& page, CUIActionLayer* layer) {
    ASSERT_NE(layer, nullptr) << page;
    Frames(6);
    const std::vector<uint32_t> pixels = Picture();
    ASSERT_EQ(pixels.size(), size_t(W()) * size_t(H())) << page;
    Save(page, pixels);
    std::vector<Widget> widgets = Widgets(layer);
    // A sliding panel moved wholly off the screen is put away, not shown.
    std::erase_if(widgets, [&](const Widget& w) {
      return w.shifted && (w.rect[2] < 0 || w.rect[3] < 0 || w.rect[0] >= W() || w.rect[1] >= H());
    });
    // The page: the backdrop, centred on the screen.
    int32_t pageRect[4] = {0, 0, W() - 1, H() - 1};
    if (auto* shell = dynamic_cast<CShellScreen*>(layer)) {
      CSprite* backdrop = layer->GetArtSet() != nullptr ? layer->GetArtSet()->CreateSprite("Background") : nullptr;
      ASSERT_NE(backdrop, nullptr) << page;
      pageRect[0] = shell->GetOriginX();
      pageRect[1] = shell->GetOriginY();
      pageRect[2] = pageRect[0] + backdrop->GetWidth() - 1;
      pageRect[3] = pageRect[1] + backdrop->GetHeight() - 1;
    }
    EXPECT_GE(widgets.size(), 1u) << page;
    for (const Widget& w : widgets) {
      const bool onScreen = w.rect[0] >= 0 && w.rect[1] >= 0 && w.rect[2] < W() && w.rect[3] < H() &&
                            w.rect[0] < w.rect[2] && w.rect[1] < w.rect[3];
      EXPECT_TRUE(onScreen) << page << ": " << w.name << " at " << w.rect[0] << "," << w.rect[1] << " - "
                            << w.rect[2] << "," << w.rect[3];
      if (!onScreen) continue;
      const bool onPage = w.rect[0] >= pageRect[0] && w.rect[1] >= pageRect[1] && w.rect[2] <= pageRect[2] &&
                          w.rect[3] <= pageRect[3];
      EXPECT_TRUE(onPage) << page << ": " << w.name << " leaves the page";
      if (w.text) {
        EXPECT_GE(InkPixels(pixels, W(), w.rect, 0), 6) << page << ": " << w.name << " shows none of its text at "
                                                        << w.rect[0] << "," << w.rect[1] << " - " << w.rect[2] << ","
                                                        << w.rect[3];
        continue;
      }
      // A volume step is its own picture: a bar too narrow for a caption.
      if (!w.button || w.rect[2] - w.rect[0] < 24) continue;
      EXPECT_GE(InkPixels(pixels, W(), w.rect), 6) << page << ": " << w.name << " shows no caption or picture";
    }
    // The display's purchase counts (fields 200 to 239 of its purchase
    // panel) are drawn over the corners of their unit buttons on purpose.
    const auto onButtons = [&page](const Widget& w) {
      if (page.rfind("display", 0) != 0 || !w.text) return false;
      const size_t slash = w.name.rfind("/ ");
      const int id = slash == std::string::npos ? -1 : std::atoi(w.name.c_str() + slash + 2);
      return id >= 200 && id < 240;
    };
    for (size_t a = 0; a < widgets.size(); ++a) {
      for (size_t b = a + 1; b < widgets.size(); ++b) {
        if ((onButtons(widgets[a]) && !widgets[b].text) || (onButtons(widgets[b]) && !widgets[a].text)) continue;
        EXPECT_FALSE(Overlap(widgets[a], widgets[b]))
            << page << ": " << widgets[a].name << " overlaps " << widgets[b].name;
      }
    }
  }

  // The rows of the picture, from top to bottom, that hold ink in the
  // rectangle: runs of rows with an inked pixel, gaps of up to three rows
  // (an i's dot) bridged. Ink is the screens' orange and gold text: a red
  // brighter than any backdrop, bar or rim of the results screen.
  static std::vector<std::pair<int, int>> InkBands(const std::vector<uint32_t>& pixels, int width, int left,
                                                   int top, int right, int bottom) {
    std::vector<std::pair<int, int>> bands;
    for (int y = top; y <= bottom; ++y) {
      bool ink = false;
      for (int x = left; x <= right && !ink; ++x)
        ink = (pixels[size_t(y) * size_t(width) + size_t(x)] >> 16 & 0xFF) >= 160;
      if (!ink) continue;
      if (!bands.empty() && y - bands.back().second <= 4) {
        bands.back().second = y;
      } else {
        bands.emplace_back(y, y);
      }
    }
    return bands;
  }

  // The instant-action results with every measure revealed: each score
  // stands on the line of its label (the five measures, lives and buildings
  // lost), and each measure's text on its bar.
  void CheckResultRows(CResultsScreen* results) {
    ASSERT_NE(results, nullptr);
    ASSERT_FALSE(results->IsChallenge());
    UIInputEvent skip;
    skip.control = 5;
    results->HandleInput(skip);
    for (int i = 0; i < 50 && results->GetRevealStage() < CResultsScreen::kRevealStages; ++i) Frames(1);
    ASSERT_EQ(results->GetRevealStage(), CResultsScreen::kRevealStages);
    Frames(2);
    const std::vector<uint32_t> pixels = Picture();
    ASSERT_EQ(pixels.size(), size_t(W()) * size_t(H()));
    Save("results-revealed", pixels);
    CSprite* backdrop = results->GetArtSet()->CreateSprite("Backdrop");
    ASSERT_NE(backdrop, nullptr);
    const int x0 = (W() - backdrop->GetWidth()) / 2, y0 = (H() - backdrop->GetHeight()) / 2;
    // Between the column heads and the previous best.
    const auto labels = InkBands(pixels, W(), x0 + 10, y0 + 90, x0 + 170, y0 + 440);
    const auto scores = InkBands(pixels, W(), x0 + 563, y0 + 90, x0 + 676, y0 + 440);
    const char* names[] = {"area",  "grass",      "young trees",   "mature trees",
                           "money", "lives lost", "buildings lost"};
    ASSERT_EQ(labels.size(), 7u) << "the rows' labels";
    ASSERT_EQ(scores.size(), 7u) << "a score for each row";
    for (size_t i = 0; i < labels.size(); ++i) {
      const int label = labels[i].first + labels[i].second, score = scores[i].first + scores[i].second;
      EXPECT_LE(std::abs(label - score), 2 * 3)
          << names[i] << ": its score's middle at " << score / 2 << ", its label's at " << label / 2;
    }
    for (int i = 0; i < CResultsScreen::kBars; ++i) {
      CUISprite* bar = results->GetBar(i);
      ASSERT_NE(bar, nullptr);
      int32_t rect[4];
      bar->m_Sprite->GetRect(rect);
      const int left = rect[0] + bar->m_X, top = rect[1] + bar->m_Y, right = rect[2] + bar->m_X,
                bottom = rect[3] + bar->m_Y;
      const auto text = InkBands(pixels, W(), left, top - 12, right, bottom + 12);
      ASSERT_EQ(text.size(), 1u) << names[i] << ": one line of text on its bar";
      EXPECT_LE(std::abs(text[0].first + text[0].second - (top + bottom)), 2 * 5)
          << names[i] << ": the text's middle at " << (text[0].first + text[0].second) / 2
          << ", the bar's at " << (top + bottom) / 2;
    }
  }

  // The map's filter, zoom and smoke buttons once the map is drawn: each
  // shows the same pixels as with the map left out (the ring and the
  // compass cover none of them), and a click on its middle latches it
  // without moving the camera (no map lies under it).
  void CheckMapButtons(CHUD* hud) {
    ASSERT_NE(hud, nullptr);
    CHUDMinimap& map = hud->GetMinimap();
    for (int i = 0; i < 300 && map.m_MapDrawing == 0; ++i) Frames(1);
    ASSERT_EQ(map.m_MapDrawing, 1) << "the map was never drawn";
    map.m_MapRefreshTime = 0.0f;
    Frames(1);
    const std::vector<uint32_t> drawn = Picture();
    map.m_MapDrawing = 0;
    Frames(1);
    const std::vector<uint32_t> bare = Picture();
    map.m_MapDrawing = 1;
    ASSERT_EQ(drawn.size(), size_t(W()) * size_t(H()));
    ASSERT_EQ(bare.size(), drawn.size());
    CSwoopCam* camera = GetVarnholtLevel()->GetSwoopCam();
    ASSERT_NE(camera, nullptr);
    for (int32_t id = kHudFirstFilter; id <= kHudSmoke; ++id) {
      auto* button = dynamic_cast<CUIButton*>(hud->FindElement(id));
      ASSERT_NE(button, nullptr) << "button " << id;
      ASSERT_NE(button->m_Sprite, nullptr) << "button " << id;
      int32_t r[4];
      button->m_Sprite->GetRect(r);
      ASSERT_TRUE(r[0] >= 0 && r[1] >= 0 && r[2] < W() && r[3] < H()) << "button " << id;
      int covered = 0;
      for (int y = r[1]; y <= r[3]; ++y) {
        for (int x = r[0]; x <= r[2]; ++x) {
          const size_t at = size_t(y) * size_t(W()) + size_t(x);
          int distance = 0;
          for (int c = 0; c < 24; c += 8)
            distance += std::abs(int(drawn[at] >> c & 0xFF) - int(bare[at] >> c & 0xFF));
          covered += distance > 48 ? 1 : 0;
        }
      }
      EXPECT_EQ(covered, 0) << "button " << id << " at " << r[0] << "," << r[1] << " - " << r[2] << ","
                            << r[3] << ": pixels covered by the map";
      // A click, and a second to let it go again (the zoom button shows
      // the large map instead of staying down).
      for (int click = 0; click < 2; ++click) {
        const C3DVector focus = camera->m_FocalPoint;
        for (int32_t code : {kRawMouseLeftDown, kRawMouseLeftUp}) {
          UIInputEvent event;
          event.control = code;
          event.x = float(r[0] + r[2]) / 2.0f;
          event.y = float(r[1] + r[3]) / 2.0f;
          hud->HandleInput(event);
        }
        EXPECT_EQ(camera->m_FocalPoint, focus) << "a click on button " << id << " moved the camera";
        Frames(1);
        if (click == 0) {
          EXPECT_TRUE(id == kHudZoom ? map.m_LargeMapShown != 0 : button->IsHighlighted())
              << "button " << id << " took no click";
        }
      }
    }
  }

  // The fire statistics with the cursor over each fuel the level has: every
  // line of the three lists lies inside the statistics panel, and the fuel's
  // name reads whole (no bracket left open, as a results line's start has).
  void CheckFirePanel(CHUD* hud) {
    ASSERT_NE(hud, nullptr);
    CVarnholtLevel* level = GetVarnholtLevel();
    CFireMatrix* fire = level->GetFire();
    auto* commands = dynamic_cast<CCommandLayer*>(level->GetCommandLayer());
    ASSERT_TRUE(fire != nullptr && commands != nullptr && level->GetPatchGrid() != nullptr);
    // A point of each fuel, on either layer.
    const CBox bounds = level->GetPatchGrid()->GetBounds();
    std::map<int, C3DVector> points;
    for (int i = 0; i < 64; ++i) {
      for (int j = 0; j < 64; ++j) {
        const C3DVector p(bounds.min.x + (bounds.max.x - bounds.min.x) * (float(i) + 0.5f) / 64.0f,
                          bounds.min.y + (bounds.max.y - bounds.min.y) * (float(j) + 0.5f) / 64.0f, 0.0f);
        for (int layer = 0; layer < 2; ++layer) points.emplace(fire->GetFuelTypeAt(p, layer), p);
      }
    }
    EXPECT_GE(points.size(), 4u) << "the demo level's fuels";
    const C3DVector cursor = commands->m_CursorPoint;
    for (const auto& [fuel, point] : points) {
      commands->m_CursorPoint = point;
      for (CUIListBox* list : {hud->GetStatLabels(), hud->GetStatValues(), hud->GetStatExtra()})
        list->Clear();
      hud->FillFireStatistics(0.0f);
      for (CUIListBox* list : {hud->GetStatLabels(), hud->GetStatValues(), hud->GetStatExtra()}) {
        ASSERT_NE(list->m_Font, nullptr);
        const auto& rects = hud->GetPanelRects();
        const auto panel = std::find_if(rects.begin(), rects.end(), [list](const CHUD::PanelRect& r) {
          return r.left <= list->m_Rect[0] && list->m_Rect[0] < r.right && r.top <= list->m_Rect[1] &&
                 list->m_Rect[1] < r.bottom;
        });
        ASSERT_NE(panel, rects.end()) << "the statistics panel";
        int32_t y = list->m_Rect[1] + list->m_MarginY;
        for (int item = 0; item < list->GetNumItems(); ++item, y += list->GetRowHeight()) {
          const std::string text = list->GetItem(item);
          if (!HasText(text.c_str())) continue;
          const int w = list->m_Font->GetTextWidth(text.c_str(), -1, false);
          const int span = list->m_Rect[2] - list->m_Rect[0];
          const int left = list->m_Rect[0] + (list->m_Alignment == 1   ? (span - w) / 2
                                              : list->m_Alignment == 2 ? span - list->m_MarginX - w
                                                                       : list->m_MarginX);
          EXPECT_TRUE(left >= panel->left && left + w <= panel->right && y >= panel->top &&
                      y + list->m_Font->GetLineHeight() <= panel->bottom)
              << "fuel " << fuel << ": \"" << text << "\" at " << left << "," << y << " width " << w
              << " leaves its panel " << panel->left << "," << panel->top << " - " << panel->right << ","
              << panel->bottom;
          if (list == hud->GetStatExtra()) {
            EXPECT_EQ(std::count(text.begin(), text.end(), '('), std::count(text.begin(), text.end(), ')'))
                << "fuel " << fuel << " reads \"" << text << "\"";
          }
        }
      }
    }
    commands->m_CursorPoint = cursor;
  }

  template <class T, class... Args>
  T* Open(Args... args) {
    auto layer = std::make_unique<T>(args...);
    T* raw = layer.get();
    m_World->AddLayer(layer.release());
    return raw;
  }
  void CloseAll() {
    for (CGameActionLayer* layer : m_World->GetLayers()) {
      if (auto* ui = dynamic_cast<CUIActionLayer*>(layer)) ui->Close();
    }
    Frames(2);
  }

  // The live layer of that name on the world's stack, or null.
  CUIActionLayer* Live(const char* name) const {
    auto* layer = dynamic_cast<CUIActionLayer*>(m_World->FindLayerByName(name));
    return layer != nullptr && !layer->IsDead() ? layer : nullptr;
  }
  // The world's frames until the layer is up; null when it never comes.
  CUIActionLayer* FramesUntil(const char* name, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (CUIActionLayer* layer = Live(name)) return layer;
      Frames(1);
    }
    return Live(name);
  }

  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  std::unique_ptr<CVarnholtWorld> m_World;
  CD3DRasterizer* m_Renderer = nullptr;
};

TEST_P(ScreenLayout, EveryPageShowsEachWidgetOnScreenWithItsCaptionAndApartFromTheOthers) {
  Check("main-menu", Open<CMainScreen>());
  CloseAll();
  Check("play-select", Open<CPlaySelectScreen>());
  CloseAll();
  Check("profile", Open<CSelectProfileScreen>());
  CloseAll();
  Check("challenges", Open<CChallengeScreen>());
  CloseAll();
  Check("instant-action", Open<CInstantActionScreen>());
  CloseAll();
  Check("options", Open<COptionsScreen>());
  CloseAll();
  Check("credits", Open<CCreditsScreen>());
  CloseAll();
  Check("mascot-menu", Open<CPellowMainScreen>());
  CloseAll();
  Check("mascot-lessons", Open<CPellowLearnScreen>());
}

// The display over the running demo scenario and the results screen its own
// rules bring at its end: the level loaded by the world with the program's
// display, command layer and challenge screens, the scenario's orders closed
// with Escape as a player closes them, its minute and a half played.
TEST_P(ScreenLayout, TheDisplayAndTheResultsOfTheDemoScenarioShowEachWidgetApartFromTheOthers) {
  m_PlayerInterface.emplace();
  m_ChallengeScreens.emplace();
  m_World->LoadLevel("data/terrain/demo/scenario.ini", nullptr);
  CVarnholtLevel* level = GetVarnholtLevel();
  ASSERT_NE(level, nullptr);
  CUIActionLayer* objectives = FramesUntil("ObjectiveScreen", 600);
  ASSERT_NE(objectives, nullptr) << "the scenario's orders never came";
  UIInputEvent escape;
  escape.keyCode = 27;
  escape.character = 27;
  objectives->HandleInput(escape);
  Frames(2);
  ASSERT_EQ(Live("ObjectiveScreen"), nullptr);
  ASSERT_NE(level->GetHUD(), nullptr);
  Check("display", level->GetHUD());
  CheckMapButtons(dynamic_cast<CHUD*>(level->GetHUD()));
  CheckFirePanel(dynamic_cast<CHUD*>(level->GetHUD()));
  // The world's frames up to the scenario's end, ten ticks each (a slow
  // machine's frames): the minute and a half between need not draw often.
  for (int i = 0; i < 150 && Live("ResultsScreen") == nullptr; ++i) vntest::RunWorldFrame(*m_World, 0.1f, 10);
  CUIActionLayer* results = Live("ResultsScreen");
  ASSERT_NE(results, nullptr) << "the scenario's rules brought no results";
  Check("results", results);
  CheckResultRows(dynamic_cast<CResultsScreen*>(results));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenLayout, ::testing::Values(Size{800, 600}, Size{1024, 768}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
