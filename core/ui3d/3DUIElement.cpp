/*
 * Gives a control its default behaviour: reading its names, finding its nodes, hit-testing,
 * visibility and the hover timer. ReadCollision supplies the node that Hide, Show and animations
 * work on, and the collision node that HitTest picks against. Positions, rays and the camera come
 * from the parent container, so a control without a parent cannot be hit. Calls through the
 * toolkit's hooks are skipped when the hook is not set.
 */
#include "core/ui3d/3DUIElement.h"

#include <algorithm>

#include "core/math/RayInfo.h"
#include "core/ui3d/BaseUIContainer.h"
#include "core/ui3d/JointProperty.h"
#include "core/ui3d/UI3DHooks.h"

namespace {

// How long a control is hovered before its tool-tip shows.
constexpr float kToolTipDelay = 0.5f;

}  // namespace

C3DUIElement::C3DUIElement(const char* name) : m_Name(name != nullptr ? name : "") {}

C3DUIElement::~C3DUIElement() = default;

void C3DUIElement::PlayAnimationByName(const char* sequence) {
  const UI3DHooks& hooks = GetUI3DHooks();
  if (m_Node != nullptr && sequence != nullptr && hooks.playAnimation != nullptr)
    hooks.playAnimation(m_Node, sequence);
}

void C3DUIElement::ReadProperties(const char* properties, int32_t) {
  if (properties == nullptr) return;
  GetJointProperty(properties, "ID", &m_Name);
  std::string parent;
  if (GetJointProperty(properties, "ParentID", &parent)) SetParentId(parent.c_str());
}

bool C3DUIElement::IsSelected() const {
  return m_State == 4 || m_State == 5 || m_State == 6;
}

bool C3DUIElement::HitTest(int32_t x, int32_t y) {
  if (m_CollisionNode == nullptr || m_Parent == nullptr) return false;
  RayInfo ray;
  if (!m_Parent->BuildPickRay(x, y, ray)) return false;
  const UI3DHooks& hooks = GetUI3DHooks();
  return hooks.pickNode != nullptr && hooks.pickNode(m_CollisionNode, ray);
}

void C3DUIElement::Render(CRenderContext*) {}

// Show runs only if the control was hidden, so a change such as 1 to 2 does not walk the node
// tree. Without the flag, state 0 is just a number stored here.
void C3DUIElement::SetState(int state) {
  if (!m_HideWithState0) {
    m_State = state;
    return;
  }
  if (state == kStateHidden) {
    Hide(nullptr);
  } else if (m_Hidden) {
    Show(nullptr);
  }
  m_State = state;
}

void C3DUIElement::HandleInput(UIInputEvent*) {}

// With steps of 0.2 s the tool-tip is set on the third call, at 0.6, and again on each later call
// while the state lasts. State 5, selected without the pointer, resets the timer.
void C3DUIElement::Animate(float dt) {
  if (m_State == 2 || m_State == 3 || m_State == 4 || m_State == 6) {
    m_HoverTime += dt;
    const UI3DHooks& hooks = GetUI3DHooks();
    if (m_HoverTime > kToolTipDelay && hooks.setToolTip != nullptr) hooks.setToolTip(m_ToolTip);
  } else {
    m_HoverTime = 0.0f;
  }
}

namespace {

// Depth first below the node: the first "JOINT_COLLISION" instance, passing
// over children that belong to controls of their own.
CMeshInstance* FindCollisionNode(CMeshInstance* node) {
  const int32_t count = UINodeChildCount(node);
  for (int32_t i = 0; i < count; ++i) {
    CMeshInstance* child = UINodeChild(node, i);
    if (child == nullptr) continue;
    if (IsUICollisionNode(child)) return child;
    // A node with a typed joint belongs to another control, and descending would take that
    // control's collision node for this one.
    if (UINodeHasTypedJoint(child)) continue;
    if (CMeshInstance* found = FindCollisionNode(child)) return found;
  }
  return nullptr;
}

}  // namespace

void C3DUIElement::ReadCollision(CMeshInstance* node) {
  m_Node = node;
  m_CollisionNode = FindCollisionNode(node);
  if (m_CollisionNode != nullptr) {
    // Hidden from view with its subtree, but still the node that HitTest hands to the pick hook.
    UISetNodeVisible(m_CollisionNode, false, true);
  } else {
    m_CollisionNode = node;
  }
}

void C3DUIElement::SetCarrier(CUIMeshCarrier* carrier, bool readCollision) {
  m_Carrier = carrier;
  const UI3DHooks& hooks = GetUI3DHooks();
  // Reading the collision replaces the control's node with the carrier's mesh; without it the node
  // stays as it was.
  if (readCollision)
    ReadCollision(carrier != nullptr && hooks.carrierMesh != nullptr ? hooks.carrierMesh(carrier) : nullptr);
}

void C3DUIElement::Hide(CMeshInstance* node) {
  if (node == nullptr) node = m_Node;
  // With no node the hidden flag stays as it was, so SetState will not call Show afterwards.
  if (node == nullptr) return;
  UISetNodeVisible(node, false, true);
  m_Hidden = true;
}

bool C3DUIElement::KeepsOwnNode(CMeshInstance*) const {
  return false;
}

namespace {

void ShowTree(const C3DUIElement& owner, CMeshInstance* node) {
  // Shown one node at a time, because a recursive call would also reveal collision nodes and nodes
  // that child controls keep hidden.
  if (!IsUICollisionNode(node)) UISetNodeVisible(node, true, false);
  const int32_t count = UINodeChildCount(node);
  for (int32_t i = 0; i < count; ++i) {
    CMeshInstance* child = UINodeChild(node, i);
    if (child == nullptr || IsUICollisionNode(child) || owner.KeepsOwnNode(child)) continue;
    ShowTree(owner, child);
  }
}

}  // namespace

void C3DUIElement::Show(CMeshInstance* node) {
  if (node == nullptr) node = m_Node;
  if (node == nullptr) return;
  ShowTree(*this, node);
  m_Hidden = false;
}

CCamera* C3DUIElement::GetCamera() const {
  return m_Parent != nullptr ? m_Parent->GetCamera() : nullptr;
}

void C3DUIElement::ScreenToView(float out[2], int32_t x, int32_t y) const {
  if (m_Parent != nullptr) {
    m_Parent->ScreenToView(out, x, y);
    return;
  }
  ScreenToViewWholeScreen(out, x, y);
}
