#pragma once
// Structure types: the "StructureConstants" record of the game constants'
// "Structures" list. Its first nine members are those of the unit types.

#include <cstdint>

#include "core/params/ParamDef.h"
#include "units/UnitConstDef.h"

#pragma pack(push, 1)
struct StructureConstants : ObjectTypeCommon {
  int32_t FuelType;
  float BuildTime;
  uint8_t IndependantBuilding;
};
#pragma pack(pop)
static_assert(sizeof(StructureConstants) == 2 * sizeof(char*) + 9 * 4 + 1, "structure record has no gaps");

class CStructureConstDef : public CMultiParamDef {
 public:
  CStructureConstDef();
};

// The registered "StructureConstants", made and registered on first use.
CParamDef* GetStructureConstDef();
