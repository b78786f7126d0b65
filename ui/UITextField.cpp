/*
 * Holds lines of text that can be typed out over time, scrolled and edited at a cursor. Lines
 * carry absolute numbers: m_FirstLine is the number of the oldest kept line, and the cursor,
 * reveal and scroll positions use the same count, so dropping old lines does not shift them.
 * SetText appends, wraps and trims; Tick advances typing and scrolling; the Draw methods show the
 * result. The mouse brings the field to kUIClicked, which keys and the drawn cursor need, and
 * changing text by key also needs m_Enabled.
 */
#include "ui/UITextField.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "ui/Font.h"
#include "ui/Sprite.h"
#include "ui/UIInputEvent.h"

namespace {

constexpr int kVkBack = 8;
constexpr int kVkReturn = 13;
constexpr int kVkPrior = 33;
constexpr int kVkNext = 34;
constexpr int kVkEnd = 35;
constexpr int kVkHome = 36;
constexpr int kVkLeft = 37;
constexpr int kVkUp = 38;
constexpr int kVkRight = 39;
constexpr int kVkDown = 40;
constexpr int kVkInsert = 45;
constexpr int kVkDelete = 46;
// The state a field takes when Enter commits its line.
constexpr int32_t kCommitted = 9;

bool IsLetter(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}

}  // namespace

CUITextField::CUITextField(int32_t id, CFont* font, CSprite* cursorSprite, int left, int top, int right,
                           int bottom, bool drawUnderscoreCursor)
    : CUIElement(id) {
  Reset();
  m_Font = font;
  m_CursorSprite = cursorSprite;
  m_Rect[0] = left;
  m_Rect[1] = top;
  m_Rect[2] = right;
  m_Rect[3] = bottom;
  m_DrawUnderscoreCursor = drawUnderscoreCursor;
  m_LineHeight = font != nullptr ? font->GetLineHeight() : 0;
  // Row computations divide by the line height, so it is at least 1.
  if (m_LineHeight <= 0) m_LineHeight = 1;
}

// Leaves the font, cursor sprite, box and line height alone; the constructor sets those after the
// call.
void CUITextField::Reset() {
  m_BackdropSprite = nullptr;
  m_Alignment = 0;
  m_EnterCommits = false;
  m_KeyboardEnabled = true;
  m_AllowLowerCase = false;
  m_MaxChars = 0;
  m_NoWrap = false;
  m_Lines.assign(1, std::string());
  m_FirstLine = 0;
  m_MaxLines = 1;
  m_ScrollPos = 0.0f;
  m_SmoothScroll = true;
  m_ScrollSpeed = 0.0f;
  m_NewlineInterval = 0.0f;
  m_NewlineTimer = 0.0f;
  m_CursorLine = 0;
  m_CursorCol = 0;
  m_TypeRate = -1.0f;
  m_SecondsPerChar = 0.0f;
  m_RevealLine = 0;
  m_RevealCol = 0;
  m_TypeTimer = 0.0f;
  m_DigitsOnly = false;
  m_AlphaNumOnly = false;
  m_NameCharsOnly = false;
  m_KeepCursorVisible = true;
  m_Enabled = 0;
}

void CUITextField::SetNumLines(uint32_t n) {
  Clear();
  // A field must keep at least the line being edited.
  m_MaxLines = n > 0 ? n : 1;
  // Room for the kept lines and the one a new line pushes out, so that a
  // running message window does not grow its list while the game plays.
  m_Lines.reserve(std::min<size_t>(size_t(m_MaxLines) + 1, 1024));
  // Clear leaves m_FirstLine as it was, so the positions restart there and not at 0.
  m_CursorLine = m_FirstLine;
  m_CursorCol = 0;
  m_RevealLine = m_FirstLine;
  m_RevealCol = 0;
  m_ScrollPos = static_cast<float>(m_LineHeight) * static_cast<float>(m_FirstLine);
}

// One empty line stays, since SetText and the cursor work on a last line.
void CUITextField::Clear() {
  m_Lines.assign(1, std::string());
}

std::string* CUITextField::LineAt(int32_t absolute) {
  const int64_t index = int64_t{absolute} - m_FirstLine;
  if (index < 0 || index >= static_cast<int64_t>(m_Lines.size())) return nullptr;
  return &m_Lines[static_cast<size_t>(index)];
}

const std::string* CUITextField::LineAt(int32_t absolute) const {
  return const_cast<CUITextField*>(this)->LineAt(absolute);
}

// Appends to the last line and cuts it at breaks. The break character stays with the earlier line:
// without a font, "ab", a line feed and "cd" become "ab" with its line feed, and "cd". Text ending
// in a line feed thus leaves an empty last line. The cursor goes to the end of the text.
void CUITextField::SetText(const char* text) {
  if (text == nullptr) return;
  if (m_Lines.empty()) m_Lines.emplace_back();
  m_Lines.back() += text;
  const int boxWidth = m_Rect[2] - m_Rect[0] + 1;
  // Without a font, line feeds still end lines.
  auto breakOf = [&](const std::string& line, int width) {
    if (m_Font != nullptr) return m_Font->FindLineBreak(line.c_str(), width);
    const size_t feed = line.find('\n');
    return feed == std::string::npos ? -1 : static_cast<int>(feed);
  };
  int k = breakOf(m_Lines.back(), m_NoWrap ? 1024 : boxWidth);
  while (k >= 0 && static_cast<size_t>(k) < m_Lines.back().size()) {
    std::string rest = m_Lines.back().substr(static_cast<size_t>(k) + 1);
    m_Lines.back().resize(static_cast<size_t>(k) + 1);
    m_Lines.push_back(std::move(rest));
    k = breakOf(m_Lines.back(), boxWidth);
  }
  TrimLines();
  m_CursorLine = GetEnd() - 1;
  m_CursorCol = static_cast<int32_t>(m_Lines.back().size());
  // Without a type rate the new text shows at once; otherwise typing goes on from where it was.
  if (m_SecondsPerChar == 0.0f) {
    m_RevealLine = GetEnd();
    m_RevealCol = 0;
  }
  m_NewlineTimer = 0.0f;
}

// The closing line feed opens an empty line that counts towards m_MaxLines: with room for 3, after
// three short texts the last two and the empty line remain.
void CUITextField::AddLine(const char* text) {
  if (text == nullptr) return;
  SetText(text);
  SetText("\n");
}

void CUITextField::SetTypeRate(float charsPerSecond) {
  m_TypeRate = charsPerSecond;
  m_SecondsPerChar = charsPerSecond > 0.0f ? 1.0f / charsPerSecond : 0.0f;
}

// Counts from the oldest kept line, whereas GetLineLength takes an absolute number.
const char* CUITextField::GetLine(uint32_t i) const {
  return i < m_Lines.size() ? m_Lines[i].c_str() : nullptr;
}

int CUITextField::GetLineLength(int n) const {
  const std::string* line = LineAt(n);
  return line != nullptr ? static_cast<int>(line->size()) : 0;
}

const char* CUITextField::GetCursorLineText() const {
  const std::string* line = LineAt(m_CursorLine);
  return line != nullptr ? line->c_str() : "";
}

// True once the last line has gone past the top of the box; ClampScroll stops at exactly this
// value.
bool CUITextField::IsScrollFinished() const {
  return static_cast<float>(GetEnd()) * static_cast<float>(m_LineHeight) <= m_ScrollPos;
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
    if (m_CursorLine < m_FirstLine) {
      m_CursorLine = m_FirstLine;
      m_CursorCol = 0;
    }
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

void CUITextField::ClampCursorColumn() {
  const int32_t length = GetLineLength(m_CursorLine);
  m_CursorCol = std::clamp(m_CursorCol, 0, length);
}

void CUITextField::Tick(float milliseconds) {
  if (m_State == kUIHidden) return;
  if (m_CursorSprite != nullptr && m_State == kUIClicked && m_Enabled != 0)
    m_CursorSprite->Advance(milliseconds);

  const float seconds = milliseconds * 0.001f;
  // When the text is fully revealed and the interval has passed, a line feed is added; with the
  // list full this pushes the oldest line out.
  if (m_RevealLine == GetEnd() && m_NewlineInterval > 0.0f) {
    m_NewlineTimer += seconds;
    if (m_NewlineTimer > m_NewlineInterval) {
      m_NewlineTimer = 0.0f;
      SetText("\n");
    }
  }

  // Read after the block above, which may have added a line.
  const int32_t end = GetEnd();
  if (m_TypeRate <= 0.0f) {
    m_RevealLine = end;
    m_RevealCol = 0;
  } else if (m_RevealLine < end) {
    // Time left over from whole characters is carried on: at 10 characters a second, 260 ms reveal
    // 2 and keep 0.06 s, and the next 260 ms make 0.32 s, so 3.
    const float t = seconds + m_TypeTimer;
    const int32_t n = static_cast<int32_t>(t * m_TypeRate);
    m_TypeTimer = t - static_cast<float>(n) * m_SecondsPerChar;
    for (int32_t i = 0; i < n; ++i) {
      ++m_RevealCol;
      if (m_RevealCol >= GetLineLength(m_RevealLine)) {
        ++m_RevealLine;
        m_RevealCol = 0;
        if (m_RevealLine >= end) break;
      }
    }
  } else {
    m_TypeTimer = 0.0f;
  }

  if (m_ScrollSpeed == 0.0f && m_TypeRate <= 0.0f) return;
  if (m_ScrollSpeed == 0.0f) {
    const int32_t r = std::min(m_RevealLine, GetEnd() - 1);
    // Keeps one free row under the line being typed: with a line height of 20, a box 100 high and
    // r = 9 this is 11 * 20 - 100 = 120, so row 9 is the fourth of five. Early lines give a
    // negative value, which ClampScroll raises.
    m_ScrollPos = static_cast<float>((r + 2) * m_LineHeight - (m_Rect[3] - m_Rect[1] + 1));
  } else {
    m_ScrollPos += milliseconds * m_ScrollSpeed * 0.001f;
  }
  ClampScroll();
}

void CUITextField::HandleInput(UIInputEvent* event) {
  if (event == nullptr) return;
  const int x = static_cast<int>(std::trunc(event->x));
  const int y = static_cast<int>(std::trunc(event->y));
  switch (event->control) {
    case 0:
      HandleKey(event->keyCode, event->character);
      break;
    case kUIMouseLeftUp:
    case kUIMouseMove:
      HandleMouse(x, y, false);
      break;
    case kUIMouseLeftDown:
    case kUIMouseDrag:
      HandleMouse(x, y, true);
      break;
    default:
      break;
  }
}

void CUITextField::HandleMouse(int x, int y, bool down) {
  if (m_State == kUIHidden) return;
  const bool inside = m_Rect[0] <= x && x <= m_Rect[2] && m_Rect[1] <= y && y <= m_Rect[3];
  if (inside && down) {
    const auto n = static_cast<int32_t>((static_cast<float>(y - m_Rect[1]) + m_ScrollPos) /
                                        static_cast<float>(m_LineHeight));
    if (n < GetEnd()) {
      m_CursorLine = std::max(n, m_FirstLine);
      ClampCursorColumn();
    }
  }
  // A press and release inside ends in kUIClicked, as does a press on a field already kUIOver. It
  // stays there until a press outside; moving away or releasing outside does not end it.
  switch (m_State) {
    case kUINormal:
      if (inside) m_State = down ? kUIDown : kUIOver;
      break;
    case kUIOver:
      if (!inside) {
        m_State = kUINormal;
      } else if (down) {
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
      if (!inside && down) m_State = kUINormal;
      break;
    default:
      if (down) m_State = kUINormal;
      break;
  }
}

// At column 0 nothing happens, so lines are not joined.
void CUITextField::DeleteBeforeCursor() {
  ClampCursorColumn();
  std::string* line = LineAt(m_CursorLine);
  if (line == nullptr || m_CursorCol <= 0) return;
  line->erase(static_cast<size_t>(m_CursorCol) - 1, 1);
  --m_CursorCol;
}

// Cursor keys work even in a field that is not enabled; the keys that change text do not.
void CUITextField::HandleKey(int virtualKey, int character) {
  if (m_State != kUIClicked || !m_KeyboardEnabled) return;
  const int32_t page = (m_Rect[3] - m_Rect[1] + 1) / m_LineHeight;
  const int32_t length = GetLineLength(m_CursorLine);
  // The cursor column is kept inside its line on every line move, so that
  // editing a shorter line never reaches past its end.
  switch (virtualKey) {
    case kVkPrior:
      m_CursorLine = std::max(m_CursorLine - page, m_FirstLine);
      ClampCursorColumn();
      return;
    case kVkNext:
      m_CursorLine += page;
      if (m_CursorLine >= GetEnd()) m_CursorLine = GetEnd() - 1;
      ClampCursorColumn();
      return;
    case kVkEnd:
      m_CursorCol = length;
      return;
    case kVkHome:
      m_CursorCol = 0;
      return;
    case kVkLeft:
      if (m_CursorCol > 0) --m_CursorCol;
      return;
    case kVkUp:
      if (m_CursorLine > m_FirstLine) --m_CursorLine;
      ClampCursorColumn();
      return;
    case kVkRight:
      if (m_CursorCol < length) ++m_CursorCol;
      return;
    case kVkDown:
      if (m_CursorLine < GetEnd() - 1) ++m_CursorLine;
      ClampCursorColumn();
      return;
    case kVkInsert:
      return;
    case kVkDelete:
      // Delete steps over the character and removes it backwards: "abc" at column 1 goes to 2,
      // loses the b and is back at 1.
      if (m_Enabled != 0 && m_CursorCol < length) {
        ++m_CursorCol;
        DeleteBeforeCursor();
      }
      return;
    default:
      break;
  }
  if (m_Enabled == 0) return;
  if (virtualKey == kVkBack) {
    DeleteBeforeCursor();
    return;
  }
  if (virtualKey == kVkReturn && m_EnterCommits) {
    // This leaves kUIClicked, so further keys are ignored until the state changes.
    m_State = kCommitted;
    return;
  }
  ClampCursorColumn();
  if (m_MaxChars > 0 && length >= m_MaxChars) return;
  if (character == 0) return;
  if (character == ' ' && m_CursorCol == 0) return;
  int c = character;
  if (!m_AllowLowerCase && c >= 'a' && c <= 'z') c -= 'a' - 'A';
  // One filter applies: m_AlphaNumOnly comes before m_NameCharsOnly, and that before m_DigitsOnly.
  if (m_AlphaNumOnly) {
    if (!IsLetter(c) && !IsDigit(c)) return;
  } else if (m_NameCharsOnly) {
    if (!IsLetter(c) && !IsDigit(c) && c != ' ' && c != '_') return;
  } else if (m_DigitsOnly) {
    if (!IsDigit(c)) return;
  }
  std::string* line = LineAt(m_CursorLine);
  if (line == nullptr) return;
  // Typing does not wrap the line; that is done in SetText.
  line->insert(static_cast<size_t>(m_CursorCol), 1, static_cast<char>(c));
  ++m_CursorCol;
}

// In a box 100 wide a text of 40 leaves 60, so it moves by 30 when centred and by 60 when right. A
// wider text gives a negative offset.
float CUITextField::AlignOffset(const std::string& line, bool countTrailingBlanks) const {
  if (m_Alignment == 0 || m_Font == nullptr) return 0.0f;
  const int w = m_Font->GetTextWidth(line.c_str(), static_cast<int>(line.size()), countTrailingBlanks);
  const int span = (m_Rect[2] - m_Rect[0]) - w + 1;
  return m_Alignment == 1 ? static_cast<float>(span) * 0.5f : static_cast<float>(span);
}

// Changes the offset so that the cursor lies inside the box: 130 pixels into the text, with a box
// 100 wide and no offset, the result is -30. DrawLines asks this for each line it draws, so the
// column is cut to that line's length.
float CUITextField::CursorShift(const std::string& line, float ax) const {
  if (!m_KeepCursorVisible || m_State != kUIClicked || m_Enabled == 0 || m_Font == nullptr) return ax;
  const int32_t col = std::min<int32_t>(m_CursorCol, static_cast<int32_t>(line.size()));
  const auto c = static_cast<float>(m_Font->GetTextWidth(line.c_str(), col, true));
  if (c < 0.0f) return ax;
  const auto width = static_cast<float>(m_Rect[2] - m_Rect[0] + 1);
  if (c + ax < 0.0f) return -c;
  if (c + ax > width) return width - c;
  return ax;
}

void CUITextField::Draw(UISurface* surface, int x, int y) {
  if (m_State == kUIHidden) return;
  if (m_BackdropSprite != nullptr) m_BackdropSprite->Draw(surface, x, y);
  DrawLines(surface, x, y);
  if (m_State == kUIClicked && m_Enabled != 0) DrawCursor(surface, x, y);
}

// Scrolled by 50 with a line height of 20, the top row is 2 and starts 10 pixels above the box,
// hence the clip. lastRow is inclusive, which covers a row cut by the bottom edge.
void CUITextField::DrawLines(UISurface* surface, int x, int y) {
  if (m_Font == nullptr) return;
  const auto s = static_cast<int32_t>(m_ScrollPos);
  const int32_t topRow = std::max(s / m_LineHeight, m_FirstLine);
  const int32_t rem = m_SmoothScroll ? s % m_LineHeight : 0;
  int32_t visible = (m_Rect[3] - m_Rect[1] + 1 + rem) / m_LineHeight;
  if (m_RevealLine < topRow + visible) visible = m_RevealLine - topRow;
  const int32_t lastRow = std::min(topRow + visible, GetEnd() - 1);
  const UIRect clip{m_Rect[0] + x, m_Rect[1] + y, m_Rect[2] + x, m_Rect[3] + y};
  int32_t rowY = m_Rect[1] - rem;
  for (int32_t row = topRow; row <= lastRow; ++row, rowY += m_LineHeight) {
    const std::string* line = LineAt(row);
    if (line == nullptr || line->empty()) continue;
    const float ax = CursorShift(*line, AlignOffset(*line, false));
    // The line being typed shows its first m_RevealCol characters; the rows above it have no
    // limit.
    const int count = (row == lastRow && row == m_RevealLine) ? m_RevealCol : -1;
    if (count == 0) continue;
    m_Font->DrawText(surface, static_cast<int>(std::trunc(static_cast<float>(m_Rect[0] + x) + ax)), rowY + y,
                     line->c_str(), clip, count);
  }
}

void CUITextField::DrawCursor(UISurface* surface, int x, int y) {
  if (m_Font == nullptr || (m_CursorSprite == nullptr && !m_DrawUnderscoreCursor)) return;
  const auto s = static_cast<int32_t>(m_ScrollPos);
  const int32_t rem = m_SmoothScroll ? s % m_LineHeight : 0;
  const int32_t cursorY = m_Rect[1] - rem + y;
  // Stands in for a cursor line that is not kept, which puts the cursor at column 0.
  static const std::string kNoLine;
  const std::string* line = LineAt(m_CursorLine);
  const std::string& text = line != nullptr ? *line : kNoLine;
  const float ax = CursorShift(text, AlignOffset(text, true));
  const int32_t col = std::min<int32_t>(m_CursorCol, static_cast<int32_t>(text.size()));
  const auto c = static_cast<float>(m_Font->GetTextWidth(text.c_str(), col, true));
  const float left = static_cast<float>(m_Rect[0]) + c + static_cast<float>(x) + ax;
  if (m_CursorSprite != nullptr) {
    // The position already includes x and y, so the sprite is drawn without a further offset.
    m_CursorSprite->m_PosX = left;
    m_CursorSprite->m_PosY = static_cast<float>(cursorY);
    m_CursorSprite->DrawAtOrigin(surface);
    return;
  }
  const int X = static_cast<int>(std::trunc(left));
  const UIRect r{X, cursorY, X + m_Font->GetTextWidth("_", -1, true), cursorY + m_Font->GetTextHeight("_")};
  m_Font->DrawTextInRect(surface, "_", r, -1);
}
