#include "framework/camera/GenericCam.h"

CGenericCam::CGenericCam() {
  m_View.SetFov(kCamPi / 2.0f);
}

void CGenericCam::HandleInput(const UIInputEvent&) {}

void CGenericCam::SetMaxFov(float radians) {
  m_MaxFov = radians;
  UpdateFovSpan();
}

void CGenericCam::SetMinFov(float radians) {
  m_MinFov = radians;
  UpdateFovSpan();
}

void CGenericCam::UpdateFovSpan() {
  // A zero span keeps the difference itself rather than dividing by it.
  const float span = m_MaxFov - m_MinFov;
  m_InvFovSpan = span != 0.0f ? 1.0f / span : span;
}
