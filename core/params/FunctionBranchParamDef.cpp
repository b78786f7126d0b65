/*
 * Builds a two-operand group from two "Function" members, sized to match FunctionBranchRecord;
 * "Function" has to be registered first, or no operands are added.
 */
#include "core/params/FunctionBranchParamDef.h"

#include "core/params/FunctionTypes.h"
#include "core/params/ParamManager.h"

CFunctionBranchParamDef::CFunctionBranchParamDef(const char* name, CParamManager* manager)
    : CMultiParamDef(name) {
  CParamDef* function = manager != nullptr ? manager->Find("Function") : nullptr;
  if (function == nullptr) return;
  AddParam(function, "Operand1");
  AddParam(function, "Operand2");
  CheckParamRecordSize(this, sizeof(FunctionBranchRecord), "FunctionBranchRecord");
}
