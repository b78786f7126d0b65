#pragma once
// A container of buttons that makes them a radio set (exactly one selected)
// or a single choice (at most one), and remembers which child is selected.

#include <string>

#include "core/ui3d/3DUIContainer.h"

class C3DUIButtonGroup : public C3DUIContainer {
 public:
  C3DUIButtonGroup();
  ~C3DUIButtonGroup() override;

  const char* GetTypeName() const override { return "Button Group"; }
  // "style" = radio or single; "opaque" keeps the children from searches.
  void ReadProperties(const char* properties, int32_t jointIndex) override;
  void HandleInput(UIInputEvent* event) override;
  void Animate(float dt) override;
  C3DUIElement* AddChild(std::unique_ptr<C3DUIElement> child) override;

  // The named child selected (5), every other one normal (1); a null or
  // empty name makes them all normal.
  void SelectByName(const char* name);
  // The child at the selected index; empty when there is none.
  std::string GetSelectedName() const override;
  void EnforceSelection();

  bool IsRadio() const { return m_Radio; }
  bool IsSingle() const { return m_Single; }
  int GetSelectedIndex() const { return m_SelectedIndex; }

 private:
  bool IsUnderMouse(C3DUIElement& child);

  bool m_Radio = false;
  bool m_Single = false;
  int m_SelectedIndex = -1;
  std::string m_SelectedName;
};
