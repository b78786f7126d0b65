/*
 * Keeps a copy of a caption, measures it when it is set, and draws it into its box moved by the
 * container's origin.
 */
#include "ui/UILabel.h"

#include <algorithm>

#include "ui/Font.h"

CUILabel::CUILabel(int32_t id, CFont* font, const char* text, int left, int top, int right, int bottom)
    : CUIElement(id), m_Font(font), m_Rect{left, top, right, bottom} {
  SetText(text);
}

void CUILabel::SetText(const char* text) {
  // Null and "" are stored alike, so this flag alone lets GetText answer null and Draw skip the
  // label.
  m_HasText = text != nullptr;
  m_Text = text != nullptr ? text : "";
  if (!m_HasText || m_Font == nullptr) return;
  m_TextHeight = std::min(m_Rect[3] - m_Rect[1], m_Font->GetTextHeight(text));
  m_TextWidth =
      std::min(m_Rect[2] - m_Rect[0], m_Font->GetTextWidth(text, static_cast<int>(m_Text.size()), true));
}

void CUILabel::Draw(UISurface* surface, int x, int y) {
  if (!m_HasText || m_State == kUIHidden || m_Font == nullptr) return;
  m_Font->DrawTextInRect(surface, m_Text.c_str(),
                         {m_Rect[0] + x, m_Rect[1] + y, m_Rect[2] + x, m_Rect[3] + y}, -1);
}
