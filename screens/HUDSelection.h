#pragma once
// The display's selection panel: the command buttons the selection offers
// in three columns over the bottom-right panel, the unit-type tray with its
// counts beside the top-right panel, and the idle and danger indicators.

#include <cstdint>
#include <vector>

class CArtSet;
class CHUD;
class CUIButtonGroup;
class CUIManager;
class CUITextField;

class CHUDSelectionPanel {
 public:
  static constexpr int kIconCount = 8;

  explicit CHUDSelectionPanel(CHUD& owner) : m_Owner(owner) {}

  // The tray's count fields, hidden.
  void BuildIconCounts(CUIManager& main, bool textured);
  // The command buttons (hidden until laid out), the idle button and the
  // danger indicator beside the bottom-right panel.
  void BuildCommandButtons(CUIManager& main, CArtSet* art, int32_t click, int32_t rollover);
  // The tray and its icons, right-aligned at the anchor.
  void BuildTray(CUIManager& main, CArtSet* art, int anchor);

  // The row of the command-button table for a mode (the second building
  // button for occurrence 1 of mode 17); -1 for a mode without a button.
  static int32_t GetCommandButtonRow(int32_t mode, int32_t occurrence);
  void Refresh();
  // Shows the command buttons of the modes in three columns (the
  // statistics view when there are none).
  void LayOutCommandButtons(const std::vector<int32_t>& commands);
  void ShowIdleButton(bool show);
  void ShowDangerIndicator(bool show);

  void HandleCommandClick(int32_t id);
  void HandleIconClick(int32_t id);
  void HandleIdleClick();
  // A left press on the danger indicator selects and looks at the next unit
  // in danger.
  void HandleDangerPress(float x, float y);

  CUITextField* GetIconCountField(int i) const { return m_IconCounts[i]; }

 private:
  CHUD& m_Owner;
  CUIButtonGroup* m_CommandPanel = nullptr;
  CUIButtonGroup* m_IconTray = nullptr;
  CUITextField* m_IconCounts[kIconCount] = {};
  int32_t m_TopRightAnchor = 0;
  float m_DangerRect[4] = {0, 0, 0, 0};
  uint8_t m_DangerIndicatorOn = 0;
  // Kept between ticks so laying out the panel allocates nothing.
  std::vector<int32_t> m_CommandScratch;
};
