/*
 * Fills the level editor's hook table with functions that look up the current level's fire or
 * command layer, or the game constants, afresh at each call. Nothing found is kept between calls,
 * so hooks registered once go on working when the level changes. When the part asked for is
 * absent, commands do nothing and queries answer zero, null or false, or leave the caller's list
 * as it was.
 */
#include "app/LevelEditServices.h"

#include "editors/leveledit/LevelEditHooks.h"
#include "fire/FireMatrix.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"

namespace {

CFireMatrix* Fire() {
  CVarnholtLevel* level = GetVarnholtLevel();
  return level != nullptr ? level->GetFire() : nullptr;
}

// The cast gives null both for a level with no command layer and for a layer of another type, so
// one null check covers every case.
CCommandLayer* Commands() {
  CVarnholtLevel* level = GetVarnholtLevel();
  return level != nullptr ? dynamic_cast<CCommandLayer*>(level->GetCommandLayer()) : nullptr;
}

}  // namespace

void RegisterLevelEditServices() {
  LevelEditHooks& hooks = GetLevelEditHooks();
  hooks.numUnitTypes = []() -> uint32_t {
    VarnholtGameConstants* k = GetGameConstants();
    return k != nullptr ? GetNumUnitTypes(*k) : 0;
  };
  hooks.unitType = [](uint32_t index) -> const UnitConstants* {
    VarnholtGameConstants* k = GetGameConstants();
    return k != nullptr ? GetUnitType(*k, index) : nullptr;
  };
  hooks.numTrailTypes = []() -> uint32_t {
    VarnholtGameConstants* k = GetGameConstants();
    return k != nullptr ? GetNumTrailTypes(*k) : 0;
  };
  // Either output may be null if the caller does not want it, and on false neither is written. A
  // trail with no name yields an empty string, never a null pointer.
  hooks.trailType = [](uint32_t index, const char** name, int32_t* texture) {
    VarnholtGameConstants* k = GetGameConstants();
    const TrailConstants* trail = k != nullptr ? GetTrailType(*k, index) : nullptr;
    if (trail == nullptr) return false;
    if (name != nullptr) *name = trail->Name != nullptr ? trail->Name : "";
    if (texture != nullptr) *texture = trail->TextureFilename;
    return true;
  };
  hooks.setFireDebugDisplay = [](bool on) {
    if (CFireMatrix* fire = Fire()) fire->SetDebugDisplay(on);
  };
  hooks.igniteRadius = [](const C3DVector& centre, float radius, float heat, bool canopy) {
    if (CFireMatrix* fire = Fire()) fire->IgniteRadius(centre, radius, heat, canopy);
  };
  hooks.extinguishRadius = [](const C3DVector& centre, float radius) {
    if (CFireMatrix* fire = Fire()) fire->ExtinguishRadius(centre, radius);
  };
  hooks.clearAllFire = [] {
    if (CFireMatrix* fire = Fire()) fire->ClearAllFire();
  };
  hooks.resetFireAndWork = [] {
    CVarnholtLevel* level = GetVarnholtLevel();
    // The records are cleared only while the game logic is live; the fire below is tested on its
    // own, so it is reset even when the logic is gone.
    if (level != nullptr && level->HasLiveGameLogic()) {
      level->GetGameLogic()->ClearWorkRecords();
      level->GetGameLogic()->ClearPlannedLines();
    }
    if (CFireMatrix* fire = Fire()) fire->Reset(false);
  };
  hooks.setCommandMode = [](int32_t mode) {
    if (CCommandLayer* commands = Commands()) commands->SetCommandMode(mode);
  };
  hooks.setCursorStructure = [](const StructureConstants* structure) {
    if (CCommandLayer* commands = Commands()) commands->SetPlacement(structure, nullptr, false);
  };
  hooks.cursorStructure = []() -> const StructureConstants* {
    CCommandLayer* commands = Commands();
    return commands != nullptr ? commands->GetPlacementTypes().structure : nullptr;
  };
  hooks.clearOrderPreview = [](uint32_t trailType, int32_t texture, bool removeLine) {
    if (CCommandLayer* commands = Commands()) commands->ClearOrderPreview(trailType, texture, removeLine);
  };
  // Hands out the command layer's stored cursor point without picking again; on false, out keeps
  // its old value.
  hooks.groundPoint = [](C3DVector& out) {
    CCommandLayer* commands = Commands();
    if (commands == nullptr) return false;
    out = commands->m_CursorPoint;
    return true;
  };
  // Appends after whatever out already holds, so a caller who wants the selection alone passes an
  // empty vector.
  hooks.selectedIds = [](std::vector<uint32_t>& out) {
    if (CCommandLayer* commands = Commands())
      out.insert(out.end(), commands->GetSelection().begin(), commands->GetSelection().end());
  };
}
