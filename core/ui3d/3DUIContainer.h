#pragma once
// A toolkit element with children, one of which may be its text part (the
// main child that edit widgets and list boxes keep their text in).

#include "core/ui3d/3DUIElement.h"
#include "core/ui3d/BaseUIContainer.h"

class C3DUIContainer : public C3DUIElement, public CBaseUIContainer {
 public:
  explicit C3DUIContainer(const char* name = "") : C3DUIElement(name) {}

  void SetTextPartIndex(int index) { m_TextPart = index; }
  int GetTextPartIndex() const { return m_TextPart; }
  // The main child, null when there is none.
  C3DUIElement* GetTextPart() const { return GetChild(m_TextPart); }

 private:
  int m_TextPart = -1;
};
