#include "physics/CreatureConstantsDef.h"

#include "core/params/ParamDef.h"
#include "core/params/ParamManager.h"

CParamDef* CCreatureConstantsDef::Build(CParamManager* manager) {
  if (manager == nullptr) manager = GetParamManager();
  if (manager == nullptr) return nullptr;
  if (CParamDef* known = manager->Find("CreatureConstants")) return known;
  auto* group = new CMultiParamDef("CreatureConstants");
  group->AddParam(manager->Find("Number"), "GravityScalar");
  group->AddParam(manager->Find("Number"), "Mass");
  group->AddParam(manager->Find("Integer"), "InitialMoveState");
  if (!manager->Register(group)) delete group;
  return manager->Find("CreatureConstants");
}
