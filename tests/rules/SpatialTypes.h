#pragma once
// The spatial parameter types ("3DVector", "Box", "Orientation") come with
// the editors, which the rules tests do not link. These stand-ins read and
// write the same text (numbers in parentheses, separated by commas) so that
// challenge files can be read; a test installs them for its world's
// parameter manager and puts the hooks back afterwards.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/params/ParamDef.h"
#include "core/params/ParamHooks.h"
#include "core/params/ParamManager.h"

namespace vntest {

class FloatBlockParamDef : public CParamDef {
 public:
  FloatBlockParamDef(int32_t id, const char* name, uint32_t count) : CParamDef(id, name), m_Count(count) {}
  uint32_t GetValueSize() override { return m_Count * 4; }
  void InitValue(void* value) override {
    if (value != nullptr) std::memset(value, 0, GetValueSize());
  }
  void ReadText(void* value, const char* text) override {
    if (value == nullptr || text == nullptr) return;
    const char* at = text;
    for (uint32_t i = 0; i < m_Count; ++i) {
      while (*at != '\0' && (*at == '(' || *at == ')' || *at == ',' || *at == ' ' || *at == '\t')) ++at;
      char* end = nullptr;
      const float v = std::strtof(at, &end);
      if (end == at) return;
      std::memcpy(static_cast<uint8_t*>(value) + i * 4, &v, 4);
      at = end;
    }
  }
  void WriteText(void* value, std::string& out, int) override {
    for (uint32_t i = 0; i < m_Count; ++i) {
      float v;
      std::memcpy(&v, static_cast<uint8_t*>(value) + i * 4, 4);
      char number[32];
      std::snprintf(number, sizeof(number), "%s%g%s", i % 3 == 0 ? "(" : "", double(v),
                    i % 3 == 2 ? ")" : "");
      out += number;
      if (i + 1 < m_Count) out += i % 3 == 2 ? ", " : ",";
    }
  }

 private:
  uint32_t m_Count;
};

inline void RegisterSpatialTypesForTests(CParamManager& manager) {
  manager.Register(new FloatBlockParamDef(kParamType3DVector, "3DVector", 3));
  manager.Register(new FloatBlockParamDef(kParamTypeBox, "Box", 6));
  manager.Register(new FloatBlockParamDef(kParamTypeOrientation, "Orientation", 12));
  // A path value is a pointer; only its size matters here.
  manager.Register(new FloatBlockParamDef(kParamTypePath, "Path", sizeof(void*) / 4));
}

// Installs the stand-ins for worlds made while it lives.
class ScopedSpatialTypes {
 public:
  ScopedSpatialTypes() : m_Saved(GetParamHooks()) {
    GetParamHooks().registerTypes = RegisterSpatialTypesForTests;
  }
  ~ScopedSpatialTypes() { GetParamHooks() = m_Saved; }
  ScopedSpatialTypes(const ScopedSpatialTypes&) = delete;
  ScopedSpatialTypes& operator=(const ScopedSpatialTypes&) = delete;

 private:
  ParamHooks m_Saved;
};

}  // namespace vntest
