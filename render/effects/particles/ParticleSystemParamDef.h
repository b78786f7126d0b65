#pragma once
// "ParticleSystem": the schema of a ".psys" definition (ParticleSystemRecord)
// with its four constant groups and its modules. After reading, the
// particle state size is the largest of the known modules' and the modules
// are sorted by registry index, which is the order a system runs them in.

#include "core/params/ParamDef.h"

class CParamManager;

class CParticleSystemParamDef : public CMultiParamDef {
 public:
  // Takes its member types from the manager.
  explicit CParticleSystemParamDef(CParamManager* manager);

  void InitValue(void* value) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;

  // The registered "ParticleSystem" type of the manager (the game world's
  // when none is given); built and registered on first use.
  static CParamDef* Build(CParamManager* manager = nullptr);
};

// Registers every particle type with the manager, in order: "Boundary",
// "Material", "ParticleSystem", each module's parameter type (stored in its
// prototype), then the curve types.
void RegisterParticleTypes(CParamManager* manager);
