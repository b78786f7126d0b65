#pragma once
// The environment a render context draws in: it owns the light list and the
// fog, and carries the slots through which a level attaches its spatial
// hierarchy, projected shadows, reflections, wind and lightmaps. Levels and
// the 3D interface derive from it and install themselves in the render
// context; the level fills the slots and deletes what it put there.

#include <memory>

#include "render/scene/FogState.h"
#include "render/scene/LightList.h"

class COctree;
class CShadowSet;
class CReflectionManager;
class CWindController;
class CLightmapRegistry;

class CEnvironmentContext {
 public:
  CEnvironmentContext();
  virtual ~CEnvironmentContext();
  CEnvironmentContext(const CEnvironmentContext&) = delete;
  CEnvironmentContext& operator=(const CEnvironmentContext&) = delete;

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
