#pragma once
// A body's ground draw interface: the terrain calls it while it recomposes
// the ground texture of the patches under a static body. A mesh may carry a
// ground marker (the instance under "JOINT_GROUND"), drawn into the ground
// only and hidden from the normal scene.

#include "render/terrain/GroundDrawInterface.h"

class CBody;
class CLight;
class CMeshInstance;
class CRenderContext;

class CBodyGDI : public CGroundDrawInterface {
 public:
  explicit CBodyGDI(CBody* body);

  void DrawGroundMarker(CRenderContext* context);
  // The body squashed onto the ground along the light, in its shadow colour.
  void DrawBody(CRenderContext* context, const CLight* light);

  // The terrain's composition: the ground marker as the body's footprint
  // (bodies with a marker only), then the body's shadow for each light.
  void Draw(CRenderContext* context) override;
  void DrawShadow(CRenderContext* context, void* record) override;

  CBody* m_Body;
  CMeshInstance* m_GroundMarker = nullptr;
  bool m_HasGroundMarker = false;
  bool m_DrawBody = true;
  int32_t m_Id = -1;
};
