#include "render/effects/LevelEffectsStandIn.h"

#include "render/scene/MeshInstance.h"

void CShadowSet::Init(CRenderContext*, COctree*, const std::vector<int32_t>& counts, float checkFactor) {
  m_Initialised = true;
  m_Counts = counts;
  m_CheckFactor = checkFactor;
}

void CReflectionManager::Init(CRenderContext*, COctree*, void* glowTexture) {
  m_Initialised = true;
  m_GlowTexture = glowTexture;
}

void CReflectionManager::AllocateMaps(int32_t count, const uint32_t sums[4], const char* cachePath) {
  m_Allocated = true;
  m_NumMaps = count;
  for (int i = 0; i < 4; ++i) m_Sums[i] = sums[i];
  m_CachePath = cachePath != nullptr ? cachePath : "";
}

void CImposterSet::Init(uint32_t nodes, uint32_t quads, uint32_t textureSize, float minDistance,
                        float angleThreshold, const char* cachePath) {
  m_Nodes = nodes;
  m_Quads = quads;
  m_TextureSize = textureSize;
  m_MinDistance = minDistance;
  m_AngleThreshold = angleThreshold;
  m_CachePath = cachePath != nullptr ? cachePath : "";
}

CImposterSet::~CImposterSet() {
  for (CMeshInstance* instance : m_Objects)
    if (instance != nullptr) instance->m_ImposterIndex = -1;
}

void CImposterSet::AddObject(CMeshInstance* instance) {
  if (instance == nullptr || instance->m_ImposterIndex != -1) return;
  instance->m_ImposterIndex = int32_t(m_Objects.size());
  m_Objects.push_back(instance);
}

void CImposterSet::UpdateObject(CMeshInstance* instance) {
  if (instance != nullptr && instance->m_ImposterIndex != -1) ++m_Updates;
}

void CImposterSet::RemoveObject(CMeshInstance* instance) {
  if (instance == nullptr) return;
  const int32_t index = instance->m_ImposterIndex;
  if (index < 0 || size_t(index) >= m_Objects.size() || m_Objects[size_t(index)] != instance) return;
  m_Objects[size_t(index)] = nullptr;
  instance->m_ImposterIndex = -1;
}
