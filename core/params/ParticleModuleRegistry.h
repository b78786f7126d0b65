#pragma once
// The part of the particle-system manager that the "ParticleMod" parameter
// type reads: the registered module prototypes in registration order.
//
// Stand-in until the particle-system manager exists: the manager is to own
// one registry (or be one) and hand it over with SetParticleModuleRegistry.
// The registry does not own the prototypes.

#include <cstdint>
#include <vector>

class CParamDef;

class CParticleModule {
 public:
  virtual ~CParticleModule() = default;
  virtual const char* GetName() const = 0;
  // True when the module's parameters are one single value.
  virtual bool IsSingleValue() const { return false; }
  // The module's parameter definition; null when it has none.
  virtual CParamDef* GetParamDef() const { return nullptr; }
};

class CParticleModuleRegistry {
 public:
  void RegisterModule(CParticleModule* prototype);
  int32_t GetModuleCount() const { return static_cast<int32_t>(m_Modules.size()); }
  // Null out of range.
  CParticleModule* GetModulePrototype(int32_t index) const;
  // The first prototype whose name matches the text over at most their first
  // 31 characters, without regard to letter case; -1 when none.
  int32_t FindModuleByName(const char* name) const;

 private:
  std::vector<CParticleModule*> m_Modules;
};

CParticleModuleRegistry* GetParticleModuleRegistry();
void SetParticleModuleRegistry(CParticleModuleRegistry* registry);
