/*
 * Describes the packed StructureConstants record to the parameter system and registers that
 * description once. The AddParam calls must follow the record's member order and types, inherited
 * members first, because values are laid out in that order.
 */
#include "units/StructureConstDef.h"

#include <memory>

#include "core/params/ParamManager.h"

CStructureConstDef::CStructureConstDef() : CMultiParamDef("StructureConstants") {
  CParamDef* file = FindParamType("File");
  CParamDef* number = FindParamType("Number");
  CParamDef* integer = FindParamType("Integer");
  AddParam(FindParamType("String"), "Name", "");
  AddParam(FindParamType("String"), "Description", "");
  AddParam(file, "MeshFilename", "");
  AddParam(file, "SelectSoundFilename", "");
  AddParam(FindParamType("Color"), "MarkerColor", "");
  AddParam(number, "ResourceCost", "");
  AddParam(integer, "CarryCapacity", "");
  AddParam(integer, "MaxCargoClass", "");
  AddParam(integer, "CargoClass", "");
  AddParam(integer, "FuelType", "");
  AddParam(number, "BuildTime", "");
  AddParam(FindParamType("Boolean"), "IndependantBuilding", "");
  CheckParamRecordSize(this, sizeof(StructureConstants), "StructureConstants");
}

CParamDef* GetStructureConstDef() {
  // Later calls end here with the definition already registered.
  if (CParamDef* known = FindParamType("StructureConstants")) return known;
  CParamManager* manager = GetParamManager();
  if (manager == nullptr) return nullptr;
  auto def = std::make_unique<CStructureConstDef>();
  // On a size mismatch or a refused registration the unique_ptr deletes the definition; only after
  // success does release give up ownership.
  if (def->GetValueSize() != sizeof(StructureConstants) || !manager->Register(def.get())) return nullptr;
  return def.release();
}
