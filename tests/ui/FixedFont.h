/*
 * Overrides the drawing and measuring of CFont with plain arithmetic, so that a test can work out
 * the widths by hand and read back from m_Drawn, in call order, what a widget drew; the surface is
 * ignored.
 */
#pragma once
// A font of fixed metrics for the widget tests: every character is the same
// width, lines are a fixed height, and every draw is recorded.

#include <string>
#include <vector>

#include "ui/Font.h"

namespace vntest {

class FixedFont : public CFont {
 public:
  struct Drawn {
    int x, y;
    std::string text;
    UIRect clip;
    int count;
  };

  explicit FixedFont(int charWidth = 10, int lineHeight = 12)
      : m_CharWidth(charWidth), m_LineHeight(lineHeight) {
    m_Face = "fixed";
    m_Height = lineHeight;
  }
  void DrawTextInRect(UISurface*, const char* text, UIRect r, int count) override {
    // The rectangle's corner is recorded as the position, and the text whole, even when count is
    // smaller.
    m_Drawn.push_back({r.left, r.top, text, r, count});
  }
  void DrawText(UISurface*, int x, int y, const char* text, UIRect clip, int count) override {
    m_Drawn.push_back({x, y, text, clip, count});
  }
  int GetLineHeight() override { return m_LineHeight; }
  int GetTextHeight(const char*) override { return m_LineHeight; }
  int FindLineBreak(const char* text, int width) override {
    return FindBreak(text, width, [&](int i) { return i * m_CharWidth; });
  }
  // A negative count takes the whole text. Newlines at the end never count: at width 10, "ab \n"
  // measures 30 with trailing blanks and 20 without.
  int GetTextWidth(const char* text, int count, bool countTrailingBlanks) override {
    std::string s(text);
    if (count >= 0 && size_t(count) < s.size()) s.resize(size_t(count));
    while (!s.empty() && s.back() == '\n') s.pop_back();
    while (!countTrailingBlanks && !s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return int(s.size()) * m_CharWidth;
  }

  int m_CharWidth;
  int m_LineHeight;
  std::vector<Drawn> m_Drawn;
};

}  // namespace vntest
