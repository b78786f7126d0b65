#pragma once
// The ordered widget collection of a 2D screen. Widgets arrive with the user
// interface; until then the collection is empty and drawing does nothing.

#include <cstdint>
#include <vector>

struct CSurfaceLock;
struct UIInputEvent;
class CUIElement;

class CUIManager {
 public:
  CUIManager() = default;
  virtual ~CUIManager();
  virtual void Draw(CSurfaceLock* surface, int x, int y);
  virtual void HandleInput(UIInputEvent& event);
  virtual void Tick(uint32_t milliseconds);

  int AddElement(CUIElement* element);
  int GetNumElements() const { return static_cast<int>(m_Elements.size()); }
  void DeleteAllElements();

  uint32_t m_TickedMilliseconds = 0;
  uint32_t m_EventCount = 0;

 private:
  std::vector<CUIElement*> m_Elements;
};

// A widget; its behaviour comes with the user interface.
class CUIElement {
 public:
  virtual ~CUIElement() = default;
};
