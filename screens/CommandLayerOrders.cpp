// The command layer's orders: the right click's default order, the group
// move, the work orders along a dragged segment, fire lines, building, the
// scooper strike, healing, boarding and loading carriers, unloading them and
// the paid crew drop. Each gives the able units a new action through their
// AI interface and lets exactly one of them answer.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "fire/FireMatrix.h"
#include "framework/world/GameWorld.h"
#include "platform/rand/Rand.h"
#include "render/scene/MeshInstance.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "units/AirDropAction.h"
#include "units/BackburnAction.h"
#include "units/BuildAction.h"
#include "units/BuildLineAction.h"
#include "units/BuzzAction.h"
#include "units/CargoDropAction.h"
#include "units/CargoPickupAction.h"
#include "units/CarrierUnloadAction.h"
#include "units/CirclePoints.h"
#include "units/HUDInterface.h"
#include "units/MoveToAction.h"
#include "units/NavInterface.h"
#include "units/SplineManager.h"
#include "units/SpotExtinguishAction.h"
#include "units/UnitAction.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"
#include "units/WorkRecord.h"

namespace {

const char* const kScooperMesh = "data/objects/vehicles/superscoop/superscoop.mesh";
const char* const kHotshotMesh = "data/objects/characters/hotshot/hotshot.mesh";

// The unit must not be null; callers look it up and test it before asking.
bool IsAble(const CVNUnit* unit) {
  return unit->GetAction() != nullptr && unit->GetAction()->IsInterruptible();
}

// One of the ordered units, drawn with the C library's generator, answers.
void RandomSpeakerAnswers(const std::vector<CVNUnit*>& ordered) {
  if (ordered.empty()) return;
  // A draw of 7 among three units picks index 1. The empty case has to return earlier, since a
  // remainder by zero is undefined.
  ordered[size_t(plat::rand::Rand()) % ordered.size()]->PlayMoveSound();
}

std::vector<uint32_t> IdsOf(const std::vector<CVNUnit*>& units) {
  std::vector<uint32_t> ids;
  ids.reserve(units.size());
  for (const CVNUnit* unit : units) ids.push_back(unit->GetId());
  return ids;
}

// A carrier's free room, counted without sign as the records keep it.
uint32_t FreeRoom(const CVNUnit* unit) {
  return uint32_t(unit->Type().CarryCapacity) - unit->GetOccupiedCapacity() - unit->GetReservedCapacity();
}

// 2^CargoClass slots; a class outside 0..31 never fits.
uint64_t Need(const CVNUnit* unit) {
  // Class 2 needs 4 slots. The 64-bit result can exceed any 32-bit count of free room, which is
  // what makes the out-of-range value impossible to fit.
  const int32_t cargoClass = unit->Type().CargoClass;
  return cargoClass < 0 || cargoClass > 31 ? UINT64_MAX : uint64_t(1) << cargoClass;
}

// Room and class are separate limits: a class 3 unit needs 8 slots, yet a carrier with 8 free and
// a highest class of 2 still refuses it. The free room is passed in because callers deduct from it
// while they fill a carrier.
bool Fits(const CVNUnit* passenger, const CVNUnit* carrier, uint64_t free) {
  return Need(passenger) <= free && passenger->Type().CargoClass <= carrier->Type().MaxCargoClass;
}

bool IsAircraft(const CVNUnit* unit) {
  return unit->Type().HoverElevation > 0.0f;
}

void GiveAction(CVNUnit* unit, std::unique_ptr<CUnitAction> action) {
  unit->SetActionScript(std::move(action), true);
}

// A new unit of the type at the point, added to the world; null without a
// world.
CVNUnit* CreateUnit(const UnitConstants* type, const C3DVector& at, std::unique_ptr<CUnitAction> action) {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || type == nullptr) return nullptr;
  auto unit = std::make_unique<CVNUnit>();
  COrientation o;
  o.SetIdentity();
  o.position = at;
  unit->Init(o, type);
  // The action is given before the world is told, so the unit already has its job when the world
  // first sees it.
  GiveAction(unit.get(), std::move(action));
  CVNUnit* raw = unit.release();  // the world owns it from here
  world->NotifyNewObject(raw, kNoObjectId);
  return raw;
}

}  // namespace

// --- the default order ---

void CCommandLayer::IssueTargetedOrder(const C3DVector& point) {
  // Tries the possible meanings of a right click in a fixed order, and the first that applies ends
  // the search: spraying a fire, boarding a carrier, healing, joining a planned fire line and, if
  // nothing else fits, moving. A new meaning has to be placed with care, since it hides all those
  // below it.
  CVarnholtLevel* level = Level();
  if (level == nullptr) return;
  CFireMatrix* fire = level->GetFire();
  if (fire != nullptr && fire->GetIntensityAt(point, 0) > 0.0f) {
    // Start and end are the same point, so the units work one spot with a radius of 10.0. The
    // click ends here even when no selected unit can spray.
    OrderSpray(point, point, 10.0f);
    return;
  }
  CVNUnit* carrier = nullptr;
  std::vector<CVNUnit*> passengers;
  if (FindCarrierFor(m_CursorPoint, m_Selection, carrier, passengers)) {
    BoardCarrier(carrier, passengers);
    return;
  }
  if (CVNStructure* structure = CUnitLevel::GetStructure(GetStructureAt(m_CursorPoint))) {
    const int32_t kinds[] = {kSpotVehicleHealPoint, kSpotHeliSpot, kSpotHelicopterHealPoint};
    const int32_t spot = structure->FindFreeSpotOfKinds(kinds, 3, kNoObjectId);
    const StructureSpot* s = spot >= 0 ? structure->GetSpot(spot) : nullptr;
    passengers.clear();
    if (s != nullptr && FindCarrierFor(s->transform.position, m_Selection, carrier, passengers)) {
      BoardCarrier(carrier, passengers);
      return;
    }
  }
  if (OrderHeal(m_Selection, point, true) != kNoObjectId) {
    // OrderHeal plays no sound itself, so the first unit that still exists answers here.
    for (uint32_t id : m_Selection) {
      if (CVNUnit* unit = CUnitLevel::GetUnit(id)) {
        unit->PlayMoveSound();
        break;
      }
    }
    return;
  }
  CSplineManager* splines = level->GetSplineManager();
  if (splines != nullptr && level->HasLiveGameLogic()) {
    float best = FLT_MAX;
    int32_t bestLine = -1;
    // Only lines that have a work record can be joined. The nearest is kept, and it counts only
    // within 4.0 of the cursor; farther away the click is an ordinary move.
    for (const WorkRecord& record : level->GetGameLogic()->GetWorkRecords()) {
      C3DVector nearest;
      float fraction = 0.0f;
      const float d = splines->FindNearestLinePoint(record.plannedLine, m_CursorPoint, nearest, fraction);
      if (d < best) {
        best = d;
        bestLine = record.plannedLine;
      }
    }
    if (bestLine != -1 && best < 4.0f) {
      OrderFireLine(bestLine);
      return;
    }
  }
  OrderMove(point);
}

// --- movement ---

void CCommandLayer::OrderMove(const C3DVector& target) {
  // Spreads the group over rings around the target so the units do not all head for one point. The
  // first takes the centre and ring k has a radius of 2.5 * k with places about 2.5 apart: 6 on
  // the first ring, 12 on the second. Ten units fill the centre, all 6 of the first ring and 3 of
  // the second.
  const size_t n = m_Selection.size();
  std::vector<C3DVector> points{target};
  for (int32_t k = 1; points.size() < n; ++k) {
    const float r = 2.5f * float(k);
    const size_t ring = size_t(std::floor(r * 6.2831855f * 0.4f));
    MakeCirclePoints(target, r, int32_t(std::min(ring, n - points.size())), points);
  }
  std::vector<CVNUnit*> ordered;
  bool found = false, anyAble = false;
  size_t i = 0;
  for (uint32_t id : m_Selection) {
    // The index moves on even for an id that no longer resolves, so places and ids stay in step.
    const C3DVector& at = points[i++];
    CVNUnit* unit = CUnitLevel::GetUnit(id);
    if (unit == nullptr) continue;
    found = true;
    if (IsAble(unit)) {
      anyAble = true;
      CNavInterface* nav = unit->GetNavInterface();
      if (nav == nullptr || !nav->CanReach(m_CursorPoint)) continue;
      GiveAction(unit, std::make_unique<CMoveToAction>(at));
      ordered.push_back(unit);
    } else {
      // A unit in flight takes the move as what it does once safe.
      std::unique_ptr<CUnitAction> move = std::make_unique<CMoveToAction>(at);
      unit->TryRetargetAction(move);
    }
  }
  RandomSpeakerAnswers(ordered);
  // If no id resolved there is nobody to order, so neither marker nor refusal is shown.
  if (!found) return;
  if (m_PointMarker != nullptr) {
    COrientation o;
    o.SetIdentity();
    o.position = target;
    m_PointMarker->SetLocalTransform(o);
    m_PointMarker->SetAnimation("idle", true, 1.0f, 0.0f, 0.0f);
  }
  m_ShowPointMarker = true;
  // The two messages tell the causes apart: units were free to act but none could reach the place,
  // or none could be interrupted.
  if (ordered.empty()) ShowRefusal(anyAble ? "Cant Reach Too Rough" : "Cannot Comply", 5.0f);
}

// --- work orders ---

namespace {

// The kind picks both the rate that DoesWork tests and the action that GiveWork creates.
enum class WorkKind { kChainsaw, kSpray, kBurn };

bool DoesWork(const UnitConstants& t, WorkKind kind) {
  switch (kind) {
    case WorkKind::kChainsaw:
      return t.ChainsawClearRate > 0.0f;
    case WorkKind::kSpray:
      return t.SpotDegreesPerSecond > 0.0f;
    case WorkKind::kBurn:
      return t.BurnDegreesPerSecond > 0.0f;
  }
  return false;
}

// Gives every able unit that does this kind of work its own action over the same segment and
// appends it to ordered. The caller can therefore tell from an empty list that nobody took the
// job. The radius is not used for burning.
void GiveWork(const ObjectIdSet& selection, WorkKind kind, const C3DVector& from, const C3DVector& to,
              float radius, std::vector<CVNUnit*>& ordered) {
  for (uint32_t id : selection) {
    CVNUnit* unit = CUnitLevel::GetUnit(id);
    if (unit == nullptr || !DoesWork(unit->Type(), kind) || !IsAble(unit)) continue;
    switch (kind) {
      case WorkKind::kChainsaw:
        GiveAction(unit, std::make_unique<CBuzzAction>(from, to, radius));
        break;
      case WorkKind::kSpray:
        GiveAction(unit, std::make_unique<CSpotExtinguishAction>(from, to, radius));
        break;
      case WorkKind::kBurn:
        GiveAction(unit, std::make_unique<CBackburnAction>(from, to));
        break;
    }
    ordered.push_back(unit);
  }
}

}  // namespace

void CCommandLayer::OrderCutTrees(const C3DVector& from, const C3DVector& to, float radius) {
  std::vector<CVNUnit*> ordered;
  GiveWork(m_Selection, WorkKind::kChainsaw, from, to, radius, ordered);
  if (ordered.empty()) return;
  RandomSpeakerAnswers(ordered);
  // The record takes colour, radius and mode from the layer's own state, so this must run while
  // the mode that set them is still active. Nothing is recorded when no unit took the work.
  if (CVarnholtLevel* level = Level(); level != nullptr && level->HasLiveGameLogic())
    level->GetGameLogic()->RecordOrder(from, to, m_OrderRadius, m_OrderColor, IdsOf(ordered), m_CommandMode);
}

void CCommandLayer::OrderSpray(const C3DVector& from, const C3DVector& to, float radius) {
  std::vector<CVNUnit*> ordered;
  GiveWork(m_Selection, WorkKind::kSpray, from, to, radius, ordered);
  if (ordered.empty()) return;
  RandomSpeakerAnswers(ordered);
  if (CVarnholtLevel* level = Level(); level != nullptr && level->HasLiveGameLogic())
    level->GetGameLogic()->RecordOrder(from, to, m_OrderRadius, m_OrderColor, IdsOf(ordered), m_CommandMode);
}

void CCommandLayer::OrderBackburn(const C3DVector& from, const C3DVector& to) {
  std::vector<CVNUnit*> ordered;
  GiveWork(m_Selection, WorkKind::kBurn, from, to, 0.0f, ordered);
  if (ordered.empty()) return;
  RandomSpeakerAnswers(ordered);
  if (CVarnholtLevel* level = Level(); level != nullptr && level->HasLiveGameLogic())
    level->GetGameLogic()->RecordOrder(from, to, m_OrderRadius, m_OrderColor, IdsOf(ordered), m_CommandMode);
}

// Serves two cases. The line just drawn has no work record yet and gets one here; a line that
// already has one is simply joined by more units. A line that is neither is ignored.
void CCommandLayer::OrderFireLine(int32_t lineId) {
  CVarnholtLevel* level = Level();
  if (level == nullptr || !level->HasLiveGameLogic()) return;
  CGameLogic* logic = level->GetGameLogic();
  WorkRecord* record = logic->FindWorkRecord(lineId);
  if (lineId == m_PreviewLineId && lineId != -1 && record == nullptr) {
    // The trail type must be read before the preview is cleared, because clearing overwrites
    // m_LineTrailType.
    record = logic->CreateWorkRecord(lineId, int32_t(m_LineTrailType));
    if (record == nullptr) return;
    // The work record owns the line now: let go of it without removing it.
    ClearOrderPreview(UINT32_MAX, -1, false);
  }
  if (record == nullptr) return;
  VarnholtGameConstants* k = GetGameConstants();
  const bool vehicleLine = k != nullptr && record->trailType == k->General.FirelineVehicleType;
  std::vector<CVNUnit*> ordered;
  for (uint32_t id : m_Selection) {
    CVNUnit* unit = CUnitLevel::GetUnit(id);
    if (unit == nullptr || !(unit->Type().FuelClearRate > 0.0f) || !IsAble(unit)) continue;
    // Vehicles normally work only vehicle lines and crews on foot only the others. The wide mode
    // lifts this rule, so a mixed selection builds together even though a single vehicle has made
    // the trail a vehicle one. The caller must therefore keep the mode set until this has run.
    if ((unit->Type().IsVehicle != 0) != vehicleLine && m_CommandMode != kModeWideLine) continue;
    GiveAction(unit, std::make_unique<CBuildLineAction>(lineId));
    ordered.push_back(unit);
  }
  RandomSpeakerAnswers(ordered);
}

void CCommandLayer::OrderBuild(uint32_t structureId) {
  CVNStructure* structure = CUnitLevel::GetStructure(structureId);
  if (m_Selection.empty() || structure == nullptr) return;
  bool first = true;
  for (uint32_t id : m_Selection) {
    CVNUnit* unit = CUnitLevel::GetUnit(id);
    if (unit == nullptr || !(unit->Type().BuildRate > 0.0f) || !IsAble(unit)) continue;
    // The spot is looked up anew for each builder and linked before the next one asks, so that two
    // builders do not share it. When the spots run out, the remaining units keep what they were
    // doing.
    const int32_t spot = structure->FindEmptySpot(kSpotBuildPoint);
    if (spot < 0 || unit->Type().HoverElevation != 0.0f) continue;
    // A spot the unit held elsewhere is released first, so the new link does not leave the old one
    // behind.
    if (unit->HasDestinationLink()) unit->ReleaseSpot();
    unit->LinkToSpot(structureId, spot);
    GiveAction(unit,
               std::make_unique<CBuildAction>(structure->GetSpot(spot)->transform.position, structureId));
    if (first) unit->PlayMoveSound();
    first = false;
  }
}

void CCommandLayer::OrderScooperDrop(const C3DVector& from, const C3DVector& to) {
  C3DVector start, end;
  // The limits were set on entering the mode. The aircraft is created at the unclamped start of
  // the drag, but its drop and the record use the clamped segment.
  ClampOrderSegment(from, to, m_MinOrderLength, m_MaxOrderLength, start, end);
  CVarnholtLevel* level = Level();
  const UnitConstants* type = level != nullptr ? level->FindUnitTypeByMesh(kScooperMesh) : nullptr;
  CVNUnit* unit = CreateUnit(type, from, std::make_unique<CAirDropAction>(start, end));
  // A missing level leaves the type null and so the unit null as well, which is why the code after
  // this return can use level and type without testing them.
  if (unit == nullptr) {
    SetCommandMode(kModeNone);
    return;
  }
  unit->PlayMoveSound();
  unit->m_RemovalFlag = 1;
  SetCommandMode(kModeNone);
  if (!level->HasLiveGameLogic()) return;
  CGameLogic* logic = level->GetGameLogic();
  // The cost is taken only now, once the aircraft exists.
  logic->SetMoney(logic->GetMoney() - type->ResourceCost);
  unit->m_PoolFlag = 1;
  // The mode has already been reset, so the record is given the strike's mode by name. The radius
  // and colour are still those of the strike, because leaving a mode does not clear them.
  logic->RecordOrder(start, end, m_OrderRadius, m_OrderColor, {unit->GetId()}, kModeScooperStrike);
}

// --- carriers ---

bool CCommandLayer::FindCarrierFor(const C3DVector& point, const ObjectIdSet& ids, CVNUnit*& carrier,
                                   std::vector<CVNUnit*>& passengers) {
  carrier = CUnitLevel::GetUnit(PickUnit(point));
  // On the ground means below 1.0: an aircraft hovering at 1.0 takes nobody.
  if (carrier == nullptr || FreeRoom(carrier) == 0 || !(carrier->GetAltitude() < 1.0f)) return false;
  // Passengers are taken in the order of the set and each one reduces the room for the rest. With
  // 8 slots and units of classes 2, 3 and 1, the first takes 4, the second needs 8 and is passed
  // over, and the third takes 2, leaving 2.
  uint64_t free = FreeRoom(carrier);
  for (uint32_t id : ids) {
    CVNUnit* unit = CUnitLevel::GetUnit(id);
    // A carrier is never its own passenger: boarding itself would end the
    // very action that is starting.
    if (unit == nullptr || unit == carrier || !Fits(unit, carrier, free)) continue;
    free -= Need(unit);
    passengers.push_back(unit);
  }
  // The carrier may be set even when the result is false, so callers must go by the result.
  // Whether the passengers can be interrupted is left to BoardCarrier.
  return !passengers.empty();
}

bool CCommandLayer::CollectUnloaders(const C3DVector& point, const ObjectIdSet& ids,
                                     std::vector<CVNUnit*>& out) {
  CVarnholtLevel* level = Level();
  if (level == nullptr) return false;
  for (uint32_t id : ids) {
    CVNUnit* unit = CUnitLevel::GetUnit(id);
    // Reserved room counts as cargo here, so a carrier whose passengers are still on their way is
    // collected too.
    if (unit == nullptr || !HoldsCargo(unit)) continue;
    C3DVector target = point;
    uint32_t structure = kNoObjectId;
    int32_t spot = -1;
    if (level->ResolveOrderDestination(unit, target, structure, spot, 0)) out.push_back(unit);
  }
  return !out.empty();
}

void CCommandLayer::ClickBoard() {
  CVNUnit* carrier = nullptr;
  std::vector<CVNUnit*> passengers;
  // A refused click leaves the mode on, so the player can try another carrier at once.
  if (!FindCarrierFor(m_CursorPoint, m_Selection, carrier, passengers)) {
    ShowRefusal("Invalid Target", 5.0f);
    return;
  }
  BoardCarrier(carrier, passengers);
}

// The able passengers walk to the carrier; the first of them answers.
void CCommandLayer::BoardCarrier(CVNUnit* carrier, const std::vector<CVNUnit*>& passengers) {
  // Passengers that cannot be interrupted are passed over and keep their action. The mode ends
  // even if nobody could obey.
  bool first = true;
  for (CVNUnit* unit : passengers) {
    if (!IsAble(unit)) continue;
    GiveAction(unit, std::make_unique<CCargoPickupAction>(carrier->GetId(), carrier->GetPosition()));
    if (first) unit->PlayLoadingSound();
    first = false;
  }
  SetCommandMode(kModeNone);
}

void CCommandLayer::ClickGroupLoad() {
  CVarnholtLevel* level = Level();
  if (level == nullptr) return;
  const auto isChinook = [](const CVNUnit* unit) {
    const char* name = unit->Type().Name;
    return name != nullptr && std::string_view(name) == "Chinook";
  };
  // One of these aircraft in the selection changes the roles of the rest: other carriers are then
  // cargo, even those with room of their own.
  bool chinook = false;
  for (uint32_t id : m_Selection) {
    const CVNUnit* unit = CUnitLevel::GetUnit(id);
    if (unit != nullptr && IsAircraft(unit) && isChinook(unit)) chinook = true;
  }
  std::vector<CVNUnit*> carriers, passengers;
  for (uint32_t id : m_Selection) {
    CVNUnit* unit = CUnitLevel::GetUnit(id);
    if (unit == nullptr) continue;
    C3DVector target = m_CursorPoint;
    uint32_t structure = kNoObjectId;
    int32_t spot = -1;
    const bool grounded = unit->Type().HoverElevation == 0.0f;
    if (level->ResolveOrderDestination(unit, target, structure, spot, 0)) {
      // A truck with room and a crew member sort into carrier and passenger. Add a Chinook with
      // room and the truck becomes a passenger beside the crew member, leaving the aircraft as the
      // carrier.
      if (FreeRoom(unit) != 0) {
        (chinook && !isChinook(unit) ? passengers : carriers).push_back(unit);
      } else if (unit->GetContainerId() == kNoObjectId && grounded) {
        passengers.push_back(unit);
      }
    } else if (grounded && unit->Type().IsVehicle != 0 && chinook) {
      // A ground vehicle that finds no destination at the point can still be flown, so it stays a
      // passenger as long as the aircraft is there to lift it.
      passengers.push_back(unit);
    }
  }
  // With no carrier among the selected units, the one under the cursor is used if it has room.
  if (carriers.empty()) {
    CVNUnit* picked = CUnitLevel::GetUnit(PickUnit(m_CursorPoint));
    if (picked != nullptr && FreeRoom(picked) != 0) carriers.push_back(picked);
  }
  if (carriers.empty() || passengers.empty()) {
    ShowRefusal("Invalid Target", 5.0f);
    return;
  }
  for (CVNUnit* carrier : carriers) {
    uint64_t free = FreeRoom(carrier);
    bool first = true;
    // Walking from the back lets an entry be erased without shifting those still to be visited.
    // Erasing also keeps a unit from being promised to two carriers; whoever is left at the end
    // gets no order.
    for (size_t i = passengers.size(); i-- > 0;) {
      CVNUnit* unit = passengers[i];
      if (!Fits(unit, carrier, free) || !IsAble(unit)) continue;
      // The passengers are sent to the clicked point, whereas single boarding sends them to the
      // carrier's position.
      GiveAction(unit, std::make_unique<CCargoPickupAction>(carrier->GetId(), m_CursorPoint));
      if (first) unit->PlayLoadingSound();
      first = false;
      free -= Need(unit);
      passengers.erase(passengers.begin() + std::ptrdiff_t(i));
    }
  }
  SetCommandMode(kModeNone);
}

void CCommandLayer::ClickUnload() {
  CVarnholtLevel* level = Level();
  std::vector<CVNUnit*> unloaders;
  if (level == nullptr || !CollectUnloaders(m_CursorPoint, m_Selection, unloaders)) {
    ShowRefusal("Invalid Target", 5.0f);
    return;
  }
  bool first = true;
  for (CVNUnit* unit : unloaders) {
    if (!IsAble(unit)) continue;
    if (first) unit->PlayMoveSound();
    first = false;
    C3DVector target = m_CursorPoint;
    uint32_t structure = kNoObjectId;
    int32_t spot = -1;
    // Aircraft are given a free helipad near the point and other carriers the destination resolved
    // for them. If neither is found, the unit keeps its present action.
    const bool found = IsAircraft(unit) ? level->FindFreeHelipad(unit, target, structure, spot, false)
                                        : level->ResolveOrderDestination(unit, target, structure, spot, 0);
    if (found) GiveAction(unit, std::make_unique<CCarrierUnloadAction>(target));
  }
  SetCommandMode(kModeNone);
}

void CCommandLayer::ClickCrewDrop() {
  CVarnholtLevel* level = Level();
  if (level == nullptr || !level->HasLiveGameLogic()) return;
  CGameLogic* logic = level->GetGameLogic();
  const UnitConstants* type = level->FindUnitTypeByMesh(kHotshotMesh);
  if (type == nullptr || m_DropCount <= 0) return;
  // The whole drop is priced at once: 4 units at 250.0 each cost 1000.0, and the order is refused
  // unless all of it can be paid.
  const float cost = float(m_DropCount) * type->ResourceCost;
  if (!logic->IsSafeToLand(m_CursorPoint) || logic->GetMoney() < cost) {
    ShowRefusal("Cant Land", 5.0f);
    return;
  }
  const int32_t typeIndex = level->GetUnitTypeIndex(type);
  // The pool is asked before the money is touched, so a drop is not charged unless the pool hands
  // over the full number.
  if (typeIndex < 0 ||
      logic->TakeUnitFromPool(uint32_t(typeIndex), uint32_t(m_DropCount)) != uint32_t(m_DropCount))
    return;
  logic->SetMoney(logic->GetMoney() - cost);
  std::vector<C3DVector> drops;
  // The landing points lie on a circle of radius 13.0 around the cursor, one for each unit paid
  // for.
  MakeCirclePoints(m_CursorPoint, 13.0f, m_DropCount, drops);
  bool first = true;
  for (const C3DVector& drop : drops) {
    // Each unit's drop begins 80.0 above its own landing point.
    const C3DVector from(drop.x, drop.y, drop.z + 80.0f);
    CVNUnit* unit = CreateUnit(type, m_CursorPoint, std::make_unique<CCargoDropAction>(from, -15.0f));
    if (unit == nullptr) continue;
    if (first) unit->PlayMoveSound();
    first = false;
  }
  // The count is used up, so a further click cannot drop the same crew again.
  m_DropCount = 0;
  SetCommandMode(kModeNone);
  // True tells the HUD that the placement was carried out; cancelling with the right button passes
  // false.
  if (CHUDInterface* hud = level->GetHUD()) hud->EndHotshotPlacement(true);
}
