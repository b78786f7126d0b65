#pragma once
// Constant light over a box: full weight inside it (faces included), none
// outside.

#include "render/scene/SceneLight.h"

class CAmbientLight : public CSceneLight {
 public:
  CAmbientLight() = default;

  void SetUp(const float colour[3], const CBox& box, uint32_t flags, float priority);

  float ComputeWeight(const C3DVector& point, CSpacialHeirarchy* occluders,
                      const COrientation* lightTransform, bool highQuality, uint32_t rayFilter) override;
  C3DVector& GetContribution(C3DVector& out, const C3DVector* normal, const C3DVector* point,
                             const COrientation* lightTransform) override;
  void DebugDraw(CRenderContext* context) override;
  // The box stays the one given at set-up; only the frame is refreshed.
  void UpdateBounds() override { RefreshWorld(); }
};
