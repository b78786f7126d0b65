#pragma once
// A sphere of light: full weight up to the near radius, falling linearly to
// nothing at the far radius; the falloff mode chooses how the distance and
// the angle to a surface weigh its colour.

#include "render/scene/SceneLight.h"

class CPointLight : public CSceneLight {
 public:
  // Grey (10, 10, 10) at the origin, lighting, without explicit range, mode 2.
  CPointLight();

  void SetUp(const float colour[3], const C3DVector& position, uint32_t flags, float range, float nearRadius,
             uint32_t falloffMode);

  float ComputeWeight(const C3DVector& point, CSpacialHeirarchy* occluders,
                      const COrientation* lightTransform, bool highQuality, uint32_t rayFilter) override;
  // The spot light shares this: its cone is already in the weight.
  C3DVector& GetContribution(C3DVector& out, const C3DVector* normal, const C3DVector* point,
                             const COrientation* lightTransform) override;
  void DebugDraw(CRenderContext* context) override;
  void UpdateBounds() override;

  float m_NearRadius = 0.0f;
  float m_FarRadius = 0.0f;
  float m_NearRadiusSq = 0.0f;
  float m_FarRadiusSq = 0.0f;
  float m_RadiusSqSpan = 0.0f;
  float m_InvRadiusSqSpan = 0.0f;
  float m_InvRadiusSpan = 0.0f;

 protected:
  // The squares, spans and inverse spans of the two radii.
  void DeriveRadii();
};
