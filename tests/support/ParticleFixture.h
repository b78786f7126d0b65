#pragma once
// The parameter types and the resource table that particle systems load
// their ".psys" definitions through, for tests without a game world: a
// parameter manager with the basic, spatial-free and particle types, and a
// resource table, both handed over for the fixture's life.

#include <memory>
#include <string>

#include "core/params/ParamManager.h"
#include "core/resources/ResourceTable.h"
#include "render/effects/particles/ParticleSystemParamDef.h"

namespace vntest {

// The text of a ".psys" definition: a system of up to maxParticles
// particles of the lifespan, a StandardRenderer, and further members of the
// groups given as text ("RangeSettings = { ... }"), the modules' vector
// text and further EmitterReference members.
inline std::string ParticleSystemText(int32_t maxParticles, float lifeSpan, float emitScalarReference,
                                      const std::string& extra = "", const std::string& modules = "",
                                      const std::string& emitterExtra = "") {
  std::string n = std::to_string(maxParticles);
  std::string mods = modules.empty() ? "NumElements = 1\r\nElem0 = { type = \"StandardRenderer\" }" : modules;
  return "ParticleSystem = {\r\nName = \"fixture\"\r\nSpawnSettings = {\r\nLifeSpan = " +
         std::to_string(lifeSpan) + "\r\nMaxParticlesHighDetail = " + n + "\r\nMaxParticlesLowDetail = " + n +
         "\r\n}\r\nEmitterReference = {\r\nEmitScalarReference = " + std::to_string(emitScalarReference) +
         "\r\nMaxEmitScalar = 1000000\r\n" + emitterExtra + "\r\n}\r\n" + extra + "\r\nModules = {\r\n" +
         mods + "\r\n}\r\n}\r\n";
}

class ParticleTypesScope {
 public:
  ParticleTypesScope() {
    m_PreviousParams = GetParamManager();
    m_PreviousTable = GetResourceTable();
    m_Params = std::make_unique<CParamManager>();
    SetParamManager(m_Params.get());
    m_Params->RegisterBasicTypes();
    RegisterParticleTypes(m_Params.get());
    m_Table = std::make_unique<CResourceTable>();
    SetResourceTable(m_Table.get());
  }
  ~ParticleTypesScope() {
    // Definitions go before the types that release them.
    m_Table.reset();
    SetResourceTable(m_PreviousTable);
    m_Params.reset();
    SetParamManager(m_PreviousParams);
  }
  ParticleTypesScope(const ParticleTypesScope&) = delete;
  ParticleTypesScope& operator=(const ParticleTypesScope&) = delete;

  CParamManager* Params() const { return m_Params.get(); }
  CResourceTable* Table() const { return m_Table.get(); }

 private:
  std::unique_ptr<CParamManager> m_Params;
  std::unique_ptr<CResourceTable> m_Table;
  CParamManager* m_PreviousParams = nullptr;
  CResourceTable* m_PreviousTable = nullptr;
};

}  // namespace vntest
