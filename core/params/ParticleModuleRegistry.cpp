#include "core/params/ParticleModuleRegistry.h"

#include <cctype>
#include <cstddef>

namespace {

CParticleModuleRegistry* s_Registry = nullptr;

// Module names are compared over their first 31 characters, the size of the
// name field they have always been kept in.
constexpr size_t kModuleNameLength = 31;

bool SameModuleName(const char* a, const char* b) {
  for (size_t i = 0; i < kModuleNameLength; ++i) {
    int ca = std::tolower(static_cast<unsigned char>(a[i]));
    int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
  return true;
}

}  // namespace

void CParticleModuleRegistry::RegisterModule(CParticleModule* prototype) {
  if (prototype != nullptr) m_Modules.push_back(prototype);
}

CParticleModule* CParticleModuleRegistry::GetModulePrototype(int32_t index) const {
  return index >= 0 && index < GetModuleCount() ? m_Modules[static_cast<size_t>(index)] : nullptr;
}

int32_t CParticleModuleRegistry::FindModuleByName(const char* name) const {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < m_Modules.size(); ++i) {
    const char* moduleName = m_Modules[i]->GetName();
    if (moduleName != nullptr && SameModuleName(moduleName, name)) return static_cast<int32_t>(i);
  }
  return -1;
}

CParticleModuleRegistry* GetParticleModuleRegistry() {
  return s_Registry;
}

void SetParticleModuleRegistry(CParticleModuleRegistry* registry) {
  s_Registry = registry;
}
