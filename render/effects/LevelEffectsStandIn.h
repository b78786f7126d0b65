#pragma once
// The level's shadow, reflection, lightmap, contact-effect and
// imposter systems, as far as the level creates, configures and ticks them.
// Until the lighting and effects code stands, each keeps what it was given
// (so that the level's set-up can be checked) and draws nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "render/device/FogState.h"
#include "render/effects/ShadowColour.h"
#include "render/scene/ImposterObjectSet.h"
#include "render/scene/LightList.h"

class CMeshInstance;
class COctree;
class CRenderContext;

class CShadowSet {
 public:
  // Ten counts, index i for shadow textures of 2^i texels on a side.
  void Init(CRenderContext* context, COctree* octree, const std::vector<int32_t>& counts, float checkFactor);

  bool m_Initialised = false;
  std::vector<int32_t> m_Counts;
  float m_CheckFactor = 0.0f;
};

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

class CLightmapRegistry {};

// Until imposters are drawn, the set only keeps its members: each joins
// with the next entry number and leaves with -1, and every member counts as
// near, so the level draws them as ordinary meshes (RenderNearImposters).
class CImposterSet : public CImposterObjectSet {
 public:
  CImposterSet() = default;
  CImposterSet(const CImposterSet&) = delete;
  CImposterSet& operator=(const CImposterSet&) = delete;
  // Members keep no entry in a set that is gone.
  ~CImposterSet() override;
  void AddObject(CMeshInstance* instance) override;
  void UpdateObject(CMeshInstance* instance) override;
  void RemoveObject(CMeshInstance* instance) override;
  // The entries in joining order (null where a member left).
  const std::vector<CMeshInstance*>& GetObjects() const { return m_Objects; }
  uint32_t GetUpdateCount() const { return m_Updates; }

  void Init(uint32_t nodes, uint32_t quads, uint32_t textureSize, float minDistance, float angleThreshold,
            const char* cachePath);
  void Tick(float seconds) { m_Time += seconds; }
  uint32_t GetNumMeshes() const { return 0; }

  uint32_t m_Nodes = 0;
  uint32_t m_Quads = 0;
  uint32_t m_TextureSize = 0;
  float m_MinDistance = 0.0f;
  float m_AngleThreshold = 0.0f;
  std::string m_CachePath;
  float m_Time = 0.0f;

 private:
  std::vector<CMeshInstance*> m_Objects;
  uint32_t m_Updates = 0;
};
