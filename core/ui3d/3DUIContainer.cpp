/*
 * Ties a compound control's element side, with its node and state, to its list of children. State,
 * drawing, input and animation are passed on to the children, with focused ones offered input
 * first. Hiding and showing walk the container's part of the mesh and pass over nodes that
 * children manage themselves.
 */
#include "core/ui3d/3DUIContainer.h"

#include "core/ui3d/UI3DHooks.h"

C3DUIContainer::C3DUIContainer(const char* name) : C3DUIElement(name) {
  m_IsContainer = true;
  m_HideWithState0 = false;
}

C3DUIContainer::~C3DUIContainer() = default;

void C3DUIContainer::SetParentContainer(CBaseUIContainer* container) {
  // One container is the parent in both chains.
  C3DUIElement::SetParentContainer(container);
  SetParent(container);
}

void C3DUIContainer::Render(CRenderContext* context) {
  for (const auto& child : m_Children) child->Render(context);
}

C3DUIElement* C3DUIContainer::AddChild(std::unique_ptr<C3DUIElement> child) {
  C3DUIElement* added = CBaseUIContainer::AddChild(std::move(child));
  if (added != nullptr && m_State == kStateHidden) added->SetState(kStateHidden);
  return added;
}

// Children get the state even when the container already has it, so one changed on its own is
// brought back in line. The container's own nodes are left alone between visible states, such as 1
// to 2.
void C3DUIContainer::SetState(int state) {
  for (const auto& child : m_Children) child->SetState(state);
  if (state == m_State) return;
  if (state == kStateHidden) {
    Hide(nullptr);
  } else if (m_Hidden) {
    Show(nullptr);
  }
  m_State = state;
}

void C3DUIContainer::HandleInput(UIInputEvent* event) {
  const UI3DHooks& hooks = GetUI3DHooks();
  const auto stopped = [&] { return hooks.eventStopped != nullptr && hooks.eventStopped(event); };
  // Focused children see the event first; the others wait, in order. The
  // waiting list is walked twice rather than built, so routing allocates
  // nothing.
  for (const auto& child : m_Children) {
    if (child->GetFocus() == 0) continue;
    child->HandleInput(event);
    if (stopped()) return;
  }
  for (const auto& child : m_Children) {
    if (child->GetFocus() != 0) continue;
    if (stopped()) return;
    child->HandleInput(event);
  }
}

void C3DUIContainer::Animate(float dt) {
  C3DUIElement::Animate(dt);
  for (const auto& child : m_Children) child->Animate(dt);
}

// A C3DUITextField clears its own-visibility flag, so a node it shares is not held back and
// follows the container.
bool C3DUIContainer::KeepsOwnNode(CMeshInstance* node) const {
  for (const auto& child : m_Children)
    if (child->GetNode() == node && child->HasOwnVisibility()) return true;
  return false;
}

namespace {

void HideTree(const C3DUIContainer& owner, CMeshInstance* node) {
  // One node at a time, since a recursive hide would also take the nodes that children keep.
  UISetNodeVisible(node, false, false);
  const int32_t count = UINodeChildCount(node);
  for (int32_t i = 0; i < count; ++i) {
    CMeshInstance* child = UINodeChild(node, i);
    if (child != nullptr && !owner.KeepsOwnNode(child)) HideTree(owner, child);
  }
}

}  // namespace

void C3DUIContainer::Hide(CMeshInstance* node) {
  if (node == nullptr) node = m_Node;
  if (node != nullptr) HideTree(*this, node);
  // Set even without a node, where the element's Hide would leave it unset, so that SetState calls
  // Show later.
  m_Hidden = true;
}

void C3DUIContainer::Show(CMeshInstance* node) {
  C3DUIElement::Show(node);
  m_Hidden = false;
}
