// The display's selection panel: the command buttons the selection offers,
// the unit-type tray with its counts, and the idle and danger indicators.

#include <cstdio>
#include <map>

#include "platform/input/Keyboard.h"
#include "rules/VarnholtLevel.h"
#include "screens/CommandLayer.h"
#include "screens/HUD.h"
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

// The tray's unit types and icon ids, in the order they are laid out.
struct TrayIcon {
  int32_t unitType;
  int32_t id;
};
// Types 3 and 8 have no icon, and the ids do not rise with the types (type 4 has 73, type 5 has
// 72), so an icon's id must be read from this table and not computed.
const TrayIcon kTray[CHUD::kIconCount] = {{0, 69}, {1, 70}, {2, 71}, {4, 73},
                                          {5, 72}, {6, 74}, {7, 76}, {9, 75}};

}  // namespace

// Gives the row counted from button id 25, or -1 for a mode without a button. HandleCommandClick
// holds the reverse table, so a change here needs one there. Mode 17 owns two rows: occurrence 0
// gives row 11 (button 36), occurrence 1 gives row 12 (button 37).
int32_t CHUD::GetCommandButtonRow(int32_t mode, int32_t occurrence) {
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

// Everything is hidden first and only what the selection offers is shown again, so no button or
// count is left over from the previous selection.
void CHUD::RefreshSelectionPanel() {
  m_UnitPanelRefresh = 0;
  for (int32_t id = kHudFirstCommand; id <= kHudLastCommand; ++id) {
    if (CUIElement* button = FindElement(id)) button->m_State = kUIHidden;
  }
  for (int i = 0; i < kIconCount; ++i) {
    if (CUIElement* icon = FindElement(kHudFirstIcon + i)) icon->m_State = kUIHidden;
    if (m_IconCounts[i] != nullptr) m_IconCounts[i]->Clear();
  }
  CCommandLayer* commands = Commands();
  m_CommandScratch.clear();
  if (commands != nullptr) commands->GetAvailableCommands(m_CommandScratch);
  // Every building entry brings the second building button with it.
  const size_t listed = m_CommandScratch.size();
  // The bound is the size before the loop. The appended entries are building entries too, so a
  // bound that grew with the list would never be reached.
  for (size_t i = 0; i < listed; ++i) {
    if (m_CommandScratch[i] == kModeBuild) m_CommandScratch.push_back(kModeBuild);
  }
  LayOutCommandButtons(m_CommandScratch);

  // The tray: one icon per unit type of the selection, counts above one.
  if (commands == nullptr) return;
  int counts[kIconCount] = {};
  CVarnholtLevel* level = Level();
  for (uint32_t id : commands->GetSelection()) {
    CVNUnit* unit = CUnitLevel::GetUnit(id);
    if (unit == nullptr || level == nullptr) continue;
    const int32_t type = level->GetUnitTypeIndex(&unit->Type());
    for (int i = 0; i < kIconCount; ++i) {
      if (kTray[i].unitType == type) ++counts[i];
    }
  }
  // The icons run leftwards from the anchor, each step being the icon's width plus 7 pixels: after
  // a first icon 30 pixels wide the next stands at the anchor minus 75.
  int x = m_TopRightAnchor - 38;
  int field = 0;
  char text[16];
  for (int i = 0; i < kIconCount; ++i) {
    if (counts[i] <= 0) continue;
    auto* icon = dynamic_cast<CUIButton*>(FindElement(kTray[i].id));
    if (icon != nullptr) {
      icon->SetPosition(x, 5);
      icon->m_State = kUINormal;
    }
    // Count fields are handed out in order of need, not by type: with counts of 3, 1 and 2, the
    // first icon uses field 0 and the third uses field 1.
    if (counts[i] > 1 && field < kIconCount && m_IconCounts[field] != nullptr) {
      CUITextField* count = m_IconCounts[field++];
      count->SetRect(x + 1, 2, x + 21, 25);
      std::snprintf(text, sizeof(text), "%i", counts[i]);
      SetFieldText(count, text);
    }
    const int width = icon != nullptr && icon->m_Sprite != nullptr ? icon->m_Sprite->GetWidth() : 0;
    x = x - 7 - width;
  }
}

void CHUD::LayOutCommandButtons(const std::vector<int32_t>& commands) {
  auto* backdrop = dynamic_cast<CUISprite*>(m_UIManager->FindElement(kHudPanelBackdrop));
  auto setView = [&](bool statistics) {
    m_StatisticsView = statistics;
    if (backdrop != nullptr && backdrop->m_Sprite != nullptr)
      backdrop->m_Sprite->SetFrame(statistics ? 1 : 0);
  };
  // An empty list leaves the statistics view standing; a list with entries switches it off at the
  // end.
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
    // Columns stand at 17, 68 and 119 and rows are 49 apart, so when every entry has a button the
    // fourth lands at 17, 58 from the panel's origin.
    x = i % 3 == 0 ? 17 : x + 51;
    if (auto* button = dynamic_cast<CUIButton*>(FindElement(kFirstCommandId + row))) {
      button->SetPosition(int(m_PanelOriginX + float(x)), int(m_PanelOriginY + float(y)));
      button->m_State = kUINormal;
    }
    if (i % 3 == 2) y += 49;
  }
  setView(false);
}

void CHUD::HandleCommandClick(int32_t id) {
  CCommandLayer* commands = Commands();
  if (commands == nullptr) return;
  switch (id) {
    case 36:
    case 37: {
      commands->SetCommandMode(kModeBuild);
      CVarnholtLevel* level = Level();
      const StructureConstants* type =
          level != nullptr ? level->GetStructureType(id == 36 ? 3u : 1u) : nullptr;
      if (type != nullptr) commands->SetPlacement(type, nullptr, false);
      break;
    }
    case 32:
    case 34:
      break;
    default: {
      // Indexed by id - 25, so the id must lie between 25 and 38; id 30 reads entry 5, which is
      // mode 8.
      static const int32_t kModes[14] = {1, 7, 5, 6, 9, 8, 12, -1, 13, -1, 15, 17, 17, 19};
      const int32_t mode = kModes[id - kFirstCommandId];
      if (mode >= 0) commands->SetCommandMode(mode);
      break;
    }
  }
}

void CHUD::HandleIconClick(int32_t id) {
  CCommandLayer* commands = Commands();
  CVarnholtLevel* level = Level();
  if (commands == nullptr || level == nullptr) return;
  for (const TrayIcon& icon : kTray) {
    if (icon.id != id) continue;
    const UnitConstants* type = UnitType(icon.unitType);
    if (type == nullptr) break;
    // While the key is held the clicked type is dropped from the selection; otherwise the
    // selection is narrowed to that type.
    if (plat::input::IsKeyHeld(0x10)) {
      commands->DeselectUnitType(type->MeshFilename);
    } else {
      commands->SelectOnlyUnitType(type->MeshFilename);
    }
    break;
  }
  // The selection may have changed, so the buttons, icons and counts are laid out again from it.
  RefreshSelectionPanel();
}

// Showing acts only on a hidden button, so repeated calls do not reset another state the button
// has taken on since.
void CHUD::ShowIdleButton(bool show) {
  CUIElement* button = FindElement(kHudIdle);
  if (button == nullptr) return;
  if (!show) {
    button->m_State = kUIHidden;
  } else if (button->m_State == kUIHidden) {
    button->m_State = kUINormal;
  }
}

// The indicator is hidden by moving it to -100, -100. Its position and animation are set only on
// the change from off to on, so repeated calls while it is on let the animation run.
void CHUD::ShowDangerIndicator(bool show) {
  auto* indicator = dynamic_cast<CUISprite*>(FindElement(kHudDanger));
  if (indicator != nullptr) {
    if (!show) {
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
