#pragma once
// The level's reflection and contact-effect systems, as far as the level
// creates, configures and ticks them (the shadow set stands in ShadowSet.h,
// the lightmap registry in lighting/LightmapRegistry.h).
// Until the lighting and effects code stands, each keeps what it was given
// (so that the level's set-up can be checked) and draws nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "render/device/FogState.h"
#include "render/effects/ImposterSet.h"
#include "render/effects/ShadowColour.h"
#include "render/effects/ShadowSet.h"
#include "render/scene/LightList.h"

class CMeshInstance;
class COctree;
class CRenderContext;

class CReflectionManager {
 public:
  void Init(CRenderContext* context, COctree* octree, void* glowTexture);
  // count -1 lets the manager choose.
  void AllocateMaps(int32_t count, const uint32_t sums[4], const char* cachePath);

  bool m_Initialised = false;
  void* m_GlowTexture = nullptr;
  bool m_Allocated = false;
  int32_t m_NumMaps = 0;
  uint32_t m_Sums[4] = {0, 0, 0, 0};
  std::string m_CachePath;
};

