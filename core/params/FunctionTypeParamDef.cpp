/*
 * Builds an enumeration whose item indexes equal the curve type numbers.
 */
#include "core/params/FunctionTypeParamDef.h"

#include "core/params/FunctionTypes.h"

CFunctionTypeParamDef::CFunctionTypeParamDef() {
  SetName("PreDefinedCurveTypes");
  for (int32_t i = 0; i < kCurveTypeCount; ++i) AddItem(GetCurveTypeName(i));
}
