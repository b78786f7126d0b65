#pragma once
// Parameter types the tests share: a manager with the basic types that is
// the game world's manager while it lives, the world's resource table for
// the life of an object, and a constants block declared the way the game's
// constants blocks are.

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/params/LimitNumberParamDef.h"
#include "core/params/ParamDef.h"
#include "core/params/ParamManager.h"
#include "core/resources/ResourceTable.h"

class ScopedParamManager {
 public:
  ScopedParamManager() {
    SetParamManager(&m_Manager);
    m_Manager.RegisterBasicTypes();
  }
  ~ScopedParamManager() { SetParamManager(nullptr); }
  CParamManager& operator*() { return m_Manager; }
  CParamManager* operator->() { return &m_Manager; }

 private:
  CParamManager m_Manager;
};

// The world's resource table for the life of the object.
class ScopedResourceTable {
 public:
  ScopedResourceTable() { SetResourceTable(&m_Table); }
  ~ScopedResourceTable() { SetResourceTable(nullptr); }
  CResourceTable* operator->() { return &m_Table; }

 private:
  CResourceTable m_Table;
};

// The record the game lays over a rigid-body constants value.
#pragma pack(push, 1)
struct RigidBodyConstants {
  int32_t MaterialType;
  float LinearDamping;
  float AngularDamping;
  float MassTotal;
  float LockStrength;
  float GravityScalar;
};
#pragma pack(pop)
static_assert(sizeof(RigidBodyConstants) == 24);

class CRigidBodyConstDef : public CMultiParamDef {
 public:
  // The registered type, built on first use.
  static CParamDef* Build() {
    if (CParamDef* known = FindParamType("RigidBodyConstants")) return known;
    auto* def = new CRigidBodyConstDef();
    if (!GetParamManager()->Register(def)) delete def;
    return FindParamType("RigidBodyConstants");
  }

  void InitValue(void* value) override {
    CMultiParamDef::InitValue(value);
    RigidBodyConstants defaults{0, 0.05f, 0.05f, 1.0f, 0.0f, 1.0f};
    std::memcpy(value, &defaults, sizeof(defaults));
  }

 private:
  CRigidBodyConstDef() : CMultiParamDef("RigidBodyConstants") {
    AddParam(FindParamType("Integer"), "MaterialType");
    for (const char* name :
         {"LinearDamping", "AngularDamping", "MassTotal", "LockStrength", "GravityScalar"}) {
      AddParam(AdoptType(std::make_unique<CLimitNumberParamDef>(0.0f, FLT_MAX)), name);
    }
  }
};
