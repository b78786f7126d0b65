/*
 * Keeps the children of a container to one choice by correcting their states after the fact. The
 * children handle input on their own first; EnforceSelection then compares who is selected with
 * m_SelectedIndex, the child chosen before, and lets a newcomer win over it. Animate works by name
 * instead, so that a radio set whose index yields no name can get its remembered choice back.
 */
#include "editors/ui3d/3DUIButtonGroup.h"

#include <strings.h>

#include "core/ui3d/JointProperty.h"
#include "core/ui3d/UI3DHooks.h"

C3DUIButtonGroup::C3DUIButtonGroup() {
  SetSearchable(true);
}

C3DUIButtonGroup::~C3DUIButtonGroup() = default;

void C3DUIButtonGroup::ReadProperties(const char* properties, int32_t jointIndex) {
  C3DUIContainer::ReadProperties(properties, jointIndex);
  if (properties == nullptr) return;
  std::string style;
  m_Radio = false;
  m_Single = false;
  if (GetJointProperty(properties, "style", &style)) {
    if (strcasecmp(style.c_str(), "radio") == 0) {
      m_Radio = true;
      // Radio needs both flags: m_Single puts surplus selections back, and m_Radio restores the
      // old one when none is left.
      m_Single = true;
    } else if (strcasecmp(style.c_str(), "single") == 0) {
      m_Single = true;
    }
  }
  SetSearchable(!GetJointProperty(properties, "opaque", nullptr));
}

C3DUIElement* C3DUIButtonGroup::AddChild(std::unique_ptr<C3DUIElement> child) {
  C3DUIElement* added = C3DUIContainer::AddChild(std::move(child));
  EnforceSelection();
  return added;
}

void C3DUIButtonGroup::HandleInput(UIInputEvent* event) {
  if (IsInactive()) return;
  C3DUIContainer::HandleInput(event);
  EnforceSelection();
}

void C3DUIButtonGroup::Animate(float dt) {
  if (IsInactive()) return;
  C3DUIContainer::Animate(dt);
  if (!m_Radio) return;
  // This name comes from m_SelectedIndex, not from the children's states. SelectByName changes
  // states only, so the index catches up at the next EnforceSelection.
  if (GetSelectedName().empty()) {
    bool allPlain = true;
    for (const auto& child : m_Children)
      allPlain = allPlain && (child->GetState() == kStateNormal || child->GetState() == kStateOver);
    if (allPlain) SelectByName(m_SelectedName.c_str());
  }
  const std::string name = GetSelectedName();
  if (!name.empty() && strcasecmp(name.c_str(), m_SelectedName.c_str()) != 0) m_SelectedName = name;
}

void C3DUIButtonGroup::SelectByName(const char* name) {
  const bool named = name != nullptr && name[0] != '\0';
  for (const auto& child : m_Children)
    child->SetState(named && strcasecmp(child->GetName(), name) == 0 ? kStateSelected : kStateNormal);
}

std::string C3DUIButtonGroup::GetSelectedName() const {
  const C3DUIElement* child = GetChild(m_SelectedIndex);
  return child != nullptr ? child->GetName() : std::string();
}

bool C3DUIButtonGroup::IsUnderMouse(C3DUIElement& child) {
  int32_t x = 0, y = 0;
  bool down = false;
  ReadUIMouse(x, y, down);
  return child.HitTest(x, y);
}

void C3DUIButtonGroup::EnforceSelection() {
  if (!m_Radio && !m_Single) return;
  int selected = 0;
  int candidate = -1;
  for (int i = 0; i < GetNumChildren(); ++i) {
    if (m_Children[size_t(i)]->IsSelected()) {
      ++selected;
      candidate = i;
    }
  }
  if (m_Radio && selected == 0) {
    if (C3DUIElement* kept = GetChild(m_SelectedIndex)) {
      kept->SetState(IsUnderMouse(*kept) ? kStateSelectedOver : kStateSelected);
      candidate = m_SelectedIndex;
    }
  }
  // Say child 1 was chosen and a click selects child 3, so two are selected. Child 1 matches the
  // old index and goes back to over or normal; child 3 becomes the candidate and then the new
  // index. Of several newcomers the first wins, and inactive children are passed over.
  if (m_Single && selected > 1) {
    candidate = -1;
    for (int i = 0; i < GetNumChildren(); ++i) {
      C3DUIElement& child = *m_Children[size_t(i)];
      if (child.IsInactive() || !child.IsSelected()) continue;
      if (i != m_SelectedIndex && candidate == -1) {
        candidate = i;
        continue;
      }
      child.SetState(IsUnderMouse(child) ? kStateOver : kStateNormal);
    }
  }
  if (candidate >= 0) m_SelectedIndex = candidate;
}
