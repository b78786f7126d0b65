#pragma once
// The environment a render context draws in: it owns the light list and the
// fog, and carries the slots through which a level attaches its spatial
// hierarchy, projected shadows, reflections, wind and lightmaps. Levels and
// the 3D interface derive from it and install themselves in the render
// context, which hands them on to the renderer: the renderer reads the fog,
// reflections and wind through the interface below. The level fills the
// slots and deletes what it put there.

#include <memory>

#include "render/device/FogState.h"
#include "render/device/RenderEnvironment.h"
#include "render/scene/LightList.h"

class COctree;
class CShadowSet;
class CReflectionManager;
class CWindController;
class CLightmapRegistry;

class CEnvironmentContext : public CRenderEnvironment {
 public:
  CEnvironmentContext();
  ~CEnvironmentContext() override;
  CEnvironmentContext(const CEnvironmentContext&) = delete;
  CEnvironmentContext& operator=(const CEnvironmentContext&) = delete;

  // --- what the renderer reads ---
  const CFogState* GetEnvironmentFog() const override { return m_pFog; }
  bool HasReflectionManager() const override { return m_pReflections != nullptr; }
  // No cube maps and no refraction material here: a level's manager answers
  // through the renderer's reflection map sources (CubeMapStore.h).
  plat::gfx::BaseTexture* GetReflectionCube(int32_t) override { return nullptr; }
  CMaterial* GetRefractionMaterial() override { return nullptr; }
  bool HasWindController() const override { return m_pWind != nullptr; }
  // The wind controller and the game clock belong to the layers above; an
  // environment that has them (the level) answers for them.
  CRenderWindLayer GetWindLayer(int32_t) const override { return CRenderWindLayer(); }
  double GetGameTime() const override { return 0.0; }

  // The environment's own light list and fog. The render context may point
  // the fog at another state for a while (the sky's); the environment's own
  // stays owned here either way.
  CLightList* m_pLights = nullptr;
  CFogState* m_pFog = nullptr;
  // The level's slots; none of them is owned here.
  COctree* m_pOctree = nullptr;
  CShadowSet* m_pShadowSet = nullptr;
  CReflectionManager* m_pReflections = nullptr;
  CWindController* m_pWind = nullptr;
  CLightmapRegistry* m_pLightmaps = nullptr;

 private:
  std::unique_ptr<CLightList> m_OwnLights;
  std::unique_ptr<CFogState> m_OwnFog;
};
