#include "core/ui3d/3DScrollListBox.h"

#include <strings.h>

#include <algorithm>

#include "core/math/Orientation.h"
#include "core/ui3d/3DScrollBar.h"
#include "core/ui3d/3DUITextField.h"
#include "core/ui3d/JointProperty.h"
#include "core/ui3d/UI3DHooks.h"

void C3DScrollListBox::ReadProperties(const char* properties, int32_t jointIndex) {
  C3DUIContainer::ReadProperties(properties, jointIndex);
  if (properties == nullptr) return;
  if (GetJointProperty(properties, "scroll_snap", nullptr)) SetSnap(true);
  if (GetJointProperty(properties, "smooth_scroll", nullptr)) SetSmooth(true);
}

C3DUITextField* C3DScrollListBox::GetTextField() const {
  return dynamic_cast<C3DUITextField*>(GetChild(m_TextIndex));
}

C3DScrollBar* C3DScrollListBox::GetVerticalBar() const {
  return dynamic_cast<C3DScrollBar*>(GetChild(m_VerticalIndex));
}

C3DScrollBar* C3DScrollListBox::GetHorizontalBar() const {
  return dynamic_cast<C3DScrollBar*>(GetChild(m_HorizontalIndex));
}

C3DUIElement* C3DScrollListBox::AddChild(std::unique_ptr<C3DUIElement> child) {
  C3DUIElement* added = C3DUIContainer::AddChild(std::move(child));
  if (added == nullptr) return nullptr;
  const int index = GetNumChildren() - 1;
  const char* name = added->GetName();
  if (strcasecmp(name, "Text") == 0) {
    m_TextIndex = index;
    SetTextPartIndex(index);
    if (C3DUITextField* field = GetTextField()) {
      field->SetGrowable(true);
      field->TrimLines();
    }
  } else if (strcasecmp(name, "VScroll") == 0) {
    m_VerticalIndex = index;
    if (C3DScrollBar* bar = GetVerticalBar()) {
      bar->SetSnap(m_Snap);
      // A new list shows its first line.
      bar->SetPosition(0.0f);
    }
    SetSmooth(m_Smooth);
  } else if (strcasecmp(name, "HScroll") == 0) {
    m_HorizontalIndex = index;
    if (C3DScrollBar* bar = GetHorizontalBar()) bar->SetSnap(m_Snap);
  } else if (strcasecmp(name, "Highlight") == 0) {
    m_HighlightIndex = index;
  }
  // Children may arrive in any order: until the text field exists this returns at once, and its
  // arrival then sets up bars added earlier.
  SyncScroll(true);
  return added;
}

int C3DScrollListBox::GetCurrentLine() const {
  const C3DUITextField* field = GetTextField();
  return field != nullptr ? field->GetCurrentLine() : -1;
}

void C3DScrollListBox::SetCurrentLine(int line) {
  C3DUITextField* field = GetTextField();
  if (field == nullptr) return;
  field->SetCurrentLine(line);
  // A bar position is never negative, so -1 makes SyncScroll apply the bar again; resetting the
  // line brings it into view even when it has not changed.
  m_LastVertical = -1.0f;
  m_LastCurrentLine = -1;
  SyncScroll(false);
}

void C3DScrollListBox::SetSnap(bool snap) {
  m_Snap = snap;
  if (C3DScrollBar* bar = GetVerticalBar()) bar->SetSnap(snap);
  if (C3DScrollBar* bar = GetHorizontalBar()) bar->SetSnap(snap);
}

void C3DScrollListBox::SetSmooth(bool smooth) {
  m_Smooth = smooth;
  UpdateBarRange();
}

int C3DScrollListBox::MaxOffset() const {
  const C3DUITextField* field = GetTextField();
  return field != nullptr ? std::max(0, field->GetNumLines() - field->GetRows()) : 0;
}

void C3DScrollListBox::UpdateBarRange() {
  C3DScrollBar* bar = GetVerticalBar();
  const C3DUITextField* field = GetTextField();
  if (bar == nullptr || field == nullptr) return;
  // 20 lines in 5 rows give a MaxOffset of 15 and so 16 stops. When all lines fit, the count of 1
  // makes the bar continuous, and the text stays put because MaxOffset is 0.
  const int positions = MaxOffset() + 1;
  if (m_Smooth) {
    // The order matters: SetStopPoints resets the step to 0.1, so the step is set after it.
    bar->SetStopPoints(-1);
    bar->SetStep(1.0f / float(positions));
  } else if (bar->GetStopPoints() != positions) {
    bar->SetStopPoints(positions);
  }
  bar->SetPageLines(field->GetRows());
}

void C3DScrollListBox::SyncScroll(bool force) {
  C3DUITextField* field = GetTextField();
  if (field == nullptr) return;
  C3DScrollBar* vertical = GetVerticalBar();
  C3DScrollBar* horizontal = GetHorizontalBar();
  if (vertical != nullptr && vertical->GetPosition() != m_LastVertical) {
    m_LastVertical = vertical->GetPosition();
    field->SetLineOffset(-(m_LastVertical * float(MaxOffset())));
  }
  if (horizontal != nullptr && horizontal->GetPosition() != m_LastHorizontal) {
    m_LastHorizontal = horizontal->GetPosition();
    field->SetHorizontalScroll(m_LastHorizontal);
  }
  UpdateBarRange();
  const int line = field->GetCurrentLine();
  if (line != m_LastCurrentLine || force) {
    m_LastCurrentLine = line;
    const float offset = field->GetLineOffset();
    const int rows = field->GetRows(), most = MaxOffset();
    // The top row that shows the line: itself when it lies above the view,
    // the line a page up when it lies below.
    int top = -1;
    if (float(line) < -offset) {
      top = line;
    } else if (float(line + 1) > float(rows) - offset) {
      top = line - rows + 1;
    }
    if (vertical != nullptr && top >= 0 && most > 0) {
      vertical->SetPosition(float(std::min(top, most)) / float(most));
      // Read back because SetPosition may round to a stop; the text must match what the bar holds,
      // or the next call would take the difference for a scroll.
      m_LastVertical = vertical->GetPosition();
      field->SetLineOffset(-(m_LastVertical * float(most)));
    }
  }
  m_LastCaretColumn = field->GetCaretColumn();
  C3DUIElement* highlight = GetHighlight();
  if (highlight == nullptr) return;
  const float row = float(field->GetCurrentLine()) + field->GetLineOffset();
  if (row > -1.0f && row < float(field->GetRows())) {
    UISetNodeVisible(highlight->GetNode(), true, true);
    // Lines stack along the text field's third axis.
    C3DVector down(1, 0, 0);
    COrientation world;
    const UI3DHooks& hooks = GetUI3DHooks();
    if (field->GetNode() != nullptr && hooks.worldTransform != nullptr &&
        hooks.worldTransform(field->GetNode(), false, world) && world.rows[2].Length() >= 0.000001f) {
      down = world.rows[2];
      down.Normalize();
    }
    // Lower rows lie towards the negative side of the axis: row 2 with a line height of 0.5 shifts
    // by -1.
    if (hooks.shiftNode != nullptr) hooks.shiftNode(highlight, down * (-row * field->GetLineHeight()));
  } else {
    UISetNodeVisible(highlight->GetNode(), false, true);
  }
}

void C3DScrollListBox::HandleInput(UIInputEvent* event) {
  C3DUIContainer::HandleInput(event);
  SyncScroll(false);
}

void C3DScrollListBox::Animate(float dt) {
  C3DUIContainer::Animate(dt);
  SyncScroll(false);
}
