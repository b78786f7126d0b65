#include "ui/UIManager.h"

#include <cstddef>

CUIManager::~CUIManager() {
  DeleteAllElements();
}

void CUIManager::Draw(CSurfaceLock* surface, int x, int y) {
  for (CUIElement* element : m_Elements) element->Draw(surface, x, y);
}

void CUIManager::HandleInput(UIInputEvent& event) {
  ++m_EventCount;
  for (CUIElement* element : m_Elements) element->HandleInput(event);
}

void CUIManager::Tick(uint32_t milliseconds) {
  m_TickedMilliseconds += milliseconds;
  for (CUIElement* element : m_Elements) element->Tick(static_cast<float>(milliseconds));
}

CUIElement* CUIManager::GetElement(int index) const {
  if (index < 0 || index >= static_cast<int>(m_Elements.size())) return nullptr;
  return m_Elements[static_cast<size_t>(index)];
}

int CUIManager::AddElement(CUIElement* element) {
  if (element == nullptr) return -1;
  m_Elements.push_back(element);
  return static_cast<int>(m_Elements.size()) - 1;
}

void CUIManager::DeleteAllElements() {
  for (CUIElement* element : m_Elements) delete element;
  m_Elements.clear();
}
