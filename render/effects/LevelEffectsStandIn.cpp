/*
 * Keeps the set-up arguments for later reading: the glow texture as a bare pointer, a null cache
 * path as empty text.
 */
#include "render/effects/LevelEffectsStandIn.h"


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
