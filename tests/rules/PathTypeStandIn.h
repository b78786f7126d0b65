#pragma once
// The "Path" parameter type comes with the editors, which the rules tests do
// not link; spawn points hold one. This stand-in keeps a path value's size
// (a pointer, always null here) and reads any text as no path, so that level
// and challenge files holding spawn points can be read; a test installs it
// for its world's parameter manager and puts the hooks back afterwards.

#include <cstring>
#include <string>

#include "core/params/ParamDef.h"
#include "core/params/ParamHooks.h"
#include "core/params/ParamManager.h"

namespace vntest {

class NullPathParamDef : public CParamDef {
 public:
  NullPathParamDef() : CParamDef(kParamTypePath, "Path") {}
  uint32_t GetValueSize() override { return sizeof(void*); }
  void InitValue(void* value) override {
    if (value != nullptr) std::memset(value, 0, sizeof(void*));
  }
  void ReadText(void* value, const char*) override { InitValue(value); }
  void WriteText(void*, std::string& out, int) override { out += "NULL"; }
};

inline void RegisterPathTypeForTests(CParamManager& manager) {
  manager.Register(new NullPathParamDef());
}

// Installs the stand-in for worlds made while it lives.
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
