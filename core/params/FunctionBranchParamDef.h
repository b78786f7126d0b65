#pragma once
// The value of the two-operand function kinds ("Add2Functions" and the
// others): Operand1, then Operand2, each a "Function".

#include "core/params/ParamDef.h"

class CParamManager;

class CFunctionBranchParamDef : public CMultiParamDef {
 public:
  // Takes the "Function" type from the manager.
  CFunctionBranchParamDef(const char* name, CParamManager* manager);
};
