#include "render/scene/SceneLight.h"

#include <cmath>

namespace {

COrientation DescribedOrientation(const LightJointData& d) {
  COrientation o;
  for (int r = 0; r < 3; ++r)
    o.rows[r].Set(d.m_Orientation[3 * r], d.m_Orientation[3 * r + 1], d.m_Orientation[3 * r + 2]);
  o.position.Set(d.m_Orientation[9], d.m_Orientation[10], d.m_Orientation[11]);
  return o;
}

}  // namespace

CSceneLight::CSceneLight(const LightJointData& description) : m_Description(description) {
  m_Kind = description.m_Kind;
  CLight::m_Flags = description.m_Flags;
  for (int i = 0; i < 3; ++i) m_Color[i] = description.m_Colour[i];
  m_Range = description.m_Range;
  m_Attenuation = description.m_FalloffMode;
  if (m_Kind == kLightDirectional) m_DirectionalRange = description.m_LengthOrOuter;
  if (m_Kind == kLightSpot) {
    m_OuterCone = description.m_LengthOrOuter;
    m_InnerCone = description.m_FadeOrInner;
  }
}

void CSceneLight::UpdateBounds() {
  m_World = GetWorldTransform();
  UpdateWorldBox();
  CLight::m_Bounds = m_WorldBox;
}

void CSceneLight::UpdateWorldBox() {
  if (m_Kind == kLightAmbient) {
    // The box is given in the frame the light hangs in.
    const C3DVector lo(m_Description.m_Box[0], m_Description.m_Box[1], m_Description.m_Box[2]);
    const C3DVector hi(m_Description.m_Box[3], m_Description.m_Box[4], m_Description.m_Box[5]);
    m_WorldBox = CBox(m_World.TransformPoint(lo), m_World.TransformPoint(lo));
    for (int corner = 1; corner < 8; ++corner) {
      const C3DVector p(corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z);
      const C3DVector w = m_World.TransformPoint(p);
      for (int i = 0; i < 3; ++i) {
        m_WorldBox.min[i] = std::fmin(m_WorldBox.min[i], w[i]);
        m_WorldBox.max[i] = std::fmax(m_WorldBox.max[i], w[i]);
      }
    }
    return;
  }
  const float reach = std::fabs(m_Range);
  const C3DVector extent(reach, reach, reach);
  m_WorldBox = CBox(m_World.position - extent, m_World.position + extent);
}

std::unique_ptr<CSceneLight> CreateLightByType(const LightJointData& description) {
  COrientation local;
  switch (description.m_Kind) {
    case kLightAmbient:
      break;
    case kLightPoint:
      local.position = DescribedOrientation(description).position;
      break;
    case kLightDirectional:
    case kLightSpot:
      local = DescribedOrientation(description);
      break;
    default:
      return nullptr;
  }
  auto light = std::make_unique<CSceneLight>(description);
  light->SetLocalTransform(local);
  light->AnalyseLocalTransform();
  return light;
}
