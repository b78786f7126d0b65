#pragma once
// A scrolling list box of the 3D toolkit; its lines live in its child text
// field "Text", which it makes growable so that it keeps every line. Until
// its scroll bars and highlight join it, the list keeps its current line
// itself.

#include <memory>

#include "core/ui3d/3DUIContainer.h"

class C3DScrollListBox : public C3DUIContainer {
 public:
  explicit C3DScrollListBox(const char* name = "") : C3DUIContainer(name) {}

  const char* GetTypeName() const override { return "Scroll List Box"; }
  C3DUIElement* AddChild(std::unique_ptr<C3DUIElement> child) override;

  void SetCurrentLine(int i) { m_CurrentLine = i; }
  // The selected line, -1 when none.
  int GetCurrentLine() const { return m_CurrentLine; }

 private:
  int m_CurrentLine = -1;
};
