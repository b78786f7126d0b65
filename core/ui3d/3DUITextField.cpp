/*
 * Shows and edits lines of text inside the box of a mesh joint. The strings are kept apart from
 * the drawn texts, which are copies of one template made from the joint's properties; the two
 * lists share their indices. Changes go to the strings, and UpdateLayout or RebuildLine then
 * brings the drawn texts into step, which needs both a template and a box. Mouse and keys move the
 * current line and the caret column. LineStart combines these with justification and scroll into
 * the position used for drawing, hit placement and the caret.
 */
#include "core/ui3d/3DUITextField.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/math/RayInfo.h"
#include "core/ui3d/BaseUIContainer.h"
#include "core/ui3d/JointProperty.h"
#include "core/ui3d/UI3DHooks.h"
#include "platform/input/VirtualKeys.h"

namespace {

// How long the caret shows and hides.
constexpr float kBlink = 0.5f;
// Bounds the digits SetLineNumber writes: a dollar sign, eleven characters of integer, a point and
// nine digits make 22, which fit its 64-byte buffer.
constexpr int kMostDecimals = 9;

}  // namespace

C3DUITextField::C3DUITextField(const char* name, int numLines) : C3DUIElement(name) {
  Reset();
  m_HideWithState0 = false;
  // Lets a container hide and show the field's node along with its own, instead of passing over
  // it.
  m_OwnVisibility = false;
  // The element starts in the normal state and SetState returns early on an unchanged one; -1
  // makes the first call go through.
  m_State = -1;
  SetState(kStateNormal);
  SetNumLines(numLines);
  m_Rows = m_MaxLines;
}

C3DUITextField::~C3DUITextField() {
  for (auto& text : m_LineTexts) text->Clear();
  if (m_Template != nullptr) m_Template->Clear();
}

// Leaves no line at all, unlike Clear, which keeps one empty line; the constructor follows with
// SetNumLines to get that line back.
void C3DUITextField::Reset() {
  for (auto& text : m_LineTexts) text->Clear();
  m_LineTexts.clear();
  if (m_Template != nullptr) m_Template->Clear();
  m_Template.reset();
  m_MaxLines = 1;
  m_Rows = 1;
  m_Lines.clear();
  m_Justification = kLeft;
  m_LaidOutJustification = kLeft;
  m_LaidOutOffset = 0.0f;
  m_LineOffset = 0.0f;
  m_HorizontalScroll = 0.0f;
  m_HighlightOn = false;
  m_HighlightedLine = -1;
  std::fill(m_HighlightColor, m_HighlightColor + 4, 1.0f);
  std::fill(m_Color, m_Color + 4, 1.0f);
  m_CurrentLine = 0;
  m_CaretColumn = 0;
  m_CaretTimer = kBlink;
  m_CaretShown = true;
  std::fill(m_Box, m_Box + 6, 0.0f);
  m_HasBox = false;
  m_LastHit = CIntersectionHit();
  m_Widest = 0.0f;
  m_JointIndex = -1;
  m_JointTransform.SetIdentity();
}

// Drops the present text as well as setting the limit, and takes 0 or less as 1. Clear leaves the
// caret where it was, so it is sent back to the start here.
void C3DUITextField::SetNumLines(int n) {
  Clear();
  m_MaxLines = n < 1 ? 1 : n;
  m_Lines.reserve(size_t(m_MaxLines));
  m_LineTexts.reserve(size_t(m_MaxLines));
  m_CurrentLine = 0;
  m_CaretColumn = 0;
}

void C3DUITextField::Clear() {
  m_Lines.clear();
  // One empty line stays, so that typing has a string to work on.
  m_Lines.emplace_back();
  for (auto& text : m_LineTexts) text->Clear();
  m_LineTexts.clear();
  m_HighlightedLine = -1;
  if (m_Template != nullptr) m_LineTexts.push_back(m_Template->Copy());
}

const char* C3DUITextField::GetLine(int i) const {
  if (i < 0 || i >= GetNumLines()) return "";
  return m_Lines[size_t(i)].c_str();
}

CUITextLine* C3DUITextField::GetLineText(int i) const {
  if (i < 0 || i >= GetNumLineTexts()) return nullptr;
  return m_LineTexts[size_t(i)].get();
}

float C3DUITextField::GetLineHeight() const {
  return m_Template != nullptr ? m_Template->GetSize() : 0.0f;
}

// An index outside the lines is ignored. The caret column is kept even if the new line is shorter;
// Type limits it before editing.
void C3DUITextField::SetCurrentLine(int i) {
  if (i < 0 || i >= GetNumLines()) return;
  m_CurrentLine = i;
  UpdateHighlight(false);
}

// Answers how many characters stay on line k, or -1 when it needs no split. Without wrapping the
// count takes in the newline: "ab\ncd" gives 3, and AddText then drops the newline from the first
// part.
int C3DUITextField::SplitPoint(int k) const {
  const std::string& line = m_Lines[size_t(k)];
  if (m_WordWrap && m_Template != nullptr) {
    const float size = m_Template->GetSize();
    if (size == 0.0f) return -1;
    // The font counts in units of the text size, so the width is divided by it: a box 6 wide at
    // size 0.5 has room for 12 units.
    const int fit = m_Template->CountFittingChars(line.c_str(), std::fabs(BoxWidth()) / size, true, false, true,
                                                  false, true);
    // A first word wider than the box stays whole: the font never answers
    // less than it, and nothing is split off before it.
    return fit > 0 && fit < static_cast<int>(line.size()) ? fit : -1;
  }
  const size_t newline = line.find('\n');
  return newline == std::string::npos ? -1 : static_cast<int>(newline) + 1;
}

// Appends to the last line, then splits from there down, each remainder becoming the next line to
// look at. "ab\ncd\n" in an empty field gives "ab", "cd" and an empty line. The loop ends because
// a split takes at least one character off the remainder. Trimming comes before the caret is
// placed, since it can change the index of the last line.
void C3DUITextField::AddText(const char* text, bool refresh) {
  if (text == nullptr) return;
  if (m_Lines.empty()) m_Lines.emplace_back();
  m_Lines.back() += text;
  for (int line = GetNumLines() - 1;;) {
    const int split = SplitPoint(line);
    if (split < 0) break;
    std::string rest = m_Lines[size_t(line)].substr(size_t(split));
    m_Lines[size_t(line)].resize(size_t(split));
    if (!m_Lines[size_t(line)].empty() && m_Lines[size_t(line)].back() == '\n') m_Lines[size_t(line)].pop_back();
    m_Lines.insert(m_Lines.begin() + std::ptrdiff_t(line) + 1, std::move(rest));
    ++line;
  }
  TrimLines();
  m_CurrentLine = GetNumLines() - 1;
  m_CaretColumn = static_cast<int>(m_Lines.back().size());
  if (refresh) UpdateLayout();
}

void C3DUITextField::AddLine(const char* text) {
  if (!m_Lines.empty() && !m_Lines.back().empty()) m_Lines.emplace_back();
  AddText(text, false);
  UpdateLayout();
}

// A growable field raises its limit to the line count; others lose their oldest lines. With a
// limit of 3 and 5 lines, the first two go and a current line of 4 becomes 2. String and drawn
// text are removed together to keep the indices matched. If the current line itself goes, the
// caret moves to the start of the first one left.
void C3DUITextField::TrimLines() {
  if (m_Growable) {
    m_MaxLines = std::max(m_MaxLines, GetNumLines());
    return;
  }
  while (GetNumLines() > m_MaxLines) {
    m_Lines.erase(m_Lines.begin());
    if (!m_LineTexts.empty()) {
      m_LineTexts.front()->Clear();
      m_LineTexts.erase(m_LineTexts.begin());
    }
    // The highlighted line moved up with the rest.
    if (m_HighlightedLine >= 0) --m_HighlightedLine;
    if (--m_CurrentLine < 0) {
      m_CurrentLine = 0;
      m_CaretColumn = 0;
    }
  }
}

// Digits are cut, not rounded: 1.75 with one decimal gives "1.7". For -0.5 the whole part is 0 and
// prints no sign, so it is added by hand to give "-0.5", while -2.25 gets its sign from the whole
// part. The line must already exist, and it is neither wrapped nor trimmed.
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
  RebuildLine(line);
}

namespace {

// The numbers of a colour key (0..255 each) as fractions, 255 where missing.
void ReadColor(const char* properties, const char* key, float out[4]) {
  // A missing key yields 1.0 for all four, and a 51 becomes 0.2.
  GetJointPropertyFloats(properties, key, out, 4, 255.0f);
  for (int i = 0; i < 4; ++i) out[i] /= 255.0f;
}

int ReadInt(const char* properties, const char* key, int fallback) {
  std::string value;
  return GetJointProperty(properties, key, &value) ? std::atoi(value.c_str()) : fallback;
}

}  // namespace

// Sets the field up from its joint, and the order matters. The node must already be set, because
// the box is looked up on it. The line limits are read before the default text so that trimming
// uses them. No template exists while that text is added, so it splits at newlines only, and the
// layout at the end builds its drawn texts once size, box and justification are known. Null
// properties still empty the field.
void C3DUITextField::ReadProperties(const char* properties, int32_t jointIndex) {
  SetNumLines(m_MaxLines);
  C3DUIElement::ReadProperties(properties, jointIndex);
  if (properties == nullptr) return;
  std::string face = "Times New Roman";
  GetJointProperty(properties, "Type_Face", &face);
  const bool bold = GetJointProperty(properties, "bold", nullptr);
  const bool italic = GetJointProperty(properties, "italic", nullptr);
  // A new template replaces the old one, and no line keeps the old look.
  for (auto& text : m_LineTexts) text->Clear();
  m_LineTexts.clear();
  m_HighlightedLine = -1;
  if (m_Template != nullptr) m_Template->Clear();
  m_Template.reset();
  m_Rows = std::max(1, ReadInt(properties, "num_lines", 1));
  // The rows set the text size, while this limit sets how many lines are held; a field may hold
  // more lines than it shows.
  const int most = ReadInt(properties, "max_lines", m_Rows);
  m_MaxLines = most < 1 ? m_Rows : most;
  m_Growable = GetJointProperty(properties, "growable", nullptr);
  std::string text;
  if (GetJointProperty(properties, "default_text", &text)) AddText(text.c_str(), true);
  const UI3DHooks& hooks = GetUI3DHooks();
  if (hooks.createText != nullptr) m_Template = hooks.createText(face.c_str(), bold, italic);
  ReadColor(properties, "color", m_Color);
  // Naming a highlight colour is what turns the highlight on.
  m_HighlightOn = GetJointProperty(properties, "highlight_color", nullptr);
  ReadColor(properties, "highlight_color", m_HighlightColor);
  float shadow[4];
  ReadColor(properties, "shadow_color", shadow);
  if (m_Template != nullptr) {
    m_Template->SetColor(m_Color[0], m_Color[1], m_Color[2]);
    m_Template->SetAlpha(m_Color[3]);
    m_Template->SetShadow(GetJointProperty(properties, "shadow", nullptr));
    m_Template->SetShadowColor(shadow[0], shadow[1], shadow[2]);
    m_Template->SetShadowAlpha(shadow[3]);
  }
  m_Justification = kLeft;
  if (GetJointProperty(properties, "justification", &text)) {
    if (strcasecmp(text.c_str(), "centered") == 0) m_Justification = kCentred;
    if (strcasecmp(text.c_str(), "right") == 0) m_Justification = kRight;
  }
  SetEditable(GetJointProperty(properties, "editable", nullptr));
  m_NoLeadingWhitespace = GetJointProperty(properties, "nlws", nullptr);
  m_JointIndex = jointIndex;
  m_JointTransform.SetIdentity();
  m_HasBox = hooks.jointBox != nullptr && m_Node != nullptr &&
             hooks.jointBox(m_Node, jointIndex, m_Box, m_JointTransform);
  if (!m_HasBox) std::fill(m_Box, m_Box + 6, 0.0f);
  if (m_Template == nullptr) return;
  m_Template->AttachTo(m_Node, &m_JointTransform);
  if (!m_HasBox) return;
  // The rows fill the box height: 2.0 high with 4 rows gives a text size of 0.5.
  m_Template->SetSize(BoxHeight() / float(m_Rows));
  m_Template->SetClipRect(m_Box[1], m_Box[5], m_Box[4], m_Box[2]);
  m_Template->EnableClip(true);
  UpdateLayout();
}

void C3DUITextField::SetLineOffset(float offset) {
  if (offset == m_LineOffset) return;
  m_LineOffset = offset;
  UpdateLayout();
}

void C3DUITextField::SetHorizontalScroll(float scroll) {
  if (scroll == m_HorizontalScroll) return;
  m_HorizontalScroll = scroll;
  UpdateLayout();
}

void C3DUITextField::UpdateLayout() {
  // Without a box the field holds its text and shows none of it.
  if (m_Template == nullptr || !m_HasBox) return;
  // Set before any RebuildLine, which calls back here while the two differ and would otherwise
  // recurse without end.
  m_LaidOutJustification = m_Justification;
  const float size = m_Template->GetSize();
  // Measured before the lines are placed, since ScrollShift reads it for the start of each line.
  m_Widest = 0.0f;
  for (const std::string& line : m_Lines)
    m_Widest = std::max(m_Widest, m_Template->MeasureText(line.c_str(), -1, true, false) * size);
  for (int i = 0; i < GetNumLines(); ++i) RebuildLine(i);
  // Texts of lines that are gone.
  while (GetNumLineTexts() > GetNumLines()) RebuildLine(GetNumLineTexts() - 1);
  // Updated last, because RebuildLine compares the offset of the previous layout with the new one.
  m_LaidOutOffset = m_LineOffset;
}

// In a box 10 wide, a line of 4 starts at 3 when centred and at 6 when right-justified. A line of
// 14 overflows and starts at -2 or -4.
float C3DUITextField::JustificationOffset(int i) const {
  if (m_Template == nullptr || m_Justification == kLeft || i < 0 || i >= GetNumLines()) return 0.0f;
  const float width = m_Template->MeasureText(GetLine(i), GetLineLength(i), false, false) * m_Template->GetSize();
  return m_Justification == kCentred ? (BoxWidth() - width) / 2.0f : BoxWidth() - width;
}

// The scroll runs from 0, the start of the widest line, to 1, its end, whatever the justification.
// With a widest line of 14 in a box of 10 the overflow is 4; centred, that line already starts at
// -2, so the shift runs from -2 to 2 and its start from 0 to -4. Nothing shifts when the widest
// line fits.
float C3DUITextField::ScrollShift() const {
  const float overflow = m_Widest - BoxWidth();
  if (overflow <= 0.0f) return 0.0f;
  const float h = m_HorizontalScroll;
  if (m_Justification == kCentred) return overflow * (h - 0.5f);
  if (m_Justification == kRight) return overflow * (h - 1.0f);
  return overflow * h;
}

// The start of a line across the box, in the joint's coordinates. While the field is selected and
// editable, the current line is moved to keep its caret inside: with the caret at 13 in a box of
// 10, a left-justified line starts at -3 before scrolling.
float C3DUITextField::LineStart(int i) const {
  float offset = JustificationOffset(i);
  if (m_KeepCaretVisible && m_State == kStateSelected && IsEditable() && i == m_CurrentLine &&
      m_Template != nullptr) {
    const float caret = m_Template->MeasureText(GetLine(i), m_CaretColumn, true, false) * m_Template->GetSize();
    if (caret >= 0.0f) {
      if (offset + caret < 0.0f) offset = -caret;
      if (offset + caret > BoxWidth()) offset = BoxWidth() - caret;
    }
  }
  return m_Box[1] + offset - ScrollShift();
}

void C3DUITextField::SetLineColour(int i, bool highlighted) {
  CUITextLine* text = GetLineText(i);
  // Callers pass -1, the mark for no highlighted line, without a check; it finds no text and
  // nothing happens.
  if (text == nullptr) return;
  const float* colour = highlighted ? m_HighlightColor : m_Color;
  text->SetColor(colour[0], colour[1], colour[2]);
  text->SetAlpha(colour[3]);
}

// Brings one drawn text into step with its string. A negative index lays out the whole field, and
// an index past the last line drops the text left there. A changed justification moves the other
// lines too, so a full layout runs first.
void C3DUITextField::RebuildLine(int i) {
  if (m_Template == nullptr || !m_HasBox) return;
  if (m_LaidOutJustification != m_Justification || i < 0) {
    UpdateLayout();
    if (i < 0) return;
  }
  if (i >= GetNumLines()) {
    if (i < GetNumLineTexts()) {
      m_LineTexts[size_t(i)]->Clear();
      m_LineTexts.erase(m_LineTexts.begin() + i);
      if (m_HighlightedLine == i) m_HighlightedLine = -1;
    }
    return;
  }
  while (GetNumLineTexts() <= i) m_LineTexts.push_back(m_Template->Copy());
  if (m_HighlightOn && i == m_CurrentLine) {
    // The former line gets its normal colour back before the mark moves on, or two lines would
    // stay highlighted.
    if (m_HighlightedLine != i) SetLineColour(m_HighlightedLine, false);
    SetLineColour(i, true);
    m_HighlightedLine = i;
  } else {
    SetLineColour(i, false);
    if (m_HighlightedLine == i) m_HighlightedLine = -1;
  }
  CUITextLine& text = *m_LineTexts[size_t(i)];
  const std::string& line = m_Lines[size_t(i)];
  if (line.empty()) {
    // An empty line keeps its text object, without a string, so the indices still match.
    text.SetText(nullptr);
    return;
  }
  const float size = m_Template->GetSize();
  const float y = LineStart(i);
  const float z = m_Box[5] - (float(i) + m_LineOffset) * size;
  const char* shown = text.GetText();
  const bool same = shown != nullptr && line == shown;
  // A line that only moves keeps its mesh unless its cut at the box's edge
  // changes; a new string builds the mesh once, below. A line outside the
  // rows before and after the move shows nothing either way.
  const auto inRows = [this](float row) { return row > -1.0f && row < float(m_Rows); };
  // Rows between -1 and the row count are at least partly in the box: with 4 rows, -0.5 and 3.5
  // count, but -1 and 4 do not.
  const bool seen = inRows(float(i) + m_LineOffset) || inRows(float(i) + m_LaidOutOffset);
  text.SetOrigin(y, z, same && seen);
  text.SetOffset(C3DVector(m_Box[3], y, z));
  if (!same) text.SetText(line.c_str());
}

// Recolours each drawn text when asked for all, which also picks up changed colours. Otherwise it
// touches just the line losing the highlight and the one gaining it.
void C3DUITextField::UpdateHighlight(bool all) {
  if (all) {
    for (int i = 0; i < GetNumLineTexts(); ++i) SetLineColour(i, m_HighlightOn && i == m_CurrentLine);
    m_HighlightedLine = m_HighlightOn ? m_CurrentLine : -1;
    return;
  }
  if (m_HighlightedLine == m_CurrentLine) return;
  SetLineColour(m_HighlightedLine, false);
  if (m_HighlightOn) {
    SetLineColour(m_CurrentLine, true);
    m_HighlightedLine = m_CurrentLine;
  } else {
    m_HighlightedLine = -1;
  }
}

bool C3DUITextField::JointToWorld(COrientation& out) const {
  return UIJointWorldFrame(m_Node, m_JointTransform, out);
}

// Picks the face of the joint's box instead of a collision node. The hit is stored for
// PlaceCaretFromHit, which is called after a successful test.
bool C3DUITextField::HitTest(int32_t x, int32_t y) {
  RayInfo ray;
  COrientation frame;
  if (!m_HasBox || m_Parent == nullptr || !m_Parent->BuildPickRay(x, y, ray) || !JointToWorld(frame)) {
    return false;
  }
  const bool hit = PickJointBoxFace(frame, m_Box, ray);
  m_LastHit = ray.hit;
  return hit;
}

void C3DUITextField::PlaceCaretFromHit() {
  const int lines = GetNumLines();
  const float row = std::floor(float(m_Rows) * m_LastHit.v - m_LineOffset);
  m_CurrentLine = static_cast<int>(std::clamp(row, 0.0f, float(std::max(lines - 1, 0))));
  UpdateHighlight(false);
  if (m_Template == nullptr || lines == 0) return;
  // The column under the pointer on the line as it is drawn (shifted by the
  // horizontal scroll and the justification).
  const float x = m_LastHit.u * BoxWidth() - (LineStart(m_CurrentLine) - m_Box[1]);
  const float size = m_Template->GetSize();
  if (m_Template->HasFont() && size != 0.0f) {
    m_CaretColumn = m_Template->CountFittingChars(GetCurrentLineText(), x / size, false, true, false, true, true);
  } else {
    // Without a font or a size nothing can be measured, so the caret goes to the end of the line.
    m_CaretColumn = GetCurrentLineLength();
  }
}

void C3DUITextField::SetState(int state) {
  if (state == m_State) return;
  C3DUIElement::SetState(state);
  if (state == kStateSelected) {
    m_CaretTimer = kBlink;
    m_CaretShown = true;
  }
  // States 4 to 6 set the focus, which makes a container offer input to this field before its
  // unfocused children.
  SetFocus(IsSelected() ? 1 : 0);
  // The current line of an editable field shifts to its caret while it is
  // selected, and back when it is not.
  if (IsEditable() && m_KeepCaretVisible) RebuildLine(m_CurrentLine);
}

// A left release selects or deselects the field by where it falls and is not consumed here, so
// another field can react to it too. Keys count in state 5 alone and are consumed before the
// switch, even one that does nothing, such as Insert.
void C3DUITextField::HandleInput(UIInputEvent* event) {
  UIEventView view;
  if (!ViewUIEvent(event, view) || IsInactive()) return;
  if (view.control == kUIMouseLeftRelease) {
    if (HitTest(int32_t(view.x), int32_t(view.y))) {
      SetState(kStateSelected);
      PlaceCaretFromHit();
      FollowCaret();
    } else {
      SetState(kStateNormal);
    }
    return;
  }
  if (view.control != 0 || m_State != kStateSelected) return;
  // Keys typed into a selected field go nowhere else.
  ConsumeUIEvent(event);
  namespace vk = plat::input;
  const int lines = GetNumLines();
  const int line = m_CurrentLine;
  switch (view.keyCode) {
    case vk::VK_ESCAPE:
      SetState(kStateNormal);
      return;
    case vk::VK_PRIOR:
      m_CurrentLine = std::max(0, m_CurrentLine - m_Rows);
      break;
    case vk::VK_NEXT:
      // Without lines the inner bound is -1, and the outer one brings it back to 0.
      m_CurrentLine = std::max(0, std::min(lines - 1, m_CurrentLine + m_Rows));
      break;
    case vk::VK_END:
      m_CaretColumn = GetCurrentLineLength();
      break;
    case vk::VK_HOME:
      m_CaretColumn = 0;
      break;
    case vk::VK_LEFT:
      m_CaretColumn = std::max(0, m_CaretColumn - 1);
      break;
    case vk::VK_RIGHT:
      m_CaretColumn = std::min(GetCurrentLineLength(), m_CaretColumn + 1);
      break;
    case vk::VK_UP:
      m_CurrentLine = std::max(0, m_CurrentLine - 1);
      break;
    case vk::VK_DOWN:
      m_CurrentLine = std::max(0, std::min(lines - 1, m_CurrentLine + 1));
      break;
    case vk::VK_INSERT:
      return;
    default:
      // Type indexes the current line unchecked, so there must be one.
      if (IsEditable() && lines > 0) Type(view.keyCode, static_cast<char>(view.character));
      return;
  }
  // Moving keys change no text: the highlight follows the current line, and
  // a line that was shifted to keep its caret in the box is placed again.
  UpdateHighlight(false);
  if (line != m_CurrentLine) RebuildLine(line);
  FollowCaret();
}

// The same conditions as the caret shift in LineStart; when they fail, a caret move changes no
// line's position.
void C3DUITextField::FollowCaret() {
  if (m_KeepCaretVisible && IsEditable() && m_State == kStateSelected) RebuildLine(m_CurrentLine);
}

void C3DUITextField::Type(int key, char typed) {
  namespace vk = plat::input;
  std::string& line = m_Lines[size_t(m_CurrentLine)];
  // The column may be left over from a longer line, so it is limited to this one first.
  m_CaretColumn = std::max(0, std::min(m_CaretColumn, static_cast<int>(line.size())));
  // Delete before a character steps over it and then erases backwards: in "abc" at column 1 the
  // caret goes to 2, "b" is erased, and the caret returns to 1.
  if (key == vk::VK_DELETE && m_CaretColumn < static_cast<int>(line.size())) ++m_CaretColumn;
  if (key == vk::VK_BACK || key == vk::VK_DELETE) {
    // At the start of a line nothing is erased, and lines are not joined.
    if (m_CaretColumn == 0) return;
    line.erase(size_t(m_CaretColumn - 1), 1);
    --m_CaretColumn;
    RebuildLine(m_CurrentLine);
    return;
  }
  if (key == vk::VK_RETURN) {
    if (m_CurrentLine + 1 >= m_MaxLines) return;
    // Adding a line may move the strings in memory, so the reference taken above must not be used
    // from here on.
    if (m_CurrentLine == GetNumLines() - 1) m_Lines.emplace_back();
    const int left = m_CurrentLine++;
    m_CaretColumn = 0;
    UpdateHighlight(false);
    RebuildLine(left);
    RebuildLine(m_CurrentLine);
    return;
  }
  if (typed == '\0') return;
  // The numeric filter looks at one character at a time; it limits which characters get in, not
  // the form of the number.
  const bool refused = (typed == ' ' && m_CaretColumn == 0 && m_NoLeadingWhitespace) ||
                       (m_NumbersOnly && !((typed >= '0' && typed <= '9') || typed == '.' || typed == '-'));
  if (!refused) {
    line.insert(size_t(m_CaretColumn), 1, typed);
    ++m_CaretColumn;
  }
  RebuildLine(m_CurrentLine);
}

// Polls the mouse, so a held button drags the caret along and a press outside deselects the field.
// The element's Animate is not called, so the hover timer does not run for a field.
void C3DUITextField::Animate(float dt) {
  if (IsInactive()) return;
  int32_t x = 0, y = 0;
  bool down = false;
  ReadUIMouse(x, y, down);
  if (down) {
    if (HitTest(x, y)) {
      if (m_State != kStateSelected) SetState(kStateSelected);
      PlaceCaretFromHit();
      FollowCaret();
    } else if (m_State != kStateNormal) {
      SetState(kStateNormal);
    }
  }
  m_CaretTimer -= dt;
  // A long step flips the caret once and starts a full period again, dropping the excess.
  if (m_CaretTimer <= 0.0f) {
    m_CaretTimer = kBlink;
    m_CaretShown = !m_CaretShown;
  }
}

void C3DUITextField::Render(CRenderContext* context) {
  if (m_State == kStateHidden) return;
  const UI3DHooks& hooks = GetUI3DHooks();
  // The carrier's mesh stands for the whole screen. Without a carrier the node takes its place,
  // and the second visibility test below is skipped.
  CMeshInstance* screen =
      m_Carrier != nullptr && hooks.carrierMesh != nullptr ? hooks.carrierMesh(m_Carrier) : m_Node;
  if (screen != nullptr && hooks.nodeShown != nullptr && !hooks.nodeShown(screen)) return;
  // A field on a control's own node (a button's caption) goes with that
  // node when the control is hidden.
  if (m_Node != nullptr && m_Node != screen && hooks.nodeShown != nullptr && !hooks.nodeShown(m_Node)) return;
  for (auto& text : m_LineTexts) text->Render(context);
  if (!m_CaretShown || m_State != kStateSelected || !IsEditable() || m_Lines.empty() || m_Node == nullptr ||
      m_Template == nullptr || hooks.drawLine3D == nullptr) {
    return;
  }
  const float size = m_Template->GetSize();
  // Both are distances down from the top of the box. A caret partly outside is cut to it: top -0.2
  // and bottom 0.3 are drawn from 0 to 0.3.
  const float top = size * (m_LineOffset + float(m_CurrentLine)), bottom = top + size;
  if (bottom <= 0.0f || top >= BoxHeight()) return;
  const float y =
      LineStart(m_CurrentLine) + m_Template->MeasureText(GetCurrentLineText(), m_CaretColumn, true, true) * size;
  // The height is cut to the box, but a caret beyond its left or right edge is left out
  // altogether.
  if (y - m_Box[1] < 0.0f || y - m_Box[1] > BoxWidth()) return;
  COrientation frame;
  if (!JointToWorld(frame)) return;
  // Clamping keeps each number within its byte, and the fraction is cut: 0.5 gives 127. Alpha goes
  // into the top byte, followed by the three colour numbers.
  const auto channel = [](float value) { return uint32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f) & 0xFFu; };
  const uint32_t colour =
      channel(m_Color[3]) << 24 | channel(m_Color[0]) << 16 | channel(m_Color[1]) << 8 | channel(m_Color[2]);
  const C3DVector from(m_Box[3], y, m_Box[5] - std::max(top, 0.0f));
  const C3DVector to(m_Box[3], y, m_Box[5] - std::min(bottom, BoxHeight()));
  hooks.drawLine3D(context, frame.TransformPoint(from), frame.TransformPoint(to), colour);
}
