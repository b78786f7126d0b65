/*
 * Couples a tree to its two scroll bars and turns presses and keys into selection and expansion.
 * AddChild picks out the three parts by name and type, and the container goes on owning them. In
 * Animate the bars' positions are written into the tree, so the vertical bar decides the first
 * row; code that wants to scroll must move the bar, not the tree.
 */
#include "editors/ui3d/3DUIScrollTreeControl.h"

#include <strings.h>

#include <algorithm>

#include "core/ui3d/3DScrollBar.h"
#include "core/ui3d/UI3DHooks.h"
#include "editors/ui3d/3DUITreeControl.h"
#include "platform/input/VirtualKeys.h"

C3DUIElement* C3DUIScrollTreeControl::AddChild(std::unique_ptr<C3DUIElement> child) {
  C3DUIElement* added = C3DUIContainer::AddChild(std::move(child));
  if (added == nullptr) return nullptr;
  const char* name = added->GetName();
  if (strcasecmp(name, "Tree") == 0) {
    if (auto* tree = dynamic_cast<C3DUITreeControl*>(added)) m_Tree = tree;
  } else if (strcasecmp(name, "VScroll") == 0) {
    if (auto* bar = dynamic_cast<C3DScrollBar*>(added)) {
      m_Vertical = bar;
      bar->SetSnap(true);
      bar->SetStopPoints(1);
    }
  } else if (strcasecmp(name, "HScroll") == 0) {
    if (auto* bar = dynamic_cast<C3DScrollBar*>(added)) {
      m_Horizontal = bar;
      bar->SetSnap(false);
    }
  }
  return added;
}

void C3DUIScrollTreeControl::RefreshStops() {
  if (m_Tree == nullptr || m_Vertical == nullptr) return;
  // With 30 listed rows and 10 shown there are 21 stops, for first rows 0 to 20. When everything
  // fits, one stop remains.
  const int stops = std::max(0, m_Tree->GetNumVisible() - m_Tree->GetRows()) + 1;
  if (m_Vertical->GetStopPoints() != stops) m_Vertical->SetStopPoints(stops);
}

void C3DUIScrollTreeControl::Animate(float dt) {
  C3DUIContainer::Animate(dt);
  if (m_Tree == nullptr) return;
  if (m_Vertical != nullptr) {
    // The stops are brought up to date first, so that the stop read next belongs to the current
    // list.
    RefreshStops();
    m_Tree->SetFirstRow(m_Vertical->GetStop());
  }
  if (m_Horizontal != nullptr) m_Tree->SetHorizontalScroll(m_Horizontal->GetPosition());
}

void C3DUIScrollTreeControl::HandleInput(UIInputEvent* event) {
  C3DUIContainer::HandleInput(event);
  UIEventView view;
  if (m_Tree == nullptr || IsInactive() || !ViewUIEvent(event, view)) return;
  if (view.control == kUIMouseLeftPress) {
    // HitTest also stores the hit row and column read below, so it must run first. A press
    // elsewhere takes the tree out of its selected state, and keys are then ignored.
    m_Tree->SetState(m_Tree->HitTest(int32_t(view.x), int32_t(view.y)) ? kStateSelected : kStateNormal);
    C3DUITreeControl::Node* node = m_Tree->IsSelected() ? m_Tree->GetVisibleNode(m_Tree->GetHitRow()) : nullptr;
    if (node == nullptr) return;
    const int depth = node->Depth();
    // A node's expand box lies one column left of its label: at depth 1 the box is column 0 and
    // the label starts at column 1. Presses further left do nothing.
    if (m_Tree->GetHitColumn() == depth - 1) {
      if (!node->children.empty()) {
        m_Tree->SetExpanded(node, !node->expanded);
        RefreshStops();
      }
    } else if (m_Tree->GetHitColumn() >= depth) {
      m_Tree->SelectRow(node->row);
    }
    return;
  }
  if (view.control != 0 || !m_Tree->IsSelected()) return;
  namespace vk = plat::input;
  const int count = m_Tree->GetNumVisible(), rows = m_Tree->GetRows();
  const int selected = m_Tree->GetSelectedRow();
  switch (view.keyCode) {
    case vk::VK_PRIOR:
      if (count > 0) m_Tree->SelectRow(std::max(0, selected - rows));
      break;
    case vk::VK_NEXT:
      if (count > 0) m_Tree->SelectRow(std::min(count - 1, selected + rows));
      break;
    case vk::VK_END:
      if (count > 0) m_Tree->SelectRow(count - 1);
      break;
    case vk::VK_HOME:
      if (count > 0) m_Tree->SelectRow(0);
      break;
    case vk::VK_UP:
      if (selected - 1 >= 0 && selected - 1 < count) m_Tree->SelectRow(selected - 1);
      break;
    case vk::VK_DOWN:
      // With no selection, -1, this picks row 0; in an empty list 0 < 0 fails and nothing happens.
      if (selected + 1 < count) m_Tree->SelectRow(selected + 1);
      break;
    case vk::VK_LEFT:
    case vk::VK_RIGHT:
      if (C3DUITreeControl::Node* node = m_Tree->GetSelectedNode()) {
        m_Tree->SetExpanded(node, view.keyCode == vk::VK_RIGHT);
        RefreshStops();
      }
      break;
    default:
      break;
  }
  // The selection stays in view.
  const int now = m_Tree->GetSelectedRow();
  if (m_Vertical == nullptr || now < 0) return;
  if (now >= m_Tree->GetFirstRow() + rows) {
    // With 10 rows shown from row 0 and row 12 selected, stop 3 shows rows 3 to 12. The tree
    // itself follows at the next Animate.
    m_Vertical->SetStop(now - rows + 1);
  } else if (now < m_Tree->GetFirstRow()) {
    m_Vertical->SetStop(now);
  }
}
