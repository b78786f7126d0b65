#pragma once
// The program's one particle-system manager: the registry of module
// prototypes (by index and by name; the index is what definitions store),
// the systems that asked to be registered (newest first) and the detail
// level that sizes every system. It is also the registry the "ParticleMod"
// parameter type reads.

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "core/params/ParticleModuleRegistry.h"

class CParticleModule;
class CParticleSystem;

class CParticleSystemManager : public CParticleModuleRegistry {
 public:
  CParticleSystemManager();
  ~CParticleSystemManager() override;

  uint32_t GetNumModules() const { return static_cast<uint32_t>(m_Prototypes.size()); }
  // Null at or beyond the count (so -1 is null too).
  CParticleModule* GetModulePrototype(uint32_t index) const;

  void RegisterSystem(CParticleSystem* system);
  void UnregisterSystem(CParticleSystem* system);
  // The newest registered system with a global definition of that name (any
  // letter case); null when none.
  CParticleSystem* FindGlobalSystem(const char* name) const;
  size_t GetNumRegisteredSystems() const { return m_LiveSystems.size(); }
  // The live systems, newest first.
  const std::list<CParticleSystem*>& GetSystems() const { return m_LiveSystems; }
  float GetDetailLevel() const { return m_DetailLevel; }
  // Releases every registered system that has a definition, drops the
  // definitions from the resource table and creates the systems again from
  // the files.
  void ReloadSystems();

  // CParticleModuleRegistry
  int32_t GetModuleCount() const override { return static_cast<int32_t>(m_Prototypes.size()); }
  const char* GetModuleName(int32_t index) const override;
  CParamDef* GetModuleParamDef(int32_t index) const override;
  bool IsModuleSingleValue(int32_t index) const override;
  int32_t FindModuleByName(const char* name) const override;

  using SystemList = std::list<CParticleSystem*>;

 private:
  std::vector<std::unique_ptr<CParticleModule>> m_Prototypes;
  SystemList m_LiveSystems;
  // No setting changes it: every system is sized with its low-detail count.
  float m_DetailLevel = 0.0f;
};

// The one instance; never null. The program installs it as the parameter
// system's module registry at start-up (its composition root).
CParticleSystemManager* GetParticleSystemManager();

// Reloads the systems while the engine-debug switch is on and Control,
// Shift and R are held (every tick they are held).
void CheckParticleReloadHotkey();
