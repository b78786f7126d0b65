// The display's frame around its panels: the art sets, the layout, the tick
// and drawing order, the top panel's slide, the speed, camera and pause
// buttons, the money text, and the mouse events over the panels.

#include "screens/HUD.h"

#include <algorithm>
#include <cstdio>

#include "fire/WindController.h"
#include "framework/cutscene/CutScene.h"
#include "framework/input/UIInputEvent.h"
#include "framework/level/SwoopCam.h"
#include "framework/world/GameWorld.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"
#include "rules/ChallengeScreens.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "screens/ExitMenu.h"
#include "screens/HUDShared.h"
#include "ui/ArtSet.h"
#include "ui/Sprite.h"
#include "ui/UIButton.h"
#include "ui/UIButtonGroup.h"
#include "ui/UIElement.h"
#include "ui/UISprite.h"
#include "ui/UITextField.h"
#include "units/ActionSounds.h"
#include "units/UnitConstDef.h"

namespace {

const char* const kHudArt = "Data/UI/ingameUI/HUD/hud.bin";
const char* const kRightBottomArt = "Data/UI/ingameUI/HUD/RightBottom/HUD_RightBottom.bin";
const char* const kLeftBottomArt = "Data/UI/ingameUI/HUD/LeftBottom/LeftBottom.bin";
const char* const kRightTopArt = "Data/UI/ingameUI/HUD/RightTop/RightTop.bin";

const char* const kRolloverA = "data/sounds/ui/alt_rollover_c.wav";
const char* const kClickB = "data/sounds/ui/ingame_downclick_a.wav";
const char* const kSilentClick = "data/sounds/ui/.wav";

// Text fields are looked up by pointer; their ids stay clear of the
// buttons' and sprites'.
constexpr int32_t kMoneyTextId = 100;

// One row of the bottom-left panel: the element id, the sprite's name in that panel's art set, the
// tooltip before translation and the hot key, with -1 for none.
struct SpeedButton {
  int32_t id;
  const char* sprite;
  const char* tooltip;
  int hotKey;
};
// The ids carry meaning by range: 39 to 41 become the speed group, 42 to 47 index m_CameraButtons,
// and 48 and 49 are resume and pause. A changed id or a new row must keep these ranges in step
// with HUDElementId.
const SpeedButton kBottomLeftButtons[11] = {
    {39, "Speed1X", "Normal Speed", -1},
    {40, "Speed2X", "Double Speed", -1},
    {41, "Speed3X", "Triple Speed", -1},
    {42, "ZoomIn", "Zoom In", -1},
    {43, "ZoomOut", "Zoom Out", -1},
    {44, "RotateLeft", "Rotate Left", -1},
    {45, "RotateRight", "Rotate Right", -1},
    {46, "TiltDown", "Tilt Down", -1},
    {47, "TiltUp", "Tilt Up", -1},
    {48, "Play", "Resume", -1},
    {49, "Stop", "Pause", 32},
};

// Mouse events use control codes at the two ends of the 32-bit range: 0x7FFFFFFB and above, or
// -0x7FFFFFFB and below. An ordinary code such as 27 lies between them and gives false.
bool IsMouseCode(int32_t code) {
  return code >= 0x7FFFFFFB || code <= -0x7FFFFFFB;
}

}  // namespace

std::unique_ptr<CHUDInterface> CreateHUD() {
  return std::make_unique<CHUD>();
}

// The panels receive a reference to a display that is still under construction, so their
// constructors can't rely on its widgets or art sets; those come into being in OnAddToWorld.
CHUD::CHUD()
    : m_Purchase(std::make_unique<CHUDPurchasePanel>(*this)),
      m_Selection(std::make_unique<CHUDSelectionPanel>(*this)),
      m_Statistics(std::make_unique<CHUDStatisticsPanel>(*this)),
      m_Minimap(std::make_unique<CHUDMinimap>(*this)),
      m_Messages(std::make_unique<CHUDMessages>()) {}

CHUD::~CHUD() {
  // The art sets go before the widgets that draw from them; then the map
  // lets its textures go and the objects that still exist forget their
  // markers.
  m_HudArt.reset();
  m_RightBottomArt.reset();
  m_LeftBottomArt.reset();
  m_RightTopArt.reset();
  m_Minimap.reset();
}

// Null when there is no owner level or when it is a level of another kind, so callers test the
// result before using it.
CVarnholtLevel* CHUD::Level() const {
  return dynamic_cast<CVarnholtLevel*>(GetOwnerLevel());
}

CCommandLayer* CHUD::Commands() const {
  CVarnholtLevel* level = Level();
  return level != nullptr ? dynamic_cast<CCommandLayer*>(level->GetCommandLayer()) : nullptr;
}

// The level is asked whether its rules are alive before the pointer is fetched. Callers must treat
// null as a normal answer and not keep the pointer from one tick to the next.
CGameLogic* CHUD::Logic() const {
  CVarnholtLevel* level = Level();
  return level != nullptr && level->HasLiveGameLogic() ? level->GetGameLogic() : nullptr;
}

// Negative types are refused before the cast to unsigned, where -1 would turn into a huge index.
// Missing constants and types past the end of the table also give null.
const UnitConstants* CHUD::UnitType(int32_t type) const {
  VarnholtGameConstants* k = GetGameConstants();
  if (k == nullptr || type < 0 || uint32_t(type) >= GetNumUnitTypes(*k)) return nullptr;
  return GetUnitType(*k, uint32_t(type));
}

// Pushes to m_PanelRects and m_Backdrops together, because TakePanelEvent pairs them by index. The
// rectangle includes the group's offset at the time of the call; a 300 by 80 backdrop at 0, 0 in
// an unmoved group gives {0, 0, 300, 80}. The backdrop is dereferenced and must not be null.
void CHUD::AddPanelRect(CUISprite* backdrop, CUIButtonGroup* group) {
  const int gx = group != nullptr ? group->m_OffsetX : 0;
  const int gy = group != nullptr ? group->m_OffsetY : 0;
  const int x = gx + backdrop->m_X;
  const int y = gy + backdrop->m_Y;
  m_PanelRects.push_back({x, y, x + hud::Width(backdrop->m_Sprite), y + hud::Height(backdrop->m_Sprite)});
  m_Backdrops.push_back({backdrop, group});
}

// The first match wins, and the main manager's own elements are checked before those inside its
// groups. A group's own id can match too. Ids of -1 are shared by several sprites, so such an
// element can't be found reliably this way.
CUIElement* CHUD::FindElement(int32_t id) const {
  if (m_UIManager == nullptr) return nullptr;
  // Breadth first over the main manager and its groups.
  const CUIManager* managers[16];
  int count = 0;
  managers[count++] = m_UIManager.get();
  for (int m = 0; m < count; ++m) {
    for (int i = 0; i < managers[m]->GetNumElements(); ++i) {
      CUIElement* element = managers[m]->GetElement(i);
      if (element->m_Id == id) return element;
      // The list grows while the outer loop walks it, which is how nested groups get their turn.
      // It holds the main manager and up to 15 groups; elements of further groups would not be
      // found.
      if (auto* group = dynamic_cast<const CUIManager*>(element); group != nullptr && count < 16)
        managers[count++] = group;
    }
  }
  return nullptr;
}

void CHUD::OnAddToWorld(bool active) {
  (void)active;
  const int W = hud::ScreenWidth();
  const int H = hud::ScreenHeight();
  // 1. State.
  m_TopSlideState = 0;
  m_UnitPanelRefresh = m_VehicleButtonsDirty = m_CountsDirty = 0;

  // 2. Art sets, read in pieces; a missing one leaves its elements
  // without sprites.
  m_HudArt = std::make_unique<CArtSet>();
  m_RightBottomArt = std::make_unique<CArtSet>();
  m_LeftBottomArt = std::make_unique<CArtSet>();
  m_RightTopArt = std::make_unique<CArtSet>();
  // The display draws inside a scene with texture fonts, so its art is held
  // as textures too (a scene has no locked surface to blit into).
  m_HudArt->Load(kHudArt, true);
  m_RightBottomArt->Load(kRightBottomArt, true);
  m_LeftBottomArt->Load(kLeftBottomArt, true);
  m_RightTopArt->Load(kRightTopArt, true);
  // The flag is set before it is read back, and the text builders below receive the result, so
  // that their fonts match the textured art.
  m_ArtSet->m_UsesTextureFonts = 1;
  const bool textured = m_ArtSet->m_UsesTextureFonts != 0;

  // 3. Sounds.
  const int32_t rolloverA = hud::RegisterSound(kRolloverA);
  const int32_t clickB = hud::RegisterSound(kClickB);
  hud::RegisterSound("data/sounds/ui/rollover.wav");
  hud::RegisterSound("data/sounds/ui/downclick.wav");
  hud::RegisterSound("data/sounds/ui/alt_rollover.wav");
  hud::RegisterSound("data/sounds/ui/ingame_downclick_b.wav");
  // Used for the collapse button in place of the normal click, since HandleButtons plays the
  // menu_up or menu_down sound when a slide starts from rest.
  const int32_t silent = hud::RegisterSound(kSilentClick);
  CUIManager& main = *m_UIManager;

  // 4. Top panel with the purchase panel.
  m_TopPanel = main.AddElement(std::make_unique<CUIButtonGroup>());
  // The slide moves this group's offset and leaves the positions of its children alone; TickSlides
  // changes m_OffsetY.
  m_TopPanel->m_UseOffset = 1;
  CUISprite* top = m_TopPanel->AddElement(
      std::make_unique<CUISprite>(kHudTopBackdrop, hud::Sprite(m_HudArt.get(), "Background"), 0, 0));
  AddPanelRect(top, m_TopPanel);
  m_Purchase->Build(m_TopPanel);
  hud::AddButton(m_TopPanel, kHudObjectives, m_HudArt.get(), "Objective", 0, 0, -1, clickB, rolloverA,
                 "Objectives");
  hud::AddButton(m_TopPanel, kHudExit, m_HudArt.get(), "exit_button", 0, 0, 27, clickB, rolloverA,
                 "ExitOptions");
  hud::AddButton(m_TopPanel, kHudCollapse, m_HudArt.get(), "CollapseButton", 0, 0, -1, silent, rolloverA,
                 "CollapseMenu");

  // 5. Large map frame; 6. the banner, below the screen.
  m_Minimap->BuildLargeMapFrame(main, m_HudArt.get());
  m_Messages->BuildBanner(main, m_HudArt.get(), textured);

  // 7. Bottom-right panel, the statistics columns and the tray's counts.
  CSprite* backdrop = hud::Sprite(m_RightBottomArt.get(), "Background");
  // Frame 1 is the statistics look and matches the starting value of m_StatisticsView. The two
  // must agree.
  if (backdrop != nullptr) backdrop->SetFrame(1);
  // The corner is measured back from the screen's far edges: a 300 wide backdrop on a 1024 wide
  // screen gives 724. It is kept in members because the command buttons are laid out from it
  // later.
  m_PanelOriginX = float(W - hud::Width(backdrop));
  m_PanelOriginY = float(H - hud::Height(backdrop));
  const int ox = int(m_PanelOriginX);
  const int oy = int(m_PanelOriginY);
  CUISprite* panel = main.AddElement(std::make_unique<CUISprite>(kHudPanelBackdrop, backdrop, ox, oy));
  AddPanelRect(panel, nullptr);
  // Replaces the rectangle that AddPanelRect has just pushed, so that the panel reaches exactly to
  // the screen's corner. No other panel may be added between the two lines.
  m_PanelRects.back() = {ox, oy, W, H};
  m_Statistics->BuildColumns(main, textured);
  m_Selection->BuildIconCounts(main, textured);

  // 8. Command panel, every button hidden until laid out; 9. the idle
  // button and danger indicator.
  m_Selection->BuildCommandButtons(main, m_RightBottomArt.get(), clickB, rolloverA);

  // 10. Statistics and weather tabs, right-aligned above the panel; 11. the
  // wind panel above them.
  m_Statistics->BuildTabsAndWind(main, m_RightBottomArt.get(), textured);

  // 12. The selection panel once.
  RefreshSelectionPanel();

  // 13. Bottom-left panel: speed, camera and pause buttons.
  CSprite* leftBack = hud::Sprite(m_LeftBottomArt.get(), "Background");
  CUISprite* left = main.AddElement(std::make_unique<CUISprite>(-1, leftBack, 0, H - hud::Height(leftBack)));
  AddPanelRect(left, nullptr);
  m_CameraPanel = main.AddElement(std::make_unique<CUIButtonGroup>());
  m_SpeedPanel = main.AddElement(std::make_unique<CUIButtonGroup>());
  // Keeps one speed button selected. Its clicked state therefore lasts, and HandleButtons has to
  // allow for that.
  m_SpeedPanel->SetExclusiveKeepOne();
  for (const SpeedButton& b : kBottomLeftButtons) {
    CSprite* sprite = hud::Sprite(m_LeftBottomArt.get(), b.sprite);
    auto button = std::make_unique<CUIButton>(b.id, sprite, 0, H - hud::Height(sprite), b.hotKey,
                                              hud::ButtonSound(clickB), hud::ButtonSound(rolloverA));
    button->m_TooltipText = hud::Translated(b.tooltip);
    // Only ids up to 41 join the exclusive speed group. Resume and pause go to the camera group,
    // where pressing them does not deselect the current speed.
    CUIButton* added = b.id <= kHudSpeed3 ? m_SpeedPanel->AddElement(std::move(button))
                                          : m_CameraPanel->AddElement(std::move(button));
    // Ids 42 to 47 fill slots 0 to 5, so RotateLeft, id 44, lands in slot 2. TickCameraButtons
    // picks its pairs by these slots.
    if (b.id >= kHudZoomIn && b.id < kHudZoomIn + 6) m_CameraButtons[b.id - kHudZoomIn] = added;
  }
  // Normal speed starts selected. The index and the last selected id are set as well, so that the
  // group's own record agrees with the button shown.
  m_SpeedPanel->SelectById(kHudSpeed1);
  m_SpeedPanel->m_SelectedIndex = 0;
  m_SpeedPanel->m_LastSelectedId = kHudSpeed1;

  // 14. Top-right panel: map buttons and the unit-type tray.
  CSprite* rightBack = hud::Sprite(m_RightTopArt.get(), "Background");
  CUISprite* right = main.AddElement(std::make_unique<CUISprite>(-1, rightBack, W - hud::Width(rightBack), 0));
  AddPanelRect(right, nullptr);
  m_Minimap->BuildFilterButtons(main, m_RightTopArt.get(), clickB, rolloverA);
  // The tray is given an x four pixels left of the top-right panel: with a 200 wide panel on a
  // 1024 wide screen, 1024 - 200 - 4 = 820.
  m_Selection->BuildTray(main, m_HudArt.get(), W - hud::Width(rightBack) - 4);

  // The banner comes to rest clear of the panels and of the idle button
  // and danger indicator beside them.
  std::vector<hud::Rect> taken = m_PanelRects;
  for (int32_t id : {kHudIdle, kHudDanger}) {
    CUIElement* element = FindElement(id);
    auto* button = dynamic_cast<CUIButton*>(element);
    auto* picture = dynamic_cast<CUISprite*>(element);
    // The id may belong to a button or to a plain picture, and each class has its own sprite and
    // position fields. The sprite's frame offset is added to get the area it really covers on the
    // screen.
    CSprite* sprite = button != nullptr ? button->m_Sprite : picture != nullptr ? picture->m_Sprite : nullptr;
    if (sprite == nullptr) continue;
    const int x = (button != nullptr ? button->m_X : picture->m_X) + sprite->GetOffsetX();
    const int y = (button != nullptr ? button->m_Y : picture->m_Y) + sprite->GetOffsetY();
    taken.push_back({x, y, x + sprite->GetWidth(), y + sprite->GetHeight()});
  }
  m_Messages->PlaceBanner(taken);

  // 15. Money.
  m_MoneyText = main.AddElement(std::make_unique<CUITextField>(kMoneyTextId, hud::Font(textured, 16, 0xF1782F),
                                                               nullptr, W - 313, 4, W - 208, 23));
  m_MoneyText->m_KeyboardEnabled = false;

  // 16. The minimap, its layers, the marker textures and the compass.
  m_Minimap->Init();

  // 17. Pause picture and the cursor message box above it.
  CSprite* pause = hud::Sprite(m_HudArt.get(), "PausePopup");
  // The position is minus half the picture's size, so the sprite's frame offset gives its centre
  // and not its corner. A 200 by 60 picture is placed at -100, -30.
  m_PausePicture = main.AddElement(
      std::make_unique<CUISprite>(kHudPauseSign, pause, -hud::Width(pause) / 2, -hud::Height(pause) / 2));
  m_PausePicture->m_State = kUIHidden;
  m_Messages->BuildCursorBox(main, textured);

  // 18. Where bought units appear.
  UpdateHomePoint();
}

// --- what units and rules call ---

void CHUD::Reset() {
  SetGameSpeed(0);
  // Marks everything stale instead of rebuilding here; the next Tick that gets past its early
  // return does the work.
  m_UnitPanelRefresh = m_VehicleButtonsDirty = m_CountsDirty = 1;
  m_Purchase->m_PendingHotshotRecord = -1;
  if (CGameLogic* logic = Logic()) logic->SetPaused(false);
  for (int32_t id : {kHudResume, kHudPause}) {
    if (CUIElement* button = FindElement(id)) button->m_State = kUINormal;
  }
  if (m_PausePicture != nullptr) m_PausePicture->m_State = kUIHidden;
  m_Minimap->ClearFireLayer();
}

// The argument is an index, not a factor: 0 is the 1X button and 2 the 3X button. Speed 1 gives
// normal, clicked, normal. A value outside 0 to 2 deselects all three but is still passed to the
// rules.
void CHUD::SetGameSpeed(int32_t speed) {
  const int32_t states[3] = {speed == 0 ? kUIClicked : kUINormal, speed == 1 ? kUIClicked : kUINormal,
                             speed == 2 ? kUIClicked : kUINormal};
  for (int i = 0; i < 3; ++i) {
    if (CUIElement* button = FindElement(kHudSpeed1 + i)) button->m_State = states[i];
  }
  if (CGameLogic* logic = Logic()) logic->SetGameSpeed(speed);
}

// --- the tick ---

void CHUD::Tick(float seconds) {
  CGameWorld* world = GetGameWorld();
  // Nothing on the display advances while it is suspended or a cutscene runs. m_Ticked is set only
  // past this point, and until then Render shows a black screen.
  if (IsDead() || Level() == nullptr || IsSuspended() || CCutScene::IsAnyRunning()) return;
  m_Ticked = 1;
  CUIActionLayer::Tick(seconds);
  CGameLogic* logic = Logic();
  // Purchase timers stand still during a pause, but the rest of the tick goes on, so buttons such
  // as resume keep working.
  if (logic != nullptr && !logic->IsPaused()) TickPurchaseTimers(seconds);
  if (m_CountsDirty != 0) RefreshAvailableCounts();
  if (logic != nullptr && logic->m_PoolsChanged) BuildUnitButtons();
  if (m_UnitPanelRefresh != 0) RefreshSelectionPanel();
  m_Minimap->Tick(seconds);
  TickSlides();
  m_Messages->Tick(seconds);
  UpdateMapFilters();
  UpdateTexts();
  m_Statistics->Update();
  // Clicks are handled after the refreshes, so they meet the buttons as they stand now, and before
  // the deliveries, so a purchase made in this tick is already queued when DeliverQueuedUnits
  // runs.
  HandleButtons();
  // HandleButtons has no branch for the zoom button. Its state is put back at once, or the large
  // map would toggle again on the next tick.
  if (CUIElement* zoom = FindElement(kHudZoom); zoom != nullptr && zoom->IsClicked()) {
    zoom->m_State = kUINormal;
    m_Minimap->ToggleLargeMap();
  }
  // The camera moves by the frame's time and not by this tick's seconds, so running this more than
  // once in a frame would move it too far.
  if (world != nullptr && world->m_FirstTickPending != 0) TickCameraButtons();
  DeliverQueuedUnits();
  if (m_Purchase->m_StalledQueuesDirty != 0) CancelStalledQueues();
  if (m_VehicleButtonsDirty != 0) RefreshVehicleButtons();
}

// Moves 25 pixels per tick, whatever the tick's length. With an 80 high backdrop the offset goes
// 0, -25, -50, -75, -100, and the next tick sets state 2. Coming back it climbs in the same steps,
// so it lands exactly on 0 before state 0 is set.
void CHUD::TickSlides() {
  if (m_TopPanel == nullptr) return;
  const int height = hud::Height(static_cast<CUISprite*>(m_TopPanel->FindElement(kHudTopBackdrop))->m_Sprite);
  if (m_TopSlideState == 1) {
    if (m_TopPanel->m_OffsetY > -height) {
      m_TopPanel->m_OffsetY -= 25;
    } else {
      m_TopSlideState = 2;
    }
  } else if (m_TopSlideState == 3) {
    if (m_TopPanel->m_OffsetY < 0) {
      m_TopPanel->m_OffsetY += 25;
    } else {
      m_TopSlideState = 0;
    }
  }
}

void CHUD::UpdateTexts() {
  char text[64];
  CGameLogic* logic = Logic();
  const int money = logic != nullptr ? int(logic->GetMoney()) : 0;
  // m_ShownMoney starts at INT32_MIN, so the first amount is written even when it is 0. Without
  // live rules the text shows $0.
  if (money != m_ShownMoney) {
    m_ShownMoney = money;
    std::snprintf(text, sizeof(text), "$%i", money);
    hud::SetFieldText(m_MoneyText, text);
  }
  CGameWorld* world = GetGameWorld();
  CWindController* weather = world != nullptr ? world->GetWeather() : nullptr;
  SetWindText(weather != nullptr ? weather->GetWindSpeed() : 0.0f);
}

// Walks the main manager and its groups in the same way as FindElement. Most branches set the
// element back to normal first, so that one click acts once; the speed buttons are the exception,
// because their clicked state shows which one is selected.
void CHUD::HandleButtons() {
  CGameLogic* logic = Logic();
  const bool paused = logic != nullptr && logic->IsPaused();
  // Every clicked button of the display, not one per tick: a purchase or an
  // order never waits behind the speed button that stays selected.
  const CUIManager* managers[16];
  int count = 0;
  managers[count++] = m_UIManager.get();
  for (int m = 0; m < count; ++m) {
    for (int i = 0; i < managers[m]->GetNumElements(); ++i) {
      CUIElement* element = managers[m]->GetElement(i);
      // Groups are queued for their own turn and are never treated as buttons themselves.
      if (auto* group = dynamic_cast<const CUIManager*>(element)) {
        if (count < 16) managers[count++] = group;
        continue;
      }
      if (!element->IsClicked()) continue;
      const int32_t id = element->m_Id;
      if (id >= 0 && id < kPurchaseRows) {
        // The click is used up even during a pause; otherwise it would wait and buy the unit on
        // resuming.
        element->m_State = kUINormal;
        if (!paused) m_Purchase->HandlePurchaseClick(id);
      } else if (id == kHudCollapse) {
        element->m_State = kUINormal;
        // A click during a slide turns it round from where it is: state 1 goes to 3, and 3 goes
        // back to 1. Only slides that start from rest, states 0 and 2, play a sound.
        switch (m_TopSlideState) {
          case 0:
            m_TopSlideState = 1;
            PlayActionSound("data/sounds/ui/menu_up.wav");
            break;
          case 1:
            m_TopSlideState = 3;
            break;
          case 2:
            m_TopSlideState = 3;
            PlayActionSound("data/sounds/ui/menu_down.wav");
            break;
          default:
            m_TopSlideState = 1;
            break;
        }
      } else if (id >= kHudFirstCommand && id <= kHudLastCommand) {
        element->m_State = kUINormal;
        m_Selection->HandleCommandClick(id);
      } else if (id >= kHudSpeed1 && id <= kHudSpeed3) {
        // The selected button reaches this line on every tick, so the speed is set only when it
        // differs; id 41 stands for speed 2. During a pause the choice waits and takes effect on
        // the first tick after it.
        if (!paused && logic != nullptr && logic->GetGameSpeed() != id - kHudSpeed1)
          logic->SetGameSpeed(id - kHudSpeed1);
      } else if (id == kHudResume) {
        if (logic != nullptr) logic->SetPaused(false);
        element->m_State = kUINormal;
        if (m_PausePicture != nullptr) m_PausePicture->m_State = kUIHidden;
      } else if (id == kHudPause) {
        // The button toggles, so a second press resumes. The local paused still holds the state
        // from before this click, which is why the picture is hidden when it is true.
        if (logic != nullptr) logic->SetPaused(!paused);
        if (m_PausePicture != nullptr) m_PausePicture->m_State = paused ? kUIHidden : kUINormal;
        element->m_State = kUINormal;
      } else if (id == kHudObjectives) {
        element->m_State = kUINormal;
        if (CChallengeScreens* screens = GetChallengeScreens()) screens->OpenObjective(nullptr);
      } else if (id == kHudExit) {
        element->m_State = kUINormal;
        // release() hands the menu over as a raw pointer. The menu sets the pause itself when it
        // is added.
        if (CGameWorld* world = GetGameWorld()) world->AddLayer(std::make_unique<CExitMenu>().release());
      } else if (id == kHudIdle) {
        element->m_State = kUINormal;
        m_Selection->HandleIdleClick();
      } else if (id >= kHudFirstIcon && id < kHudFirstIcon + kIconCount) {
        element->m_State = kUINormal;
        m_Selection->HandleIconClick(id);
        return;  // the tray was laid out again under the walk
      }
    }
  }
}

void CHUD::TickCameraButtons() {
  CVarnholtLevel* level = Level();
  CSwoopCam* camera = level != nullptr ? level->GetSwoopCam() : nullptr;
  CGameWorld* world = GetGameWorld();
  if (camera == nullptr || world == nullptr) return;
  const float step = world->GetFrameTime();
  // Moves the camera for as long as a button is highlighted, scaled by the frame's time; a click
  // adds no movement and is only cleared. If both buttons of a pair are highlighted, the first one
  // wins.
  auto pair = [&](CUIButton* plus, CUIButton* minus, float plusAmount,
                  void (CSwoopCam::*move)(float, float)) {
    if (plus != nullptr && plus->IsHighlighted()) {
      (camera->*move)(plusAmount, step);
    } else if (minus != nullptr && minus->IsHighlighted()) {
      (camera->*move)(-plusAmount, step);
    }
    if (plus != nullptr && plus->IsClicked()) {
      plus->m_State = kUINormal;
    } else if (minus != nullptr && minus->IsClicked()) {
      minus->m_State = kUINormal;
    }
  };
  // ZoomIn, ZoomOut, RotateLeft, RotateRight, TiltDown, TiltUp.
  pair(m_CameraButtons[0], m_CameraButtons[1], 1.0f, &CSwoopCam::ZoomBy);
  pair(m_CameraButtons[2], m_CameraButtons[3], 1.0f, &CSwoopCam::RotateBy);
  // TiltDown comes first in its pair, so the amount is negative: TiltDown tilts by -1 and TiltUp
  // by +1.
  pair(m_CameraButtons[4], m_CameraButtons[5], -1.0f, &CSwoopCam::TiltBy);
  // The minimap's heading comes from the first row of the current camera's orientation, turned
  // into a screen angle.
  m_Minimap->m_CameraHeading = GetScreenAngle(level->GetCurrentCamera()->m_Orientation.rows[0], false);
}

// --- drawing ---

void CHUD::Render(CRenderContext* context, CSurfaceLock** lockWord) {
  if (CCutScene::IsAnyRunning()) return;
  CD3DRasterizer* renderer = context != nullptr ? context->GetDeviceRasterizer() : nullptr;
  // Before the first full tick the widgets hold no current values, so the screen is cleared to
  // opaque black. The clear goes through the device, so a locked back buffer is released first and
  // the caller's lock pointer set to null to show it.
  if (m_Ticked == 0) {
    if (renderer != nullptr) {
      if (lockWord != nullptr && *lockWord != nullptr) {
        renderer->UnlockBackBuffer();
        *lockWord = nullptr;
      }
      renderer->Clear(true, true, 0xFF000000u);
    }
    return;
  }
  // The purchase clocks are updated only while the top panel is fully down, not during a slide or
  // when it is hidden.
  if (!IsSuspended() && m_TopSlideState == 0) m_Purchase->UpdateClockFrames();
  // The widgets are drawn first and the map after them, so the map lies on top of its panel's
  // backdrop.
  CUIActionLayer::Render(context, lockWord);
  if (IsSuspended() || renderer == nullptr) return;
  ComputeMapQuads();
  // The cached map is redrawn only when it is older than the limit, and before DrawMap uses it.
  if (m_Minimap->m_MapRefreshTime > kMapRefreshSeconds) m_Minimap->RefreshMap(context);
  if (m_Minimap->m_MapDrawing == 0) return;
  // The map draws through the 3D device: the 2D drawing hands the back
  // buffer back first.
  if (lockWord != nullptr && *lockWord != nullptr) {
    renderer->UnlockBackBuffer();
    *lockWord = nullptr;
  }
  m_Minimap->DrawMap(context);
}

// --- input ---

void CHUD::HandleInput(UIInputEvent& event) {
  if (CCutScene::IsAnyRunning()) return;
  // The widgets see the event before the map and the backdrops do, so a button on a panel gets its
  // click before TakePanelEvent claims it.
  CUIActionLayer::HandleInput(event);
  const bool mouse = IsMouseCode(event.control);
  if (mouse) {
    // A press the map accepts ends here; it reaches neither the danger indicator nor the panel
    // test below.
    if ((event.control == kRawMouseLeftDown || event.control == kRawMouseRightDown) && m_Minimap->HandleMapClick(event)) {
      MarkInputHandled(event);
      return;
    }
    if (event.control == kRawMouseLeftDown) {
      m_Selection->HandleDangerPress(event.x, event.y);
    } else if (event.control == kRawMouseLeftUp || event.control == kRawMouseRightUp) {
      m_Purchase->HandlePurchaseRelease(event, event.control == kRawMouseRightUp);
    }
  } else if ((event.flags & kInputCtrl) != 0 && event.keyCode == 'I') {
    // Input is still handled while the display is suspended, which is what lets the same keys
    // bring it back.
    if (IsSuspended()) {
      Resume();
    } else {
      Suspend();
    }
  }
  if (mouse) TakePanelEvent(event);
}

// Claims a mouse event that lies over a panel, first by rectangle and then by the backdrop's
// pixels, so clicks through its transparent parts go on to the play below. Returns true when the
// event was taken.
bool CHUD::TakePanelEvent(UIInputEvent& event) {
  for (size_t i = 0; i < m_PanelRects.size() && i < m_Backdrops.size(); ++i) {
    const Backdrop& backdrop = m_Backdrops[i];
    const int gx = backdrop.group != nullptr ? backdrop.group->m_OffsetX : 0;
    const int gy = backdrop.group != nullptr ? backdrop.group->m_OffsetY : 0;
    const PanelRect& r = m_PanelRects[i];
    // The top panel's rectangle moves with it as it slides.
    const float x = event.x, y = event.y;
    // Only the top panel needs this shift, since its rectangle was stored before any slide. With
    // an 80 high panel at offset -50, the rectangle covers y from -50 to 30.
    const int dy = backdrop.group == m_TopPanel ? gy : 0;
    if (x < float(r.left) || x > float(r.right) || y < float(r.top + dy) || y > float(r.bottom + dy))
      continue;
    CSprite* sprite = backdrop.sprite->m_Sprite;
    // The hit test wants coordinates within the sprite: at offset -50 with the backdrop at y 0, a
    // mouse y of 10 becomes 60. A hidden backdrop lets the event through.
    if (sprite == nullptr || backdrop.sprite->m_State == kUIHidden ||
        !sprite->HitTest(x - float(gx + backdrop.sprite->m_X), y - float(gy + backdrop.sprite->m_Y)))
      continue;
    MarkInputHandled(event);
    CCommandLayer* commands = Commands();
    if (commands != nullptr && (event.control == kRawMouseLeftDown || event.control == kRawMouseLeftUp) &&
        commands->GetCommandMode() != kModeNone) {
      // A left press or release on a panel abandons the order being placed. The mode is read first
      // because the two purchase calls depend on it, and it is cleared last. They report the
      // strike as cancelled and the crew drop as not placed.
      const int32_t mode = commands->GetCommandMode();
      commands->SetPlacement(nullptr, nullptr, true);
      hud::SetCursorMessage("", 0.0f);
      if (mode == kModeScooperStrike) RefreshUnitButton(true);
      if (mode == kModeCrewDrop) EndHotshotPlacement(false);
      commands->SetCommandMode(kModeNone);
    } else if (commands != nullptr && event.control == kRawMouseRightUp) {
      // Letting go of the right button over a panel also turns off the ground information.
      commands->m_ShowGroundInfo = false;
    }
    return true;
  }
  return false;
}
