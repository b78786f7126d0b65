#pragma once
// An environment as a test sets it up for the renderer: a fog state (or
// none), whether a reflection manager and a wind controller are there, the
// two wind layers, the game time and the refraction material.

#include "render/device/RenderEnvironment.h"

class CFakeEnvironment : public CRenderEnvironment {
 public:
  const CFogState* GetEnvironmentFog() const override { return m_Fog; }
  bool HasReflectionManager() const override { return m_HasReflections; }
  plat::gfx::BaseTexture* GetReflectionCube(int32_t) override { return nullptr; }
  CMaterial* GetRefractionMaterial() override { return m_RefractionMaterial; }
  bool HasWindController() const override { return m_HasWind; }
  CRenderWindLayer GetWindLayer(int32_t index) const override { return m_Wind[index == 1 ? 1 : 0]; }
  double GetGameTime() const override { return m_GameTime; }

  const CFogState* m_Fog = nullptr;
  bool m_HasReflections = false;
  CMaterial* m_RefractionMaterial = nullptr;
  bool m_HasWind = false;
  CRenderWindLayer m_Wind[2];
  double m_GameTime = 0.0;
};
