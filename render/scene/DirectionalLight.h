#pragma once
// A cylindrical beam along the light's first axis from its origin: full
// weight inside the fade starts, falling linearly to nothing at the beam's
// radius and length.

#include "render/scene/SceneLight.h"

class CDirectionalLight : public CSceneLight {
 public:
  CDirectionalLight() = default;

  // Without kLightFlagExplicitRange the four ranges are 8000.
  void SetUp(const float colour[3], const COrientation& orientation, uint32_t flags, float length,
             float lengthFadeStart, float radius, float radiusFadeStart);

  float ComputeWeight(const C3DVector& point, CSpacialHeirarchy* occluders,
                      const COrientation* lightTransform, bool highQuality, uint32_t rayFilter) override;
  C3DVector& GetContribution(C3DVector& out, const C3DVector* normal, const C3DVector* point,
                             const COrientation* lightTransform) override;
  void DebugDraw(CRenderContext* context) override;
  void UpdateBounds() override;

  float m_Length = 0.0f;
  float m_LengthFadeStart = 0.0f;
  float m_Radius = 0.0f;
  float m_RadiusFadeStart = 0.0f;
  float m_RadiusSq = 0.0f;
  float m_RadiusFadeStartSq = 0.0f;
  float m_RadiusFadeSpan = 0.0f;
  float m_LengthFadeSpan = 0.0f;
  float m_InvRadiusFadeSpan = 0.0f;
  float m_InvLengthFadeSpan = 0.0f;
};
