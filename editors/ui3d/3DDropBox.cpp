/*
 * Joins a label, a button and a scroll list into a drop-down choice. AddChild recognises the three
 * by name and remembers their indices, through which the other methods reach them. Animate opens
 * and closes the list by polling the button, so closing from HandleInput means deselecting the
 * button and letting the next Animate hide the list. m_Current follows the list's line, while
 * m_Committed keeps the entry that was current at opening, for Escape to return to.
 */
#include "editors/ui3d/3DDropBox.h"

#include <strings.h>

#include <algorithm>

#include "core/ui3d/3DScrollListBox.h"
#include "core/ui3d/3DUITextField.h"
#include "core/ui3d/UI3DHooks.h"
#include "platform/input/VirtualKeys.h"

C3DScrollListBox* C3DDropBox::GetScrollBox() const {
  // The cast gives null for a child of another type as well as for a missing one, so callers check
  // for null.
  return dynamic_cast<C3DScrollListBox*>(GetChild(m_ScrollBoxIndex));
}

C3DUITextField* C3DDropBox::GetLabel() const {
  return dynamic_cast<C3DUITextField*>(GetChild(m_LabelIndex));
}

C3DUITextField* C3DDropBox::GetEntries() const {
  C3DScrollListBox* list = GetScrollBox();
  return list != nullptr ? list->GetTextField() : nullptr;
}

C3DUIElement* C3DDropBox::AddChild(std::unique_ptr<C3DUIElement> child) {
  C3DUIElement* added = C3DUIContainer::AddChild(std::move(child));
  if (added == nullptr) return nullptr;
  // The new child is taken to be the last one, which holds as long as the container appends.
  const int index = GetNumChildren() - 1;
  const char* name = added->GetName();
  // Names match without regard to case, and a later child of the same name takes over the role.
  if (strcasecmp(name, "Label") == 0) {
    m_LabelIndex = index;
  } else if (strcasecmp(name, "Button") == 0) {
    m_ButtonIndex = index;
  } else if (strcasecmp(name, "Scroll Box") == 0) {
    m_ScrollBoxIndex = index;
    added->SetState(kStateHidden);
  }
  return added;
}

void C3DDropBox::SetSelection(int index) {
  if (index < 0) return;
  C3DScrollListBox* list = GetScrollBox();
  if (C3DUITextField* entries = GetEntries()) {
    // An index past the end is cut to the last line: with 5 entries, 9 becomes 4. Without a list
    // the index is kept as given.
    index = std::min(index, entries->GetNumLines() - 1);
    list->SetCurrentLine(index);
  }
  m_Current = index;
  UpdateLabel();
}

void C3DDropBox::AddItem(const char* text) {
  bool changed = false;
  // The first item added to a box without a choice becomes the choice, and only then does the
  // label need a refresh.
  if (m_Committed < 0) {
    m_Committed = 0;
    changed = true;
  }
  if (m_Current < 0) {
    m_Current = 0;
    changed = true;
  }
  C3DUITextField* entries = GetEntries();
  if (entries != nullptr) {
    entries->AddLine(text);
    // Adding leaves the field on its last line; the list keeps showing the
    // chosen entry, which is what it reports when it opens.
    GetScrollBox()->SetCurrentLine(m_Current);
  }
  if (changed) UpdateLabel();
}

void C3DDropBox::ClearItems() {
  m_Committed = -1;
  m_Current = -1;
  if (C3DScrollListBox* list = GetScrollBox()) {
    list->SetCurrentLine(0);
    if (C3DUITextField* entries = list->GetTextField()) entries->SetNumLines(entries->GetMaxLines());
  }
  UpdateLabel();
}

void C3DDropBox::UpdateLabel() {
  C3DUITextField* entries = GetEntries();
  C3DUITextField* label = GetLabel();
  if (GetScrollBox() == nullptr || label == nullptr) return;
  const char* text = entries != nullptr && m_Current >= 0 ? entries->GetLine(m_Current) : "";
  // The line's text is copied before the label is cleared (they may be one
  // field).
  const std::string shown = text;
  label->SetNumLines(label->GetMaxLines());
  label->AddText(shown.c_str(), true);
}

void C3DDropBox::Animate(float dt) {
  C3DUIContainer::Animate(dt);
  C3DScrollListBox* list = GetScrollBox();
  C3DUIElement* button = GetButton();
  if (list == nullptr) return;
  // A missing button counts as up, so an open list closes.
  const bool down = button != nullptr && button->IsSelected();
  if (down && !m_Open) {
    // Choosing an entry leaves m_Committed alone; it moves on only here, at the next opening.
    m_Committed = m_Current;
    m_Open = true;
    SetFocus(1);
    list->SetState(kStateNormal);
  } else if (!down && m_Open) {
    m_Open = false;
    SetFocus(0);
    list->SetState(kStateHidden);
  }
}

void C3DDropBox::HandleInput(UIInputEvent* event) {
  C3DUIContainer::HandleInput(event);
  C3DScrollListBox* list = GetScrollBox();
  UIEventView view;
  if (!m_Open || list == nullptr || !ViewUIEvent(event, view)) return;
  C3DUIElement* button = GetButton();
  const auto close = [button] {
    if (button != nullptr) button->SetSelected(false);
  };
  // The children have already handled the event, so the list's line now includes any choice this
  // event made.
  const int line = list->GetCurrentLine();
  bool changed = line != m_Current;
  m_Current = line;
  if (view.control == 0 && view.keyCode == plat::input::VK_ESCAPE) {
    C3DUITextField* entries = GetEntries();
    // The entries may have changed since the list opened, so the remembered line is checked
    // against the present count.
    if (entries != nullptr && m_Committed >= 0 && m_Committed < entries->GetNumLines())
      list->SetCurrentLine(m_Committed);
    // Opened on entry 2 and moved to 4, the box has m_Committed 2 and m_Current 4; Escape sets
    // both the list and m_Current back to 2.
    m_Current = m_Committed;
    close();
    changed = true;
  } else if (IsUIMouseCode(view.control)) {
    // Only a mouse event that changes the line closes the list; a change by key updates the label
    // and leaves it open.
    if (changed) close();
    if (HitTest(int32_t(view.x), int32_t(view.y))) {
      ConsumeUIEvent(event);
    } else if (view.control == kUIMouseLeftRelease) {
      close();
    }
  }
  if (changed) UpdateLabel();
}
