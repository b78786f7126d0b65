#pragma once
// "PreDefinedCurveTypes": the curve shapes a designer may pick for a curve,
// "CUSTOM" first (the curve keeps its own points).

#include "core/params/EnumParamTypes.h"

class CFunctionTypeParamDef : public CEnumParamDef {
 public:
  CFunctionTypeParamDef();
};
