/*
 * Writes four art files under Data/UI/ingameUI/HUD, builds a CHUD on the command layer's level and
 * attaches it, so that a test can drive the display with Tick and HandleInput and read back states
 * and texts. The order matters: the rasterizer has its mode and the files are on disk before the
 * display is made. The sprite sizes chosen here fix the pixel positions the tests expect, so a
 * changed size moves those numbers too.
 */
#pragma once
// The display on the command layer's small level at 800 x 600, built from
// four small art sets whose sprites have sizes of the test's choosing (every
// backdrop opaque, the bottom-right one with a command and a statistics
// frame), ticked by hand.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ArtSetFixture.h"
#include "CommandLayerFixture.h"
#include "core/settings/Settings.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"
#include "screens/HUD.h"
#include "ui/UIButton.h"
#include "ui/UIButtonGroup.h"
#include "ui/UIListBox.h"
#include "ui/UISprite.h"
#include "ui/UITextField.h"

namespace vntest {

// A sprite of n frames, each the whole of one w x h chunk, hit-tested by
// its bounds.
inline void AddBoxSprite(FixtureArt& art, const char* name, int w, int h, int frames = 1) {
  art.chunks.push_back({w, h, {}, 16});
  // Read after the push, so it is the index of the chunk just added, whatever the art set held
  // before.
  const int chunk = int(art.chunks.size()) - 1;
  FixtureSprite sprite{name, {}};
  for (int i = 0; i < frames; ++i) {
    FixtureFrame frame;
    // The bounds are inclusive: a 120 x 200 sprite gets 0, 0, 119, 199.
    frame.bounds[0] = 0, frame.bounds[1] = 0, frame.bounds[2] = w - 1, frame.bounds[3] = h - 1;
    // Every frame draws the same chunk, so the frames of one sprite differ by index alone.
    frame.rects.push_back(WholeChunk(art, chunk));
    sprite.frames.push_back(frame);
  }
  art.sprites.push_back(sprite);
}

inline void WriteHUDArt() {
  // The paths are relative to the working directory. Folders that already exist are no error, so
  // each test can write the set again.
  std::filesystem::create_directories("Data/UI/ingameUI/HUD/RightBottom");
  std::filesystem::create_directories("Data/UI/ingameUI/HUD/LeftBottom");
  std::filesystem::create_directories("Data/UI/ingameUI/HUD/RightTop");
  FixtureArt hud;
  AddBoxSprite(hud, "Background", 120, 200);
  AddBoxSprite(hud, "BigMiniBackground", 100, 50);
  AddBoxSprite(hud, "banner_popup", 100, 40);
  AddBoxSprite(hud, "icon_tray", 150, 30);
  AddBoxSprite(hud, "Timer", 10, 10, 4);
  for (const char* name : {"Objective", "exit_button", "CollapseButton", "PausePopup"})
    AddBoxSprite(hud, name, 10, 10);
  for (const char* name : {"Grunt_icon", "Hotshot_icon", "Backburner_icon", "Bombradier_icon",
                           "Bulldozer_icon", "Pumptruck_icon", "Helicopter_icon", "Chinook_icon"})
    AddBoxSprite(hud, name, 20, 20);
  // At 50 x 50 the middle of a purchase button is 25 pixels in from its corner, which the
  // simulated releases rely on.
  for (const char* name : {"Grunt", "GruntGroup", "Hotshot", "HotshotGroup", "Backburner", "BackburnerGroup",
                           "Bombradier", "Bulldozer", "Pumptruck", "Helicopter", "Chinhook", "Superscoop"})
    AddBoxSprite(hud, name, 50, 50);
  WriteBytes("Data/UI/ingameUI/HUD/hud.bin", BuildFixtureArt(hud));

  FixtureArt rb;
  // 200 x 150 in the bottom-right corner puts the panel's corner at (600, 450), the base of the
  // command button positions.
  AddBoxSprite(rb, "Background", 200, 150, 2);
  AddBoxSprite(rb, "fire_weather_background", 100, 20);
  AddBoxSprite(rb, "Wind_Background", 100, 90);
  for (const char* name :
       {"GetHealth", "CutTree", "Shovel", "WideDitch", "SetFire", "PutOutFire", "Enter", "Exit", "RemoteCamp",
        "Helipad", "Delete", "IdleWorker", "DangerWorker", "fire_stat_button", "weather_stat_button",
        "cur_weather_button", "future_weather_button"})
    AddBoxSprite(rb, name, 10, 10);
  WriteBytes("Data/UI/ingameUI/HUD/RightBottom/HUD_RightBottom.bin", BuildFixtureArt(rb));

  FixtureArt lb;
  AddBoxSprite(lb, "Background", 150, 100);
  for (const char* name : {"Speed1X", "Speed2X", "Speed3X", "ZoomIn", "ZoomOut", "RotateLeft", "RotateRight",
                           "TiltDown", "TiltUp", "Play", "Stop"})
    AddBoxSprite(lb, name, 10, 10);
  WriteBytes("Data/UI/ingameUI/HUD/LeftBottom/LeftBottom.bin", BuildFixtureArt(lb));

  FixtureArt rt;
  // The width of 220 enters the icon tray's anchor: 800 - 220 - 4 = 576.
  AddBoxSprite(rt, "Background", 220, 200);
  for (const char* name : {"Button1", "Button2", "Button3", "Button4", "Zoom", "SmokeRender"})
    AddBoxSprite(rt, name, 10, 10);
  WriteBytes("Data/UI/ingameUI/HUD/RightTop/RightTop.bin", BuildFixtureArt(rt));
}

// There is no gtest base here: a test class adds ::testing::Test as a second base, so all the
// set-up runs in the constructor rather than in SetUp.
class HUDFixture : public CommandLayerFixture {
 public:
  HUDFixture() {
    CRenderContext* context = m_World->GetRenderContext();
    // A context that already has a rasterizer keeps it.
    if (context->GetRasterizer() == nullptr) context->Init(m_World->EnsureDeviceRasterizer(), nullptr);
    CSettingsData mode;
    mode.m_Width = 800;
    mode.m_Height = 600;
    mode.m_BitsPerPixel = 16;
    context->GetDeviceRasterizer()->Init(nullptr, mode, false);
    WriteHUDArt();
    m_Hud = std::make_unique<CHUD>();
    // The level gets a plain pointer; m_Hud stays the owner.
    m_Level->SetHUD(m_Hud.get());
    m_Hud->OnAddToWorld(true);
  }
  ~HUDFixture() {
    StatusText.clear();
    // Destroyed here, in the derived destructor's body, while the base fixture's level and world
    // still exist.
    m_Hud.reset();
  }

  CHUD& H() { return *m_Hud; }
  CGameLogic& Logic() { return *m_Level->GetGameLogic(); }
  // An id without an element gives -1 rather than a null dereference, so the caller's comparison
  // reports it.
  int32_t State(int32_t id) {
    CUIElement* element = H().FindElement(id);
    return element != nullptr ? element->m_State : -1;
  }
  // Ticks past the toolkit's first two ticks, which let clicks pass.
  void WarmUp() {
    for (int i = 0; i < 3; ++i) H().Tick(0.033f);
  }
  static std::string Item(CUIListBox* list, int i) {
    const char* text = list != nullptr ? list->GetItem(i) : nullptr;
    return text != nullptr ? text : "<none>";
  }
  static std::string Line(CUITextField* field) {
    const char* text = field != nullptr ? field->GetLine(0) : nullptr;
    return text != nullptr ? text : "<none>";
  }

  std::unique_ptr<CHUD> m_Hud;
};

}  // namespace vntest
