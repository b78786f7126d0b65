/*
 * Builds the parameter types that describe the game constants block and gives typed access to the
 * lists inside a loaded value. The general and trail types list their parameters in the order of
 * the packed records in the header, and the top type joins them with vectors over the unit,
 * structure and trail types. GetGameConstantsDef makes and registers that top type on first use,
 * and later calls find it by name. The list functions at the end then read a value through two
 * shared helpers that check for missing elements and bad indexes.
 */
#include "rules/VarnholtConstDef.h"

#include <memory>

#include "core/diag/DebugLog.h"
#include "core/params/ParamManager.h"
#include "units/StructureConstDef.h"
#include "units/UnitConstDef.h"

// The order of the AddParam calls is the layout of the value block, so it must follow
// GeneralGameConstants member by member. The size check cannot catch two swapped parameters of
// equal width: eighteen 4-byte values make 72 bytes in any order.
CGeneralGameConstDef::CGeneralGameConstDef() : CMultiParamDef("GeneralConstants") {
  CParamDef* number = FindParamType("Number");
  CParamDef* integer = FindParamType("Integer");
  AddParam(number, "WorkSpacing");
  AddParam(number, "CarrierUnloadDelay");
  AddParam(number, "MinWorkRegionLength");
  AddParam(number, "MaxWorkRegionLength");
  AddParam(number, "BackburnRetardantFactor");
  AddParam(number, "BackburnRadiusScalar");
  AddParam(FindParamType("File"), "FirelinePendingTexture");
  AddParam(integer, "FirelineNarrowType");
  AddParam(integer, "FirelineMediumType");
  AddParam(integer, "FirelineWideType");
  AddParam(integer, "FirelineVehicleType");
  AddParam(number, "ShakeNBakeResistanceFactor");
  AddParam(number, "AirResistanceFactor");
  AddParam(integer, "BoomCount");
  AddParam(number, "BoomRange");
  AddParam(number, "BoomRadius");
  AddParam(number, "BoomDamage");
  AddParam(number, "VehicleSelectionRadiusScalar");
  CheckParamRecordSize(this, sizeof(GeneralGameConstants), "GeneralGameConstants");
}

void CGeneralGameConstDef::InitValue(void* value) {
  if (value == nullptr) return;
  CMultiParamDef::InitValue(value);
  // With basic types of other widths the block does not match the record, so it keeps the base
  // defaults instead of being read and written at the wrong size.
  if (GetValueSize() != sizeof(GeneralGameConstants)) return;
  // Loaded after the base defaults are in place, so members not assigned below keep them when the
  // whole record is stored back.
  GeneralGameConstants k = LoadBlock<GeneralGameConstants>(value);
  k.WorkSpacing = 2.0f;
  k.CarrierUnloadDelay = 0.5f;
  k.MinWorkRegionLength = 50.0f;
  k.MaxWorkRegionLength = 200.0f;
  k.BackburnRetardantFactor = 1.0f;
  k.BackburnRadiusScalar = 1.0f;
  k.ShakeNBakeResistanceFactor = 0.1f;
  k.AirResistanceFactor = 0.5f;
  k.BoomCount = 4;
  k.BoomRange = 25.0f;
  k.BoomRadius = 3.0f;
  k.VehicleSelectionRadiusScalar = 0.35f;
  StoreBlock(value, k);
}

// Same order rule as the general type. With 8-byte pointers the record is 8 + 9 * 4 + 5 = 49
// bytes, the flags taking one byte each.
CTrailConstDef::CTrailConstDef() : CMultiParamDef("TrailConstants") {
  CParamDef* number = FindParamType("Number");
  CParamDef* boolean = FindParamType("Boolean");
  AddParam(FindParamType("String"), "Name");
  AddParam(FindParamType("File"), "TextureFilename");
  AddParam(number, "Width");
  AddParam(number, "SegmentSpacing");
  AddParam(FindParamType("Integer"), "NumFadeSegments");
  AddParam(boolean, "Watercourse");
  AddParam(boolean, "ClearGroundFuel");
  AddParam(boolean, "ClearCanopyFuel");
  AddParam(boolean, "UsePathfindingToPlot");
  AddParam(number, "PathPlotTreeCost");
  AddParam(number, "PathPlotHillCost");
  AddParam(number, "PathPlotSidehillCost");
  AddParam(boolean, "UseFinalAsPathfindingRoute");
  AddParam(number, "PathFinalVehicleCostScalar");
  AddParam(number, "PathFinalFootCostScalar");
  CheckParamRecordSize(this, sizeof(TrailConstants), "TrailConstants");
}

CVarnholtConstDef::CVarnholtConstDef() : CMultiParamDef("VarnholtGameConstants") {
  CMultiParamDef* general = AdoptType(std::make_unique<CGeneralGameConstDef>());
  CMultiParamDef* trail = AdoptType(std::make_unique<CTrailConstDef>());
  // The unit and structure types are shared registered types; the vectors
  // over them, like the general and trail types, belong to this group.
  CParamDef* units = AdoptType(std::make_unique<CVectorParamDef>(GetUnitConstDef()));
  CParamDef* structures = AdoptType(std::make_unique<CVectorParamDef>(GetStructureConstDef()));
  CParamDef* trails = AdoptType(std::make_unique<CVectorParamDef>(trail));
  AddParam(general, "General");
  AddParam(units, "Units");
  AddParam(structures, "Structures");
  AddParam(trails, "Trails");
  CheckParamRecordSize(this, sizeof(VarnholtGameConstants), "VarnholtGameConstants");
}

CParamDef* GetGameConstantsDef() {
  if (CParamDef* known = FindParamType("VarnholtGameConstants")) return known;
  CParamManager* manager = GetParamManager();
  if (manager == nullptr) return nullptr;
  // Checked before construction, because the constructor hands both types straight to its vector
  // types.
  if (GetUnitConstDef() == nullptr || GetStructureConstDef() == nullptr) {
    DebugPrintf("VarnholtGameConstants: the unit or structure type could not be made\n");
    return nullptr;
  }
  auto def = std::make_unique<CVarnholtConstDef>();
  // The size is tested first, so a group that does not fit the record is never registered; on
  // either failure the unique_ptr destroys it.
  if (def->GetValueSize() != sizeof(VarnholtGameConstants) || !manager->Register(def.get())) return nullptr;
  return def.release();
}

namespace {

template <typename Record>
const Record* Element(const ParamVectorValue& list, uint32_t index) {
  const uint8_t* elements = CVectorParamDef::GetElements(&list);
  // With three elements, index 2 is the last one accepted and index 3 gives null.
  if (elements == nullptr || index >= CVectorParamDef::GetCount(&list)) return nullptr;
  // The stride is the record's size, so Record must match the list's element type exactly.
  // Widening the index first keeps the product from wrapping at 32 bits.
  return reinterpret_cast<const Record*>(elements + size_t(index) * sizeof(Record));
}

// A list without elements counts as empty whatever its stored count, which agrees with Element
// returning null for it.
uint32_t Count(const ParamVectorValue& list) {
  return CVectorParamDef::GetElements(&list) != nullptr ? CVectorParamDef::GetCount(&list) : 0;
}

}  // namespace

uint32_t GetNumUnitTypes(const VarnholtGameConstants& k) {
  return Count(k.Units);
}
const UnitConstants* GetUnitType(const VarnholtGameConstants& k, uint32_t index) {
  return Element<UnitConstants>(k.Units, index);
}
uint32_t GetNumStructureTypes(const VarnholtGameConstants& k) {
  return Count(k.Structures);
}
const StructureConstants* GetStructureType(const VarnholtGameConstants& k, uint32_t index) {
  return Element<StructureConstants>(k.Structures, index);
}
uint32_t GetNumTrailTypes(const VarnholtGameConstants& k) {
  return Count(k.Trails);
}
const TrailConstants* GetTrailType(const VarnholtGameConstants& k, uint32_t index) {
  return Element<TrailConstants>(k.Trails, index);
}
