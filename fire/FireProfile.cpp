#include "fire/FireProfile.h"

#include <cctype>
#include <cstring>

#include "core/resources/ResourceTable.h"
#include "core/text/Tokenizer.h"

FireProfile::FireProfile(int32_t particleFile, float lower, float upper)
    : m_LowerRange(lower), m_UpperRange(upper) {
  CResourceTable* resources = GetResourceTable();
  if (particleFile != -1 && resources != nullptr) m_Smoke = IsSmokePath(resources->GetPath(particleFile));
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
  return ContainsNoCase(path, "smoke");
}
