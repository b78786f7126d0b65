/*
 * Keeps a mesh node's local transform as a product of three parts, so that an offset can change
 * without losing the pose the node came with. ReadCollision captures that pose as the base; a new
 * offset shows only after UpdateTransform has run.
 */
#include "editors/ui3d/UINode.h"

#include <string>

#include "core/ui3d/JointProperty.h"
#include "editors/ui3d/UIMeshCarrier.h"
#include "render/scene/MeshInstance.h"

CUINode::CUINode() = default;

CUINode::~CUINode() = default;

void CUINode::ReadProperties(const char* properties, int32_t jointIndex) {
  C3DUIElement::ReadProperties(properties, jointIndex);
  std::string animation;
  if (properties != nullptr && GetJointProperty(properties, "animation", &animation))
    PlayAnimationByName(animation.c_str());
}

void CUINode::ReadCollision(CMeshInstance* node) {
  C3DUIElement::ReadCollision(node);
  if (m_Node != nullptr) m_Base = m_Node->GetLocalTransform();
  UpdateTransform();
}

void CUINode::SetCarrier(CUIMeshCarrier* carrier, bool readCollision) {
  C3DUIElement::SetCarrier(carrier, readCollision);
  // When the element's node is the carrier's main mesh, the base is taken here whatever
  // readCollision says.
  if (carrier != nullptr && m_Node != nullptr && m_Node == carrier->GetMesh()) ReadCollision(m_Node);
}

void CUINode::UpdateTransform() {
  if (m_Node == nullptr) return;
  COrientation shifted, local;
  COrientation::Multiply(m_Offset, m_Base, shifted);
  COrientation::Multiply(shifted, m_Trailing, local);
  m_Node->SetLocalTransform(local);
}
