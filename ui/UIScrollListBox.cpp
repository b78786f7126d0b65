/*
 * Couples a list box to a scroll bar. Adding or removing items changes the list first and then
 * sets the bar's step to one row; input goes to both, after which the bar's position is turned
 * into the first visible row.
 */
#include "ui/UIScrollListBox.h"

#include <algorithm>
#include <cmath>

#include "ui/UIInputEvent.h"

CUIScrollListBox::CUIScrollListBox(int32_t id, CFont* font, CSprite* highlightSprite, int left, int top,
                                   int right, int bottom, int spacing, int barX, int barY, CSprite* downArrow,
                                   CSprite* upArrow, CSprite* track, CSprite* knob, int marginX, int marginY,
                                   SoundId rolloverSound, SoundId clickSound)
    : CUIListBox(id, font, highlightSprite, left, top, right, bottom, spacing, marginX, marginY),
      m_ScrollBar(std::make_unique<CUIVertScrollBar>(barX, barY, downArrow, upArrow, track, knob,
                                                     rolloverSound, clickSound, -1)) {}

CUIScrollListBox::~CUIScrollListBox() = default;

void CUIScrollListBox::UpdateRange() {
  // A box 100 high with rows of 20 fits 5, so 8 items leave 3 hidden and a step of 1/3. With fewer
  // items than rows this is negative, and the range passed on stays at 1.
  m_HiddenRows = GetNumItems() - (m_Rect[3] - m_Rect[1] + 1) / m_RowHeight;
  m_ScrollBar->SetRange(std::max(m_HiddenRows, 1));
}

void CUIScrollListBox::AddItem(const char* text) {
  CUIListBox::AddItem(text);
  UpdateRange();
}

void CUIScrollListBox::AddText(const char* text) {
  CUIListBox::AddText(text);
  UpdateRange();
}

void CUIScrollListBox::RemoveItem(uint32_t index) {
  CUIListBox::RemoveItem(index);
  UpdateRange();
}

void CUIScrollListBox::HandleInput(UIInputEvent* event) {
  if (event == nullptr) return;
  CUIListBox::HandleInput(event);
  m_ScrollBar->HandleInput(event);
  // Rounds to the nearest row: position 2/3 with 3 hidden rows gives 2.5, so row 2. A negative
  // count gives row 0.
  const double top = m_ScrollBar->GetPosition() * m_HiddenRows + 0.5;
  m_TopItem = top > 0.0 ? static_cast<int32_t>(std::floor(top)) : 0;
  if ((event->control == kUIMouseLeftDown || event->control == kUIMouseDrag) && m_HighlightShown)
    SelectItem(m_Selection);
}

void CUIScrollListBox::Tick(float milliseconds) {
  CUIListBox::Tick(milliseconds);
  m_ScrollBar->Tick(milliseconds);
}

void CUIScrollListBox::Draw(UISurface* surface, int x, int y) {
  CUIListBox::Draw(surface, x, y);
  m_ScrollBar->Draw(surface, x, y);
}
