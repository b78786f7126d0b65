/*
 * Makes a set of elements select together by letting each one handle the input and then correcting
 * their states. HandleInput gives all members one shared copy of the event, applies the keep-one
 * and exclusive rules, and rebuilds m_SelectedIndex. Tick remembers the last selected id and
 * brings it back when a keep-one group has gone wholly Normal. States set by other calls reach
 * m_SelectedIndex only at the next unlocked input event.
 */
#include "ui/UIButtonGroup.h"

#include "ui/UIInputEvent.h"

namespace {

// The default of -100 matches no UIState, so calls with two states work.
bool IsOneOf(int32_t state, int32_t a, int32_t b, int32_t c = -100) {
  return state == a || state == b || state == c;
}

}  // namespace

void CUIButtonGroup::Draw(UISurface* surface, int x, int y) {
  if (m_Locked != 0) return;
  if (m_UseOffset != 0) {
    x += m_OffsetX;
    y += m_OffsetY;
  }
  CUIManager::Draw(surface, x, y);
}

int32_t CUIButtonGroup::SetStateIfId(int32_t id, int32_t state) {
  CUIElement* member = FindElement(id);
  if (member != nullptr) member->SetStateIfId(id, state == kUIClicked ? kUIDown : state);
  return m_Id;
}

void CUIButtonGroup::HandleInput(UIInputEvent* event) {
  if (event == nullptr || m_Locked != 0) return;
  UIInputEvent copy = *event;
  if (m_UseOffset != 0) {
    const int32_t c = copy.control;
    if (c == kUIMouseMove || c == kUIMouseLeftUp || c == kUIMouseDrag || c == kUIMouseLeftDown) {
      // Draw adds the offset, so the pointer loses it: with an offset of 100, x = 130 is tested as
      // 30.
      copy.x -= static_cast<float>(m_OffsetX);
      copy.y -= static_cast<float>(m_OffsetY);
    }
  }
  for (size_t i = 0; i < m_Elements.size(); ++i) m_Elements[i]->HandleInput(&copy);
  // Only the handled bit goes back to the caller; the shifted pointer stays in the copy.
  event->flags = static_cast<uint8_t>((event->flags & ~kUIEventHandled) | (copy.flags & kUIEventHandled));

  const int32_t count = GetNumElements();
  auto state = [&](int32_t i) -> int32_t& { return m_Elements[static_cast<size_t>(i)]->m_State; };
  if (copy.control == 0) {
    // m_SelectedIndex still dates from before this event, so a hot key that cleared the selected
    // member is undone here.
    if (m_KeepOne != 0 && m_SelectedIndex >= 0 && m_SelectedIndex < count &&
        state(m_SelectedIndex) == kUINormal)
      state(m_SelectedIndex) = kUIClicked;
    if (m_Exclusive != 0) {
      for (int32_t i = 0; i < count; ++i) {
        // The newly clicked member wins: with 0 selected, a hot key for 2 leaves both Clicked, and
        // 0 goes to Normal.
        if (state(i) != kUIClicked || i == m_SelectedIndex) continue;
        for (int32_t j = 0; j < count; ++j) {
          if (j != i && IsOneOf(state(j), kUIClicked, kUIClickedOver, kUIDown)) state(j) = kUINormal;
        }
        break;
      }
    }
  } else {
    if (m_KeepOne != 0) {
      for (int32_t i = 0; i < count; ++i) {
        // Undone before the release, which would clear the selection.
        if (state(i) == kUIDownOnClicked) state(i) = kUIClicked;
      }
    }
    if (m_Exclusive != 0) {
      for (int32_t i = 0; i < count; ++i) {
        if (state(i) != kUIDown) continue;
        for (int32_t j = 0; j < count; ++j) {
          if (j != i && IsOneOf(state(j), kUIClicked, kUIDown)) state(j) = kUINormal;
        }
        break;
      }
    }
  }
  m_SelectedIndex = -1;
  for (int32_t i = 0; i < count; ++i) {
    if (IsOneOf(state(i), kUIClicked, kUIClickedOver)) {
      m_SelectedIndex = i;
      break;
    }
  }
}

void CUIButtonGroup::Tick(float milliseconds) {
  if (m_Locked != 0) return;
  TickElements(milliseconds);
  if (m_KeepOne != 0 && GetSelectedId() == -1) {
    bool allNormal = true;
    // A member in Down is a selection in progress and must not be overwritten.
    for (const auto& element : m_Elements) allNormal = allNormal && element->m_State == kUINormal;
    if (allNormal) SelectById(m_LastSelectedId);
  }
  const int32_t selected = GetSelectedId();
  if (selected != -1 && selected != m_LastSelectedId) m_LastSelectedId = selected;
}

void CUIButtonGroup::SelectById(int32_t id) {
  for (const auto& element : m_Elements)
    element->m_State = (id != -1 && element->m_Id == id) ? kUIClicked : kUINormal;
}

int32_t CUIButtonGroup::GetSelectedId() const {
  if (m_SelectedIndex < 0 || m_SelectedIndex >= GetNumElements()) return -1;
  return m_Elements[static_cast<size_t>(m_SelectedIndex)]->m_Id;
}
