/*
 * Describes a curve's data block as a group of members that matches FunctionCurveRecord, so the
 * methods can load and store the block as that record. NeedsRebuild turns a picked preset into
 * ordinary control points, and WriteText refreshes the reciprocal of the period that evaluation
 * multiplies by. The member types have to be registered before the constructor runs, otherwise no
 * members are added.
 */
#include "core/params/FunctionCurveParamDef.h"

#include <cstdlib>

#include "core/diag/DebugLog.h"
#include "core/params/FunctionTypes.h"
#include "core/params/ParamManager.h"

CFunctionCurveParamDef::CFunctionCurveParamDef(CParamManager* manager) : CMultiParamDef("CurveFunction") {
  auto find = [manager](const char* name) { return manager != nullptr ? manager->Find(name) : nullptr; };
  CParamDef* curveTypes = find("PreDefinedCurveTypes");
  CParamDef* number = find("Number");
  CParamDef* boolean = find("Boolean");
  CParamDef* numbers = find("NumberVector");
  if (curveTypes == nullptr || number == nullptr || boolean == nullptr || numbers == nullptr) return;
  // The members have to follow the record's field order: the size check below would not notice two
  // "Number" members changing places.
  AddParam(curveTypes, "CurveType", "Choose From A List of Preset Curve Types.");
  AddParam(number, "PhaseOffset", "Amount of time to shift the start of the period by.");
  AddParam(number, "Period", "Amount of time it takes the function to repeat.");
  AddParam(number, "OneOverPeriod", nullptr, true);
  AddParam(number, "Amplitude", "Scale the output of the function.");
  AddParam(boolean, "IsPeriodic", "Set to TRUE to repeat the function past its period time.");
  AddParam(numbers, "ControlPoints",
           "Array of control points. These are stretched across the period of the function, and scaled by "
           "the amplitude to produce the final result.");
  CheckParamRecordSize(this, sizeof(FunctionCurveRecord), "FunctionCurveRecord");
}

void CFunctionCurveParamDef::InitValue(void* value) {
  if (value == nullptr || GetValueSize() != sizeof(FunctionCurveRecord)) return;
  FunctionCurveRecord curve{};
  curve.CurveType = 0;
  curve.PhaseOffset = 0.0f;
  curve.Period = 1.0f;
  curve.OneOverPeriod = 1.0f;
  curve.Amplitude = 1.0f;
  curve.IsPeriodic = 1;
  curve.ControlPoints = {0, nullptr};
  StoreBlock(value, curve);
}

void CFunctionCurveParamDef::WriteText(void* value, std::string& out, int indent) {
  if (value != nullptr && GetValueSize() == sizeof(FunctionCurveRecord)) {
    auto curve = LoadBlock<FunctionCurveRecord>(value);
    if (curve.Period == 0.0f) {
      DebugPrintf("HACK to avoid divide by zero\n");
      curve.OneOverPeriod = 0.0f;
    } else {
      // A Period of 4 gives 0.25, so t = 2 without an offset lands at 0.5, the middle of the
      // curve. The 0 stored for a zero period puts every finite t at the curve's start.
      curve.OneOverPeriod = 1.0f / curve.Period;
    }
    // The reciprocal goes into the value itself, so writing the text also affects later
    // evaluation.
    StoreBlock(value, curve);
  }
  CMultiParamDef::WriteText(value, out, indent);
}

bool CFunctionCurveParamDef::NeedsRebuild(void* value) {
  return ApplyPreset(value);
}

bool CFunctionCurveParamDef::ApplyPreset(void* value) {
  if (value == nullptr) return false;
  auto curve = LoadBlock<FunctionCurveRecord>(value);
  if (curve.CurveType == 0) return false;
  uint32_t count = 0;
  float* points = nullptr;
  LoadPresetCurve(curve.CurveType, count, points);
  // The value owns its points, so the old array is freed before the pointer is replaced. If no
  // preset could be loaded, count is 0 and points is null, which leaves a curve without points.
  std::free(curve.ControlPoints.m_Elements);
  curve.ControlPoints.m_Count = count;
  curve.ControlPoints.m_Elements = reinterpret_cast<uint8_t*>(points);
  // Without this reset each later call would report a rebuild and overwrite points edited since.
  curve.CurveType = 0;
  StoreBlock(value, curve);
  return true;
}
