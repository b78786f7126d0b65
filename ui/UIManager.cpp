/*
 * Passes drawing, input, ticks and state changes on to a list of owned elements, in list order.
 * m_Enabled and m_InputEnabled decide which kinds of input get through, while drawing and ticking
 * ignore both. The elements also form a ring through m_Next, which AddOwned and RemoveElement keep
 * closed and PassSelection follows. States are polled: GetIdIfState looks for an element in a
 * given state and remembers in m_RotateIndex where to go on.
 */
#include "ui/UIManager.h"

#include "ui/UIButton.h"
#include "ui/UIInputEvent.h"

CUIManager::CUIManager() = default;

CUIManager::~CUIManager() {
  DeleteAllElements();
}

// A search for kUIClicked accepts kUIClickedOver as well. It starts at m_RotateIndex and wraps
// round, and a hit moves the start past the element found. With elements 0 and 2 of three clicked
// and the index at 1, successive calls find 2, then 0, then 2 again.
int32_t CUIManager::GetIdIfState(int32_t state) {
  const int32_t other = state == kUIClicked ? kUIClickedOver : state;
  const size_t count = m_Elements.size();
  if (m_RotateIndex >= count) m_RotateIndex = 0;
  for (size_t n = 0; n < count; ++n) {
    const size_t i = (m_RotateIndex + n) % count;
    CUIElement* element = m_Elements[i].get();
    const int32_t a = element->GetIdIfState(state);
    const int32_t b = element->GetIdIfState(other);
    if (a != -1 || b != a) {
      m_RotateIndex = i + 1;
      return a != -1 ? a : b;
    }
  }
  m_RotateIndex = 0;
  return -1;
}

void CUIManager::Draw(UISurface* surface, int x, int y) {
  for (const auto& element : m_Elements) element->Draw(surface, x, y);
  if (m_RaiseActiveButtons == 0) return;
  for (const auto& element : m_Elements) {
    auto* button = dynamic_cast<CUIButton*>(element.get());
    if (button != nullptr && button->m_State != kUINormal) button->Draw(surface, x, y);
  }
}

int32_t CUIManager::SetStateIfId(int32_t id, int32_t state) {
  if (m_Enabled != 0) {
    for (const auto& element : m_Elements) element->SetStateIfId(id, state);
  }
  return m_Id;
}

// Moves and drags reach the elements even while the manager is not enabled; other events need both
// flags.
void CUIManager::HandleInput(UIInputEvent* event) {
  if (event == nullptr || m_InputEnabled == 0) return;
  const bool move = event->control == kUIMouseMove || event->control == kUIMouseDrag;
  if (!move && m_Enabled == 0) return;
  // By index: a widget's input may not add or remove widgets, but the count
  // is read again each step all the same.
  for (size_t i = 0; i < m_Elements.size(); ++i) m_Elements[i]->HandleInput(event);
}

void CUIManager::HandleMouse(int x, int y, bool down) {
  if (m_InputEnabled == 0) return;
  for (const auto& element : m_Elements) element->HandleMouse(x, y, down);
}

void CUIManager::HandleHotKey(int key, int character) {
  if (m_Enabled == 0 || m_InputEnabled == 0) return;
  for (const auto& element : m_Elements) element->HandleHotKey(key, character);
}

void CUIManager::Tick(float milliseconds) {
  TickElements(milliseconds);
}

void CUIManager::TickElements(float milliseconds) {
  // By index, so a Tick that appends elements does not upset the loop. A Tick must not remove any,
  // since the same index is used again for the tooltip.
  for (size_t i = 0; i < m_Elements.size(); ++i) {
    m_Elements[i]->Tick(milliseconds);
    m_Elements[i]->UpdateTooltip(milliseconds);
  }
}

void CUIManager::SetEnabled(bool enabled) {
  for (const auto& element : m_Elements) element->SetEnabled(enabled);
}

// The first clicked element hands on, and the return keeps the loop from moving the selection
// again. A lone element is its own next and so stays clicked.
void CUIManager::PassSelection() {
  for (const auto& element : m_Elements) {
    if (element->m_State == kUIClicked || element->m_State == kUIClickedOver) {
      element->m_State = kUINormal;
      if (element->m_Next != nullptr) element->m_Next->m_State = kUIClicked;
      return;
    }
  }
}

void CUIManager::ResetStates() {
  for (const auto& element : m_Elements) {
    if (element->m_State != kUIHidden && element->m_State != kUIDisabled) element->m_State = kUINormal;
  }
}

void CUIManager::AddOwned(std::unique_ptr<CUIElement> element) {
  if (element == nullptr) return;
  // The new last element points to the first, or to itself when alone. The links are set before
  // the push_back, which leaves element null.
  element->m_Next = m_Elements.empty() ? element.get() : m_Elements.front().get();
  if (!m_Elements.empty()) m_Elements.back()->m_Next = element.get();
  m_Elements.push_back(std::move(element));
}

void CUIManager::RemoveElement(int32_t id) {
  for (size_t i = 0; i < m_Elements.size(); ++i) {
    if (m_Elements[i]->m_Id != id) continue;
    // The ring is closed over the gap, so no element keeps pointing at the
    // one deleted here.
    if (m_Elements.size() > 1) {
      CUIElement* before = m_Elements[(i + m_Elements.size() - 1) % m_Elements.size()].get();
      before->m_Next = m_Elements[i]->m_Next;
    }
    m_Elements.erase(m_Elements.begin() + static_cast<std::ptrdiff_t>(i));
    m_RotateIndex = 1;
    return;
  }
}

void CUIManager::DeleteAllElements() {
  m_Elements.clear();
}

CUIElement* CUIManager::FindElement(int32_t id) const {
  for (const auto& element : m_Elements) {
    if (element->m_Id == id) return element.get();
  }
  return nullptr;
}

CUIElement* CUIManager::GetElement(int index) const {
  if (index < 0 || index >= static_cast<int>(m_Elements.size())) return nullptr;
  return m_Elements[static_cast<size_t>(index)].get();
}
