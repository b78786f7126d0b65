/*
 * Keeps rows of text as strings, splits appended text into rows, and draws the visible ones with a
 * highlight behind the selected one. AddItem and AddText fill m_Items; a press or drag inside the
 * box picks a row through SetSelection, and Draw places the highlight from m_Selection. m_TopItem,
 * m_ScrollOffset and m_RowHeight turn a pointer position into an item and choose the first item
 * drawn. The state word separately tracks whether the list is active, and it starts as Clicked.
 */
#include "ui/UIListBox.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/Font.h"
#include "ui/Sprite.h"
#include "ui/UIInputEvent.h"

CUIListBox::CUIListBox(int32_t id, CFont* font, CSprite* highlightSprite, int left, int top, int right,
                       int bottom, int spacing, int marginX, int marginY)
    : CUIElement(id),
      m_HighlightSprite(highlightSprite),
      m_Font(font),
      m_MarginX(marginX),
      m_MarginY(marginY) {
  // Reset also clears m_Enabled, so the highlight does not animate until the list is enabled.
  Reset();
  m_State = kUIClicked;
  m_RowHeight = (font != nullptr ? font->GetLineHeight() : 0) + spacing;
  // A font that failed to measure must not leave rows without height: every
  // row computation divides by it.
  if (m_RowHeight < 1) m_RowHeight = 1;
  m_Rect[0] = left;
  m_Rect[1] = top;
  m_Rect[2] = right;
  // Trims the box to whole rows, counting both edges: top 10, bottom 110 and row height 20 give
  // 101 % 20 = 1, so the bottom becomes 109 and five rows fit.
  m_Rect[3] = bottom - (bottom - top + 1) % m_RowHeight;
  if (m_HighlightSprite != nullptr) {
    for (int i = 0; i < 4; ++i) m_HighlightSprite->m_Clip[i] = m_Rect[i];
  }
}

void CUIListBox::Reset() {
  m_Items.clear();
  m_ScrollOffset = 0.0f;
  m_Enabled = 0;
}

void CUIListBox::Clear() {
  m_Items.clear();
  m_ScrollOffset = 0.0f;
  // Any negative index means no selection; SetSelection hides the highlight for it.
  m_Selection = -2;
}

void CUIListBox::AddItem(const char* text) {
  // The line feed closes the item: without wrapping, AddText("def") after AddItem("abc") starts a
  // new row.
  m_Items.push_back(std::string(text != nullptr ? text : "") + "\n");
}

void CUIListBox::AddNumber(int value, bool money) {
  std::string text = money ? "$" : "";
  // Negative values lose their number: -5 shows as NEG, or $NEG as money.
  text += value < 0 ? std::string("NEG") : std::to_string(value);
  CUIListBox::AddItem(text.c_str());
}

void CUIListBox::AddText(const char* text) {
  if (text == nullptr) return;
  // back() needs an element, so an empty list first gets an empty item to append to.
  if (m_Items.empty()) m_Items.emplace_back();
  m_Items.back() += text;
  if (m_Wrap && m_Font != nullptr) {
    const int width = m_Rect[2] - m_Rect[0] + 1;
    int k = m_Font->FindLineBreak(m_Items.back().c_str(), width);
    // k is the last character kept on the row. With k = 4, "over the hill" leaves "over " and "the
    // hill" is measured again. Each pass takes at least one character away, so the loop ends.
    while (k >= 0 && static_cast<size_t>(k) < m_Items.back().size()) {
      std::string rest = m_Items.back().substr(static_cast<size_t>(k) + 1);
      m_Items.back().resize(static_cast<size_t>(k) + 1);
      m_Items.push_back(std::move(rest));
      k = m_Font->FindLineBreak(m_Items.back().c_str(), width);
    }
    return;
  }
  // "a\nb" becomes "a\n" and "b". Text ending in a line feed leaves an empty last item, which the
  // next AddText fills.
  size_t feed = m_Items.back().find('\n');
  while (feed != std::string::npos) {
    std::string rest = m_Items.back().substr(feed + 1);
    m_Items.back().resize(feed + 1);
    m_Items.push_back(std::move(rest));
    feed = m_Items.back().find('\n');
  }
}

void CUIListBox::RemoveItem(uint32_t index) {
  if (index >= m_Items.size()) return;
  m_Items.erase(m_Items.begin() + static_cast<std::ptrdiff_t>(index));
  if (m_Items.empty()) {
    m_Selection = -2;
    m_HighlightShown = false;
  } else if (m_Selection >= GetNumItems()) {
    // The selection is an index, not tied to its item: it moves only when it would point past the
    // end.
    m_Selection = GetNumItems() - 1;
  }
}

void CUIListBox::SetSelection(int index, bool show) {
  m_Selection = index;
  if (show) m_HighlightShown = true;
  // On an empty list this gives -1, which the next test treats as no selection.
  if (m_Selection >= GetNumItems()) m_Selection = GetNumItems() - 1;
  if (m_Selection < 0) {
    m_HighlightShown = false;
    return;
  }
  if (m_HighlightSprite != nullptr) {
    m_HighlightSprite->m_PosX = static_cast<float>(m_Rect[0]);
    m_HighlightSprite->m_PosY = static_cast<float>((m_Selection - m_TopItem) * m_RowHeight + m_Rect[1]);
  }
}

const char* CUIListBox::GetSelectedText() const {
  if (m_Selection < 0 || m_Selection >= GetNumItems()) return nullptr;
  // The pointer is into the stored string, so it holds only until the items change.
  return m_Items[static_cast<size_t>(m_Selection)].c_str();
}

const char* CUIListBox::GetItem(int index) const {
  if (index < 0 || index >= GetNumItems()) return nullptr;
  return m_Items[static_cast<size_t>(index)].c_str();
}

void CUIListBox::GetRect(int32_t rect[4]) const {
  for (int i = 0; i < 4; ++i) rect[i] = m_Rect[i];
}

void CUIListBox::HandleInput(UIInputEvent* event) {
  if (event == nullptr) return;
  bool down = false;
  switch (event->control) {
    case kUIMouseLeftDown:
    case kUIMouseDrag:
      down = true;
      break;
    case kUIMouseLeftUp:
    case kUIMouseMove:
      break;
    default:
      return;
  }
  const int x = static_cast<int>(std::trunc(event->x));
  const int y = static_cast<int>(std::trunc(event->y));
  const bool inside = m_Rect[0] <= x && x < m_Rect[2] && m_Rect[1] <= y && y < m_Rect[3];
  if (inside && down) {
    // With top 10, row height 20 and no scroll, y = 55 gives 45 / 20 = 2.25, so row 2.
    const auto row = static_cast<int32_t>((static_cast<float>(y - m_Rect[1]) + m_ScrollOffset) /
                                          static_cast<float>(m_RowHeight));
    if (row < GetNumItems()) {
      SetSelection(m_TopItem + row, false);
      m_HighlightShown = true;
    }
  }
  const bool press = event->control == kUIMouseLeftDown;
  // Clicked marks the active list: a press inside leads to it, directly from Over or on release
  // from Down, and only a press outside ends it.
  switch (m_State) {
    case kUINormal:
      if (inside) m_State = down ? kUIDown : kUIOver;
      break;
    case kUIOver:
      if (!inside) {
        m_State = kUINormal;
      } else if (press) {
        m_State = kUIClicked;
      }
      break;
    case kUIDown:
      if (!inside) {
        m_State = kUINormal;
      } else if (!down) {
        m_State = kUIClicked;
      }
      break;
    case kUIClicked:
      if (!inside && press) m_State = kUINormal;
      break;
    default:
      if (press) m_State = kUINormal;
      break;
  }
}

void CUIListBox::Tick(float milliseconds) {
  if (m_State == kUIClicked && m_Enabled != 0 && m_HighlightSprite != nullptr)
    m_HighlightSprite->Advance(milliseconds);
}

void CUIListBox::Draw(UISurface* surface, int x, int y) {
  if (m_State == kUIHidden) return;
  if (m_BackdropSprite != nullptr) m_BackdropSprite->Draw(surface, x, y);
  if (m_HighlightSprite != nullptr && m_HighlightShown && m_Selection >= 0 && m_Selection < GetNumItems()) {
    // Worked out again, so a change of m_TopItem or of the sprite's position since SetSelection is
    // taken in. With selection 7, top item 5, row height 20 and box top 10, y is 50.
    m_HighlightSprite->m_PosX = static_cast<float>(m_Rect[0]);
    m_HighlightSprite->m_PosY = static_cast<float>((m_Selection - m_TopItem) * m_RowHeight + m_Rect[1]);
    m_HighlightSprite->Draw(surface, x, y);
  }
  DrawItems(surface, x, y);
}

void CUIListBox::DrawItems(UISurface* surface, int x, int y) {
  if (m_Font == nullptr) return;
  const int32_t first = std::max(0, static_cast<int32_t>(m_ScrollOffset) / m_RowHeight) + m_TopItem;
  // Five rows starting at item 2 end at item 6, or sooner at the last item. An empty list gives -1
  // and the loop does not run.
  const int32_t last = std::min(first + (m_Rect[3] - m_Rect[1] + 1) / m_RowHeight - 1, GetNumItems() - 1);
  const UIRect clip{m_Rect[0] + x, m_Rect[1] + y, m_Rect[2] + x, m_Rect[3] + y};
  int32_t rowY = m_Rect[1] + m_MarginY;
  for (int32_t i = std::max(first, 0); i <= last; ++i) {
    const std::string& text = m_Items[static_cast<size_t>(i)];
    // An empty string takes up no row, while an item of just "\n" keeps a blank one.
    if (text.empty()) continue;
    const int w = m_Font->GetTextWidth(text.c_str(), -1, false);
    int offset = m_MarginX;
    // In a box 200 wide with margin 5, a text of 50 starts at 75 when centred and at 145 when
    // right-aligned; other alignments start at the margin.
    if (m_Alignment == 1) offset = (m_Rect[2] - m_Rect[0] - w) / 2;
    if (m_Alignment == 2) offset = m_Rect[2] - m_Rect[0] - m_MarginX - w;
    // Trailing blanks and line ends are cut by the count, so a frame copies
    // no text.
    size_t length = text.size();
    while (length > 0 && (text[length - 1] == '\t' || text[length - 1] == '\r' || text[length - 1] == '\n' ||
                          text[length - 1] == ' '))
      --length;
    m_Font->DrawText(surface, m_Rect[0] + offset + x, rowY + y, text.c_str(), clip, static_cast<int>(length));
    rowY += m_RowHeight;
  }
}
