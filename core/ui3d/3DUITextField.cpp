#include "core/ui3d/3DUITextField.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <cstdlib>

#include "core/ui3d/JointProperty.h"
#include "core/ui3d/UI3DHooks.h"
#include "platform/input/VirtualKeys.h"

namespace {

// How long the caret shows and hides.
constexpr float kBlink = 0.5f;
constexpr int kMostDecimals = 9;

}  // namespace

C3DUITextField::C3DUITextField(const char* name, int numLines) : C3DUIElement(name) {
  Reset();
  m_HideWithState0 = false;
  m_OwnVisibility = false;
  m_State = -1;
  SetState(kStateNormal);
  SetNumLines(numLines);
  m_Rows = m_MaxLines;
}

C3DUITextField::~C3DUITextField() = default;

void C3DUITextField::Reset() {
  m_MaxLines = 1;
  m_Rows = 1;
  m_Lines.clear();
  m_Justification = kLeft;
  m_LineOffset = 0.0f;
  m_HorizontalScroll = 0.0f;
  m_HighlightOn = false;
  std::fill(m_HighlightColor, m_HighlightColor + 4, 1.0f);
  std::fill(m_Color, m_Color + 4, 1.0f);
  m_CurrentLine = 0;
  m_CaretColumn = 0;
  m_CaretTimer = kBlink;
  m_CaretShown = true;
  m_JointIndex = -1;
}

void C3DUITextField::SetNumLines(int n) {
  Clear();
  m_MaxLines = n < 1 ? 1 : n;
  m_Lines.reserve(size_t(m_MaxLines));
  m_CurrentLine = 0;
  m_CaretColumn = 0;
}

void C3DUITextField::Clear() {
  m_Lines.clear();
  m_Lines.emplace_back();
}

const char* C3DUITextField::GetLine(int i) const {
  if (i < 0 || i >= GetNumLines()) return "";
  return m_Lines[size_t(i)].c_str();
}

void C3DUITextField::SetCurrentLine(int i) {
  if (i < 0 || i >= GetNumLines()) return;
  m_CurrentLine = i;
}

void C3DUITextField::AddText(const char* text, bool) {
  if (text == nullptr) return;
  if (m_Lines.empty()) m_Lines.emplace_back();
  m_Lines.back() += text;
  for (size_t line = m_Lines.size() - 1;;) {
    const size_t newline = m_Lines[line].find('\n');
    if (newline == std::string::npos) break;
    std::string rest = m_Lines[line].substr(newline + 1);
    m_Lines[line].resize(newline);
    m_Lines.insert(m_Lines.begin() + std::ptrdiff_t(line) + 1, std::move(rest));
    ++line;
  }
  TrimLines();
  m_CurrentLine = GetNumLines() - 1;
  m_CaretColumn = static_cast<int>(m_Lines.back().size());
}

void C3DUITextField::AddLine(const char* text) {
  if (!m_Lines.empty() && !m_Lines.back().empty()) m_Lines.emplace_back();
  AddText(text, false);
}

void C3DUITextField::TrimLines() {
  if (m_Growable) {
    m_MaxLines = std::max(m_MaxLines, GetNumLines());
    return;
  }
  while (GetNumLines() > m_MaxLines) {
    m_Lines.erase(m_Lines.begin());
    if (--m_CurrentLine < 0) {
      m_CurrentLine = 0;
      m_CaretColumn = 0;
    }
  }
}

void C3DUITextField::SetLineNumber(float value, int decimals, bool dollar, int line) {
  if (line < 0 || line >= GetNumLines()) return;
  const int whole = static_cast<int>(value);
  char text[64];
  // A value between -1 and 0 keeps its sign, and the decimals of a
  // negative value are those of its magnitude.
  const char* sign = value < 0.0f && whole == 0 ? "-" : "";
  int length = std::snprintf(text, sizeof text, "%s%s%d", dollar ? "$" : "", sign, whole);
  if (decimals > 0) {
    double fraction = std::abs(double(value) - double(whole));
    text[length++] = '.';
    for (int i = 0; i < std::min(decimals, kMostDecimals); ++i) {
      fraction *= 10.0;
      const int digit = static_cast<int>(fraction);
      text[length++] = char('0' + digit);
      fraction -= digit;
    }
    text[length] = '\0';
  }
  m_Lines[size_t(line)] = text;
}

namespace {

// The numbers of a colour key (0..255 each) as fractions, 255 where missing.
void ReadColor(const char* properties, const char* key, float out[4]) {
  GetJointPropertyFloats(properties, key, out, 4, 255.0f);
  for (int i = 0; i < 4; ++i) out[i] /= 255.0f;
}

int ReadInt(const char* properties, const char* key, int fallback) {
  std::string value;
  return GetJointProperty(properties, key, &value) ? std::atoi(value.c_str()) : fallback;
}

}  // namespace

void C3DUITextField::ReadProperties(const char* properties, int32_t jointIndex) {
  SetNumLines(m_MaxLines);
  C3DUIElement::ReadProperties(properties, jointIndex);
  if (properties == nullptr) return;
  m_Rows = std::max(1, ReadInt(properties, "num_lines", 1));
  const int most = ReadInt(properties, "max_lines", m_Rows);
  m_MaxLines = most < 1 ? m_Rows : most;
  m_Growable = GetJointProperty(properties, "growable", nullptr);
  std::string text;
  if (GetJointProperty(properties, "default_text", &text)) AddText(text.c_str(), true);
  ReadColor(properties, "color", m_Color);
  m_HighlightOn = GetJointProperty(properties, "highlight_color", nullptr);
  ReadColor(properties, "highlight_color", m_HighlightColor);
  m_Justification = kLeft;
  if (GetJointProperty(properties, "justification", &text)) {
    if (strcasecmp(text.c_str(), "centered") == 0) m_Justification = kCentred;
    if (strcasecmp(text.c_str(), "right") == 0) m_Justification = kRight;
  }
  SetEditable(GetJointProperty(properties, "editable", nullptr));
  m_NoLeadingWhitespace = GetJointProperty(properties, "nlws", nullptr);
  m_JointIndex = jointIndex;
}

void C3DUITextField::SetState(int state) {
  if (state == m_State) return;
  C3DUIElement::SetState(state);
  if (state == kStateSelected) {
    m_CaretTimer = kBlink;
    m_CaretShown = true;
  }
  SetFocus(IsSelected() ? 1 : 0);
}

void C3DUITextField::HandleInput(UIInputEvent* event) {
  UIEventView view;
  if (!ViewUIEvent(event, view) || IsInactive()) return;
  if (view.control == kUIMouseLeftRelease) {
    SetState(HitTest(int32_t(view.x), int32_t(view.y)) ? kStateSelected : kStateNormal);
    return;
  }
  if (view.control != 0 || m_State != kStateSelected) return;
  // Keys typed into a selected field go nowhere else.
  ConsumeUIEvent(event);
  namespace vk = plat::input;
  const int lines = GetNumLines();
  switch (static_cast<int>(view.x)) {
    case vk::VK_ESCAPE:
      SetState(kStateNormal);
      return;
    case vk::VK_PRIOR:
      m_CurrentLine = std::max(0, m_CurrentLine - m_Rows);
      return;
    case vk::VK_NEXT:
      m_CurrentLine = std::max(0, std::min(lines - 1, m_CurrentLine + m_Rows));
      return;
    case vk::VK_END:
      m_CaretColumn = GetCurrentLineLength();
      return;
    case vk::VK_HOME:
      m_CaretColumn = 0;
      return;
    case vk::VK_LEFT:
      m_CaretColumn = std::max(0, m_CaretColumn - 1);
      return;
    case vk::VK_RIGHT:
      m_CaretColumn = std::min(GetCurrentLineLength(), m_CaretColumn + 1);
      return;
    case vk::VK_UP:
      m_CurrentLine = std::max(0, m_CurrentLine - 1);
      return;
    case vk::VK_DOWN:
      m_CurrentLine = std::max(0, std::min(lines - 1, m_CurrentLine + 1));
      return;
    case vk::VK_INSERT:
      return;
    default:
      break;
  }
  if (IsEditable() && lines > 0) Type(static_cast<int>(view.x), static_cast<char>(static_cast<int>(view.y)));
}

void C3DUITextField::Type(int key, char typed) {
  namespace vk = plat::input;
  std::string& line = m_Lines[size_t(m_CurrentLine)];
  m_CaretColumn = std::max(0, std::min(m_CaretColumn, static_cast<int>(line.size())));
  if (key == vk::VK_DELETE && m_CaretColumn < static_cast<int>(line.size())) ++m_CaretColumn;
  if (key == vk::VK_BACK || key == vk::VK_DELETE) {
    if (m_CaretColumn == 0) return;
    line.erase(size_t(m_CaretColumn - 1), 1);
    --m_CaretColumn;
    return;
  }
  if (key == vk::VK_RETURN) {
    if (m_CurrentLine + 1 >= m_MaxLines) return;
    if (m_CurrentLine == GetNumLines() - 1) m_Lines.emplace_back();
    ++m_CurrentLine;
    m_CaretColumn = 0;
    return;
  }
  if (typed == '\0') return;
  if (typed == ' ' && m_CaretColumn == 0 && m_NoLeadingWhitespace) return;
  if (m_NumbersOnly && !((typed >= '0' && typed <= '9') || typed == '.' || typed == '-')) return;
  line.insert(size_t(m_CaretColumn), 1, typed);
  ++m_CaretColumn;
}

void C3DUITextField::Animate(float dt) {
  if (IsInactive()) return;
  int32_t x = 0, y = 0;
  bool down = false;
  ReadUIMouse(x, y, down);
  if (down) {
    const int wanted = HitTest(x, y) ? kStateSelected : kStateNormal;
    if (wanted != m_State) SetState(wanted);
  }
  m_CaretTimer -= dt;
  if (m_CaretTimer <= 0.0f) {
    m_CaretTimer = kBlink;
    m_CaretShown = !m_CaretShown;
  }
}
