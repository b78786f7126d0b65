/*
 * Gives widgets their default handling of the state word, and a hover timer that feeds one tooltip
 * string shared by the whole program.
 */
#include "ui/UIElement.h"

#include <cmath>

namespace {
std::string g_TooltipText;
}  // namespace

const std::string& GetTooltipText() {
  return g_TooltipText;
}

void SetTooltipText(const std::string& text) {
  g_TooltipText = text;
}

void ClearTooltipText() {
  g_TooltipText.clear();
}

int32_t CUIElement::GetIdIfState(int32_t state) {
  return m_State == state ? m_Id : -1;
}

bool CUIElement::IsClicked() {
  return m_State == kUIClicked || m_State == kUIClickedOver;
}

bool CUIElement::IsHighlighted() {
  return m_State == kUIClicked || m_State == kUIClickedOver || m_State == kUIDown;
}

int32_t CUIElement::SetStateIfId(int32_t id, int32_t state) {
  if (id == m_Id) m_State = state;
  return m_Id;
}

void CUIElement::PassSelection() {
  m_State = kUINormal;
  if (m_Next != nullptr) m_Next->m_State = kUIClicked;
}

void CUIElement::UpdateTooltip(float milliseconds) {
  if (m_State == kUIOver || m_State == kUIClickedOver || m_State == kUIDisabledOver) {
    // Each sum is cut to whole milliseconds: a step of 16.7 adds 16, and one under 1 adds nothing.
    m_HoverTime = static_cast<int32_t>(std::trunc(static_cast<float>(m_HoverTime) + milliseconds));
    // Written again at each tick within the limits, because the shared text is cleared between
    // ticks.
    if (m_HoverTime > 200 && m_HoverTime < 10000 && !m_TooltipText.empty()) SetTooltipText(m_TooltipText);
  } else {
    m_HoverTime = 0;
  }
}
