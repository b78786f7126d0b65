#pragma once
// What the "ParticleMod" parameter type needs of the particle modules: their
// names, parameter types and single-value flags by registry index, and the
// lookup by name. The particle-system manager (above this library) is the
// registry; the program installs it at start-up (its composition root).

#include <cstdint>

class CParamDef;

class CParticleModuleRegistry {
 public:
  virtual ~CParticleModuleRegistry() = default;
  virtual int32_t GetModuleCount() const = 0;
  // Null outside the registry.
  virtual const char* GetModuleName(int32_t index) const = 0;
  // The module's parameter type; null for none or outside the registry.
  virtual CParamDef* GetModuleParamDef(int32_t index) const = 0;
  // True when the module's parameters are edited as one single value.
  virtual bool IsModuleSingleValue(int32_t index) const = 0;
  // The lowest index whose name matches (ModuleNamesMatch); -1 when none.
  virtual int32_t FindModuleByName(const char* name) const = 0;
};

// Module names are compared without regard to letter case over at most
// their first 31 characters, the size of the field they were kept in.
bool ModuleNamesMatch(const char* a, const char* b);

// Null until one is installed.
CParticleModuleRegistry* GetParticleModuleRegistry();
void SetParticleModuleRegistry(CParticleModuleRegistry* registry);
// A registry that goes away takes itself out, so that nothing reads it
// afterwards; another one installed stays.
void ForgetParticleModuleRegistry(const CParticleModuleRegistry* registry);
