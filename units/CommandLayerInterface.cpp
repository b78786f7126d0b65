/*
 * Connects a command layer with its level and host, and finds the structure under a point. A layer
 * that goes first clears the level's reference to it.
 */
#include "units/CommandLayerInterface.h"

#include "core/math/3DVector.h"
#include "units/UnitLevel.h"
#include "units/VNStructure.h"

CCommandLayerInterface::~CCommandLayerInterface() {
  if (m_OwnerLevel != nullptr) m_OwnerLevel->SetCommandLayer(nullptr);
}

CommandLayerFactory GetCommandLayerFactory() {
  return GetUnitsHost().commandLayer;
}

uint32_t GetStructureAt(const C3DVector& point) {
  CUnitLevel* level = GetUnitLevel();
  if (level == nullptr) return kNoObjectId;
  const uint32_t centre = level->GetCommandCenter();
  bool inCentre = false;
  for (uint32_t id : level->GetStructureList()) {
    CVNStructure* structure = CUnitLevel::GetStructure(id);
    if (structure == nullptr) continue;
    const CBox& box = structure->m_Bounds;
    if (!IsBetween(point.x, box.min.x, box.max.x) || !IsBetween(point.y, box.min.y, box.max.y)) continue;
    if (id != centre) return id;
    // The centre is only remembered while the search goes on, so a structure on its ground wins
    // whichever is listed first.
    inCentre = true;
  }
  return inCentre ? centre : kNoObjectId;
}
