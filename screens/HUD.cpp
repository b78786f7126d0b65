// The display's layout, lifecycle, messages, statistics and general controls.

#include "screens/HUD.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/params/EnumParamTypes.h"
#include "core/params/ParamManager.h"
#include "core/resources/ResourceTable.h"
#include "fire/FireConstants.h"
#include "fire/FireMatrix.h"
#include "fire/WindController.h"
#include "framework/level/SwoopCam.h"
#include "framework/cutscene/CutScene.h"
#include "framework/input/InputMan.h"
#include "framework/input/UIInputEvent.h"
#include "framework/world/GameWorld.h"
#include "platform/input/Keyboard.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Texture.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "rules/ChallengeLogic.h"
#include "rules/ChallengeScreens.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "screens/ExitMenu.h"
#include "ui/ArtSet.h"
#include "ui/Font.h"
#include "ui/FontManager.h"
#include "ui/Sprite.h"
#include "ui/UIButton.h"
#include "ui/UIButtonGroup.h"
#include "ui/UIElement.h"
#include "ui/UIListBox.h"
#include "ui/UISprite.h"
#include "ui/UITextField.h"
#include "units/ActionSounds.h"
#include "units/UnitConstDef.h"
#include "units/VNBaseObject.h"
#include "units/VNUnit.h"

namespace {

const char* const kHudArt = "Data/UI/ingameUI/HUD/hud.bin";
const char* const kRightBottomArt = "Data/UI/ingameUI/HUD/RightBottom/HUD_RightBottom.bin";
const char* const kLeftBottomArt = "Data/UI/ingameUI/HUD/LeftBottom/LeftBottom.bin";
const char* const kRightTopArt = "Data/UI/ingameUI/HUD/RightTop/RightTop.bin";

const char* const kRolloverA = "data/sounds/ui/alt_rollover_c.wav";
const char* const kClickB = "data/sounds/ui/ingame_downclick_a.wav";
const char* const kSilentClick = "data/sounds/ui/.wav";

const char* const kFace = "Comic Sans MS";

// Text fields and lists are looked up by pointer; their ids stay clear of
// the buttons' and sprites'.
constexpr int32_t kMoneyTextId = 100;
constexpr int32_t kWindTextId = 101;
constexpr int32_t kStatLabelsId = 102;
constexpr int32_t kStatValuesId = 103;
constexpr int32_t kStatExtraId = 104;
constexpr int32_t kBannerTextId = 105;
constexpr int32_t kCursorBoxId = 106;
constexpr int32_t kPauseId = 107;
constexpr int32_t kFirstCountId = 110;

struct SpeedButton {
  int32_t id;
  const char* sprite;
  const char* tooltip;
  int hotKey;
};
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

struct FilterButton {
  int32_t id;
  const char* sprite;
  const char* tooltip;
};
const FilterButton kFilterButtons[6] = {
    {50, "Button1", "Filter Objects"},    {51, "Button2", "Filter Fire"}, {52, "Button3", "Filter Burnables"},
    {53, "Button4", "Filter Background"}, {54, "Zoom", "Zoom"},           {55, "SmokeRender", "SmokeRender"},
};

struct CommandButton {
  int32_t id;
  const char* sprite;
  const char* tooltip;
  int32_t mode;  // -1: no order
};
const CommandButton kCommandButtons[14] = {
    {25, "GetHealth", "GetHealth", 1},   {26, "CutTree", "Cut Down Tree", 7},
    {27, "Shovel", "Shovel", 5},         {28, "WideDitch", "WideDitch", 6},
    {29, "SetFire", "Set Fire", 9},      {30, "PutOutFire", "Put Out Fire", 8},
    {31, "Enter", "EnterObject", 12},    {32, "Exit", "ExitObject", -1},
    {33, "Enter", "GroupLoad", 13},      {34, "Enter", "CarrierPickup", -1},
    {35, "Exit", "UnloadAll", 15},       {36, "RemoteCamp", "BuildRemoteCamp", 17},
    {37, "Helipad", "BuildHelipad", 17}, {38, "Delete", "DeleteStructure", 19},
};

// Icon tray: unit type and icon id, in the order they are laid out.
struct TrayIcon {
  int32_t unitType;
  int32_t id;
};
const TrayIcon kTray[CHUD::kIconCount] = {{0, 69}, {1, 70}, {2, 71}, {4, 73},
                                          {5, 72}, {6, 74}, {7, 76}, {9, 75}};
const char* const kIconSprites[CHUD::kIconCount] = {"Grunt_icon",      "Hotshot_icon",   "Backburner_icon",
                                                    "Bombradier_icon", "Bulldozer_icon", "Pumptruck_icon",
                                                    "Helicopter_icon", "Chinook_icon"};

int32_t RegisterSound(const char* path) {
  CGameWorld* world = GetGameWorld();
  CResourceTable* table = world != nullptr ? world->GetResourceTable() : nullptr;
  return table != nullptr ? table->Register(path) : -1;
}

// A sound id the buttons take: 0 plays nothing.
SoundId ButtonSound(int32_t index) {
  return index < 0 ? 0 : index;
}

// The display's text: texture fonts when its art set says so.
CFont* HudFont(bool textured, int height, uint32_t colour) {
  CGameWorld* world = GetGameWorld();
  CFontManager* fonts = world != nullptr ? world->GetFontManager() : nullptr;
  return fonts != nullptr ? fonts->GetFont(kFace, textured, height, CColor(colour)) : nullptr;
}

const char* Translated(const char* key) {
  const char* text = GetString(key);
  return text != nullptr ? text : "";
}

bool IsMouseCode(int32_t code) {
  return code >= 0x7FFFFFFB || code <= -0x7FFFFFFB;
}

void SetCursorMessage(const char* text, float seconds) {
  StatusText = text;
  if (CGameWorld* world = GetGameWorld()) world->m_StatusTextTimer = seconds;
}

int ScreenWidth() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetScreenWidth() : 800;
}

int ScreenHeight() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetScreenHeight() : 600;
}

// Writes a list's items over the strings it already holds, so a list
// rewritten every tick keeps its storage and allocates nothing.
class ListWriter {
 public:
  explicit ListWriter(CUIListBox* list) : m_List(list) {}
  ~ListWriter() { m_List->m_Items.resize(m_Count); }
  ListWriter(const ListWriter&) = delete;
  ListWriter& operator=(const ListWriter&) = delete;
  void Add(const char* text) {
    if (m_Count < m_List->m_Items.size()) {
      std::string& item = m_List->m_Items[m_Count];
      item.assign(text);
      item.push_back('\n');
    } else {
      m_List->AddItem(text);
    }
    ++m_Count;
  }

 private:
  CUIListBox* m_List;
  size_t m_Count = 0;
};

int Width(CSprite* sprite) {
  return sprite != nullptr ? sprite->GetWidth() : 0;
}

int Height(CSprite* sprite) {
  return sprite != nullptr ? sprite->GetHeight() : 0;
}

}  // namespace

std::unique_ptr<CHUDInterface> CreateHUD() {
  return std::make_unique<CHUD>();
}

CHUD::CHUD() = default;

CHUD::~CHUD() {
  // The art sets go before the widgets that draw from them; the objects
  // that still exist forget their markers.
  m_HudArt.reset();
  m_RightBottomArt.reset();
  m_LeftBottomArt.reset();
  m_RightTopArt.reset();
  m_FireLayer.reset();
  m_BurnablesLayer.reset();
  m_OwnedMinimap.reset();
  m_MinimapTexture = nullptr;
  m_WindArrow.reset();
  for (const HudAlertRecord& marker : m_Markers) {
    if (CVNBaseObject* object = CUnitLevel::GetVNObject(marker.id)) object->m_AlertFlag = 0;
  }
  m_Markers.clear();
}

CVarnholtLevel* CHUD::Level() const {
  return dynamic_cast<CVarnholtLevel*>(GetOwnerLevel());
}

CCommandLayer* CHUD::Commands() const {
  CVarnholtLevel* level = Level();
  return level != nullptr ? dynamic_cast<CCommandLayer*>(level->GetCommandLayer()) : nullptr;
}

CGameLogic* CHUD::Logic() const {
  CVarnholtLevel* level = Level();
  return level != nullptr && level->HasLiveGameLogic() ? level->GetGameLogic() : nullptr;
}

const UnitConstants* CHUD::UnitType(int32_t type) const {
  VarnholtGameConstants* k = GetGameConstants();
  if (k == nullptr || type < 0 || uint32_t(type) >= GetNumUnitTypes(*k)) return nullptr;
  return GetUnitType(*k, uint32_t(type));
}

CSprite* CHUD::Sprite(CArtSet* art, const char* name) const {
  return art != nullptr ? art->CreateSprite(name) : nullptr;
}

CUIButton* CHUD::AddButton(CUIElement* parent, int32_t id, CArtSet* art, const char* sprite, int x, int y,
                           int hotKey, int32_t click, int32_t rollover, const char* tooltipKey) {
  auto button = std::make_unique<CUIButton>(id, Sprite(art, sprite), x, y, hotKey, ButtonSound(click),
                                            ButtonSound(rollover));
  if (tooltipKey != nullptr) button->m_TooltipText = Translated(tooltipKey);
  auto* manager = static_cast<CUIManager*>(parent);
  return manager->AddElement(std::move(button));
}

void CHUD::AddPanelRect(CUISprite* backdrop, CUIButtonGroup* group) {
  const int gx = group != nullptr ? group->m_OffsetX : 0;
  const int gy = group != nullptr ? group->m_OffsetY : 0;
  const int x = gx + backdrop->m_X;
  const int y = gy + backdrop->m_Y;
  m_PanelRects.push_back({x, y, x + Width(backdrop->m_Sprite), y + Height(backdrop->m_Sprite)});
  m_Backdrops.push_back({backdrop, group});
}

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
      if (auto* group = dynamic_cast<const CUIManager*>(element); group != nullptr && count < 16)
        managers[count++] = group;
    }
  }
  return nullptr;
}

void CHUD::GetLargeMapCorners(float out[8]) const {
  std::copy(m_LargeMapCorners, m_LargeMapCorners + 8, out);
}

void CHUD::OnAddToWorld(bool active) {
  (void)active;
  const int W = ScreenWidth();
  const int H = ScreenHeight();
  // 1. State.
  m_TopSlideState = 0;
  m_BannerTime = 0.0f;
  m_BannerSlideState = 2;
  m_LargeMapShown = 0;
  m_UnitPanelRefresh = m_VehicleButtonsDirty = m_CountsDirty = m_StalledQueuesDirty = 0;
  m_MapRefreshTime = 0.0f;
  m_PendingHotshotRecord = -1;
  m_VehicleParkingFree = m_HeavyParkingFree = 1;
  CVarnholtLevel* level = Level();
  m_HomePoint = level != nullptr ? level->GetWorldCenter() : C3DVector(0, 0, 0);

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
  m_ArtSet->m_UsesTextureFonts = 1;
  const bool textured = m_ArtSet->m_UsesTextureFonts != 0;

  // 3. Sounds.
  const int32_t rolloverA = RegisterSound(kRolloverA);
  const int32_t clickB = RegisterSound(kClickB);
  RegisterSound("data/sounds/ui/rollover.wav");
  RegisterSound("data/sounds/ui/downclick.wav");
  RegisterSound("data/sounds/ui/alt_rollover.wav");
  RegisterSound("data/sounds/ui/ingame_downclick_b.wav");
  const int32_t silent = RegisterSound(kSilentClick);
  CUIManager& main = *m_UIManager;

  // 4. Top panel with the purchase panel.
  m_TopPanel = main.AddElement(std::make_unique<CUIButtonGroup>());
  m_TopPanel->m_UseOffset = 1;
  CUISprite* top = m_TopPanel->AddElement(
      std::make_unique<CUISprite>(kHudTopBackdrop, Sprite(m_HudArt.get(), "Background"), 0, 0));
  AddPanelRect(top, m_TopPanel);
  m_PurchasePanel = m_TopPanel->AddElement(std::make_unique<CUIButtonGroup>());
  m_PurchasePanel->m_UseOffset = 1;
  AddButton(m_TopPanel, kHudObjectives, m_HudArt.get(), "Objective", 0, 0, -1, clickB, rolloverA,
            "Objectives");
  AddButton(m_TopPanel, kHudExit, m_HudArt.get(), "exit_button", 0, 0, 27, clickB, rolloverA, "ExitOptions");
  AddButton(m_TopPanel, kHudCollapse, m_HudArt.get(), "CollapseButton", 0, 0, -1, silent, rolloverA,
            "CollapseMenu");

  // 5. Large map frame, 20 pixels left of the centre.
  CSprite* frame = Sprite(m_HudArt.get(), "BigMiniBackground");
  const int fx = (W - Width(frame)) / 2 - 20;
  const int fy = (H - Height(frame)) / 2;
  main.AddElement(std::make_unique<CUISprite>(kHudBigMap, frame, fx, fy))->m_State = kUIHidden;
  const float corners[8] = {float(fx + 35),  float(fy + 36),  float(fx + 313), float(fy + 36),
                            float(fx + 313), float(fy + 314), float(fx + 35),  float(fy + 314)};
  std::copy(corners, corners + 8, m_LargeMapCorners);

  // 6. Banner, below the screen.
  m_BannerPanel = main.AddElement(std::make_unique<CUIButtonGroup>());
  m_BannerPanel->m_UseOffset = 1;
  CSprite* banner = Sprite(m_HudArt.get(), "banner_popup");
  m_BannerPanel->AddElement(std::make_unique<CUISprite>(kHudBanner, banner, 0, 0));
  m_BannerPanel->m_OffsetX = (W - Width(banner)) / 2;
  m_BannerPanel->m_OffsetY = H;
  m_BannerText = m_BannerPanel->AddElement(
      std::make_unique<CUIListBox>(kBannerTextId, HudFont(textured, 16, 0xF1782F), nullptr, 44, 53, 378, 95, 3, 0, 0));
  m_BannerText->m_Alignment = 1;

  // 7. Bottom-right panel and the statistics columns.
  CSprite* backdrop = Sprite(m_RightBottomArt.get(), "Background");
  if (backdrop != nullptr) backdrop->SetFrame(1);
  m_PanelOriginX = float(W - Width(backdrop));
  m_PanelOriginY = float(H - Height(backdrop));
  const int ox = int(m_PanelOriginX);
  const int oy = int(m_PanelOriginY);
  CUISprite* panel = main.AddElement(std::make_unique<CUISprite>(kHudPanelBackdrop, backdrop, ox, oy));
  AddPanelRect(panel, nullptr);
  m_PanelRects.back() = {ox, oy, W, H};
  m_StatLabels = main.AddElement(std::make_unique<CUIListBox>(kStatLabelsId, HudFont(textured, 14, 0xF1782F), nullptr,
                                                              ox + 20, H - 160, W - 8, H, 1, 0, 0));
  m_StatValues = main.AddElement(std::make_unique<CUIListBox>(kStatValuesId, HudFont(textured, 14, 0xF10000), nullptr,
                                                              W - 60, H - 160, W - 8, H, 1, 0, 0));
  m_StatExtra = main.AddElement(std::make_unique<CUIListBox>(kStatExtraId, HudFont(textured, 14, 0xF10000), nullptr,
                                                             W - 140, H - 75, W - 8, H, 1, 0, 0));
  m_StatExtra->m_Alignment = 1;
  // Each fuel name stands on the empty line below its label (the fifth and
  // seventh label lines), whatever the face's line height.
  if (m_StatLabels->GetRowHeight() > 1) {
    const int32_t top = H - 160 + 4 * m_StatLabels->GetRowHeight();
    m_StatExtra->m_Rect[1] = top;
    const int32_t rows = std::max(m_StatExtra->GetRowHeight(), 1);
    m_StatExtra->m_Rect[3] = H - (H - top + 1) % rows;
  }
  for (CUIListBox* list : {m_StatLabels, m_StatValues, m_StatExtra}) list->m_State = kUIHidden;
  for (int i = 0; i < kIconCount; ++i) {
    m_IconCounts[i] = main.AddElement(
        std::make_unique<CUITextField>(kFirstCountId + i, HudFont(textured, 14, 0xF3893A), nullptr, 0, 0, 0, 0));
    m_IconCounts[i]->m_KeyboardEnabled = false;
  }

  // 8. Command panel, every button hidden until laid out.
  m_CommandPanel = main.AddElement(std::make_unique<CUIButtonGroup>());
  for (const CommandButton& b : kCommandButtons) {
    AddButton(m_CommandPanel, b.id, m_RightBottomArt.get(), b.sprite, ox, oy, -1, clickB, rolloverA,
              b.tooltip)
        ->m_State = kUIHidden;
  }

  // 9. Idle button and danger indicator.
  AddButton(m_UIManager.get(), kHudIdle, m_RightBottomArt.get(), "IdleWorker", ox - 50, H - 50, -1, rolloverA,
            -1, "IdleWorker");
  CSprite* danger = Sprite(m_RightBottomArt.get(), "DangerWorker");
  CUISprite* dangerElement =
      main.AddElement(std::make_unique<CUISprite>(kHudDanger, danger, ox - 50, H - 100));
  dangerElement->m_TooltipText = Translated("InDangerWorker");
  m_DangerRect[0] = float(ox - 50);
  m_DangerRect[1] = float(H - 100);
  m_DangerRect[2] = m_DangerRect[0] + float(Width(danger));
  m_DangerRect[3] = m_DangerRect[1] + float(Height(danger));

  // 10. Statistics and weather tabs, right-aligned above the panel.
  CSprite* tabBack = Sprite(m_RightBottomArt.get(), "fire_weather_background");
  const int tabX = W - Width(tabBack);
  const int tabY = oy - Height(tabBack);
  const int32_t tabClick = RegisterSound(kRolloverA);
  m_WeatherTabs = main.AddElement(std::make_unique<CUIButtonGroup>());
  m_WeatherTabs->m_UseOffset = 1;
  m_WeatherTabs->m_OffsetX = tabX, m_WeatherTabs->m_OffsetY = tabY;
  m_WeatherTabs->SetExclusiveKeepOne();
  AddButton(m_WeatherTabs, kHudCurrentWeatherTab, m_RightBottomArt.get(), "cur_weather_button", 0, 0, -1,
            tabClick, -1, "Show Current Weather");
  AddButton(m_WeatherTabs, kHudForecastTab, m_RightBottomArt.get(), "future_weather_button", 0, 0, -1,
            tabClick, -1, "Show Forcasted Weather");
  m_StatTabs = main.AddElement(std::make_unique<CUIButtonGroup>());
  m_StatTabs->m_UseOffset = 1;
  m_StatTabs->m_OffsetX = tabX, m_StatTabs->m_OffsetY = tabY;
  m_StatTabs->SetExclusiveKeepOne();
  CUISprite* tabSprite = m_StatTabs->AddElement(std::make_unique<CUISprite>(-1, tabBack, 0, 0));
  AddPanelRect(tabSprite, m_StatTabs);
  AddButton(m_StatTabs, kHudFireTab, m_RightBottomArt.get(), "fire_stat_button", 0, 0, -1, tabClick, -1,
            "Show Fire Stats");
  AddButton(m_StatTabs, kHudWeatherTab, m_RightBottomArt.get(), "weather_stat_button", 0, 0, -1, tabClick, -1,
            "Show Weather Stats");
  m_StatTabs->SelectById(kHudFireTab);
  m_StatTabs->m_SelectedIndex = 1;
  m_StatTabs->m_LastSelectedId = kHudFireTab;
  m_WeatherTabs->SelectById(kHudCurrentWeatherTab);
  m_WeatherTabs->m_SelectedIndex = 0;
  m_WeatherTabs->m_LastSelectedId = kHudCurrentWeatherTab;

  // 11. Wind panel above the statistics backdrop, with the wind text.
  CSprite* windBack = Sprite(m_RightBottomArt.get(), "Wind_Background");
  const int windX = W - Width(windBack);
  const int windY = tabY - Height(windBack);
  CUISprite* wind = main.AddElement(std::make_unique<CUISprite>(-1, windBack, windX, windY));
  AddPanelRect(wind, nullptr);
  const int R = windX + Width(windBack);
  const int T = windY;
  m_WindText = main.AddElement(std::make_unique<CUITextField>(kWindTextId, HudFont(textured, 16, 0xF1782F), nullptr,
                                                              R - 105, T + 72, R - 15, T + 89));
  m_WindText->m_KeyboardEnabled = false;

  // 12. The selection panel once.
  RefreshSelectionPanel();

  // 13. Bottom-left panel: speed, camera and pause buttons.
  CSprite* leftBack = Sprite(m_LeftBottomArt.get(), "Background");
  CUISprite* left = main.AddElement(std::make_unique<CUISprite>(-1, leftBack, 0, H - Height(leftBack)));
  AddPanelRect(left, nullptr);
  m_CameraPanel = main.AddElement(std::make_unique<CUIButtonGroup>());
  m_SpeedPanel = main.AddElement(std::make_unique<CUIButtonGroup>());
  m_SpeedPanel->SetExclusiveKeepOne();
  for (const SpeedButton& b : kBottomLeftButtons) {
    CSprite* sprite = Sprite(m_LeftBottomArt.get(), b.sprite);
    auto button = std::make_unique<CUIButton>(b.id, sprite, 0, H - Height(sprite), b.hotKey,
                                              ButtonSound(clickB), ButtonSound(rolloverA));
    button->m_TooltipText = Translated(b.tooltip);
    CUIButton* added = b.id <= kHudSpeed3 ? m_SpeedPanel->AddElement(std::move(button))
                                          : m_CameraPanel->AddElement(std::move(button));
    if (b.id >= kHudZoomIn && b.id < kHudZoomIn + 6) m_CameraButtons[b.id - kHudZoomIn] = added;
  }
  m_SpeedPanel->SelectById(kHudSpeed1);
  m_SpeedPanel->m_SelectedIndex = 0;
  m_SpeedPanel->m_LastSelectedId = kHudSpeed1;

  // 14. Top-right panel: map buttons and the unit-type tray.
  CSprite* rightBack = Sprite(m_RightTopArt.get(), "Background");
  CUISprite* right = main.AddElement(std::make_unique<CUISprite>(-1, rightBack, W - Width(rightBack), 0));
  AddPanelRect(right, nullptr);
  m_TopRightAnchor = W - Width(rightBack) - 4;
  m_FilterPanel = main.AddElement(std::make_unique<CUIButtonGroup>());
  for (const FilterButton& b : kFilterButtons) {
    CSprite* sprite = Sprite(m_RightTopArt.get(), b.sprite);
    auto button = std::make_unique<CUIButton>(b.id, sprite, W - Width(sprite), 0, -1, ButtonSound(clickB),
                                              ButtonSound(rolloverA));
    button->m_TooltipText = Translated(b.tooltip);
    m_FilterPanel->AddElement(std::move(button));
  }
  m_IconTray = main.AddElement(std::make_unique<CUIButtonGroup>());
  CSprite* tray = Sprite(m_HudArt.get(), "icon_tray");
  CUISprite* trayElement =
      m_IconTray->AddElement(std::make_unique<CUISprite>(-1, tray, m_TopRightAnchor - Width(tray), 0));
  AddPanelRect(trayElement, m_IconTray);
  for (int i = 0; i < kIconCount; ++i) {
    CSprite* icon = Sprite(m_HudArt.get(), kIconSprites[i]);
    m_IconTray->AddElement(std::make_unique<CUIButton>(kHudFirstIcon + i, icon, 0, 0))->m_State = kUIHidden;
  }

  // 15. Money.
  m_MoneyText = main.AddElement(
      std::make_unique<CUITextField>(kMoneyTextId, HudFont(textured, 16, 0xF1782F), nullptr, W - 313, 4, W - 208, 23));
  m_MoneyText->m_KeyboardEnabled = false;

  // 16. The minimap, its layers, the marker textures and the compass.
  InitMinimap();

  // 17. Pause picture and the cursor message box above it.
  CSprite* pause = Sprite(m_HudArt.get(), "PausePopup");
  m_PausePicture =
      main.AddElement(std::make_unique<CUISprite>(kPauseId, pause, -Width(pause) / 2, -Height(pause) / 2));
  m_PausePicture->m_State = kUIHidden;
  m_CursorMessageBox = main.AddElement(
      std::make_unique<CUIListBox>(kCursorBoxId, HudFont(textured, 16, 0xF9FD81), nullptr, 0, 0, W, H, 3, 0, 0));

  // 18. Where bought units appear.
  UpdateHomePoint();
}

// --- what units and rules call ---

void CHUD::AddMessage(const char* text) {
  m_BannerQueue.emplace_back(text != nullptr ? text : "");
}

void CHUD::AddAlert(uint32_t id, int32_t kind, const C3DVector& position) {
  HudAlertRecord record;
  record.id = id;
  record.kind = kind;
  record.x = position.x;
  record.y = position.y;
  m_Markers.push_back(record);
  if (CVNBaseObject* object = CUnitLevel::GetVNObject(id)) object->m_AlertFlag = 1;
}

void CHUD::RemoveAlert(uint32_t id) {
  auto it = std::find_if(m_Markers.begin(), m_Markers.end(), [id](const HudAlertRecord& m) { return m.id == id; });
  if (it == m_Markers.end()) return;
  m_Markers.erase(it);
  if (CVNBaseObject* object = CUnitLevel::GetVNObject(id)) object->m_AlertFlag = 0;
}

void CHUD::Reset() {
  SetGameSpeed(0);
  m_UnitPanelRefresh = m_VehicleButtonsDirty = m_CountsDirty = 1;
  m_PendingHotshotRecord = -1;
  if (CGameLogic* logic = Logic()) logic->SetPaused(false);
  for (int32_t id : {kHudResume, kHudPause}) {
    if (CUIElement* button = FindElement(id)) button->m_State = kUINormal;
  }
  if (m_PausePicture != nullptr) m_PausePicture->m_State = kUIHidden;
  ClearFireLayer();
}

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
  if (IsDead() || Level() == nullptr || IsSuspended() || CCutScene::IsAnyRunning()) return;
  m_Ticked = 1;
  CUIActionLayer::Tick(seconds);
  CGameLogic* logic = Logic();
  if (logic != nullptr && !logic->IsPaused()) TickPurchaseTimers(seconds);
  if (m_CountsDirty != 0) RefreshAvailableCounts();
  if (logic != nullptr && logic->m_PoolsChanged) BuildUnitButtons();
  if (m_UnitPanelRefresh != 0) RefreshSelectionPanel();
  m_MapRefreshTime += seconds;
  if (m_WindArrow != nullptr) m_WindArrow->AdvanceControlOps(seconds);
  TickSlides();
  TickBanner(seconds);
  if (!m_PendingCursorMessage.empty()) {
    StatusText = m_PendingCursorMessage;
    m_PendingCursorMessage.clear();
  }
  UpdateCursorMessageBox();
  UpdateMapFilters();
  UpdateTexts();
  UpdateStatistics();
  HandleButtons();
  if (CUIElement* zoom = FindElement(kHudZoom); zoom != nullptr && zoom->IsClicked()) {
    zoom->m_State = kUINormal;
    m_LargeMapShown = m_LargeMapShown != 0 ? 0 : 1;
    if (CUIElement* frame = FindElement(kHudBigMap))
      frame->m_State = m_LargeMapShown != 0 ? kUINormal : kUIHidden;
  }
  if (world != nullptr && world->m_FirstTickPending != 0) TickCameraButtons();
  DeliverQueuedUnits();
  if (m_StalledQueuesDirty != 0) CancelStalledQueues();
  if (m_VehicleButtonsDirty != 0) RefreshVehicleButtons();
}

void CHUD::TickSlides() {
  if (m_TopPanel != nullptr) {
    const int height = Height(static_cast<CUISprite*>(m_TopPanel->FindElement(kHudTopBackdrop))->m_Sprite);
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
  if (m_BannerPanel != nullptr) {
    const int H = ScreenHeight();
    const int height = Height(static_cast<CUISprite*>(m_BannerPanel->FindElement(kHudBanner))->m_Sprite);
    if (m_BannerSlideState == 1) {
      if (m_BannerPanel->m_OffsetY <= H) {
        m_BannerPanel->m_OffsetY += 10;
      } else {
        m_BannerSlideState = 2;
      }
    } else if (m_BannerSlideState == 3) {
      if (m_BannerPanel->m_OffsetY > H - height) {
        m_BannerPanel->m_OffsetY -= 10;
      } else {
        m_BannerSlideState = 0;
      }
    }
  }
}

void CHUD::TickBanner(float seconds) {
  const std::string* shown = nullptr;
  if (!m_BannerQueue.empty()) {
    if (m_BannerTime == 0.0f) {
      m_BannerTime = kBannerSeconds;
      if (m_BannerSlideState == 1 || m_BannerSlideState == 2) m_BannerSlideState = 3;
    } else if (m_BannerTime > 0.0f) {
      m_BannerTime -= seconds;
      shown = &m_BannerQueue.front();
    } else {
      m_BannerTime = 0.0f;
      m_BannerQueue.erase(m_BannerQueue.begin());
      if (m_BannerSlideState == 0 || m_BannerSlideState == 3) m_BannerSlideState = 1;
    }
  }
  if (m_BannerText == nullptr) return;
  // The text is written only when it changes: a message on show costs
  // nothing per tick.
  if (shown == nullptr) {
    if (m_BannerText->GetNumItems() != 0) m_BannerText->Clear();
    return;
  }
  if (m_BannerText->GetNumItems() != 0 && m_BannerShownText == *shown) return;
  m_BannerShownText = *shown;
  m_BannerText->Clear();
  m_BannerText->AddText(shown->c_str());
}

void CHUD::UpdateCursorMessageBox() {
  CUIListBox* box = m_CursorMessageBox;
  if (box == nullptr) return;
  // A message of the game wins; otherwise the tooltip of the widget hovered
  // long enough shows beside the pointer.
  const std::string& shown = StatusText.empty() ? GetTooltipText() : StatusText;
  if (shown.empty()) {
    if (box->GetNumItems() != 0) box->Clear();
    m_CursorShownText.clear();
    return;
  }
  const int W = ScreenWidth();
  const int H = ScreenHeight();
  int32_t mx = 0, my = 0;
  if (CInputMan* input = GetInputMan()) input->GetMousePosition(mx, my);
  // Placed again only when the text or the pointer moved.
  if (box->GetNumItems() != 0 && mx == m_CursorShownX && my == m_CursorShownY && shown == m_CursorShownText)
    return;
  m_CursorShownX = mx, m_CursorShownY = my;
  m_CursorShownText = shown;
  int left = mx;
  int top = std::max(my - 14, 0);
  auto place = [&]() {
    box->m_Rect[0] = left, box->m_Rect[1] = top, box->m_Rect[2] = left + W / 2, box->m_Rect[3] = top + H / 2;
    box->Clear();
    box->AddText(m_CursorShownText.c_str());
  };
  place();
  CFont* font = box->m_Font;
  int width = 0;
  for (int i = 0; i < box->GetNumItems(); ++i) {
    const char* line = box->GetItem(i);
    if (font != nullptr) width = std::max(width, font->GetTextWidth(line, int(std::strlen(line)), false));
  }
  const int height = (font != nullptr ? font->GetLineHeight() : 0) * (box->GetNumItems() + 2);
  if (left + width >= W) {
    left = std::max(W - 8 - width, 0);
    place();
  }
  if (top + height >= H) {
    top = std::max(H - height, 0);
    place();
  }
}

void CHUD::SetFieldText(CUITextField* field, const char* text) {
  if (field == nullptr) return;
  field->Clear();
  field->SetText(text);
}

void CHUD::SetWindText(float windSpeed) {
  const int mph = int(windSpeed * 2.239f);
  if (mph == m_ShownWind) return;
  m_ShownWind = mph;
  char text[32];
  std::snprintf(text, sizeof(text), "%i mph", mph);
  SetFieldText(m_WindText, text);
}

void CHUD::UpdateTexts() {
  char text[64];
  CGameLogic* logic = Logic();
  const int money = logic != nullptr ? int(logic->GetMoney()) : 0;
  if (money != m_ShownMoney) {
    m_ShownMoney = money;
    std::snprintf(text, sizeof(text), "$%i", money);
    SetFieldText(m_MoneyText, text);
  }
  CGameWorld* world = GetGameWorld();
  CWindController* weather = world != nullptr ? world->GetWeather() : nullptr;
  SetWindText(weather != nullptr ? weather->GetWindSpeed() : 0.0f);
}

void CHUD::UpdateStatistics() {
  if (m_StatLabels == nullptr) return;
  m_StatLabels->m_State = kUIHidden;
  if (!m_StatisticsView) {
    m_WeatherTabs->m_Locked = 1;
    m_StatValues->Clear();
    m_StatExtra->Clear();
    m_ForecastArrowShown = 0;
    return;
  }
  for (CUIListBox* list : {m_StatLabels, m_StatValues, m_StatExtra}) list->m_State = kUINormal;
  m_ForecastArrowShown = 0;
  if (m_StatTabs->GetSelectedId() != kHudWeatherTab) {
    CVarnholtLevel* level = Level();
    CChallengeLogic* challenge = level != nullptr ? level->GetChallengeLogic() : nullptr;
    FillFireStatistics(challenge != nullptr ? challenge->GetElapsedSeconds() : 0.0f);
    m_WeatherTabs->m_Locked = 1;
    return;
  }
  m_WeatherTabs->m_Locked = 0;
  CGameWorld* world = GetGameWorld();
  CWindController* weather = world != nullptr ? world->GetWeather() : nullptr;
  if (weather == nullptr) return;
  const bool forecast = m_WeatherTabs->GetSelectedId() == kHudForecastTab;
  FillWeatherStatistics(forecast ? weather->GetForecast(90.0f, 0.5f) : weather->GetCurrentEvent(), forecast);
}

void CHUD::FillFireStatistics(float elapsedSeconds) {
  CVarnholtLevel* level = Level();
  CFireMatrix* fire = level != nullptr ? level->GetFire() : nullptr;
  char text[128];
  ListWriter labels(m_StatLabels), values(m_StatValues), extra(m_StatExtra);
  labels.Add("Fire Intensity: ");
  std::snprintf(text, sizeof(text), "%.0f", fire != nullptr ? double(fire->GetTotalFireIntensity()) : 0.0);
  values.Add(text);
  labels.Add("Acres Burnt: ");
  std::snprintf(text, sizeof(text), "%.0f", fire != nullptr ? double(fire->GetAreaScorched() * 0.01f) : 0.0);
  values.Add(text);
  // A game day is 300 seconds, an hour 12.5.
  const int day = int(std::floor(elapsedSeconds / 300.0f));
  const int hour = int(std::floor((elapsedSeconds - float(day) * 300.0f) * 0.08f));
  std::snprintf(text, sizeof(text), "Time:\tDay: %02i        Hr: %02i", day, hour);
  labels.Add(text);
  CCommandLayer* commands = Commands();
  const C3DVector at = commands != nullptr ? commands->m_CursorPoint : C3DVector(0, 0, 0);
  const FireConstants* k = fire != nullptr ? fire->GetConstants() : nullptr;
  auto fuelName = [&](int layer) -> const char* {
    if (fire == nullptr || k == nullptr) return "";
    const FuelRecord* fuel = GetFuelRecord(*k, fire->GetFuelTypeAt(at, layer));
    return fuel != nullptr ? Translated(GetFuelName(*fuel)) : "";
  };
  labels.Add("Ground Fuel Type:");
  labels.Add("");
  extra.Add(fuelName(0));
  extra.Add("");
  labels.Add("Canopy Fuel Type:");
  extra.Add(fuelName(1));
}

void CHUD::FillWeatherStatistics(const WeatherEvent& event, bool forecast) {
  char text[64];
  ListWriter labels(m_StatLabels), values(m_StatValues), extra(m_StatExtra);
  labels.Add("Temperature: ");
  std::snprintf(text, sizeof(text), "%.1f", double(event.Temperature * 1.8f + 32.0f));
  values.Add(text);
  labels.Add("Precipitation: ");
  const char* precipitation = "None";
  if (event.PrecipType != 0 && event.PrecipStrength != 0.0f) {
    precipitation = event.PrecipStrength < 0.3f    ? "Drizzle"
                    : event.PrecipStrength < 0.65f ? "Mild"
                                                   : "Raining";
  }
  values.Add(precipitation);
  labels.Add("Wind Type: ");
  auto* types = dynamic_cast<CEnumParamDef*>(FindParamType("WindTypes"));
  const char* windType = types != nullptr ? types->GetItemName(event.WindType) : nullptr;
  m_WindTypeName = windType != nullptr ? windType : "";
  values.Add(m_WindTypeName.c_str());
  m_ForecastWindDirection = event.WindOrientation.rows[0];
  if (forecast && m_WindTypeName != "Calm") {
    labels.Add("Wind Direction:");
    m_ForecastArrowShown = 1;
  }
}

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
      if (auto* group = dynamic_cast<const CUIManager*>(element)) {
        if (count < 16) managers[count++] = group;
        continue;
      }
      if (!element->IsClicked()) continue;
      const int32_t id = element->m_Id;
      if (id >= 0 && id < kPurchaseRows) {
        element->m_State = kUINormal;
        if (!paused) HandlePurchaseClick(id);
      } else if (id == kHudCollapse) {
        element->m_State = kUINormal;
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
        HandleCommandClick(id);
      } else if (id >= kHudSpeed1 && id <= kHudSpeed3) {
        if (!paused && logic != nullptr && logic->GetGameSpeed() != id - kHudSpeed1)
          logic->SetGameSpeed(id - kHudSpeed1);
      } else if (id == kHudResume) {
        if (logic != nullptr) logic->SetPaused(false);
        element->m_State = kUINormal;
        if (m_PausePicture != nullptr) m_PausePicture->m_State = kUIHidden;
      } else if (id == kHudPause) {
        if (logic != nullptr) logic->SetPaused(!paused);
        if (m_PausePicture != nullptr) m_PausePicture->m_State = paused ? kUIHidden : kUINormal;
        element->m_State = kUINormal;
      } else if (id == kHudObjectives) {
        element->m_State = kUINormal;
        if (CChallengeScreens* screens = GetChallengeScreens()) screens->OpenObjective(nullptr);
      } else if (id == kHudExit) {
        element->m_State = kUINormal;
        if (CGameWorld* world = GetGameWorld()) world->AddLayer(std::make_unique<CExitMenu>().release());
      } else if (id == kHudIdle) {
        element->m_State = kUINormal;
        if (CCommandLayer* commands = Commands()) {
          const uint32_t unit = commands->GetCurrentIdleUnit();
          if (unit != kNoObjectId) commands->SelectAndFocus(unit, true);
          ++commands->m_IdleIndex;
        }
      } else if (id >= kHudFirstIcon && id < kHudFirstIcon + kIconCount) {
        element->m_State = kUINormal;
        HandleIconClick(id);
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
  pair(m_CameraButtons[4], m_CameraButtons[5], -1.0f, &CSwoopCam::TiltBy);
  m_CameraHeading = GetScreenAngle(level->GetCurrentCamera()->m_Orientation.rows[0], false);
}

// --- drawing ---

void CHUD::Render(CRenderContext* context, CSurfaceLock** lockWord) {
  if (CCutScene::IsAnyRunning()) return;
  CD3DRasterizer* renderer = context != nullptr ? context->GetDeviceRasterizer() : nullptr;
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
  if (!IsSuspended() && m_TopSlideState == 0) UpdateClockFrames();
  CUIActionLayer::Render(context, lockWord);
  if (IsSuspended() || renderer == nullptr) return;
  ComputeMapQuads();
  if (m_MapRefreshTime > kMapRefreshSeconds) RefreshMap(context);
  if (m_MapDrawing == 0) return;
  // The map draws through the 3D device: the 2D drawing hands the back
  // buffer back first.
  if (lockWord != nullptr && *lockWord != nullptr) {
    renderer->UnlockBackBuffer();
    *lockWord = nullptr;
  }
  DrawMap(context);
}

// --- input ---

void CHUD::HandleInput(UIInputEvent& event) {
  if (CCutScene::IsAnyRunning()) return;
  CUIActionLayer::HandleInput(event);
  const bool mouse = IsMouseCode(event.control);
  if (mouse) {
    if ((event.control == kRawMouseLeftDown || event.control == kRawMouseRightDown) && HandleMapClick(event)) {
      MarkInputHandled(event);
      return;
    }
    if (event.control == kRawMouseLeftDown) {
      if (event.x >= m_DangerRect[0] && event.x <= m_DangerRect[2] && event.y >= m_DangerRect[1] &&
          event.y <= m_DangerRect[3]) {
        if (CCommandLayer* commands = Commands()) {
          const uint32_t unit = commands->GetCurrentDangerUnit();
          if (unit != kNoObjectId) commands->SelectAndLookAt(unit);
          ++commands->m_DangerIndex;
        }
      }
    } else if (event.control == kRawMouseLeftUp || event.control == kRawMouseRightUp) {
      HandlePurchaseRelease(event, event.control == kRawMouseRightUp);
    }
  } else if ((event.flags & kInputCtrl) != 0 && int(event.x) == 'I') {
    if (IsSuspended()) {
      Resume();
    } else {
      Suspend();
    }
  }
  if (mouse) TakePanelEvent(event);
}

bool CHUD::TakePanelEvent(UIInputEvent& event) {
  for (size_t i = 0; i < m_PanelRects.size() && i < m_Backdrops.size(); ++i) {
    const Backdrop& backdrop = m_Backdrops[i];
    const int gx = backdrop.group != nullptr ? backdrop.group->m_OffsetX : 0;
    const int gy = backdrop.group != nullptr ? backdrop.group->m_OffsetY : 0;
    const PanelRect& r = m_PanelRects[i];
    // The top panel's rectangle moves with it as it slides.
    const float x = event.x, y = event.y;
    const int dy = backdrop.group == m_TopPanel ? gy : 0;
    if (x < float(r.left) || x > float(r.right) || y < float(r.top + dy) || y > float(r.bottom + dy))
      continue;
    CSprite* sprite = backdrop.sprite->m_Sprite;
    if (sprite == nullptr || backdrop.sprite->m_State == kUIHidden ||
        !sprite->HitTest(x - float(gx + backdrop.sprite->m_X), y - float(gy + backdrop.sprite->m_Y)))
      continue;
    MarkInputHandled(event);
    CCommandLayer* commands = Commands();
    if (commands != nullptr && (event.control == kRawMouseLeftDown || event.control == kRawMouseLeftUp) &&
        commands->GetCommandMode() != kModeNone) {
      const int32_t mode = commands->GetCommandMode();
      commands->SetPlacement(nullptr, nullptr, true);
      SetCursorMessage("", 0.0f);
      if (mode == kModeScooperStrike) RefreshUnitButton(true);
      if (mode == kModeCrewDrop) EndHotshotPlacement(false);
      commands->SetCommandMode(kModeNone);
    } else if (commands != nullptr && event.control == kRawMouseRightUp) {
      commands->m_ShowGroundInfo = false;
    }
    return true;
  }
  return false;
}

void CHUD::ShowRefusal(const char* key) {
  SetCursorMessage(Translated(key), 5.0f);
  PlayActionSound("data/sounds/ui/cannot_do.wav");
}
