#include "ui/UIManager.h"

CUIManager::~CUIManager() {
  DeleteAllElements();
}

void CUIManager::Draw(CSurfaceLock*, int, int) {}

void CUIManager::HandleInput(UIInputEvent&) {
  ++m_EventCount;
}

void CUIManager::Tick(uint32_t milliseconds) {
  m_TickedMilliseconds += milliseconds;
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
