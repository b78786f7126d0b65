#pragma once
// The particle systems as the attached effects drive them, until the
// particle code stands: a system set up by definition name, with the
// intensity, tint and age its owner writes, counting its ticks and draws.
// The manager keeps the definitions known by name (the particle code fills
// it from its files; tests add their own).

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "render/effects/ParticleSystem.h"


struct CParticleSystemDefinition {
  std::string m_Name;
  // The system takes its colour from its owner.
  bool m_UsesOwnerTint = false;
};

class CParticleSystemManager {
 public:
  // Names compare without regard to letter case.
  void AddDefinition(const char* name, bool usesOwnerTint);
  const CParticleSystemDefinition* FindDefinition(const char* name) const;
  void RemoveAllDefinitions() { m_Definitions.clear(); }

 private:
  std::map<std::string, std::unique_ptr<CParticleSystemDefinition>> m_Definitions;
};

// The one particle-system manager.
CParticleSystemManager* GetParticleSystemManager();
