#pragma once
// What the level's reflection manager asks of the level: whether it has a
// sky, its draw stamps, its ground and environment meshes, its sky and its
// imposters seen from a cube-map face camera.

#include "render/effects/lighting/ReflectionManager.h"

class CGameLevel;

class CLevelReflections : public CReflectionLevel {
 public:
  explicit CLevelReflections(CGameLevel& level) : m_Level(level) {}
  bool HasSkyMesh() const override;
  void ResetInstanceDrawStamps() override;
  void DrawObjectPass(CRenderContext* context) override;
  void DrawRefractionBackground(CRenderContext* context) override;
  void DrawEffects(CRenderContext* context, const CCamera& camera, float nearFraction, float farFraction) override;
  void BeginFaceView(CRenderContext* context, const CCamera& camera, bool terrain, bool imposters) override;
  void DrawImposters(CRenderContext* context) override;
  void EndFaceView(CRenderContext* context) override;

 private:
  CGameLevel& m_Level;
  bool m_Terrain = false;
  bool m_Imposters = false;
};
