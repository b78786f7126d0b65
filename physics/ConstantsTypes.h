#pragma once
// The member types the creature and vehicle constants are built from. The
// manager's registered types are used; the spatial vectors are registered
// by the editors, so a program without them gets plain stand-ins that
// write and read the same text, owned by the group that asked.

#include "core/params/ParamDef.h"

class CParamManager;
class CVectorParamDef;

struct ConstantsMemberTypes {
  CParamDef* number = nullptr;
  CParamDef* integer = nullptr;
  CParamDef* boolean = nullptr;
  CParamDef* string = nullptr;
  CParamDef* vector3 = nullptr;
  CParamDef* vector4 = nullptr;
  CParamDef* numberVector = nullptr;
};

ConstantsMemberTypes FindConstantsMemberTypes(CParamManager& manager, CMultiParamDef& owner);

// A "Number" limited to [lower, upper], owned by the group.
CParamDef* LimitedNumber(CMultiParamDef& owner, float lower, float upper);
// A "Number" limited to [0, largest float].
CParamDef* NonNegativeNumber(CMultiParamDef& owner);
// A vector over a group type; both are owned by the owner.
CVectorParamDef* OwnedVectorOf(CMultiParamDef& owner, std::unique_ptr<CParamDef> element);
