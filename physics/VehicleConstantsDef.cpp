#include "physics/VehicleConstantsDef.h"

#include "core/params/ParamDef.h"
#include "core/params/ParamManager.h"

CParamDef* CVehicleConstantsDef::Build(CParamManager* manager) {
  if (manager == nullptr) manager = GetParamManager();
  if (manager == nullptr) return nullptr;
  if (CParamDef* known = manager->Find("VehicleConstants")) return known;
  auto* group = new CMultiParamDef("VehicleConstants");
  if (!manager->Register(group)) delete group;
  return manager->Find("VehicleConstants");
}
