#pragma once
// The function kinds of the "Function" parameter type and their evaluation,
// as the particle code provides them: 0 "ConstantFunction", 1
// "CurveFunction", 2 "Add2Functions", 3 "Subtract2Functions", 4
// "Multiply2Functions", 5 "Divide2Functions"; -1 "NULL".
//
// The names and lookups are complete. EvaluateFunction is a stand-in until
// the curve and compound definitions exist: it evaluates constants and
// answers 0.0 for every other kind.

#include <cstdint>

class CParamDef;

inline constexpr int32_t kFunctionKindCount = 6;

// "NULL" for -1 and for anything outside 0 to 5.
const char* GetFunctionTypeName(int32_t kind);
// 0 to 5 for the six names (any letter case), -1 otherwise.
int32_t GetFunctionTypeByName(const char* name);
// The data definition of a kind: the registered "Number" type for 0, the
// type registered under the kind's name for 1 to 5, null for -1 or when the
// type is not registered.
CParamDef* GetFunctionTypeLabel(int32_t kind);
// The value of a "Function" tree at t.
float EvaluateFunction(const void* functionValue, float t);
