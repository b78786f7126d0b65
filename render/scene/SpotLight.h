#pragma once
// A point light held to a cone along its first axis: full weight inside the
// inner half angle, falling linearly to nothing at the outer one.

#include "render/scene/PointLight.h"

class CSpotLight : public CPointLight {
 public:
  CSpotLight() = default;

  // Angles are full cone angles in degrees; the outer one is held to
  // [1, 179], the inner one to [0, outer].
  void SetUp(const float colour[3], const COrientation& orientation, float range, float nearRadius,
             float outerDegrees, float innerDegrees, uint32_t falloffMode, uint32_t flags);

  float ComputeWeight(const C3DVector& point, CSpacialHeirarchy* occluders,
                      const COrientation* lightTransform, bool highQuality, uint32_t rayFilter) override;
  void DebugDraw(CRenderContext* context) override;
  void UpdateBounds() override;

  float m_OuterHalfAngle = 0.0f;
  float m_InnerHalfAngle = 0.0f;
  float m_ConeSpan = 0.0f;
  float m_InvConeSpan = 0.0f;
  float m_TanOuter = 0.0f;
  float m_TanInner = 0.0f;
};
