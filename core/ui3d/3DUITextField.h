#pragma once
// A text field of the 3D toolkit: lines of text, optionally restricted to
// number input. Until the toolkit draws, a field only keeps its lines.

#include <string>
#include <vector>

#include "core/ui3d/3DUIElement.h"

class C3DUITextField : public C3DUIElement {
 public:
  explicit C3DUITextField(const char* name = "", int numLines = 1);

  // A text field counts as clicked only while it holds the keyboard focus.
  bool IsSelected() const override { return GetState() == kStateSelected; }

  // When set only digits, "." and "-" can be typed.
  void SetNumbersOnly(bool numbersOnly) { m_NumbersOnly = numbersOnly; }
  bool IsNumbersOnly() const { return m_NumbersOnly; }

  int GetNumLines() const { return static_cast<int>(m_Lines.size()); }
  // Clears all text and makes n empty lines.
  void SetNumLines(int n);
  // Appends to the last line; a newline character starts a further line.
  void AddText(const char* text, bool wrap);
  // Starts a new line with the text.
  void AddLine(const char* text);
  // The text of line i; empty for a line that does not exist.
  const char* GetLine(int i) const;
  const char* GetCurrentLineText() const { return GetLine(m_CurrentLine); }
  void SetCurrentLine(int i) { m_CurrentLine = i; }
  int GetCurrentLine() const { return m_CurrentLine; }

 private:
  std::vector<std::string> m_Lines;
  int m_CurrentLine = 0;
  bool m_NumbersOnly = false;
};
