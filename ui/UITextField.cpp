#include "ui/UITextField.h"

#include <algorithm>
#include <cctype>

#include "ui/Font.h"

CUITextField::CUITextField(int id, CFont* font, int left, int top, int right, int bottom)
    : m_Id(id), m_Font(font), m_Rect{left, top, right, bottom} {
  m_LineHeight = font != nullptr ? font->GetLineHeight() : 0;
  if (m_LineHeight <= 0) m_LineHeight = 1;
}

void CUITextField::SetNumLines(uint32_t n) {
  m_Lines.assign(1, std::string());
  m_MaxLines = n > 0 ? n : 1;
  m_RevealLine = m_FirstLine;
  m_RevealCol = 0;
  m_TypeTimer = 0.0f;
  m_ClearTimer = 0.0f;
  m_ScrollPos = static_cast<float>(m_LineHeight) * static_cast<float>(m_FirstLine);
}

void CUITextField::SetText(const char* text) {
  if (text == nullptr) return;
  if (m_Lines.empty()) m_Lines.emplace_back();
  for (const char* p = text; *p != '\0'; ++p) {
    m_Lines.back().push_back(*p);
    if (*p == '\n') m_Lines.emplace_back();
  }
  TrimLines();
  if (m_SecondsPerChar == 0.0f) {
    m_RevealLine = GetEnd();
    m_RevealCol = 0;
  }
  m_ClearTimer = 0.0f;
}

void CUITextField::AddLine(const char* text) {
  if (text == nullptr) return;
  SetText(text);
  SetText("\n");
}

void CUITextField::SetTypeRate(float charsPerSecond) {
  m_TypeRate = charsPerSecond;
  m_SecondsPerChar = charsPerSecond > 0.0f ? 1.0f / charsPerSecond : 0.0f;
}

const char* CUITextField::GetLine(uint32_t i) const {
  return i < m_Lines.size() ? m_Lines[i].c_str() : nullptr;
}

bool CUITextField::HasVisibleText() const {
  for (const std::string& line : m_Lines) {
    for (char c : line) {
      if (!std::isspace(static_cast<unsigned char>(c))) return true;
    }
  }
  return false;
}

int32_t CUITextField::GetTopRow() const {
  const int32_t scroll = static_cast<int32_t>(m_ScrollPos);
  return std::max(scroll / m_LineHeight, m_FirstLine);
}

void CUITextField::GetRect(int32_t rect[4]) const {
  for (int i = 0; i < 4; ++i) rect[i] = m_Rect[i];
}

void CUITextField::TrimLines() {
  while (m_Lines.size() > m_MaxLines) {
    m_Lines.erase(m_Lines.begin());
    ++m_FirstLine;
    if (m_RevealLine < m_FirstLine) {
      m_RevealLine = m_FirstLine;
      m_RevealCol = 0;
    }
  }
  ClampScroll();
}

void CUITextField::ClampScroll() {
  const float low = static_cast<float>(m_LineHeight) * static_cast<float>(m_FirstLine);
  const float high = static_cast<float>(m_LineHeight) * static_cast<float>(GetEnd());
  m_ScrollPos = std::clamp(m_ScrollPos, low, high);
}

void CUITextField::Draw(CSurfaceLock*, int, int) {}

void CUITextField::Tick(float milliseconds) {
  const float seconds = milliseconds * 0.001f;
  const int32_t end = GetEnd();

  // Reveal.
  if (m_TypeRate <= 0.0f) {
    m_RevealLine = end;
    m_RevealCol = 0;
  } else if (m_RevealLine < end) {
    const float t = seconds + m_TypeTimer;
    const int32_t n = static_cast<int32_t>(t * m_TypeRate);
    m_TypeTimer = t - static_cast<float>(n) * m_SecondsPerChar;
    for (int32_t i = 0; i < n && m_RevealLine < end; ++i) {
      ++m_RevealCol;
      const std::string& line = m_Lines[static_cast<size_t>(m_RevealLine - m_FirstLine)];
      if (m_RevealCol >= static_cast<int32_t>(line.size())) {
        if (m_RevealLine + 1 >= end) {
          // The last line is shown whole; the reveal rests at the end.
          m_RevealLine = end;
          m_RevealCol = 0;
          break;
        }
        ++m_RevealLine;
        m_RevealCol = 0;
      }
    }
  } else {
    m_TypeTimer = 0.0f;
  }

  // Clear a fully shown text after the delay.
  if (m_ClearDelay > 0.0f && m_RevealLine >= GetEnd() && HasVisibleText()) {
    m_ClearTimer += seconds;
    if (m_ClearTimer >= m_ClearDelay) {
      SetNumLines(m_MaxLines);
      SetText("\n");
    }
  }

  // Scroll.
  if (m_ScrollSpeed == 0.0f && m_TypeRate <= 0.0f) return;
  if (m_ScrollSpeed == 0.0f) {
    const int32_t r = std::min(m_RevealLine, GetEnd() - 1);
    m_ScrollPos = static_cast<float>((r + 2) * m_LineHeight - (m_Rect[3] - m_Rect[1] + 1));
  } else {
    m_ScrollPos += milliseconds * m_ScrollSpeed * 0.001f;
  }
  ClampScroll();
}
