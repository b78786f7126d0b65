// The answers units and structures ask of the game level: units by alias,
// types by mesh, the fire's temperatures and fuel, the game constants'
// factors, structure types and footprints, and the game rules' helipads,
// destinations, command centre and unit pool.

#include <strings.h>

#include <cstring>
#include <string>

#include "core/resources/ResourceTable.h"
#include "fire/FireConstants.h"
#include "fire/FireMatrix.h"
#include "framework/world/GameWorld.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "units/StructureConstDef.h"
#include "units/UnitConstDef.h"
#include "units/VNUnit.h"

namespace {

// The cast yields null both when there is no world and when the world is of another kind, so one
// null check in each caller covers both cases.
CVarnholtWorld* World() {
  return dynamic_cast<CVarnholtWorld*>(GetGameWorld());
}

// Whether a path names the table's record, the path taken as the table keys
// it (either separator, any letter case); compared in place, since the order
// preview asks for a unit type by its mesh every frame.
bool NamesRecord(const CResourceTable& table, int32_t index, const char* path) {
  // Only the asked path is folded below; the kept one is compared as it stands, so a match needs
  // the table to hold it in lower case with forward slashes. "Units\Tank.X", for instance, is
  // compared as "units/tank.x".
  const char* kept = table.GetPath(index);
  if (kept == nullptr || path == nullptr) return false;
  size_t i = 0;
  for (; path[i] != '\0'; ++i) {
    char c = path[i];
    if (c == '\\')
      c = '/';
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + ('a' - 'A'));
    if (kept[i] != c) return false;  // also where the kept path ends first
  }
  // The asked path has ended, so the kept one must end here too; otherwise "units/tan" would pass
  // for "units/tank".
  return kept[i] == '\0';
}

// The first type whose mesh is the file the path names.
template <class TypeAt>
auto FindTypeByMesh(const char* meshPath, uint32_t count, const TypeAt& typeAt) -> decltype(typeAt(0u)) {
  CGameWorld* world = GetGameWorld();
  const CResourceTable* table = world != nullptr ? world->GetResourceTable() : nullptr;
  if (table == nullptr) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    // MeshFilename is a record index in the resource table, not text, which is why the search
    // cannot run without the table.
    if (NamesRecord(*table, typeAt(i)->MeshFilename, meshPath)) return typeAt(i);
  }
  return nullptr;
}

}  // namespace

// Walks the level's units in list order and returns the first whose alias matches, ignoring letter
// case. With exact the whole alias must equal the text; without it the text need only begin the
// alias, so "tank" finds "Tanker2". Empty text without exact compares zero characters and so
// returns the first unit that has an alias.
CVNUnit* CVarnholtLevel::FindUnitByAlias(const char* text, bool exact) {
  if (text == nullptr) return nullptr;
  const size_t n = std::strlen(text);
  for (uint32_t id : m_Units) {
    CVNUnit* unit = GetUnit(id);
    if (unit == nullptr) continue;
    const std::string& alias = unit->GetAIName();
    if (alias.empty()) continue;
    if (exact ? strcasecmp(alias.c_str(), text) == 0 : strncasecmp(alias.c_str(), text, n) == 0) return unit;
  }
  return nullptr;
}

// The result points into the loaded game constants, so it must not be kept across a reload, which
// releases them.
const UnitConstants* CVarnholtLevel::FindUnitTypeByMesh(const char* meshPath) {
  VarnholtGameConstants* k = GetGameConstants();
  if (k == nullptr) return nullptr;
  return FindTypeByMesh(meshPath, GetNumUnitTypes(*k), [k](uint32_t i) { return GetUnitType(*k, i); });
}

const StructureConstants* CVarnholtLevel::FindStructureTypeByMesh(const char* meshPath) {
  VarnholtGameConstants* k = GetGameConstants();
  if (k == nullptr) return nullptr;
  // The leading :: is needed: inside the class the plain name finds the member function of the
  // same name, which takes no constants.
  return FindTypeByMesh(meshPath, ::GetNumStructureTypes(*k),
                        [k](uint32_t i) { return ::GetStructureType(*k, i); });
}

float CVarnholtLevel::GetFireTemperatureAt(const C3DVector& point) {
  return m_Fire != nullptr ? m_Fire->GetTemperatureAt(point, true, true) : 0.0f;
}

float CVarnholtLevel::GetAmbientTemperature() {
  return m_Fire != nullptr ? m_Fire->GetAmbientTemperature() : 0.0f;
}

// Reads the world's fire constants rather than m_Fire, so it can answer even while the level has
// no fire.
float CVarnholtLevel::GetMinCombustionHeat() {
  CVarnholtWorld* world = World();
  const FireConstants* k = world != nullptr ? world->GetFireConstants() : nullptr;
  return k != nullptr ? k->Burn.MinCombustionHeat : 0.0f;
}

void CVarnholtLevel::RecalcFuelInBox(const CBox& box) {
  if (m_Fire != nullptr) m_Fire->RecalcFuelInBox(box);
}

float CVarnholtLevel::GetFuelDensityFactor(int32_t fuelType) {
  CVarnholtWorld* world = World();
  const FireConstants* k = world != nullptr ? world->GetFireConstants() : nullptr;
  const FuelRecord* fuel = k != nullptr ? GetFuelRecord(*k, fuelType) : nullptr;
  return fuel != nullptr ? fuel->DensityFactor : 0.0f;
}

float CVarnholtLevel::GetShakeNBakeResistanceFactor() {
  VarnholtGameConstants* k = GetGameConstants();
  return k != nullptr ? k->General.ShakeNBakeResistanceFactor : 1.0f;
}

float CVarnholtLevel::GetAirResistanceFactor() {
  VarnholtGameConstants* k = GetGameConstants();
  return k != nullptr ? k->General.AirResistanceFactor : 1.0f;
}

// Matches by address, not content: the pointer must come from the constants now loaded, and a copy
// of a record gives -1.
int32_t CVarnholtLevel::GetUnitTypeIndex(const void* type) {
  VarnholtGameConstants* k = GetGameConstants();
  if (k == nullptr) return -1;
  for (uint32_t i = 0; i < GetNumUnitTypes(*k); ++i) {
    if (GetUnitType(*k, i) == type) return int32_t(i);
  }
  return -1;
}

uint32_t CVarnholtLevel::GetNumStructureTypes() {
  VarnholtGameConstants* k = GetGameConstants();
  return k != nullptr ? ::GetNumStructureTypes(*k) : 0;
}

const StructureConstants* CVarnholtLevel::GetStructureType(uint32_t index) {
  VarnholtGameConstants* k = GetGameConstants();
  return k != nullptr ? ::GetStructureType(*k, index) : nullptr;
}

const CFootprint* CVarnholtLevel::GetStructureFootprint(uint32_t index) {
  return index < m_Footprints.size() ? &m_Footprints[index] : nullptr;
}

// Needs no null check of its own: without constants the count is 0, the loop does not run and -1
// comes back.
int32_t CVarnholtLevel::GetStructureTypeIndex(const void* type) {
  for (uint32_t i = 0; i < GetNumStructureTypes(); ++i) {
    if (GetStructureType(i) == type) return int32_t(i);
  }
  return -1;
}

void CVarnholtLevel::GetBoomValues(int32_t& count, float& range, float& radius) {
  VarnholtGameConstants* k = GetGameConstants();
  count = k != nullptr ? k->General.BoomCount : 0;
  range = k != nullptr ? k->General.BoomRange : 0.0f;
  radius = k != nullptr ? k->General.BoomRadius : 0.0f;
}

// Each call advances the one generator state held by the world, so an added or dropped call shifts
// the later draws and changes a replay.
float CVarnholtLevel::NextRandom() {
  CVarnholtWorld* world = World();
  return world != nullptr ? world->NextRandom() : 0.0f;
}

bool CVarnholtLevel::FindFreeHelipad(CVNUnit* unit, C3DVector& point, uint32_t& structureId, int32_t& spot,
                                     bool checkOnly) {
  // Naming the base class calls its version directly; a plain call would come back to this method
  // and recurse without end while m_GameLogic is null.
  if (m_GameLogic == nullptr) return CUnitLevel::FindFreeHelipad(unit, point, structureId, spot, checkOnly);
  return m_GameLogic->FindFreeHelipad(unit, point, structureId, spot, checkOnly);
}

bool CVarnholtLevel::ResolveOrderDestination(CVNUnit* unit, C3DVector& point, uint32_t& structureId,
                                             int32_t& spot, int32_t flag) {
  if (m_GameLogic == nullptr)
    return CUnitLevel::ResolveOrderDestination(unit, point, structureId, spot, flag);
  return m_GameLogic->ResolveOrderDestination(unit, point, structureId, spot, flag);
}

uint32_t CVarnholtLevel::GetCommandCenter() {
  return m_GameLogic != nullptr ? m_GameLogic->GetCommandCenter() : kNoObjectId;
}

uint32_t CVarnholtLevel::FindCommandCenter() {
  return m_GameLogic != nullptr ? m_GameLogic->FindCommandCenter() : kNoObjectId;
}

uint32_t CVarnholtLevel::TakeUnitFromPool(uint32_t typeIndex, uint32_t count) {
  return m_GameLogic != nullptr ? m_GameLogic->TakeUnitFromPool(typeIndex, count) : 0;
}
