#include "fire/FireProfile.h"

#include <cctype>
#include <cstring>

FireProfile::FireProfile(int32_t particleFile, float lower, float upper, const char* path)
    : m_Smoke(IsSmokePath(path)), m_LowerRange(lower), m_UpperRange(upper) {
  if (particleFile != -1) {
    COrientation identity;
    m_ParticleSystem = CParticleSystem::Create(particleFile, identity, 1.0f);
    if (m_ParticleSystem) {
      m_ParticleSystem->GetDefinition().TagRender = true;
      m_ParticleSystem->GetDefinition().TickGeneratorsSeparate = true;
    }
  }
}

bool IsSmokePath(const char* path) {
  if (path == nullptr) return false;
  static const char kWord[] = "smoke";
  size_t n = std::strlen(path);
  for (size_t i = 0; i + 5 <= n; ++i) {
    size_t k = 0;
    while (k < 5 && std::tolower(static_cast<unsigned char>(path[i + k])) == kWord[k]) ++k;
    if (k == 5) return true;
  }
  return false;
}
