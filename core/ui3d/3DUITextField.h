#pragma once
// The multi-line text control of a 3D screen: the text, one string per
// line, a current line with the caret, vertical and horizontal scrolling and
// keyboard editing. A non-growable field keeps its last lines, as a log
// does; a growable one keeps every line it is given. Keys reach it only while
// it is selected (state 5), and a selected field takes every key event.
// The text shows in the box of the field's joint, one text line per line of
// text: lines stack downward from the box's top and are cut at its edges.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Intersection.h"
#include "core/math/Orientation.h"
#include "core/ui3d/3DUIElement.h"
#include "core/ui3d/UITextLine.h"

class C3DUITextField : public C3DUIElement {
 public:
  enum Justification : int { kLeft = 0, kCentred = 1, kRight = 2 };

  explicit C3DUITextField(const char* name = "", int numLines = 1);
  ~C3DUITextField() override;

  const char* GetTypeName() const override { return "Text Field"; }
  // Rows ("num_lines"), "max_lines", "growable", "default_text",
  // "justification", "editable", "nlws", "color", "highlight_color",
  // "shadow", "shadow_color", "bold", "italic", "Type_Face"; the box of a
  // box joint.
  void ReadProperties(const char* properties, int32_t jointIndex) override;
  // The ray through the pixel against the box's front face; the hit (or
  // miss) is kept for placing the caret.
  bool HitTest(int32_t x, int32_t y) override;
  // The lines, then the blinking caret of a selected editable field.
  void Render(CRenderContext* context) override;
  // A text field counts as clicked only while it holds the keyboard focus.
  bool IsSelected() const override { return GetState() == kStateSelected; }
  void SetState(int state) override;
  // A click on the field selects it, a click elsewhere gives the focus up;
  // keys edit it while it is selected.
  void HandleInput(UIInputEvent* event) override;
  // The held left button selects or leaves the field; the caret blinks.
  void Animate(float dt) override;

  // Back to an empty one-line field.
  void Reset();
  // Clears the text and keeps at most n lines from now on.
  void SetNumLines(int n);
  // One empty line; current line and caret stay.
  void Clear();
  // Appends to the last line; every newline starts a further line. The
  // current line becomes the last, the caret its end.
  void AddText(const char* text, bool refresh);
  // Starts a new line with the text (the last line when it is empty).
  void AddLine(const char* text);
  // "$" when asked, the integer part, then up to nine decimals, each
  // truncated; a line out of range is left alone.
  void SetLineNumber(float value, int decimals, bool dollar, int line);
  // Drops the first lines beyond the maximum, or raises a growable field's
  // maximum to its lines.
  void TrimLines();

  int GetNumLines() const { return static_cast<int>(m_Lines.size()); }
  // The text of line i; empty for a line that does not exist.
  const char* GetLine(int i) const;
  int GetLineLength(int i) const { return static_cast<int>(std::string(GetLine(i)).size()); }
  const char* GetCurrentLineText() const { return GetLine(m_CurrentLine); }
  int GetCurrentLineLength() const { return GetLineLength(m_CurrentLine); }
  // Ignored out of range.
  void SetCurrentLine(int i);
  int GetCurrentLine() const { return m_CurrentLine; }
  int GetCaretColumn() const { return m_CaretColumn; }
  void SetCaretColumn(int column) { m_CaretColumn = column; }
  bool IsCaretShown() const { return m_CaretShown; }

  // Line i shows in row i + offset (-k brings line k to the top); a change
  // lays the lines out again.
  void SetLineOffset(float offset);
  float GetLineOffset() const { return m_LineOffset; }
  // The fraction (0..1) of the widest line's overflow by which the lines
  // shift left; a change lays the lines out again.
  void SetHorizontalScroll(float scroll);
  float GetHorizontalScroll() const { return m_HorizontalScroll; }

  // Places every line again (nothing without a template).
  void UpdateLayout();
  // Places line i, making or dropping its text line as needed.
  void RebuildLine(int i);
  // Gives the current line the highlight colour (every line recoloured with
  // all set).
  void UpdateHighlight(bool all);
  // The caret from the last hit: the line under it and the column nearest it.
  void PlaceCaretFromHit();
  // How far line i starts right of the box's left edge by its justification.
  float JustificationOffset(int i) const;

  // The template and line texts; null where none exists.
  CUITextLine* GetTemplate() const { return m_Template.get(); }
  CUITextLine* GetLineText(int i) const;
  int GetNumLineTexts() const { return static_cast<int>(m_LineTexts.size()); }
  int GetHighlightedLine() const { return m_HighlightedLine; }
  // x1, y1, z1, x2, y2, z2 in the joint's frame; zero without a box.
  const float* GetBox() const { return m_Box; }
  bool HasBox() const { return m_HasBox; }
  float GetWidestLine() const { return m_Widest; }
  const CIntersectionHit& GetLastHit() const { return m_LastHit; }
  // The line height (the template's size); 0 without a template.
  float GetLineHeight() const;

  // When set only digits, "." and "-" can be typed.
  void SetNumbersOnly(bool numbersOnly) { m_NumbersOnly = numbersOnly; }
  bool IsNumbersOnly() const { return m_NumbersOnly; }
  void SetWordWrap(bool wrap) { m_WordWrap = wrap; }
  bool GetWordWrap() const { return m_WordWrap; }
  void SetNoLeadingWhitespace(bool refuse) { m_NoLeadingWhitespace = refuse; }
  void SetGrowable(bool growable) { m_Growable = growable; }
  bool IsGrowable() const { return m_Growable; }
  int GetMaxLines() const { return m_MaxLines; }
  int GetRows() const { return m_Rows; }
  void SetRows(int rows) { m_Rows = rows < 1 ? 1 : rows; }
  int GetJustification() const { return m_Justification; }
  void SetJustification(int justification) { m_Justification = justification; }
  bool HasHighlight() const { return m_HighlightOn; }
  const float* GetColor() const { return m_Color; }
  const float* GetHighlightColor() const { return m_HighlightColor; }

 private:
  void Type(int key, char typed);
  // Where line k of the text splits (the index of its new next line's first
  // character), or -1.
  int SplitPoint(int k) const;
  void SetLineColour(int i, bool highlighted);
  // Joint frame to world: the node's world transform after the joint's.
  bool JointToWorld(COrientation& out) const;
  float BoxWidth() const { return m_Box[4] - m_Box[1]; }
  float BoxHeight() const { return m_Box[5] - m_Box[2]; }
  // How far the drawn line is shifted left by the horizontal scroll.
  float ScrollShift() const;
  // Where line i starts as drawn, in the joint's frame.
  float LineStart(int i) const;
  // Places the current line again while it keeps its caret in the box.
  void FollowCaret();

  bool m_HighlightOn = false;
  float m_HighlightColor[4] = {1, 1, 1, 1};
  float m_Color[4] = {1, 1, 1, 1};
  bool m_WordWrap = false;
  bool m_NumbersOnly = false;
  bool m_NoLeadingWhitespace = false;
  float m_LineOffset = 0.0f;
  float m_HorizontalScroll = 0.0f;
  int m_Justification = kLeft;
  std::vector<std::string> m_Lines;
  bool m_Growable = false;
  int m_MaxLines = 1;
  int m_Rows = 1;
  int m_CurrentLine = 0;
  int m_CaretColumn = 0;
  float m_CaretTimer = 0.5f;
  bool m_CaretShown = true;
  int32_t m_JointIndex = -1;
  float m_Box[6] = {};
  bool m_HasBox = false;
  COrientation m_JointTransform;
  CIntersectionHit m_LastHit;
  int m_HighlightedLine = -1;
  // The current line of a selected editable field shifts so that the caret
  // stays inside the box.
  bool m_KeepCaretVisible = true;
  std::vector<std::unique_ptr<CUITextLine>> m_LineTexts;
  std::unique_ptr<CUITextLine> m_Template;
  float m_Widest = 0.0f;
  int m_LaidOutJustification = kLeft;
  // The line offset of the last full layout.
  float m_LaidOutOffset = 0.0f;
};
