/*
 * Hangs a carrier's mesh on the joint this control was read from. ReadProperties has to run before
 * Attach, because until then the joint index is -1 and Attach returns without doing anything.
 */
#include "editors/ui3d/UIAttachPoint.h"

#include "editors/ui3d/UIMeshCarrier.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"

CUIAttachPoint::CUIAttachPoint() {
  m_OwnVisibility = false;
}

CUIAttachPoint::~CUIAttachPoint() = default;

void CUIAttachPoint::ReadProperties(const char* properties, int32_t jointIndex) {
  C3DUIElement::ReadProperties(properties, jointIndex);
  m_JointIndex = jointIndex;
}

void CUIAttachPoint::Attach(CUIMeshCarrier* carrier) {
  CMeshInstance* mesh = carrier != nullptr ? carrier->GetMesh() : nullptr;
  const CShadedMesh* source = m_Node != nullptr ? m_Node->m_pSourceMesh : nullptr;
  if (mesh == nullptr || source == nullptr || m_JointIndex < 0 ||
      uint32_t(m_JointIndex) >= source->GetNumJoints())
    return;
  COrientation joint;
  m_Node->GetJointBindPose(m_JointIndex, joint);
  mesh->Detach();
  // The inverse cancels the carrier's own location transform, so that this location, not the
  // mesh's origin, meets the joint.
  COrientation inverse = carrier->GetLocationTransform();
  inverse.Invert();
  COrientation local;
  COrientation::Multiply(joint, inverse, local);
  CXFormNode* skeleton = m_Node->GetSkeletonNode(m_JointIndex);
  if (skeleton == nullptr) skeleton = m_Node;
  skeleton->AddChild(mesh, &local);
}
