// Structure placement: the preview follows the cursor (a structure of the
// Command Center snaps onto its parking spots), every position is tested
// against water, other footprints, the Command Center's area, blocked ground
// and slope, and a click builds or refuses with a sound and a message.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/diag/DebugLog.h"
#include "core/resources/ResourceTable.h"
#include "framework/world/GameWorld.h"
#include "render/scene/MeshInstance.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "sound/SoundMan.h"
#include "units/GameGrid.h"
#include "units/StructureConstDef.h"
#include "units/VNStructure.h"

namespace {

// The snap distance from a parking spot.
constexpr float kSnapDistance = 30.0f;
constexpr float kMaxSlope = 0.8f;

// The footprint's rectangle on the ground: the outer edges of its cells
// (the bounds keep a quarter of a cell round the cell centres), so that
// footprints of neighbouring cells share an edge.
struct Rectangle {
  float minX, minY, maxX, maxY;
};

Rectangle CellRectangle(const CFootprint& footprint) {
  const CBox& b = footprint.GetBounds();
  return {b.min.x - 0.25f, b.min.y - 0.25f, b.max.x + 0.25f, b.max.y + 0.25f};
}

bool Intersect(const Rectangle& a, const Rectangle& b) {
  return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

bool Inside(const Rectangle& inner, const Rectangle& outer) {
  return inner.minX >= outer.minX && inner.maxX <= outer.maxX && inner.minY >= outer.minY &&
         inner.maxY <= outer.maxY;
}

bool InWater(const CGameGrid& grid, const C3DVector& point) {
  for (const WaterPart& part : grid.m_WaterParts) {
    const CBox& b = part.bounds;
    if (point.x >= b.min.x && point.x <= b.max.x && point.y >= b.min.y && point.y <= b.max.y) return true;
  }
  return false;
}

void PlayInterfaceSound(const char* path) {
  CGameWorld* world = GetGameWorld();
  CSoundMan* sounds = world != nullptr ? world->GetSoundMan() : nullptr;
  CResourceTable* table = world != nullptr ? world->GetResourceTable() : nullptr;
  if (sounds == nullptr || table == nullptr) return;
  const int32_t id = table->Register(path);
  if (id < 0) {
    DebugPrintf("Sound \"%s\" is missing.\n", path);
    return;
  }
  sounds->PlaySound(id, 0, false, 1.0f, -1);
}

// The level's Command Center: the game rules' last answer, or a fresh
// search when they have none yet (nothing may have asked before the first
// placement) or it is gone.
CVNStructure* CommandCenterOf(CVarnholtLevel* level) {
  if (level == nullptr) return nullptr;
  if (CVNStructure* centre = CUnitLevel::GetStructure(level->GetCommandCenter())) return centre;
  return CUnitLevel::GetStructure(level->FindCommandCenter());
}

}  // namespace

void CCommandLayer::UpdatePlacement() {
  if (m_PlacementMesh == nullptr || m_PlacementStructureType == nullptr) return;
  float cx = 0.0f, cy = 0.0f;
  if (const CShadedMesh* mesh = m_PlacementMesh->m_pSourceMesh) {
    const CBox& box = mesh->GetBounds();
    cx = box.min.x + 0.5f * (box.max.x - box.min.x);
    cy = box.min.y + 0.5f * (box.max.y - box.min.y);
  }
  COrientation r = m_PlacementTransform;
  C3DVector p = m_CursorPoint;
  CVarnholtLevel* level = Level();
  if (m_PlacementStructureType->IndependantBuilding == 0 && level != nullptr) {
    if (CVNStructure* centre = CommandCenterOf(level)) {
      // The Chinook base snaps onto the centre's heavy bays, every other
      // structure of the centre onto its parking spots (the centre itself is
      // only ever the "Command Center", so its own name cannot tell them).
      const char* name = m_PlacementStructureType->Name;
      const bool chinook = name != nullptr && std::strcmp(name, "Chinook Base") == 0;
      const int32_t index = centre->FindNearestParkingSpot(m_CursorPoint.x, m_CursorPoint.y, chinook);
      const StructureSpot* spot = index >= 0 ? centre->GetSpot(index) : nullptr;
      if (spot != nullptr && (spot->transform.position - m_CursorPoint).Length() < kSnapDistance) {
        r = spot->transform;
        p = spot->transform.position;
      }
    }
  }
  m_PlacementTransform = r;
  m_PlacementTransform.position = p - r.rows[0] * cx - r.rows[1] * cy;
  CFootprint placed;
  placed.m_Placement = m_PlacementTransform;
  m_PlacementFootprint.CopyFrom(placed);
  m_PlacementMesh->SetOffsetTransform(m_PlacementTransform, false);
  CheckPlacement();
}

int32_t CCommandLayer::CheckPlacement() {
  CVarnholtLevel* level = Level();
  CGameGrid* grid = level != nullptr ? level->GetPathGrid() : nullptr;
  CFootprint placed;
  placed.m_Placement = m_PlacementTransform;
  m_PlacementFootprint.CopyFrom(placed);
  m_PlacementFootprint.Update();
  m_PlacementFootprint.ResetCellColours();

  std::vector<CPathGridSquare*> squares;
  std::vector<CFootprint*> candidates;
  m_PlacementFootprint.CollectNearbyFootprints(candidates);
  if (grid != nullptr) {
    grid->GetOverlappingGridSquares(&m_PlacementFootprint, squares);
    for (CPathGridSquare* square : squares) grid->GetSquareObjects(square, candidates);
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

  float lowest = FLT_MAX, highest = -FLT_MAX;
  bool water = false;
  for (CPathGridSquare* square : squares) {
    for (int32_t j = 0; j < 2; ++j) {
      for (int32_t i = 0; i < 2; ++i) {
        const C3DVector corner = grid->GetSquareCenter(square->m_Column + i, square->m_Row + j);
        lowest = std::min(lowest, corner.z);
        highest = std::max(highest, corner.z);
        water = water || InWater(*grid, corner);
      }
    }
  }
  if (water) return 4;

  int32_t code = -1;
  DebugPrintf("Testing against %i footprints.\n", int(candidates.size()));
  for (CFootprint* other : candidates) {
    if (other != &m_PlacementFootprint && m_PlacementFootprint.TestAgainstObject(*other)) code = 0;
  }

  const Rectangle f = CellRectangle(m_PlacementFootprint);
  CVNStructure* centre = CommandCenterOf(level);
  if (centre != nullptr && m_PlacementStructureType != nullptr) {
    CFootprint centreFootprint = centre->GetFootprint();
    centreFootprint.Update();
    const Rectangle c = CellRectangle(centreFootprint);
    if (m_PlacementStructureType->IndependantBuilding != 0) {
      if (Intersect(f, c)) code = 1;
    } else if (!Inside(f, c)) {
      code = 2;
    }
  }

  if (level == nullptr || !level->IsEditMode()) {
    if (m_PlacementFootprint.TestAgainstWorldFootprint(grid, true)) code = 0;
    const float d = std::max(f.maxX - f.minX, f.maxY - f.minY);
    if (d != 0.0f && !squares.empty() && (highest - lowest) / d > kMaxSlope) {
      code = 3;
      m_PlacementFootprint.SetCellColours(CColor(255, 0, 0, 128).value);
    }
  }
  return code;
}

void CCommandLayer::ClickPlacement() {
  const int32_t code = CheckPlacement();
  CVarnholtLevel* level = Level();
  CGameWorld* world = GetGameWorld();
  if (code != -1 || world == nullptr) {
    PlayInterfaceSound("data/sounds/ui/cannot_do.wav");
    switch (code) {
      case 1:
        ShowCursorMessage("Cannot place: Overlaps Command Center", 3.0f);
        break;
      case 2:
        ShowCursorMessage("Cannot place: Outside Command Center", 3.0f);
        break;
      case 3:
        ShowRefusal("Cant Place Steep", 3.0f);
        break;
      case 4:
        ShowRefusal("Cant Place Over Water", 3.0f);
        break;
      default:
        ShowRefusal("Cant Place Over Object", 3.0f);
        break;
    }
    return;
  }
  auto structure = std::make_unique<CVNStructure>();
  structure->InitFromType(m_PlacementTransform, m_PlacementStructureType, m_PlacementFootprint, false);
  CVNStructure* placed = structure.release();  // the world owns it from here
  const uint32_t id = world->NotifyNewObject(placed, kNoObjectId);
  placed->Place(m_PlacementUnitType, -1);
  SetPlacement(nullptr, nullptr, false);
  if (level == nullptr || !level->IsEditMode()) {
    OrderBuild(id);
    SetCommandMode(kModeNone);
  }
  PlayInterfaceSound("data/sounds/ui/place_building.wav");
}
