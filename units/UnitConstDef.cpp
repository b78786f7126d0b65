/*
 * Describes the unit record to the parameter system and registers that description on first
 * request. The constructor adds the members from a table, InitValue lays the unit defaults over
 * those of the member types, and GetUnitConstDef hands out the one registered definition. The
 * table and the UnitConstants struct describe the same bytes, so they have to change together.
 */
#include "units/UnitConstDef.h"

#include <cstddef>
#include <memory>

#include "core/params/ParamManager.h"

namespace {

struct Member {
  const char* type;
  const char* key;
};

// The order and the width of each type must match UnitConstants, because values are read through
// that struct. Swapping two entries of equal width would pass the size checks and still mix up
// their values.
constexpr Member kMembers[] = {
    {"String", "Name"},
    {"String", "Description"},
    {"File", "MeshFilename"},
    {"File", "SelectSoundFilename"},
    {"Color", "MarkerColor"},
    {"Number", "ResourceCost"},
    {"Integer", "CarryCapacity"},
    {"Integer", "MaxCargoClass"},
    {"Integer", "CargoClass"},
    {"File", "BuildingBaseFileName"},
    {"File", "MoveSoundFilename"},
    {"File", "LoadingSoundFilename"},
    {"Number", "RadiusScalar"},
    {"Number", "EquipDelay"},
    {"Boolean", "IsVehicle"},
    {"Boolean", "HealsAtBaseOnly"},
    {"Boolean", "SnapGroundNormal"},
    {"Number", "TurnRate"},
    {"Number", "MinTurnSpeed"},
    {"Number", "TerrainRoughnessFactor"},
    {"Number", "MaxTravelSpeed"},
    {"Number", "MinTravelSpeed"},
    {"Number", "Acceleration"},
    {"Number", "LowEnergyActionScalar"},
    {"Number", "PercentChanceInjury"},
    {"Number", "RestEnergyRechargeRate"},
    {"Number", "MaxRestEnergyRecharged"},
    {"Number", "CampEnergyRechargeRate"},
    {"Number", "MaxSecondsOfWaterAvailable"},
    {"Number", "HeatEnergyArmor"},
    {"Number", "HeatEnergyDrain"},
    {"Number", "WorkEnergyDrain"},
    {"Number", "WorkEnergyMinLevel"},
    {"Number", "FuelClearRate"},
    {"Number", "FuelClearRateCanopy"},
    {"Number", "SpotDegreesPerSecond"},
    {"Number", "SpotRange"},
    {"Number", "SpotRadius"},
    {"Number", "SpotActionRadius"},
    {"Boolean", "SpotCanopy"},
    {"Number", "BurnDegreesPerSecond"},
    {"Number", "BurnRange"},
    {"Number", "BurnRadius"},
    {"Boolean", "BurnCanopy"},
    {"Number", "ChainsawClearRate"},
    {"Number", "ChainsawActionRadius"},
    {"Number", "HoverElevation"},
    {"Number", "HoverRiseMoveThreshold"},
    {"Number", "BuildRate"},
};
// 9 shared members and 40 of the unit's own.
static_assert(sizeof(kMembers) / sizeof(kMembers[0]) == 49);

}  // namespace

CUnitConstDef::CUnitConstDef() : CMultiParamDef("UnitConstants") {
  for (const Member& member : kMembers) AddParam(FindParamType(member.type), member.key, "");
  CheckParamRecordSize(this, sizeof(UnitConstants), "UnitConstants");
}

void CUnitConstDef::InitValue(void* value) {
  if (value == nullptr) return;
  CMultiParamDef::InitValue(value);
  // With another size, copying the whole struct would run past the value or misplace its members.
  if (GetValueSize() != sizeof(UnitConstants)) return;
  // Works on a copy because the packed record puts members at odd offsets: with 8-byte pointers,
  // TurnRate sits at byte 67. The changes reach the value only through StoreBlock.
  UnitConstants unit = LoadBlock<UnitConstants>(value);
  unit.MarkerColor = 0;  // the colour type's own start is white
  unit.ResourceCost = 100.0f;
  unit.RadiusScalar = 1.0f;
  unit.EquipDelay = 10.0f;
  unit.WorkEnergyDrain = 0.01f;
  unit.WorkEnergyMinLevel = 0.2f;
  StoreBlock(value, unit);
}

void CUnitConstDef::GetDisplayText(void* value, std::string& out) {
  out += "Unit: ";
  // Name lies in the shared leading part, so only that part is loaded.
  if (value != nullptr && GetValueSize() == sizeof(UnitConstants))
    out += ::GetObjectTypeName(LoadBlock<ObjectTypeCommon>(value));
}

CParamDef* GetUnitConstDef() {
  // Later calls end here with the definition already registered.
  if (CParamDef* known = FindParamType("UnitConstants")) return known;
  CParamManager* manager = GetParamManager();
  if (manager == nullptr) return nullptr;
  auto def = std::make_unique<CUnitConstDef>();
  // Units read their records through UnitConstants; a type of another size
  // would have them read past the values.
  if (def->GetValueSize() != sizeof(UnitConstants) || !manager->Register(def.get())) return nullptr;
  // Ownership is given up only after registration succeeds; on the failing path above, the
  // unique_ptr deletes the definition.
  return def.release();
}

const char* GetObjectTypeName(const ObjectTypeCommon& common) {
  return common.Name != nullptr ? common.Name : "";
}
