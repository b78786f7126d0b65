/*
 * Allocates the environment's light list and fog, and clears the public pointers before their
 * owners free them.
 */
#include "render/scene/EnvironmentContext.h"

CEnvironmentContext::CEnvironmentContext()
    : m_OwnLights(std::make_unique<CLightList>()), m_OwnFog(std::make_unique<CFogState>()) {
  m_pLights = m_OwnLights.get();
  m_pFog = m_OwnFog.get();
}

CEnvironmentContext::~CEnvironmentContext() {
  m_pLights = nullptr;
  m_pFog = nullptr;
}
