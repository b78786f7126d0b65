/*
 * Drives the part of the display that follows the current selection: the command buttons, the tray
 * of unit icons with their counts, and the idle and danger shortcuts. The build methods create the
 * elements once, with command buttons and icons hidden, and store the tray anchor and danger
 * rectangle that later calls rely on. Refresh then rebuilds the visible state from the command
 * layer, hiding everything before it places what applies. Clicks go the other way, turning an
 * element id back into a command mode, a unit type or a unit to focus.
 */
#include "screens/HUDSelection.h"

#include <cstdio>
#include <memory>

#include "platform/input/Keyboard.h"
#include "rules/VarnholtLevel.h"
#include "screens/CommandLayer.h"
#include "screens/HUD.h"
#include "screens/HUDShared.h"
#include "ui/Sprite.h"
#include "ui/UIButton.h"
#include "ui/UIButtonGroup.h"
#include "ui/UISprite.h"
#include "ui/UITextField.h"
#include "units/UnitConstDef.h"
#include "units/VNUnit.h"

namespace {

// Command buttons by table row (ids 25 to 38).
constexpr int32_t kFirstCommandId = 25;
constexpr int32_t kFirstCountId = 110;

struct CommandButton {
  int32_t id;
  const char* sprite;
  const char* tooltip;
};
// Ids run without gaps from 25 because layout and click handling convert between row and id by
// that offset alone: row 11 is id 36. Inserting a row means changing GetCommandButtonRow and
// kModes as well.
const CommandButton kCommandButtons[14] = {
    {25, "GetHealth", "GetHealth"},   {26, "CutTree", "Cut Down Tree"},
    {27, "Shovel", "Shovel"},         {28, "WideDitch", "WideDitch"},
    {29, "SetFire", "Set Fire"},      {30, "PutOutFire", "Put Out Fire"},
    {31, "Enter", "EnterObject"},     {32, "Exit", "ExitObject"},
    {33, "Enter", "GroupLoad"},       {34, "Enter", "CarrierPickup"},
    {35, "Exit", "UnloadAll"},        {36, "RemoteCamp", "BuildRemoteCamp"},
    {37, "Helipad", "BuildHelipad"},  {38, "Delete", "DeleteStructure"},
};

// The tray's unit types and icon ids, in the order they are laid out.
struct TrayIcon {
  int32_t unitType;
  int32_t id;
};
// Ids are not in ascending order here (73 comes before 72, 76 before 75), so Refresh looks an icon
// up by its id and not by its row.
const TrayIcon kTray[CHUDSelectionPanel::kIconCount] = {{0, 69}, {1, 70}, {2, 71}, {4, 73},
                                                        {5, 72}, {6, 74}, {7, 76}, {9, 75}};
// Indexed by offset from kHudFirstIcon, not by kTray row, since BuildTray gives sprite i to the
// element with id kHudFirstIcon + i.
const char* const kIconSprites[CHUDSelectionPanel::kIconCount] = {
    "Grunt_icon",     "Hotshot_icon",   "Backburner_icon", "Bombradier_icon",
    "Bulldozer_icon", "Pumptruck_icon", "Helicopter_icon", "Chinook_icon"};

}  // namespace

// The fields start with empty rectangles; Refresh gives one a place only when it has a count to
// show.
void CHUDSelectionPanel::BuildIconCounts(CUIManager& main, bool textured) {
  for (int i = 0; i < kIconCount; ++i) {
    m_IconCounts[i] = main.AddElement(std::make_unique<CUITextField>(
        kFirstCountId + i, hud::Font(textured, 14, 0xF3893A), nullptr, 0, 0, 0, 0));
    m_IconCounts[i]->m_KeyboardEnabled = false;
  }
}

// Reads the owner's panel origin, so that must be set beforehand. The command buttons stay hidden
// until Refresh lays them out.
void CHUDSelectionPanel::BuildCommandButtons(CUIManager& main, CArtSet* art, int32_t click, int32_t rollover) {
  const int H = hud::ScreenHeight();
  const int ox = int(m_Owner.m_PanelOriginX);
  const int oy = int(m_Owner.m_PanelOriginY);
  m_CommandPanel = main.AddElement(std::make_unique<CUIButtonGroup>());
  for (const CommandButton& b : kCommandButtons)
    hud::AddButton(m_CommandPanel, b.id, art, b.sprite, ox, oy, -1, click, rollover, b.tooltip)->m_State = kUIHidden;
  hud::AddButton(&main, kHudIdle, art, "IdleWorker", ox - 50, H - 50, -1, rollover, -1, "IdleWorker");
  CSprite* danger = hud::Sprite(art, "DangerWorker");
  CUISprite* dangerElement = main.AddElement(std::make_unique<CUISprite>(kHudDanger, danger, ox - 50, H - 100));
  dangerElement->m_TooltipText = hud::Translated("InDangerWorker");
  // Kept as left, top, right, bottom for hit testing and for restoring the indicator after it was
  // moved away. With ox 200, a screen height of 600 and a 40 by 40 sprite it holds 150, 500, 190,
  // 540.
  m_DangerRect[0] = float(ox - 50);
  m_DangerRect[1] = float(H - 100);
  m_DangerRect[2] = m_DangerRect[0] + float(hud::Width(danger));
  m_DangerRect[3] = m_DangerRect[1] + float(hud::Height(danger));
}

// The anchor is the tray's right edge, and Refresh later lays the icons out leftwards from it.
void CHUDSelectionPanel::BuildTray(CUIManager& main, CArtSet* art, int anchor) {
  m_TopRightAnchor = anchor;
  m_IconTray = main.AddElement(std::make_unique<CUIButtonGroup>());
  CSprite* tray = hud::Sprite(art, "icon_tray");
  CUISprite* trayElement =
      m_IconTray->AddElement(std::make_unique<CUISprite>(-1, tray, m_TopRightAnchor - hud::Width(tray), 0));
  m_Owner.AddPanelRect(trayElement, m_IconTray);
  for (int i = 0; i < kIconCount; ++i) {
    CSprite* icon = hud::Sprite(art, kIconSprites[i]);
    m_IconTray->AddElement(std::make_unique<CUIButton>(kHudFirstIcon + i, icon, 0, 0))->m_State = kUIHidden;
  }
}

// Maps a command mode to its button row, or -1 if it has none. Mode 17 owns two rows, 11 and 12,
// chosen by occurrence, which must be 0 or 1 there because row 13 belongs to mode 19.
int32_t CHUDSelectionPanel::GetCommandButtonRow(int32_t mode, int32_t occurrence) {
  switch (mode) {
    case 1:
      return 0;
    case 5:
      return 2;
    case 6:
      return 3;
    case 7:
      return 1;
    case 8:
      return 5;
    case 9:
      return 4;
    case 12:
      return 6;
    case 13:
      return 8;
    case 15:
      return 10;
    case 17:
      return 11 + occurrence;
    case 19:
      return 13;
    default:
      return -1;
  }
}

void CHUDSelectionPanel::Refresh() {
  m_Owner.m_UnitPanelRefresh = 0;
  for (int32_t id = kHudFirstCommand; id <= kHudLastCommand; ++id) {
    if (CUIElement* button = m_Owner.FindElement(id)) button->m_State = kUIHidden;
  }
  for (int i = 0; i < kIconCount; ++i) {
    if (CUIElement* icon = m_Owner.FindElement(kHudFirstIcon + i)) icon->m_State = kUIHidden;
    if (m_IconCounts[i] != nullptr) m_IconCounts[i]->Clear();
  }
  CCommandLayer* commands = m_Owner.Commands();
  m_CommandScratch.clear();
  if (commands != nullptr) commands->GetAvailableCommands(m_CommandScratch);
  // Every building entry brings the second building button with it.
  const size_t listed = m_CommandScratch.size();
  // The bound is the length before the loop, so appended entries are not doubled again. Indexing
  // stays valid when push_back reallocates. The extra entry lands at the end: build, delete
  // becomes build, delete, build.
  for (size_t i = 0; i < listed; ++i) {
    if (m_CommandScratch[i] == kModeBuild) m_CommandScratch.push_back(kModeBuild);
  }
  // Runs even without a command layer: the list is then empty and the panel falls back to the
  // statistics view.
  LayOutCommandButtons(m_CommandScratch);

  // The tray: one icon per unit type of the selection, counts above one.
  if (commands == nullptr) return;
  int counts[kIconCount] = {};
  CVarnholtLevel* level = m_Owner.Level();
  for (uint32_t id : commands->GetSelection()) {
    CVNUnit* unit = CUnitLevel::GetUnit(id);
    if (unit == nullptr || level == nullptr) continue;
    const int32_t type = level->GetUnitTypeIndex(&unit->Type());
    // Types without a tray row, such as 3 and 8, are left uncounted.
    for (int i = 0; i < kIconCount; ++i) {
      if (kTray[i].unitType == type) ++counts[i];
    }
  }
  int x = m_TopRightAnchor - 38;
  int field = 0;
  char text[16];
  for (int i = 0; i < kIconCount; ++i) {
    if (counts[i] <= 0) continue;
    auto* icon = dynamic_cast<CUIButton*>(m_Owner.FindElement(kTray[i].id));
    if (icon != nullptr) {
      icon->SetPosition(x, 5);
      icon->m_State = kUINormal;
    }
    // Count fields are handed out in order of need, not by icon: if only the third icon stands for
    // several units, it takes field 0.
    if (counts[i] > 1 && field < kIconCount && m_IconCounts[field] != nullptr) {
      CUITextField* count = m_IconCounts[field++];
      count->SetRect(x + 1, 2, x + 21, 25);
      std::snprintf(text, sizeof(text), "%i", counts[i]);
      hud::SetFieldText(count, text);
    }
    const int width = icon != nullptr && icon->m_Sprite != nullptr ? icon->m_Sprite->GetWidth() : 0;
    // The next icon goes to the left with a gap of 7, so a 30 wide icon at x 500 puts its
    // neighbour at 463 if that is 30 wide too.
    x = x - 7 - width;
  }
}

void CHUDSelectionPanel::LayOutCommandButtons(const std::vector<int32_t>& commands) {
  auto* backdrop = dynamic_cast<CUISprite*>(m_Owner.GetUIManager()->FindElement(kHudPanelBackdrop));
  auto setView = [&](bool statistics) {
    m_Owner.m_StatisticsView = statistics;
    if (backdrop != nullptr && backdrop->m_Sprite != nullptr)
      backdrop->m_Sprite->SetFrame(statistics ? 1 : 0);
  };
  // Statistics is the default, kept when there are no commands; otherwise the last line switches
  // to the command view.
  setView(true);
  if (commands.empty()) return;
  int32_t occurrence = 0;
  int x = 17, y = 9;
  for (size_t i = 0; i < commands.size(); ++i) {
    const int32_t mode = commands[i];
    const int32_t row = GetCommandButtonRow(mode, occurrence);
    if (mode == kModeBuild) ++occurrence;
    // An entry without a button leaves a gap in the three columns.
    if (row < 0 || row > kHudLastCommand - kFirstCommandId) continue;
    // Columns are 51 apart and rows 49. When the first four entries all have buttons, they sit at
    // (17, 9), (68, 9), (119, 9) and (17, 58) from the panel origin.
    x = i % 3 == 0 ? 17 : x + 51;
    if (auto* button = dynamic_cast<CUIButton*>(m_Owner.FindElement(kFirstCommandId + row))) {
      button->SetPosition(int(m_Owner.m_PanelOriginX + float(x)), int(m_Owner.m_PanelOriginY + float(y)));
      button->m_State = kUINormal;
    }
    if (i % 3 == 2) y += 49;
  }
  setView(false);
}

void CHUDSelectionPanel::HandleCommandClick(int32_t id) {
  CCommandLayer* commands = m_Owner.Commands();
  if (commands == nullptr) return;
  switch (id) {
    case 36:
    case 37: {
      commands->SetCommandMode(kModeBuild);
      CVarnholtLevel* level = m_Owner.Level();
      const StructureConstants* type =
          level != nullptr ? level->GetStructureType(id == 36 ? 3u : 1u) : nullptr;
      if (type != nullptr) commands->SetPlacement(type, nullptr, false);
      break;
    }
    case 32:
    case 34:
      break;
    default: {
      // The inverse of GetCommandButtonRow, indexed by id minus 25, so an id reaching this point
      // must lie between 25 and 38. The -1 entries hold the places of ids 32 and 34, which are
      // handled above.
      static const int32_t kModes[14] = {1, 7, 5, 6, 9, 8, 12, -1, 13, -1, 15, 17, 17, 19};
      const int32_t mode = kModes[id - kFirstCommandId];
      if (mode >= 0) commands->SetCommandMode(mode);
      break;
    }
  }
}

void CHUDSelectionPanel::HandleIconClick(int32_t id) {
  CCommandLayer* commands = m_Owner.Commands();
  CVarnholtLevel* level = m_Owner.Level();
  if (commands == nullptr || level == nullptr) return;
  for (const TrayIcon& icon : kTray) {
    if (icon.id != id) continue;
    const UnitConstants* type = m_Owner.UnitType(icon.unitType);
    if (type == nullptr) break;
    // With the key held, the clicked type is taken out of the selection; otherwise it becomes the
    // whole selection.
    if (plat::input::IsKeyHeld(0x10)) {
      commands->DeselectUnitType(type->MeshFilename);
    } else {
      commands->SelectOnlyUnitType(type->MeshFilename);
    }
    break;
  }
  Refresh();
}

void CHUDSelectionPanel::HandleIdleClick() {
  if (CCommandLayer* commands = m_Owner.Commands()) {
    const uint32_t unit = commands->GetCurrentIdleUnit();
    if (unit != kNoObjectId) commands->SelectAndFocus(unit, true);
    // Advanced after the unit is read, and also when there was none to focus.
    ++commands->m_IdleIndex;
  }
}

void CHUDSelectionPanel::HandleDangerPress(float x, float y) {
  // Points on the edges count as inside. The rectangle is the one stored at build time, so it does
  // not follow the sprite.
  if (x < m_DangerRect[0] || x > m_DangerRect[2] || y < m_DangerRect[1] || y > m_DangerRect[3]) return;
  if (CCommandLayer* commands = m_Owner.Commands()) {
    const uint32_t unit = commands->GetCurrentDangerUnit();
    if (unit != kNoObjectId) commands->SelectAndLookAt(unit);
    ++commands->m_DangerIndex;
  }
}

void CHUDSelectionPanel::ShowIdleButton(bool show) {
  CUIElement* button = m_Owner.FindElement(kHudIdle);
  if (button == nullptr) return;
  if (!show) {
    button->m_State = kUIHidden;
  } else if (button->m_State == kUIHidden) {
    button->m_State = kUINormal;
  }
}

void CHUDSelectionPanel::ShowDangerIndicator(bool show) {
  auto* indicator = dynamic_cast<CUISprite*>(m_Owner.FindElement(kHudDanger));
  if (indicator != nullptr) {
    if (!show) {
      // Hidden by moving it off the screen, not through its state.
      indicator->m_X = indicator->m_Y = -100;
    } else if (m_DangerIndicatorOn == 0) {
      indicator->m_X = int(m_DangerRect[0]);
      indicator->m_Y = int(m_DangerRect[1]);
      if (indicator->m_Sprite != nullptr) {
        indicator->m_Sprite->SetFrame(0);
        indicator->m_Sprite->m_AnimationTime = 0.0f;
      }
    }
  }
  m_DangerIndicatorOn = show ? 1 : 0;
}
