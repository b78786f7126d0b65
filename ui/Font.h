#pragma once
// The font of the 2D toolkit: every text of a 2D screen is measured and drawn
// through these operations, whether rasterised from TrueType or drawn from a
// texture font.

#include <cstdint>
#include <string>

#include "ui/UIElement.h"

class CFont {
 public:
  CFont() = default;
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;
  virtual ~CFont() = default;

  // Several lines (line feeds break lines, no word wrap) from r's top-left.
  virtual void DrawTextInRect(UISurface* surface, const char* text, UIRect r, int count) = 0;
  // One line with its top-left at (x, y), nothing outside clip; count -1 is
  // the whole text.
  virtual void DrawText(UISurface* surface, int x, int y, const char* text, UIRect clip, int count) = 0;
  // Pixels per line.
  virtual int GetLineHeight() = 0;
  virtual int GetTextHeight(const char* text) = 0;
  // Index of the last character the first line keeps within width, or -1
  // when the text fits and holds no line feed.
  virtual int FindLineBreak(const char* text, int width) = 0;
  // Pixels of the first count characters (-1: all); trailing line feeds
  // never count, trailing spaces and tabs only when asked.
  virtual int GetTextWidth(const char* text, int count, bool countTrailingBlanks) = 0;
  virtual void Refresh() {}

  // The face and height it was asked for.
  const std::string& GetFace() const { return m_Face; }
  int GetHeight() const { return m_Height; }

 protected:
  // The line-break scan over a measure of prefixes: prefixWidth(i) is the
  // width of the first i characters, or a negative value when it cannot be
  // measured (the previous width is kept then).
  template <class Measure>
  static int FindBreak(const char* text, int width, Measure prefixWidth) {
    if (text == nullptr || text[0] == '\0') return -1;
    int lastSpace = -1;
    int measured = 0;
    for (int i = 0; text[i] != '\0'; ++i) {
      const int w = prefixWidth(i);
      if (w >= 0) measured = w;
      if (text[i] == '\n') return i;
      if (measured > width) return lastSpace > 0 ? lastSpace : i - 1;
      if (text[i] == ' ') lastSpace = i;
    }
    return -1;
  }

  std::string m_Face;
  int m_Height = 0;
};
