#pragma once
// Spawn points hold a "Path" value. The rules and screens tests do not link
// the editors, whose type the program registers; they register the type's
// value part (the same reading and writing, without the edit widget) for
// their world's parameter manager and put the hooks back afterwards.

#include <memory>

#include "core/params/ParamHooks.h"
#include "core/params/ParamManager.h"
#include "units/PathParamValue.h"

namespace vntest {

inline void RegisterPathTypeForTests(CParamManager& manager) {
  auto type = std::make_unique<CPathValueParamDef>();
  if (manager.Register(type.get())) type.release();
}

// Installs the type for worlds made while it lives.
class ScopedPathType {
 public:
  ScopedPathType() : m_Saved(GetParamHooks()) { GetParamHooks().registerTypes = RegisterPathTypeForTests; }
  ~ScopedPathType() { GetParamHooks() = m_Saved; }
  ScopedPathType(const ScopedPathType&) = delete;
  ScopedPathType& operator=(const ScopedPathType&) = delete;

 private:
  ParamHooks m_Saved;
};

}  // namespace vntest
