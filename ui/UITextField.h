#pragma once
// A box of text lines on a 2D screen: appended text is wrapped to the box,
// only the newest lines are kept, new text is typed out at a rate, the box
// scrolls at a set speed or follows the typing, and a selected, enabled field
// takes one typed line with a cursor.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/UIElement.h"

class CFont;
class CSprite;

class CUITextField : public CUIElement {
 public:
  // Box corners are inside the box (width is right - left + 1). The font and
  // the cursor sprite stay the screen's.
  CUITextField(int32_t id, CFont* font, CSprite* cursorSprite, int left, int top, int right, int bottom,
               bool drawUnderscoreCursor = false);

  // Every setting back to its default, one empty line, typing disabled.
  void Reset();
  // Empties the field and keeps at most n lines from now on.
  void SetNumLines(uint32_t n);
  // One empty line; the line numbers, cursor, reveal and scroll stay.
  void Clear();
  // Appends to the last line and wraps it to the box. A null text does
  // nothing.
  void SetText(const char* text);
  // The text, then a line feed.
  void AddLine(const char* text);
  // Characters per second; 0 or less shows new text at once.
  void SetTypeRate(float charsPerSecond);
  void SetScrollSpeed(float pixelsPerSecond) { m_ScrollSpeed = pixelsPerSecond; }
  void SetMaxChars(int n) { m_MaxChars = n; }

  // Text of the stored line at index i (not an absolute line number); null
  // past the stored lines.
  const char* GetLine(uint32_t i) const;
  // Length of the line with absolute number n; 0 when it is not stored.
  int GetLineLength(int n) const;
  int GetCursorLineLength() const { return GetLineLength(m_CursorLine); }
  const char* GetCursorLineText() const;
  // True once the last line has scrolled out of the top of the box.
  bool IsScrollFinished() const;

  uint32_t GetNumLines() const { return m_MaxLines; }
  uint32_t GetStoredLineCount() const { return static_cast<uint32_t>(m_Lines.size()); }
  // True when some stored line holds a character that is not white space.
  bool HasVisibleText() const;
  int32_t GetFirstLine() const { return m_FirstLine; }
  // One past the last stored line's absolute number.
  int32_t GetEnd() const { return m_FirstLine + static_cast<int32_t>(m_Lines.size()); }
  int32_t GetRevealLine() const { return m_RevealLine; }
  int32_t GetRevealCol() const { return m_RevealCol; }
  int32_t GetCursorLine() const { return m_CursorLine; }
  int32_t GetCursorCol() const { return m_CursorCol; }
  // The absolute line drawn at the top of the box.
  int32_t GetTopRow() const;
  int32_t GetLineHeight() const { return m_LineHeight; }
  void GetRect(int32_t rect[4]) const;
  // Moves the box; the text is wrapped to the new width when next set.
  void SetRect(int left, int top, int right, int bottom) {
    m_Rect[0] = left, m_Rect[1] = top, m_Rect[2] = right, m_Rect[3] = bottom;
  }
  int32_t GetId() const { return m_Id; }
  CFont* GetFont() const { return m_Font; }
  float GetTypeRate() const { return m_TypeRate; }
  float GetScrollSpeed() const { return m_ScrollSpeed; }

  void Draw(UISurface* surface, int x, int y) override;
  void HandleInput(UIInputEvent* event) override;
  void Tick(float milliseconds) override;

  // Settings that screens write after construction.
  int32_t m_Alignment = 0;  // 0 left, 1 centred, 2 right
  bool m_EnterCommits = false;
  bool m_KeyboardEnabled = true;
  bool m_AllowLowerCase = false;
  bool m_NoWrap = false;
  float m_ScrollPos = 0.0f;  // pixels from absolute line 0
  bool m_SmoothScroll = true;
  // Seconds; when above 0 and everything is shown, a line feed is appended
  // each time this much time has passed, pushing old messages out.
  float m_NewlineInterval = 0.0f;
  bool m_DigitsOnly = false;
  bool m_AlphaNumOnly = false;
  bool m_NameCharsOnly = false;
  bool m_KeepCursorVisible = true;
  CSprite* m_BackdropSprite = nullptr;

 private:
  void HandleMouse(int x, int y, bool down) override;
  void HandleKey(int virtualKey, int character);
  void DeleteBeforeCursor();
  void TrimLines();
  void ClampScroll();
  // Keeps the cursor column inside its line after the line changes.
  void ClampCursorColumn();
  std::string* LineAt(int32_t absolute);
  const std::string* LineAt(int32_t absolute) const;
  float AlignOffset(const std::string& line, bool countTrailingBlanks) const;
  float CursorShift(const std::string& line, float ax) const;
  void DrawLines(UISurface* surface, int x, int y);
  void DrawCursor(UISurface* surface, int x, int y);

  CSprite* m_CursorSprite = nullptr;
  bool m_DrawUnderscoreCursor = false;
  CFont* m_Font = nullptr;
  int32_t m_LineHeight = 1;
  int32_t m_Rect[4] = {0, 0, 0, 0};
  int32_t m_MaxChars = 0;
  std::vector<std::string> m_Lines{std::string()};
  int32_t m_FirstLine = 0;
  uint32_t m_MaxLines = 1;
  float m_ScrollSpeed = 0.0f;
  float m_NewlineTimer = 0.0f;
  int32_t m_CursorLine = 0;
  int32_t m_CursorCol = 0;
  float m_TypeRate = -1.0f;
  float m_SecondsPerChar = 0.0f;
  int32_t m_RevealLine = 0;
  int32_t m_RevealCol = 0;
  float m_TypeTimer = 0.0f;
};
