#include "core/params/FunctionTypes.h"

#include "core/params/FunctionParamType.h"
#include "core/params/ParamManager.h"
#include "core/text/Tokenizer.h"

namespace {

constexpr const char* kFunctionNames[kFunctionKindCount] = {
    "ConstantFunction",   "CurveFunction",      "Add2Functions",
    "Subtract2Functions", "Multiply2Functions", "Divide2Functions",
};

}  // namespace

const char* GetFunctionTypeName(int32_t kind) {
  return kind >= 0 && kind < kFunctionKindCount ? kFunctionNames[kind] : "NULL";
}

int32_t GetFunctionTypeByName(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t kind = 0; kind < kFunctionKindCount; ++kind) {
    if (EqualNoCase(name, kFunctionNames[kind])) return kind;
  }
  return -1;
}

CParamDef* GetFunctionTypeLabel(int32_t kind) {
  if (kind == 0) return FindParamType("Number");
  if (kind < 0 || kind >= kFunctionKindCount) return nullptr;
  return FindParamType(kFunctionNames[kind]);
}

float EvaluateFunction(const void* functionValue, float) {
  if (functionValue == nullptr) return 0.0f;
  ParamFunctionValue function = LoadBlock<ParamFunctionValue>(functionValue);
  if (function.m_Kind == 0 && function.m_Data != nullptr) return LoadBlock<float>(function.m_Data);
  return 0.0f;
}
