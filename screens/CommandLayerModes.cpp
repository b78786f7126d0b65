// The command layer's modes: what the selection can be ordered to do, what
// entering a mode prepares, whether a point is a valid target, the cursor
// image of a mode and the units that take part.

#include <algorithm>
#include <memory>

#include "fire/FireMatrix.h"
#include "framework/cursor/MouseCursor.h"
#include "framework/world/GameWorld.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "units/GetHealthAction.h"
#include "units/NavInterface.h"
#include "units/SplineManager.h"
#include "units/UnitAction.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace {

const char* const kScooperMesh = "data/objects/vehicles/superscoop/superscoop.mesh";

CColor Opaque(uint8_t red, uint8_t green, uint8_t blue) {
  return CColor(red, green, blue, 255);
}

// A unit that can take an order now: alive, its action interruptible.
CVNUnit* AbleUnit(uint32_t id) {
  CVNUnit* unit = CUnitLevel::GetUnit(id);
  if (unit == nullptr || unit->GetAction() == nullptr || !unit->GetAction()->IsInterruptible())
    return nullptr;
  return unit;
}

// A type whose maximum is zero has no tank and is never held back by water; a type with a tank
// needs some left.
bool HasWaterOrNoTank(CVNUnit* unit) {
  return unit->Type().MaxSecondsOfWaterAvailable == 0.0f || unit->GetWaterSeconds() != 0.0f;
}

// The need doubles with each class: class 0 takes 1 slot and class 3 takes 8. The shift is done in
// 64 bits so that class 31 stays positive, and a class outside 0 to 31 gets a need no carrier can
// meet.
int64_t CargoNeed(int32_t cargoClass) {
  return cargoClass < 0 || cargoClass > 31 ? INT64_MAX : int64_t(1) << cargoClass;
}

}  // namespace

// Room reserved for passengers still on their way counts like room already filled. With a capacity
// of 8, 2 occupied and 1 reserved, 5 is less than 8 and the unit holds cargo; with nothing
// occupied or reserved, 8 is not less than 8.
bool CCommandLayer::HoldsCargo(const CVNUnit* unit) {
  const uint32_t capacity = uint32_t(unit->Type().CarryCapacity);
  return capacity - unit->GetOccupiedCapacity() - unit->GetReservedCapacity() < capacity;
}

// Whatever the old mode had open is torn down before the new one is prepared, and that includes
// removing its preview line. A caller that wants to keep the line must first let go of it through
// ClearOrderPreview with removeLine false. The result is false only when a line mode finds no unit
// that can dig.
bool CCommandLayer::SetCommandMode(int32_t mode) {
  ClearOrderPreview(UINT32_MAX, -1, true);
  SetPlacement(nullptr, nullptr, false);
  m_LineAnchored = false;
  m_CommandMode = mode;
  SetCursorForMode(mode, true);
  m_MinOrderLength = 0.0f;
  m_MaxOrderLength = kNoMaxOrderLength;
  // A mode outside this range needs no preparation, so the cleanup above is the whole job.
  if (mode < 1 || mode >= kCommandModeCount) return true;

  VarnholtGameConstants* k = GetGameConstants();
  switch (mode) {
    // Entering this mode already sends the units to heal, each through its own SendToHeal. The
    // mode stays on afterwards, even when nobody could go, so that a click can still name a
    // structure.
    case kModeHeal: {
      bool sent = false;
      for (uint32_t id : m_Selection) {
        CVNUnit* unit = CUnitLevel::GetUnit(id);
        if (unit == nullptr || unit->SendToHeal() == kNoObjectId) continue;
        if (!sent) unit->PlayMoveSound();
        sent = true;
      }
      if (!sent) ShowRefusal("Cant Reach", 5.0f);
      break;
    }
    case kModeNarrowLine:
    case kModeWideLine: {
      bool diggers = false, vehicle = false;
      for (uint32_t id : m_Selection) {
        CVNUnit* unit = CUnitLevel::GetUnit(id);
        if (unit == nullptr || !(unit->Type().FuelClearRate > 0.0f)) continue;
        diggers = true;
        // A single vehicle among the diggers decides the trail for the whole line, in the narrow
        // mode as well as the wide one.
        vehicle = vehicle || unit->Type().IsVehicle != 0;
      }
      if (!diggers) {
        m_CommandMode = kModeNone;
        return false;
      }
      int32_t trail = -1, texture = -1;
      if (k != nullptr) {
        trail = vehicle                   ? k->General.FirelineVehicleType
                : mode == kModeNarrowLine ? k->General.FirelineNarrowType
                                          : k->General.FirelineMediumType;
        texture = k->General.FirelinePendingTexture;
      }
      // This second call stores the trail and texture chosen for the line. Without the constants
      // the trail is -1, which becomes the largest unsigned value and so matches no trail type.
      ClearOrderPreview(uint32_t(trail), texture, true);
      break;
    }
    case kModeCutTrees:
    case kModeSpray:
    case kModeBackburn: {
      m_OrderRadius = 0.0f;
      for (uint32_t id : m_Selection) {
        CVNUnit* unit = CUnitLevel::GetUnit(id);
        if (unit == nullptr) continue;
        const UnitConstants& t = unit->Type();
        const float radius = mode == kModeCutTrees ? t.ChainsawActionRadius
                             : mode == kModeSpray  ? t.SpotActionRadius
                                                   : t.BurnRadius;
        // The widest reach in the selection wins: units with 3.0 and 5.0 give an order radius of
        // 5.0. The value starts from zero so that the radius of an earlier mode cannot win.
        m_OrderRadius = std::max(m_OrderRadius, radius);
      }
      m_OrderColor = mode == kModeCutTrees ? Opaque(255, 255, 0)
                     : mode == kModeSpray  ? Opaque(0, 255, 255)
                                           : Opaque(255, 0, 0);
      break;
    }
    case kModeScooperStrike: {
      CVarnholtLevel* level = Level();
      // The aircraft is not among the selected units but is created when the order is given, so
      // its radius has to come from the type.
      if (const UnitConstants* scooper = level != nullptr ? level->FindUnitTypeByMesh(kScooperMesh) : nullptr)
        m_OrderRadius = scooper->SpotRadius;
      m_OrderColor = Opaque(0, 255, 255);
      if (k != nullptr) {
        // OrderScooperDrop clamps the dragged segment to these two limits; the other modes keep
        // the open limits set at the top.
        m_MinOrderLength = k->General.MinWorkRegionLength;
        m_MaxOrderLength = k->General.MaxWorkRegionLength;
      }
      break;
    }
    case kModeCrewDrop:
      m_OrderRadius = 5.0f;
      m_OrderColor = Opaque(0, 255, 255);
      break;
    case kModeRemoveStructures: {
      // DeselectObject takes ids out of m_Selection, which would upset a walk over the set itself,
      // so a copy is walked.
      const ObjectIdSet selected = m_Selection;
      for (uint32_t id : selected) {
        CVNStructure* structure = CUnitLevel::GetStructure(id);
        if (structure == nullptr) continue;
        // Deselected while it still resolves, so its flag, the set and the
        // display follow; a dead structure no longer resolves.
        DeselectObject(id);
        structure->MarkDead();
        structure->m_RemovalFlag = 1;
      }
      break;
    }
    default:
      break;
  }
  return true;
}

// Forgets the planned line and its points and sets the trail for the next one. With removeLine
// false the line stays in the spline manager for whoever owns it next, and only this layer's hold
// on it ends. Passing UINT32_MAX as the trail leaves the next line without a texture.
void CCommandLayer::ClearOrderPreview(uint32_t trailType, int32_t texture, bool removeLine) {
  CVarnholtLevel* level = Level();
  if (m_PreviewLineId != -1) {
    CSplineManager* splines = level != nullptr ? level->GetSplineManager() : nullptr;
    if (removeLine && splines != nullptr) splines->RemovePlannedLine(m_PreviewLineId);
    m_PreviewLineId = -1;
  }
  m_PlannedLineEnd = C3DVector(0.0f, 0.0f, 0.0f);
  m_LinePoints.clear();
  m_LineTrailType = trailType;
  m_LineTexture = -1;
  VarnholtGameConstants* k = GetGameConstants();
  // The range test has to come before GetTrailType. A texture of -1 means the trail type's own
  // texture is used.
  if (k != nullptr && trailType < GetNumTrailTypes(*k))
    m_LineTexture = texture != -1 ? texture : GetTrailType(*k, trailType)->TextureFilename;
}

// Collects what at least one able unit can do, so a mixed selection offers the union of its units'
// commands. The modes are appended to out in ascending order and out is not cleared first.
void CCommandLayer::GetAvailableCommands(std::vector<int32_t>& out) {
  bool flags[kCommandModeCount] = {};
  int32_t maxHold = -1, minClass = 9999;
  CVNUnit* maxHoldUnit = nullptr;
  CVNUnit* minClassUnit = nullptr;
  for (uint32_t id : m_Selection) {
    CVNUnit* unit = AbleUnit(id);
    if (unit == nullptr) continue;
    const UnitConstants& t = unit->Type();
    // The walk remembers the carrier that takes the highest class and the unit of the lowest
    // class. Both comparisons are strict, so the first unit met wins a tie.
    if (t.CarryCapacity != 0 && t.MaxCargoClass > maxHold) {
      maxHold = t.MaxCargoClass;
      maxHoldUnit = unit;
    }
    if (t.CargoClass < minClass) {
      minClass = t.CargoClass;
      minClassUnit = unit;
    }
    flags[1] = flags[2] = flags[3] = flags[4] = true;
    if (t.FuelClearRate > 0.0f) {
      flags[kModeWideLine] = true;
      // Vehicles that dig offer only the wide line, while diggers on foot offer both.
      if (t.IsVehicle == 0) flags[kModeNarrowLine] = true;
    }
    if (t.ChainsawClearRate > 0.0f) flags[kModeCutTrees] = true;
    if (t.SpotDegreesPerSecond > 0.0f && HasWaterOrNoTank(unit)) flags[kModeSpray] = true;
    if (t.BurnDegreesPerSecond > 0.0f) flags[kModeBackburn] = true;
    if (HoldsCargo(unit)) flags[kModeUnload] = true;
    if (t.CargoClass <= 3) flags[kModeBoard] = true;
    if (t.BuildRate > 0.0f) flags[kModeBuild] = true;
  }
  // A carrier and someone it can take: the group loads into its own
  // carriers instead of boarding one.
  if (maxHoldUnit != minClassUnit && maxHold >= 0 && minClass <= maxHold) {
    // A truck taking classes up to 2, selected with a crew member of class 0, gives maxHold 2 and
    // minClass 0 and so the group load. A truck selected alone is both the carrier and the lowest
    // class; the two pointers are then equal and it is not offered to itself.
    flags[kModeGroupLoad] = true;
    flags[kModeBoard] = false;
  }
  for (int32_t mode = 0; mode < kCommandModeCount; ++mode) {
    if (flags[mode]) out.push_back(mode);
  }
}

// The spacing of 1.0 keeps the release of a click from repeating the point its press has just
// added. The first point has nothing to be too close to.
bool CCommandLayer::CanAddLinePoint(const C3DVector& point) const {
  return m_LinePoints.empty() || (point - m_LinePoints.back()).Length() >= 1.0f;
}

// Answers whether the order would find a target at the point, without giving any order. Not every
// mode looks at ids: boarding, group loading and unloading walk m_Selection instead.
bool CCommandLayer::CanOrderAt(const ObjectIdSet& ids, int32_t mode, const C3DVector& point) {
  CVarnholtLevel* level = Level();
  CGameLogic* logic = level != nullptr && level->HasLiveGameLogic() ? level->GetGameLogic() : nullptr;
  CFireMatrix* fire = level != nullptr ? level->GetFire() : nullptr;
  switch (mode) {
    case kModeNone:
    case kModeEditorLine:
    case kModeBuild:
    case kModeBuildOther:
      return true;
    case kModeHeal:
      return OrderHeal(ids, point, false) != kNoObjectId;
    case kModeNarrowLine:
    case kModeWideLine:
      for (uint32_t id : ids) {
        CVNUnit* unit = CUnitLevel::GetUnit(id);
        if (unit == nullptr) continue;
        if (unit->GetNavInterface() != nullptr && unit->GetNavInterface()->CanReach(point)) return true;
        if (CanAddLinePoint(point)) return false;
      }
      return false;
    case kModeCutTrees: {
      if (logic == nullptr) return false;
      m_Scratch.m_Burnables.clear();
      // Both corners are the same point, so the order radius alone gives the searched box its
      // size. The scratch list is shared between calls and must be emptied first.
      logic->CollectBurnablesInBox(point, point, m_OrderRadius, m_Scratch.m_Burnables, true, true);
      return !m_Scratch.m_Burnables.empty();
    }
    case kModeSpray: {
      bool canopy = false, spray = false;
      for (uint32_t id : ids) {
        CVNUnit* unit = CUnitLevel::GetUnit(id);
        if (unit == nullptr) continue;
        if (unit->Type().SpotCanopy != 0 && unit->GetWaterSeconds() != 0.0f) canopy = true;
        if (HasWaterOrNoTank(unit)) spray = true;
      }
      if (fire == nullptr) return false;
      // One unit that reaches the canopy and has water left is enough to measure the heat there;
      // otherwise the reading leaves the canopy out. A target is valid only when hotter than its
      // surroundings, so cold ground is refused.
      const float heat = canopy  ? fire->GetTemperatureAt(point, true, true)
                         : spray ? fire->GetTemperatureAt(point, false, true)
                                 : 0.0f;
      return heat > fire->GetAmbientTemperature();
    }
    case kModeBackburn: {
      const bool anyUnit =
          std::any_of(ids.begin(), ids.end(), [](uint32_t id) { return CUnitLevel::GetUnit(id) != nullptr; });
      return anyUnit && fire != nullptr && fire->GetFuelInRadius(point, 1.0f, true, true, -1) != 0.0f;
    }
    case kModeScooperStrike: {
      const UnitConstants* scooper = level != nullptr ? level->FindUnitTypeByMesh(kScooperMesh) : nullptr;
      const bool canopy = scooper != nullptr && scooper->SpotCanopy != 0;
      return fire != nullptr && fire->GetTemperatureAt(point, canopy, true) > fire->GetAmbientTemperature();
    }
    case kModeCrewDrop:
      return logic != nullptr && logic->IsSafeToLand(point);
    case kModeBoard: {
      if (m_Selection.empty()) return false;
      CVNUnit* carrier = CUnitLevel::GetUnit(PickUnit(point));
      if (carrier == nullptr) return false;
      // An aircraft more than 0.5 above the ground cannot be boarded. The test is limited to types
      // that hover, so the altitude of a ground carrier plays no part.
      if (carrier->Type().HoverElevation > 0.0f && carrier->GetAltitude() > 0.5f) return false;
      const int64_t room = carrier->GetFreeCapacity();
      const C3DVector at = carrier->GetPosition();
      for (uint32_t id : m_Selection) {
        CVNUnit* unit = CUnitLevel::GetUnit(id);
        if (unit == nullptr) continue;
        const int32_t cargoClass = unit->Type().CargoClass;
        const int64_t need = cargoClass == 0 ? 1 : 2 * int64_t(cargoClass);
        if (need > room || carrier->Type().MaxCargoClass < cargoClass) continue;
        if (unit->GetNavInterface() != nullptr && unit->GetNavInterface()->CanReach(at)) return true;
      }
      return false;
    }
    case kModeGroupLoad: {
      // The first pass gathers the most free room, the smallest need and the lowest class over the
      // selection, so the second can pass over a carrier without trying every pair. With 4 slots
      // free and classes 1 and 3, the needs are 2 and 8, and the smaller one fits.
      int64_t maxFree = 0, minNeed = INT64_MAX;
      int32_t minClass = INT32_MAX;
      for (uint32_t id : m_Selection) {
        CVNUnit* unit = CUnitLevel::GetUnit(id);
        if (unit == nullptr) continue;
        maxFree = std::max(maxFree, unit->GetFreeCapacity());
        minNeed = std::min(minNeed, CargoNeed(unit->Type().CargoClass));
        minClass = std::min(minClass, unit->Type().CargoClass);
      }
      if (maxFree <= 0 || level == nullptr) return false;
      CVNUnit* picked = CUnitLevel::GetUnit(PickUnit(point));
      for (uint32_t id : m_Selection) {
        CVNUnit* unit = CUnitLevel::GetUnit(id);
        if (unit == nullptr) continue;
        const UnitConstants& t = unit->Type();
        if (t.CarryCapacity <= 0 || t.MaxCargoClass < minClass || minNeed > maxFree) continue;
        // Each unit starts from fresh copies, so nothing the call writes for one unit carries over
        // to the next.
        C3DVector target = point;
        uint32_t structure = kNoObjectId;
        int32_t spot = -1;
        if (level->ResolveOrderDestination(unit, target, structure, spot, 0)) return true;
        if (picked != nullptr && picked->GetFreeCapacity() >= CargoNeed(t.CargoClass) &&
            picked->Type().MaxCargoClass >= t.CargoClass)
          return true;
      }
      return false;
    }
    case kModeUnload: {
      if (level == nullptr) return false;
      for (uint32_t id : m_Selection) {
        CVNUnit* unit = CUnitLevel::GetUnit(id);
        // This asks for cargo actually on board, which is stricter than HoldsCargo, where reserved
        // room is enough.
        if (unit == nullptr || unit->GetCargo().empty()) continue;
        C3DVector target = point;
        uint32_t structure = kNoObjectId;
        int32_t spot = -1;
        const bool found = unit->Type().HoverElevation > 0.0f
                               ? level->FindFreeHelipad(unit, target, structure, spot, false)
                               : level->ResolveOrderDestination(unit, target, structure, spot, 0);
        if (found) return true;
      }
      return false;
    }
    default:
      return false;
  }
}

// The mode's number doubles as the number of its cursor image. The modes in the long group fall
// back to image 0 over an invalid target, the scooper, editor line and building modes ignore
// valid, and a mode not listed leaves the cursor as it is.
void CCommandLayer::SetCursorForMode(int32_t mode, bool valid) {
  CGameWorld* world = GetGameWorld();
  CMouseCursor* cursor = world != nullptr ? world->GetMouseCursor() : nullptr;
  if (cursor == nullptr) return;
  // The level editor keeps the plain arrow whatever is asked.
  if (GetOwnerLevel() != nullptr && GetOwnerLevel()->IsEditMode()) {
    cursor->Setup(0);
    return;
  }
  switch (mode) {
    case kModeNone:
      cursor->Setup(0);
      break;
    case kModeNarrowLine:
    case kModeWideLine:
    case kModeCutTrees:
    case kModeSpray:
    case kModeBackburn:
    case kModeCrewDrop:
    case kModeBoard:
    case kModeGroupLoad:
    case kModeUnload:
      cursor->Setup(valid ? mode : 0);
      break;
    case kModeScooperStrike:
    case kModeEditorLine:
    case kModeBuild:
    case kModeBuildOther:
      cursor->Setup(mode);
      break;
    default:
      break;
  }
}

// Adds to ids without clearing it, so units already in the set stay even if they do not fit the
// mode.
void CCommandLayer::CollectUnitsForMode(int32_t mode, ObjectIdSet& ids) {
  m_Scratch.m_Ids.clear();
  CollectUnitsForMode(mode, m_Scratch.m_Ids);
  ids.insert(m_Scratch.m_Ids.begin(), m_Scratch.m_Ids.end());
}

// Makes the set equal to the list by walking both in step, touching only the ids that differ. The
// list must be in ascending order. For {1, 3, 5} and the list 3, 4: 1 is erased, 3 is kept, 4 goes
// in before 5, and 5 is erased once the list has run out.
void CCommandLayer::SyncIdSet(ObjectIdSet& set, const std::vector<uint32_t>& sorted) {
  auto it = set.begin();
  size_t i = 0;
  while (it != set.end() || i < sorted.size()) {
    if (i == sorted.size() || (it != set.end() && *it < sorted[i])) {
      it = set.erase(it);
    } else if (it == set.end() || sorted[i] < *it) {
      // Only the list index moves on here; the iterator stays on the larger id, which has yet to
      // be compared with the next entry.
      set.insert(it, sorted[i++]);
    } else {
      ++it, ++i;
    }
  }
}

// Appends the able units that would take part, in the order of the selection. The rules follow
// GetAvailableCommands with two differences: a sprayer counts even with an empty tank, and
// unloading takes only aircraft. A mode without a case yields no units.
void CCommandLayer::CollectUnitsForMode(int32_t mode, std::vector<uint32_t>& ids) {
  for (uint32_t id : m_Selection) {
    CVNUnit* unit = AbleUnit(id);
    if (unit == nullptr) continue;
    const UnitConstants& t = unit->Type();
    bool takes = false;
    switch (mode) {
      case kModeNarrowLine:
      case kModeWideLine:
        takes = t.FuelClearRate > 0.0f;
        break;
      case kModeCutTrees:
        takes = t.ChainsawClearRate > 0.0f;
        break;
      case kModeSpray:
        takes = t.SpotDegreesPerSecond > 0.0f;
        break;
      case kModeBackburn:
        takes = t.BurnDegreesPerSecond > 0.0f;
        break;
      case kModeBoard:
        takes = t.CargoClass <= 3;
        break;
      case kModeUnload:
        takes = HoldsCargo(unit) && t.HoverElevation > 0.0f;
        break;
      case kModeBuild:
        takes = t.BuildRate > 0.0f;
        break;
      default:
        break;
    }
    if (takes) ids.push_back(id);
  }
}

// With giveOrders false this is a trial run that returns at the first unit that could go, which is
// how CanOrderAt uses it. The structure is looked up under m_CursorPoint, while point matters only
// in the search for a helipad. The result is the id of a structure that takes a unit, or
// kNoObjectId.
uint32_t CCommandLayer::OrderHeal(const ObjectIdSet& ids, const C3DVector& point, bool giveOrders) {
  (void)ids;  // the selection itself is walked
  CVarnholtLevel* level = Level();
  CVNStructure* s = CUnitLevel::GetStructure(GetStructureAt(m_CursorPoint));
  if (level == nullptr || s == nullptr) return kNoObjectId;
  const int32_t healKinds[] = {kSpotHealPoint, kSpotVehicleHealPoint, kSpotHelicopterHealPoint};
  // The clicked structure needs a free healing spot of some kind before any unit is looked at, and
  // that holds for vehicles redirected to their base as well.
  if (s->FindFreeSpotOfKinds(healKinds, 3, kNoObjectId) < 0) return kNoObjectId;
  const uint32_t sid = s->GetId();
  uint32_t result = kNoObjectId;
  const ObjectIdSet selected = m_Selection;
  for (uint32_t id : selected) {
    CVNUnit* unit = CUnitLevel::GetUnit(id);
    if (unit == nullptr) continue;
    const bool healing = unit->GetActionKind() == kActionGetHealth;
    if (healing || unit->GetAction() == nullptr || !unit->GetAction()->IsInterruptible()) {
      // A unit already being healed makes the click a success but keeps its running action.
      if (healing) result = sid;
      continue;
    }
    const UnitConstants& t = unit->Type();
    int32_t spot = -1;
    bool found = false;
    if (t.IsVehicle == 0) {
      spot = s->FindFreeSpot(kSpotHealPoint, kNoObjectId);
      found = spot >= 0;
    } else if (t.HoverElevation <= 0.0f) {
      spot = s->FindFreeSpot(kSpotVehicleHealPoint, id);
      found = spot >= 0;
    } else {
      C3DVector pad = point;
      uint32_t padId = kNoObjectId;
      int32_t padSpot = -1;
      // An aircraft needs a free helipad to land on and also a free helicopter healing point at
      // the clicked structure.
      found = level->FindFreeHelipad(unit, pad, padId, padSpot, false) &&
              s->FindFreeSpot(kSpotHelicopterHealPoint, id) >= 0;
      spot = padSpot;
    }
    if (found) {
      C3DVector target = s->GetPosition();
      uint32_t structure = kNoObjectId;
      int32_t destinationSpot = -1;
      if (!level->ResolveOrderDestination(unit, target, structure, destinationSpot, 1)) continue;
      // A type that heals only at its base is accepted by its home structure alone. Other units
      // get in if the structure has nobody assigned or already holds a reservation for them.
      const bool accepted = t.HealsAtBaseOnly != 0 ? unit->GetHomeId() == sid
                                                   : s->GetAssigned().empty() || s->HasReservation(id);
      if (!accepted) continue;
      if (!giveOrders) return sid;
      unit->SetActionScript(std::make_unique<CGetHealthAction>(sid, spot), true);
      // The old spot must be given up before the new link is made, or it would stay taken by a
      // unit that has left it.
      if (unit->HasDestinationLink()) unit->ReleaseSpot();
      unit->LinkToSpot(sid, spot);
      result = sid;
      continue;
    }
    // A vehicle sent to the Command Center goes to its own base instead.
    CVNStructure* base = CUnitLevel::GetStructure(unit->GetHomeId());
    // Reached only when no spot was found above; a unit that had a spot but was not accepted has
    // already been passed over and is not redirected.
    if (sid != level->GetCommandCenter() || t.IsVehicle == 0 || base == nullptr) continue;
    C3DVector target = base->GetPosition();
    uint32_t structure = kNoObjectId;
    int32_t destinationSpot = -1;
    if (!level->ResolveOrderDestination(unit, target, structure, destinationSpot, 1)) continue;
    // The trial run names the base here, not the clicked structure, because that is where the
    // vehicle would go.
    if (!giveOrders) return base->GetId();
    const int32_t baseSpot = base->FindFreeSpotOfKinds(healKinds, 3, id);
    unit->SetActionScript(std::make_unique<CGetHealthAction>(base->GetId(), baseSpot), true);
    if (unit->HasDestinationLink()) unit->ReleaseSpot();
    unit->LinkToSpot(base->GetId(), baseSpot);
    result = base->GetId();
  }
  return result;
}
