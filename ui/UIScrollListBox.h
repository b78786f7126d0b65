#pragma once
// A list box with a vertical scroll bar that chooses its first visible item.

#include <cstdint>
#include <memory>

#include "sound/ActiveSoundDesc.h"
#include "ui/UIListBox.h"
#include "ui/UIScrollBar.h"

class CUIScrollListBox : public CUIListBox {
 public:
  CUIScrollListBox(int32_t id, CFont* font, CSprite* highlightSprite, int left, int top, int right,
                   int bottom, int spacing, int barX, int barY, CSprite* downArrow, CSprite* upArrow,
                   CSprite* track, CSprite* knob, int marginX, int marginY, SoundId rolloverSound,
                   SoundId clickSound);
  ~CUIScrollListBox() override;

  void AddItem(const char* text) override;
  void AddText(const char* text) override;
  void RemoveItem(uint32_t index) override;
  void SelectItem(int index) { SetSelection(index, false); }

  void Draw(UISurface* surface, int x, int y) override;
  void HandleInput(UIInputEvent* event) override;
  void Tick(float milliseconds) override;

  std::unique_ptr<CUIVertScrollBar> m_ScrollBar;
  // Items beyond the rows that fit.
  int32_t m_HiddenRows = 0;

 private:
  void UpdateRange();
};
