#pragma once
// What the level edit layer needs of the layers above the editors: the unit
// and trail types of the game constants, the fire, the game rules' records
// and the command layer's placement modes. The program fills these in at
// start-up; until it has, each answers as a level without them would (no
// types, no fire, no command layer).

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"

struct StructureConstants;
struct UnitConstants;

struct LevelEditHooks {
  // The unit types, in table order.
  uint32_t (*numUnitTypes)() = nullptr;
  const UnitConstants* (*unitType)(uint32_t index) = nullptr;
  // The trail types: the name and the texture field a new trail takes;
  // false for an index without one.
  uint32_t (*numTrailTypes)() = nullptr;
  bool (*trailType)(uint32_t index, const char** name, int32_t* texture) = nullptr;

  // The fire.
  void (*setFireDebugDisplay)(bool on) = nullptr;
  void (*igniteRadius)(const C3DVector& centre, float radius, float heat, bool canopy) = nullptr;
  void (*extinguishRadius)(const C3DVector& centre, float radius) = nullptr;
  void (*clearAllFire)() = nullptr;
  // The rules' work records and planned lines go, and the whole fire
  // starts again.
  void (*resetFireAndWork)() = nullptr;

  // The command layer: the pending mode (0 selection, 16 trail laying, 18
  // structure placement), the structure to place (null resets the cursor;
  // the layer drops it after each placement), the next trail's type, the
  // ground point under the cursor and the selected ids.
  void (*setCommandMode)(int32_t mode) = nullptr;
  void (*setCursorStructure)(const StructureConstants* structure) = nullptr;
  const StructureConstants* (*cursorStructure)() = nullptr;
  void (*clearOrderPreview)(uint32_t trailType, int32_t texture, bool removeLine) = nullptr;
  bool (*groundPoint)(C3DVector& out) = nullptr;
  void (*selectedIds)(std::vector<uint32_t>& out) = nullptr;
};

LevelEditHooks& GetLevelEditHooks();
