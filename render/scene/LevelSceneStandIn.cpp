#include "render/scene/LevelSceneStandIn.h"

CEnvironmentContext::CEnvironmentContext() = default;

CEnvironmentContext::~CEnvironmentContext() = default;

void CVisibilityNetwork::Build(COctree*, const std::vector<CMeshInstance*>& instances) {
  m_Built = true;
  m_NumInstances = static_cast<uint32_t>(instances.size());
}
