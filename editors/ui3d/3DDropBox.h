#pragma once
// A drop-down choice of a 3D screen, joined from its children: the text
// field "Label" shows the chosen entry, the button "Button" opens and closes
// the list while it stays down, and the scroll list box "Scroll Box" holds
// the entries, one per line. Escape closes the list on the entry chosen
// before it opened; choosing an entry or releasing the mouse outside closes
// it on the new one.

#include <memory>

#include "core/ui3d/3DUIContainer.h"

class C3DScrollListBox;
class C3DUITextField;

class C3DDropBox : public C3DUIContainer {
 public:
  explicit C3DDropBox(const char* name = "") : C3DUIContainer(name) {}

  const char* GetTypeName() const override { return "Drop Box"; }
  // The box's own state only: the list stays hidden until it opens.
  void SetState(int state) override { C3DUIElement::SetState(state); }
  void HandleInput(UIInputEvent* event) override;
  // Opens the list when the button goes down, closes it when it comes up.
  void Animate(float dt) override;
  C3DUIElement* AddChild(std::unique_ptr<C3DUIElement> child) override;

  // Past the last entry selects the last; below 0 nothing.
  void SetSelection(int index);
  void AddItem(const char* text);
  void ClearItems();
  // The label shows the chosen entry (empty for none).
  void UpdateLabel();

  int GetSelection() const { return m_Current; }
  int GetCommittedSelection() const { return m_Committed; }
  bool IsOpen() const { return m_Open; }
  C3DScrollListBox* GetScrollBox() const;
  C3DUITextField* GetLabel() const;
  C3DUIElement* GetButton() const { return GetChild(m_ButtonIndex); }

 private:
  // The list's entries; null without a scroll box or its text.
  C3DUITextField* GetEntries() const;

  int m_ScrollBoxIndex = -1;
  int m_ButtonIndex = -1;
  int m_LabelIndex = -1;
  bool m_Open = false;
  int m_Committed = -1;
  int m_Current = -1;
};
