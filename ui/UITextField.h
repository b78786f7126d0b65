#pragma once
// A box of text lines on a 2D screen: it keeps the newest lines up to its line
// count, reveals new text at a type rate, scrolls at a set speed (or follows
// the reveal) and, with a clear delay, blanks itself that long after its text
// is fully shown. The text is kept and timed here; drawing glyphs comes with
// the player interface's fonts, so Draw shows nothing yet.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/UIManager.h"

class CFont;

class CUITextField : public CUIElement {
 public:
  // Box corners are inside the box (width is right - left + 1).
  CUITextField(int id, CFont* font, int left, int top, int right, int bottom);

  // Empties the field and keeps at most n lines from now on (at least 1).
  void SetNumLines(uint32_t n);
  uint32_t GetNumLines() const { return m_MaxLines; }
  // Appends to the last line; line feeds start new lines (each stays at the
  // end of the line it ends). A null text does nothing.
  void SetText(const char* text);
  void AddLine(const char* text);
  // Characters per second; 0 or less shows new text at once.
  void SetTypeRate(float charsPerSecond);
  void SetScrollSpeed(float pixelsPerSecond) { m_ScrollSpeed = pixelsPerSecond; }
  // Seconds after the text is fully shown until it is replaced by a single
  // line end; 0 never.
  void SetClearDelay(float seconds) { m_ClearDelay = seconds; }

  // Text of the stored line at index i (not an absolute line number); null
  // past the stored lines.
  const char* GetLine(uint32_t i) const;
  uint32_t GetStoredLineCount() const { return static_cast<uint32_t>(m_Lines.size()); }
  // True when some stored line holds a character that is not white space.
  bool HasVisibleText() const;
  // Absolute number of the first stored line, and one past the last.
  int32_t GetFirstLine() const { return m_FirstLine; }
  int32_t GetEnd() const { return m_FirstLine + static_cast<int32_t>(m_Lines.size()); }
  // The reveal position: the absolute line being typed out and the
  // characters of it already shown; the line is the end once all is shown.
  int32_t GetRevealLine() const { return m_RevealLine; }
  int32_t GetRevealCol() const { return m_RevealCol; }
  // The absolute line drawn at the top of the box.
  int32_t GetTopRow() const;
  int32_t GetLineHeight() const { return m_LineHeight; }
  void GetRect(int32_t rect[4]) const;
  int32_t GetId() const { return m_Id; }
  CFont* GetFont() const { return m_Font; }
  float GetTypeRate() const { return m_TypeRate; }
  float GetScrollSpeed() const { return m_ScrollSpeed; }
  float GetClearDelay() const { return m_ClearDelay; }

  void Draw(CSurfaceLock* surface, int x, int y) override;
  void Tick(float milliseconds) override;

  int32_t m_Alignment = 0;  // 0 left, 1 centred, 2 right
  bool m_SmoothScroll = true;
  float m_ScrollPos = 0.0f;  // pixels from absolute line 0

 private:
  void TrimLines();
  void ClampScroll();

  int32_t m_Id = 0;
  CFont* m_Font = nullptr;
  int32_t m_Rect[4] = {0, 0, 0, 0};
  int32_t m_LineHeight = 1;
  std::vector<std::string> m_Lines{std::string()};
  int32_t m_FirstLine = 0;
  uint32_t m_MaxLines = 1;
  float m_ScrollSpeed = 0.0f;
  float m_TypeRate = -1.0f;
  float m_SecondsPerChar = 0.0f;
  float m_TypeTimer = 0.0f;
  int32_t m_RevealLine = 0;
  int32_t m_RevealCol = 0;
  float m_ClearDelay = 0.0f;
  float m_ClearTimer = 0.0f;
};
