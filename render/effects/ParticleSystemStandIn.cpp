/*
 * Keeps particle-system definitions in one process-wide map and binds a particle system to one of
 * them by name. A definition has to be added before CreateByName looks for it.
 */
#include "render/effects/ParticleSystemStandIn.h"

#include <cctype>
#include <string>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"

namespace {
std::string LowerName(const char* name) {
  // A null name becomes the empty key, for adding and finding alike.
  std::string key = name != nullptr ? name : "";
  // The inner cast matters where char is signed: tolower is undefined for negative values other
  // than EOF.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}
}  // namespace

void CParticleSystemManager::AddDefinition(const char* name, bool usesOwnerTint) {
  auto definition = std::make_unique<CParticleSystemDefinition>();
  definition->m_Name = name != nullptr ? name : "";
  definition->m_UsesOwnerTint = usesOwnerTint;
  // Adding "Smoke" after "smoke" replaces the first definition and destroys it, which ends
  // pointers FindDefinition gave out for it.
  m_Definitions[LowerName(name)] = std::move(definition);
}

const CParticleSystemDefinition* CParticleSystemManager::FindDefinition(const char* name) const {
  auto it = m_Definitions.find(LowerName(name));
  return it != m_Definitions.end() ? it->second.get() : nullptr;
}

CParticleSystemManager* GetParticleSystemManager() {
  static CParticleSystemManager manager;
  return &manager;
}

bool CParticleSystem::CreateByName(const char* name, CXFormNode* skeletonNode, const MeshJointRecord*,
                                   float intensity, int) {
  m_SkeletonNode = skeletonNode;
  m_Intensity = intensity;
  m_NamedDefinition = GetParticleSystemManager()->FindDefinition(name);
  if (m_NamedDefinition == nullptr) {
    std::string folder;
    GetCurrentDirectoryString(folder);
    DebugPrintf("Particle System '%s' not found! -- Current Directory: %s", name != nullptr ? name : "",
                folder.c_str());
    return false;
  }
  return true;
}
