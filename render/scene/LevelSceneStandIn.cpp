/*
 * Notes that a build took place and counts the instances given.
 */
#include "render/scene/LevelSceneStandIn.h"

void CVisibilityNetwork::Build(COctree*, const std::vector<CMeshInstance*>& instances) {
  m_Built = true;
  m_NumInstances = static_cast<uint32_t>(instances.size());
}
