#pragma once
// The parameter type "VehicleConstants". Its members come with the physics
// subsystem; until then it is an empty group.

class CParamDef;
class CParamManager;

class CVehicleConstantsDef {
 public:
  static CParamDef* Build(CParamManager* manager = nullptr);
};
