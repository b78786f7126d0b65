/*
 * Maps function kinds to names and data definitions, supplies the preset curves and evaluates a
 * function tree at a given t. EvaluateFunction recurses through the operands of kinds 2 to 5 until
 * it reaches constants or curves; EvaluateCurve turns t into a position along the control points,
 * and Interpolate blends the two neighbours. Kinds and curve types are indexes into the tables
 * here, so table order, switch cases and stored values have to agree.
 */
#include "core/params/FunctionTypes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/params/FunctionBranchParamDef.h"
#include "core/params/FunctionCurveParamDef.h"
#include "core/params/FunctionParamType.h"
#include "core/params/FunctionTypeParamDef.h"
#include "core/params/ParamManager.h"
#include "core/text/Tokenizer.h"
#include "platform/rand/Rand.h"

namespace {

// From index 1 on, each name is also the one its definition is registered under, so renaming an
// entry here alone would break the lookup in GetFunctionTypeLabel.
constexpr const char* kFunctionNames[kFunctionKindCount] = {
    "ConstantFunction",   "CurveFunction",      "Add2Functions",
    "Subtract2Functions", "Multiply2Functions", "Divide2Functions",
};

constexpr const char* kCurveTypeNames[kCurveTypeCount] = {
    "CUSTOM",       "NOISE",       "LINEAR_SPIKE", "LINEAR_RISE", "LINEAR_FALL", "LINEAR_WAVE",
    "SMOOTH_SPIKE", "SMOOTH_RISE", "SMOOTH_FALL",  "SMOOTH_WAVE", "FAST_SPIKE",  "FAST_RISE",
    "FAST_FALL",    "SLOW_SPIKE",  "SLOW_RISE",    "SLOW_FALL",
};

struct PresetCurve {
  // How many of the nine slots are in use; LoadPresetCurve copies no more than these.
  uint32_t count;
  float points[9];
};

// The noise curve's points are the generator's first eight outputs: they are
// drawn while the program's statics are set up, before anything can seed or
// draw, so every run of the game shows the same noise.
PresetCurve MakeNoiseCurve() {
  PresetCurve noise{8, {}};
  for (uint32_t i = 0; i < 8; ++i) {
    noise.points[i] = float(plat::rand::Rand()) / float(plat::rand::RandMax);
  }
  return noise;
}

// Rows follow the order of kCurveTypeNames; the empty first row belongs to "CUSTOM", which
// LoadPresetCurve refuses.
PresetCurve s_Presets[kCurveTypeCount] = {
    {0, {}},
    MakeNoiseCurve(),
    {3, {0.0f, 1.0f, 0.0f}},
    {2, {0.0f, 1.0f}},
    {2, {1.0f, 0.0f}},
    {5, {0.5f, 1.0f, 0.5f, 0.0f, 0.5f}},
    {7, {0.0f, 0.3f, 0.7f, 1.0f, 0.7f, 0.3f, 0.0f}},
    {4, {0.0f, 0.3f, 0.7f, 1.0f}},
    {4, {1.0f, 0.7f, 0.3f, 0.0f}},
    {9, {0.5f, 0.8f, 1.0f, 0.8f, 0.5f, 0.2f, 0.0f, 0.2f, 0.5f}},
    {7, {0.0f, 0.5f, 0.9f, 1.0f, 0.9f, 0.5f, 0.0f}},
    {4, {0.0f, 0.5f, 0.9f, 1.0f}},
    {4, {1.0f, 0.9f, 0.5f, 0.0f}},
    {7, {0.0f, 0.1f, 0.5f, 1.0f, 0.5f, 0.1f, 0.0f}},
    {4, {0.0f, 0.1f, 0.5f, 1.0f}},
    {4, {1.0f, 0.5f, 0.1f, 0.0f}},
};

// Spreads x over the n - 1 gaps between points. For 0.5, 1, 0.5, 0, 0.5 and x = 0.375, f is 1.5,
// so the result lies halfway between 1 and 0.5, at 0.75. n must be at least 1, because n - 1 would
// wrap around; EvaluateCurve handles shorter arrays itself.
float Interpolate(const uint8_t* points, uint32_t n, float x) {
  auto point = [points](uint32_t i) { return LoadBlock<float>(points + size_t(i) * sizeof(float)); };
  if (x >= 1.0f) return point(n - 1);
  if (x <= 0.0f) return point(0);
  float f = float(n - 1) * x;
  uint32_t i = uint32_t(f);
  // Although x is below 1 here, rounding in the product can still reach n - 1, and point(i + 1)
  // would then read past the end.
  if (i >= n - 1) return point(n - 1);
  return point(i) + (point(i + 1) - point(i)) * (f - float(i));
}

}  // namespace

const char* GetCurveTypeName(int32_t curveType) {
  return curveType >= 0 && curveType < kCurveTypeCount ? kCurveTypeNames[curveType] : "INVALID";
}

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

bool LoadPresetCurve(int32_t curveType, uint32_t& count, float*& points) {
  count = 0;
  points = nullptr;
  if (curveType < 1 || curveType >= kCurveTypeCount) return false;
  const PresetCurve& preset = s_Presets[curveType];
  // The caller receives its own copy and releases it with free, so editing a curve's points leaves
  // the preset table unchanged.
  points = static_cast<float*>(std::malloc(sizeof(float) * preset.count));
  if (points == nullptr) return false;
  std::memcpy(points, preset.points, sizeof(float) * preset.count);
  count = preset.count;
  return true;
}

float EvaluateCurve(const FunctionCurveRecord& curve, float t) {
  float x = (t - curve.PhaseOffset) * curve.OneOverPeriod;
  // Keeps the fraction, for negative positions too: 2.25 becomes 0.25 and -0.25 becomes 0.75.
  // Exactly 1 wraps to 0, the start of the next period.
  if (curve.IsPeriodic != 0) x -= std::floor(x);
  // A time that is not a number (or an infinite one, whose fraction is not a
  // number either) would pass the range test below and index the points
  // with garbage.
  if (!std::isfinite(x)) return 0.0f;
  // A curve that does not repeat is 0 outside its period; it does not hold its end value.
  if (x > 1.0f || x < 0.0f) return 0.0f;
  uint32_t n = curve.ControlPoints.m_Count;
  const uint8_t* points = curve.ControlPoints.m_Elements;
  if (n == 0 || points == nullptr) return curve.Amplitude;
  if (n == 1) return LoadBlock<float>(points) * curve.Amplitude;
  return Interpolate(points, n, x) * curve.Amplitude;
}

float EvaluateFunction(const void* functionValue, float t) {
  if (functionValue == nullptr) return 0.0f;
  ParamFunctionValue function = LoadBlock<ParamFunctionValue>(functionValue);
  if (function.m_Data == nullptr) return 0.0f;
  switch (function.m_Kind) {
    case 0:
      return LoadBlock<float>(function.m_Data);
    case 1:
      return EvaluateCurve(LoadBlock<FunctionCurveRecord>(function.m_Data), t);
    case 2:
    case 3:
    case 4:
    case 5: {
      const auto* branch = static_cast<const uint8_t*>(function.m_Data);
      // Each operand is a complete function value embedded in the block, so its address can be
      // handed straight back to this function.
      const uint8_t* operand1 = branch + offsetof(FunctionBranchRecord, Operand1);
      const uint8_t* operand2 = branch + offsetof(FunctionBranchRecord, Operand2);
      if (function.m_Kind == 5) {
        // The divisor comes first because a zero leaves operand 1 undivided: 6 over 0 gives 6.
        float divisor = EvaluateFunction(operand2, t);
        if (divisor != 0.0f) return EvaluateFunction(operand1, t) / divisor;
        DebugPrintf("Divide by zero avoided by hack.\n");
        return EvaluateFunction(operand1, t);
      }
      float a = EvaluateFunction(operand1, t);
      float b = EvaluateFunction(operand2, t);
      if (function.m_Kind == 2) return a + b;
      if (function.m_Kind == 3) return a - b;
      return a * b;
    }
    default:
      return 0.0f;
  }
}

void RegisterFunctionCurveTypes(CParamManager* manager) {
  if (manager == nullptr) return;
  auto add = [manager](std::unique_ptr<CParamDef> type) {
    // The manager takes ownership only when it accepts the type; otherwise the unique_ptr still
    // holds it and deletes it.
    if (manager->Register(type.get())) type.release();
  };
  // This has to precede the curve type, whose constructor looks up "PreDefinedCurveTypes" in the
  // manager. The constructors below also expect "Number", "Boolean", "NumberVector" and "Function"
  // to be there already.
  add(std::make_unique<CFunctionTypeParamDef>());
  add(std::make_unique<CFunctionCurveParamDef>(manager));
  for (int32_t kind = 2; kind < kFunctionKindCount; ++kind) {
    add(std::make_unique<CFunctionBranchParamDef>(kFunctionNames[kind], manager));
  }
}
