#pragma once
// The module kinds of the registry, in registry order (the index is what a
// ".psys" file stores for each module, so the order is part of the format):
// each kind's name, usage flags, particle state size and parameter type.
//
// CTableParticleModule carries a kind's row (it registers, binds and sizes
// like the kind); each kind's class derives from it and adds the behaviour.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/effects/particles/ParticleModule.h"

// How a kind names its parameter type.
enum class ModuleParamKind : uint8_t {
  kNone,      // no parameters
  kOwnGroup,  // a group of its own, registered under paramTypeName
  kShared,    // the type registered under paramTypeName (built elsewhere)
};

struct ParticleModuleInfo {
  const char* name;
  uint32_t usageFlags;
  uint32_t stateSize;
  ModuleParamKind paramKind;
  const char* paramTypeName;
  bool singleValue;
};

inline constexpr uint32_t kParticleModuleCount = 19;
// The registry's rows.
const ParticleModuleInfo& GetParticleModuleInfo(uint32_t index);

class CTableParticleModule : public CParticleModule {
 public:
  explicit CTableParticleModule(const ParticleModuleInfo& info) : m_Info(info) {}

  const char* GetName() const override { return m_Info.name; }
  uint32_t GetUsageFlags() const override { return m_Info.usageFlags; }
  std::unique_ptr<CParticleModule> CreateSystemInstance() override;
  uint32_t GetParticleStateSize() const override { return m_Info.stateSize; }
  CParamDef* CreateParamDef() override;
  bool HasSingleParamValue() const override { return m_Info.singleValue; }

 private:
  const ParticleModuleInfo& m_Info;
};

// One prototype of every kind, in registry order.
void CreateParticleModulePrototypes(std::vector<std::unique_ptr<CParticleModule>>& out);

// The default value of a "VolumeGenerator" into a block of its size.
void InitVolumeGeneratorValue(void* value);
