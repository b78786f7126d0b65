#pragma once
// The ordered widget collection of a 2D screen. The widgets themselves arrive
// with the user interface; the collection draws, feeds and ticks whatever it
// holds, in order.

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
  // Null for an index outside the collection.
  CUIElement* GetElement(int index) const;
  void DeleteAllElements();

  uint32_t m_TickedMilliseconds = 0;
  uint32_t m_EventCount = 0;

 private:
  std::vector<CUIElement*> m_Elements;
};

// A widget; the base does nothing (its behaviour comes with the user
// interface).
class CUIElement {
 public:
  virtual ~CUIElement() = default;
  virtual void Draw(CSurfaceLock*, int, int) {}
  virtual void HandleInput(UIInputEvent&) {}
  // Elapsed time in milliseconds.
  virtual void Tick(float) {}
};
