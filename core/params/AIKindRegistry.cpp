/*
 * Keeps one look-up function for the whole program and calls it on each request, caching no
 * registry pointer.
 */
#include "core/params/AIKindRegistry.h"

namespace {

AIKindRegistryLookup s_Lookup = nullptr;

}  // namespace

void SetAIKindRegistryLookup(AIKindRegistryLookup lookup) {
  s_Lookup = lookup;
}

AIKindRegistryLookup GetAIKindRegistryLookup() {
  return s_Lookup;
}

CAIKindRegistry* GetAIKindRegistry() {
  return s_Lookup != nullptr ? s_Lookup() : nullptr;
}
