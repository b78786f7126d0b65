#include "core/ui3d/3DUIElement.h"

C3DUIElement::C3DUIElement(const char* name) : m_Name(name != nullptr ? name : "") {}

C3DUIElement::~C3DUIElement() = default;

bool C3DUIElement::IsClicked() const {
  return m_State == 4 || m_State == 5 || m_State == 6;
}
