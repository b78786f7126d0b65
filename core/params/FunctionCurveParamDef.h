#pragma once
// "CurveFunction": a curve of control points stretched over its period and
// scaled by its amplitude (FunctionCurveRecord). Picking a preset curve type
// replaces the points with the preset's and turns the type back to CUSTOM,
// so evaluation only ever reads the points.

#include "core/params/ParamDef.h"

class CParamManager;

class CFunctionCurveParamDef : public CMultiParamDef {
 public:
  // Takes its member types from the manager ("PreDefinedCurveTypes" first).
  explicit CFunctionCurveParamDef(CParamManager* manager);

  void InitValue(void* value) override;
  // Stores OneOverPeriod from Period before writing.
  void WriteText(void* value, std::string& out, int indent) override;
  // The editor asks after each edit: applies a picked preset.
  bool NeedsRebuild(void* value) override;

  // Replaces the points with the chosen preset's and sets the type back to
  // CUSTOM; false (nothing changed) for CUSTOM.
  static bool ApplyPreset(void* value);
};
