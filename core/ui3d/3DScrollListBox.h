#pragma once
// A scrolling list box of the 3D toolkit; its lines live in its text part.

#include "core/ui3d/3DUIContainer.h"

class C3DScrollListBox : public C3DUIContainer {
 public:
  explicit C3DScrollListBox(const char* name = "") : C3DUIContainer(name) {}

  void SetCurrentLine(int i) { m_CurrentLine = i; }
  // The selected line, -1 when none.
  int GetCurrentLine() const { return m_CurrentLine; }

 private:
  int m_CurrentLine = -1;
};
