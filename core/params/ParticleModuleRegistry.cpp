/*
 * Keeps a plain pointer to the installed particle module registry, which it never deletes, and
 * compares module names.
 */
#include "core/params/ParticleModuleRegistry.h"

#include <cctype>
#include <cstddef>

namespace {

CParticleModuleRegistry* s_Registry = nullptr;

constexpr size_t kModuleNameLength = 31;

}  // namespace

bool ModuleNamesMatch(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  for (size_t i = 0; i < kModuleNameLength; ++i) {
    int ca = std::tolower(static_cast<unsigned char>(a[i]));
    int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
  // The first 31 characters agree, so longer names that differ only from the 32nd character on
  // count as equal.
  return true;
}

CParticleModuleRegistry* GetParticleModuleRegistry() {
  return s_Registry;
}

void SetParticleModuleRegistry(CParticleModuleRegistry* registry) {
  s_Registry = registry;
}

void ForgetParticleModuleRegistry(const CParticleModuleRegistry* registry) {
  if (s_Registry == registry) s_Registry = nullptr;
}
