#include "core/ui3d/BaseUIContainer.h"

#include <strings.h>

#include "core/ui3d/3DUIElement.h"

CBaseUIContainer::CBaseUIContainer() = default;

CBaseUIContainer::~CBaseUIContainer() = default;

C3DUIElement* CBaseUIContainer::AddChild(std::unique_ptr<C3DUIElement> child) {
  if (child == nullptr) return nullptr;
  m_Children.push_back(std::move(child));
  return m_Children.back().get();
}

C3DUIElement* CBaseUIContainer::FindChild(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& child : m_Children) {
    if (strcasecmp(child->GetName(), name) == 0) return child.get();
  }
  for (const auto& child : m_Children) {
    if (const auto* container = dynamic_cast<const CBaseUIContainer*>(child.get())) {
      if (C3DUIElement* found = container->FindChild(name)) return found;
    }
  }
  return nullptr;
}

C3DUIElement* CBaseUIContainer::GetChild(int index) const {
  if (index < 0 || index >= static_cast<int>(m_Children.size())) return nullptr;
  return m_Children[static_cast<size_t>(index)].get();
}
