#pragma once
// The function kinds of the "Function" parameter type and their evaluation:
// 0 "ConstantFunction", 1 "CurveFunction", 2 "Add2Functions", 3
// "Subtract2Functions", 4 "Multiply2Functions", 5 "Divide2Functions"; -1
// "NULL". A curve is a list of control points spread evenly over its
// period; the fifteen preset curves fill that list when a designer picks one.

#include <cstdint>

#include "core/params/ReferenceParamTypes.h"
#include "core/params/VectorParamDef.h"

class CParamDef;
class CParamManager;

inline constexpr int32_t kFunctionKindCount = 6;

// The value of a "CurveFunction" (members end to end, no gaps).
#pragma pack(push, 1)
struct FunctionCurveRecord {
  int32_t CurveType;
  float PhaseOffset;
  float Period;
  float OneOverPeriod;
  float Amplitude;
  uint8_t IsPeriodic;
  ParamVectorValue ControlPoints;
};

// The value of the four two-operand kinds.
struct FunctionBranchRecord {
  ParamReferenceValue Operand1;
  ParamReferenceValue Operand2;
};
#pragma pack(pop)

// "CUSTOM" and the fifteen presets, in the order of "PreDefinedCurveTypes".
inline constexpr int32_t kCurveTypeCount = 16;
inline constexpr int32_t kCurveTypeNoise = 1;
const char* GetCurveTypeName(int32_t curveType);

// "NULL" for -1 and for anything outside 0 to 5.
const char* GetFunctionTypeName(int32_t kind);
// 0 to 5 for the six names (any letter case), -1 otherwise.
int32_t GetFunctionTypeByName(const char* name);
// The data definition of a kind: the registered "Number" type for 0, the
// type registered under the kind's name for 1 to 5, null for -1 or when the
// type is not registered.
CParamDef* GetFunctionTypeLabel(int32_t kind);

// A copy (std::malloc) of a preset's points for 1 to 15 and true; otherwise
// count 0, points null and false.
bool LoadPresetCurve(int32_t curveType, uint32_t& count, float*& points);

// The value of a "Function" tree at t; 0 for a null or unknown node.
float EvaluateFunction(const void* functionValue, float t);
float EvaluateCurve(const FunctionCurveRecord& curve, float t);

// Registers "PreDefinedCurveTypes", "CurveFunction" and the four two-operand
// kinds, in that order; a name already taken is only logged by the manager.
void RegisterFunctionCurveTypes(CParamManager* manager);
