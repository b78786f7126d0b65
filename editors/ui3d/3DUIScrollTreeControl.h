#pragma once
// A tree control joined with its scroll bars (the children "Tree", "VScroll"
// and "HScroll"): the vertical bar stops at each first row, the horizontal
// one shifts the rows, and the mouse and keys move the selection and open
// and close nodes.

#include <memory>

#include "core/ui3d/3DUIContainer.h"

class C3DScrollBar;
class C3DUITreeControl;

class C3DUIScrollTreeControl : public C3DUIContainer {
 public:
  explicit C3DUIScrollTreeControl(const char* name = "") : C3DUIContainer(name) {}

  const char* GetTypeName() const override { return "Scroll Tree Control"; }
  // The bars follow the tree's rows, the tree follows the bars.
  void Animate(float dt) override;
  // A press on the tree selects it and then a row, or opens or closes the
  // node whose expand box it hits; keys move the selection while the tree
  // is selected and keep it in view.
  void HandleInput(UIInputEvent* event) override;
  C3DUIElement* AddChild(std::unique_ptr<C3DUIElement> child) override;

  C3DUITreeControl* GetTree() const { return m_Tree; }
  C3DScrollBar* GetVerticalBar() const { return m_Vertical; }
  C3DScrollBar* GetHorizontalBar() const { return m_Horizontal; }

 private:
  // One stop for each first row the tree can show.
  void RefreshStops();

  C3DUITreeControl* m_Tree = nullptr;
  C3DScrollBar* m_Vertical = nullptr;
  C3DScrollBar* m_Horizontal = nullptr;
};
