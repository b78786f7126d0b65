#include "fire/FireProfile.h"

#include <cctype>
#include <cstring>

#include "core/resources/ResourceTable.h"
#include "core/text/Tokenizer.h"
#include "render/effects/particles/ParticleRecords.h"

FireProfile::FireProfile(int32_t particleFile, float lower, float upper)
    : m_LowerRange(lower), m_UpperRange(upper) {
  CResourceTable* resources = GetResourceTable();
  if (particleFile != -1 && resources != nullptr) m_Smoke = IsSmokePath(resources->GetPath(particleFile));
  if (particleFile != -1) {
    COrientation identity;
    m_ParticleSystem = std::make_unique<CParticleSystem>();
    // The fire places and emits every particle itself, and its particles
    // are drawn with the node containers that hold them.
    m_ParticleSystem->SetPlacedByOwner();
    m_ParticleSystem->Create(particleFile, nullptr, identity, 1.0f, true);
  }
}

bool IsSmokePath(const char* path) {
  return ContainsNoCase(path, "smoke");
}
