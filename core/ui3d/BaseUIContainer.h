#pragma once
// The child list of a toolkit container. Children are owned by the container.

#include <memory>
#include <vector>

class C3DUIElement;

class CBaseUIContainer {
 public:
  CBaseUIContainer();
  virtual ~CBaseUIContainer();
  CBaseUIContainer(const CBaseUIContainer&) = delete;
  CBaseUIContainer& operator=(const CBaseUIContainer&) = delete;

  // Takes ownership; answers the child.
  C3DUIElement* AddChild(std::unique_ptr<C3DUIElement> child);

  // Searches the children by name without regard to letter case, recursing
  // into child containers; null when none.
  C3DUIElement* FindChild(const char* name) const;
  // Null when the index is out of range.
  C3DUIElement* GetChild(int index) const;
  int GetNumChildren() const { return static_cast<int>(m_Children.size()); }

 private:
  std::vector<std::unique_ptr<C3DUIElement>> m_Children;
};
