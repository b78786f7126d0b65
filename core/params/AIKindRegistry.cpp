#include "core/params/AIKindRegistry.h"

#include <cstddef>
#include <string_view>

#include "platform/fs/FileSystem.h"

namespace {

CAIKindRegistry* s_Registry = nullptr;

bool SameName(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  std::string_view x(a);
  std::string_view y(b);
  return x.size() == y.size() && plat::fs::CompareNoCase(x, y) == 0;
}

template <typename List>
int32_t FindKind(const List& list, const char* name) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (SameName(list[i].object->GetName(), name)) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

int32_t CAIKindRegistry::RegisterPredicateType(CAIPredicate* kind) {
  if (kind == nullptr) return -1;
  int32_t known = FindKind(m_Predicates, kind->GetName());
  if (known >= 0) return known;
  m_Predicates.push_back({kind, kind->GetParamDef()});
  return static_cast<int32_t>(m_Predicates.size()) - 1;
}

int32_t CAIKindRegistry::RegisterScriptType(CAIActionScript* prototype) {
  if (prototype == nullptr) return -1;
  int32_t known = FindKind(m_Scripts, prototype->GetName());
  if (known >= 0) return known;
  m_Scripts.push_back({prototype, prototype->GetParamDef()});
  return static_cast<int32_t>(m_Scripts.size()) - 1;
}

int32_t CAIKindRegistry::FindPredicateType(const char* name) const {
  return FindKind(m_Predicates, name);
}

int32_t CAIKindRegistry::FindScriptType(const char* name) const {
  return FindKind(m_Scripts, name);
}

CAIPredicate* CAIKindRegistry::GetPredicateType(int32_t index) const {
  return index >= 0 && index < GetNumPredicateTypes() ? m_Predicates[static_cast<size_t>(index)].object
                                                      : nullptr;
}

CParamDef* CAIKindRegistry::GetPredicateDef(int32_t index) const {
  return index >= 0 && index < GetNumPredicateTypes() ? m_Predicates[static_cast<size_t>(index)].definition
                                                      : nullptr;
}

CAIActionScript* CAIKindRegistry::GetScriptType(int32_t index) const {
  return index >= 0 && index < GetNumScriptTypes() ? m_Scripts[static_cast<size_t>(index)].object : nullptr;
}

CParamDef* CAIKindRegistry::GetScriptDef(int32_t index) const {
  return index >= 0 && index < GetNumScriptTypes() ? m_Scripts[static_cast<size_t>(index)].definition
                                                   : nullptr;
}

CAIKindRegistry* GetAIKindRegistry() {
  return s_Registry;
}

void SetAIKindRegistry(CAIKindRegistry* registry) {
  s_Registry = registry;
}
