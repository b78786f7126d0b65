/*
 * Builds a camera from a joint of the element's source mesh and keeps it on that joint.
 * ReadProperties finds the joint and sets the lens values once; Animate later copies only the
 * joint's transform, so the field of view and the planes stay as read.
 */
#include "editors/ui3d/UICamera.h"

#include <cstring>
#include <string>

#include "core/ui3d/JointProperty.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"

namespace {

constexpr float kCameraAspect = 4.0f / 3.0f;

}  // namespace

CUICamera::CUICamera() {
  m_OwnVisibility = false;
}

CUICamera::~CUICamera() = default;

void CUICamera::ReadProperties(const char* properties, int32_t jointIndex) {
  C3DUIElement::ReadProperties(properties, jointIndex);
  m_Camera = std::make_unique<CCamera>();
  float fov = kDefaultFov, nearPlane = kDefaultNear, farPlane = kDefaultFar;
  COrientation transform;
  const CShadedMesh* mesh = m_Node != nullptr ? m_Node->m_pSourceMesh : nullptr;
  m_CameraJoint = mesh != nullptr ? mesh->FindJointIndex(kJointCameraMarker) : -1;
  if (m_CameraJoint >= 0) {
    const CXFormBlob& joint = mesh->m_Joints[size_t(m_CameraJoint)];
    transform = joint.GetOrientation();
    // Words 1 to 3 of a camera joint: field of view, near and far plane.
    if (joint.GetPayload() != nullptr && joint.GetPayloadSize() >= 16) {
      float values[3];
      // Word 0 is skipped, so the three floats end at byte 4 + 12 = 16, the least size tested for.
      // A shorter payload keeps the default lens but the joint still gives the orientation.
      std::memcpy(values, joint.GetPayload() + 4, sizeof values);
      fov = values[0];
      nearPlane = values[1];
      farPlane = values[2];
    }
  }
  m_Camera->SetAspect(kCameraAspect);
  m_Camera->SetFov(fov);
  m_Camera->m_Orientation = transform;
  m_Camera->m_Near = nearPlane;
  m_Camera->m_Far = farPlane;
  std::string animation;
  if (properties != nullptr && GetJointProperty(properties, "default_animation", &animation))
    PlayAnimationByName(animation.c_str());
}

void CUICamera::Animate(float) {
  // Without a camera joint the camera keeps the orientation set in ReadProperties.
  if (m_Camera == nullptr || m_Node == nullptr || m_CameraJoint < 0) return;
  m_Node->GetJointTransform(m_CameraJoint, m_Camera->m_Orientation);
}
