#pragma once
// The widgets of one 2D layer, in insertion order: drawn, fed and ticked in
// that order. A manager is itself a widget, so managers nest (button groups,
// dialog frames).

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/UIElement.h"

class CUIManager : public CUIElement {
 public:
  CUIManager();
  ~CUIManager() override;

  // Rotating search: successive calls cycle through several elements in the
  // state instead of always answering the first.
  int32_t GetIdIfState(int32_t state) override;
  void Draw(UISurface* surface, int x, int y) override;
  int32_t SetStateIfId(int32_t id, int32_t state) override;
  void HandleInput(UIInputEvent* event) override;
  void HandleMouse(int x, int y, bool down) override;
  void HandleHotKey(int key, int character) override;
  void Tick(float milliseconds) override;
  // Every element's flag; the manager's own stays.
  void SetEnabled(bool enabled) override;
  void PassSelection() override;
  // Every element not Hidden and not Disabled back to Normal.
  virtual void ResetStates();
  virtual void SuspendInput(bool suspended) { m_InputEnabled = suspended ? 0 : 1; }

  // Takes the element; it is linked into the ring of next elements.
  template <class T>
  T* AddElement(std::unique_ptr<T> element) {
    T* raw = element.get();
    AddOwned(std::unique_ptr<CUIElement>(std::move(element)));
    return raw;
  }
  // Deletes the first element with the id; nothing when none has it.
  void RemoveElement(int32_t id);
  void DeleteAllElements();
  // The first element with the id, or null.
  CUIElement* FindElement(int32_t id) const;
  int GetNumElements() const { return static_cast<int>(m_Elements.size()); }
  // Null for an index outside the collection.
  CUIElement* GetElement(int index) const;
  int32_t GetClickedId() { return GetIdIfState(kUIClicked); }

  // Draw the buttons that are not Normal a second time, on top.
  uint8_t m_RaiseActiveButtons = 0;
  uint8_t m_InputEnabled = 1;

 protected:
  void AddOwned(std::unique_ptr<CUIElement> element);
  void TickElements(float milliseconds);

  std::vector<std::unique_ptr<CUIElement>> m_Elements;
  size_t m_RotateIndex = 1;
};
