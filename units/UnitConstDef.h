#pragma once
// Unit types: the "UnitConstants" record from which every crew, ground
// vehicle and aircraft is made. The records stand in the game constants'
// "Units" list; units keep a pointer to theirs for their whole life, and the
// actions and navigation read their tuning from it. The first nine members
// are those of the structure types, in the same order and widths, so the
// object base reads them from either kind of record.

#include <cstdint>

#include "core/params/ParamDef.h"

// The record laid over a "UnitConstants" value: members end to end in
// member order, each with its width here ("String" a text pointer, "File" a
// resource index, -1 none), no gaps.
#pragma pack(push, 1)
// The nine members that unit and structure types share, in the same order
// and widths.
struct ObjectTypeCommon {
  char* Name;
  char* Description;
  int32_t MeshFilename;
  int32_t SelectSoundFilename;
  uint32_t MarkerColor;
  float ResourceCost;
  int32_t CarryCapacity;
  int32_t MaxCargoClass;
  int32_t CargoClass;
};

struct UnitConstants : ObjectTypeCommon {
  int32_t BuildingBaseFileName;
  int32_t MoveSoundFilename;
  int32_t LoadingSoundFilename;
  float RadiusScalar;
  float EquipDelay;
  uint8_t IsVehicle;
  uint8_t HealsAtBaseOnly;
  uint8_t SnapGroundNormal;
  float TurnRate;
  float MinTurnSpeed;
  float TerrainRoughnessFactor;
  float MaxTravelSpeed;
  float MinTravelSpeed;
  float Acceleration;
  float LowEnergyActionScalar;
  float PercentChanceInjury;
  float RestEnergyRechargeRate;
  float MaxRestEnergyRecharged;
  float CampEnergyRechargeRate;
  float MaxSecondsOfWaterAvailable;
  float HeatEnergyArmor;
  float HeatEnergyDrain;
  float WorkEnergyDrain;
  float WorkEnergyMinLevel;
  float FuelClearRate;
  float FuelClearRateCanopy;
  float SpotDegreesPerSecond;
  float SpotRange;
  float SpotRadius;
  float SpotActionRadius;
  uint8_t SpotCanopy;
  float BurnDegreesPerSecond;
  float BurnRange;
  float BurnRadius;
  uint8_t BurnCanopy;
  float ChainsawClearRate;
  float ChainsawActionRadius;
  float HoverElevation;
  float HoverRiseMoveThreshold;
  float BuildRate;
};

#pragma pack(pop)
static_assert(sizeof(UnitConstants) == 2 * sizeof(char*) + 42 * 4 + 5, "unit record has no gaps");
static_assert(sizeof(ObjectTypeCommon) == 2 * sizeof(char*) + 7 * 4);

class CUnitConstDef : public CMultiParamDef {
 public:
  CUnitConstDef();
  // Every member at its type's default, marker colour 0, then the unit
  // defaults (cost 100,
  // radius scale 1, equip delay 10, work drain 0.01 down to 0.2).
  void InitValue(void* value) override;
  // "Unit: " and the record's Name.
  void GetDisplayText(void* value, std::string& out) override;
};

// The registered "UnitConstants", made and registered on first use; null
// without a parameter manager or with basic types of other widths.
CParamDef* GetUnitConstDef();

// The text of a record's Name, empty for none.
const char* GetObjectTypeName(const ObjectTypeCommon& common);
