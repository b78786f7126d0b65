/*
 * Runs a field unit from its placement on the ground to its removal. A type record supplies mesh,
 * limits and rates; Init turns it into a scene node, a navigator and a first idle action, and
 * OnAddToWorld then enters the unit in the level's lists and the HUD. Each Tick ages the heat
 * timer, takes energy for flight and fire heat, and may put a danger action in front of the
 * current order before the base tick runs. Idle and danger actions are recycled through one spare
 * slot each. Level, HUD, command layer and sound can be absent, so they are looked up and tested
 * at each use.
 */
#include "units/VNUnit.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/diag/DebugLog.h"
#include "core/resources/ResourceTable.h"
#include "core/materials/MaterialType.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "render/effects/ContactParticles.h"
#include "render/effects/ShadowSet.h"
#include "render/scene/LevelJoints.h"
#include "render/scene/MeshInstance.h"
#include "render/terrain/GroundType.h"
#include "render/terrain/PatchNode.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "sound/SoundMan.h"
#include "units/AirDropAction.h"
#include "units/CommandLayerInterface.h"
#include "units/DangerAction.h"
#include "units/GetHealthAction.h"
#include "units/HUDInterface.h"
#include "units/IdleAction.h"
#include "units/NavInterface.h"
#include "units/RootPath.h"
#include "units/UnitLevel.h"
#include "units/VNStructure.h"

namespace {

// Being a function-local static, the table is built on first use, whatever the order of static
// initialisation. It holds bare pointers and never deletes a mesh, so whoever registers one keeps
// it alive until the entry is erased.
std::unordered_map<int32_t, CShadedMesh*>& MeshTable() {
  static std::unordered_map<int32_t, CShadedMesh*> table;
  return table;
}

CSoundMan* Sound() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetSoundMan() : nullptr;
}

CCommandLayerInterface* Commands() {
  CUnitLevel* level = GetUnitLevel();
  return level != nullptr ? level->GetCommandLayer() : nullptr;
}

CHUDInterface* Display() {
  CUnitLevel* level = GetUnitLevel();
  return level != nullptr ? level->GetHUD() : nullptr;
}

}  // namespace

// Meshes registered through SetTypeMesh win over the resource table. The range test comes after
// that lookup, so a negative index can still be answered by a registered mesh. Null means that
// neither source has one.
CShadedMesh* FindTypeMesh(int32_t resourceIndex) {
  auto found = MeshTable().find(resourceIndex);
  if (found != MeshTable().end()) return found->second;
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || world->GetResourceTable() == nullptr || resourceIndex < 0) return nullptr;
  // The resource table holds loaded meshes as their mesh objects.
  if (CResourceTable::GetTypeFromPath(world->GetResourceTable()->GetPath(resourceIndex) != nullptr
                                          ? world->GetResourceTable()->GetPath(resourceIndex)
                                          : "") != CResourceTable::GetTypeFromPath("x.mesh"))
    return nullptr;
  // The cast is unchecked; it relies on the path test above having turned away resources of other
  // types.
  return static_cast<CShadedMesh*>(world->GetResourceTable()->Get(resourceIndex));
}

// A null mesh removes the registration, after which FindTypeMesh falls back to the resource table
// for that index.
void SetTypeMesh(int32_t resourceIndex, CShadedMesh* mesh) {
  if (mesh == nullptr) {
    MeshTable().erase(resourceIndex);
  } else {
    MeshTable()[resourceIndex] = mesh;
  }
}

// A unit lives in the level's registry: the level ticks it, so it stands
// still whenever the game holds the level (pause, menus, editors).
CVNUnit::CVNUnit() {
  CGameObject::m_Flags |= ObjectFlags::Networked;
}

// Takes the unit out of the lists that refer to it by id, then tears down its own parts. The level
// may already be gone, in which case only the actions, the navigation and the spot are dealt with.
CVNUnit::~CVNUnit() {
  DebugPrintf("Killing Unit with ID %d\n", static_cast<int>(GetId()));
  CUnitLevel* level = GetUnitLevel();
  if (level != nullptr) {
    auto& list = level->GetUnitList();
    list.erase(std::remove(list.begin(), list.end(), GetId()), list.end());
    CHUDInterface* hud = level->GetHUD();
    if (hud != nullptr && m_AlertFlag != 0) hud->RemoveAlert(GetId());
    if (m_PoolFlag != 0 && m_Type != nullptr) {
      const int32_t index = level->GetUnitTypeIndex(m_Type);
      // The HUD is tested last on purpose: the pool must be charged even when there is no display
      // to refresh.
      if (index >= 0 && level->TakeUnitFromPool(uint32_t(index), 1) != 0 && hud != nullptr) {
        hud->RefreshUnitButton(false);
      }
    }
    if (hud != nullptr) hud->m_UnitPanelRefresh = 1;
    if (level->GetCommandLayer() != nullptr) level->GetCommandLayer()->RemoveDangerUnit(GetId());
  }
  // The actions read the navigation while they are deleted.
  SetActionScript(nullptr, true);
  m_Nav.reset();
  if (HoldsSpot()) ReleaseSpot();
}

// Without a type record this answers a shared default record, so callers can read fields without a
// null test. The reference must not be used to change the type.
const UnitConstants& CVNUnit::Type() const {
  static const UnitConstants kNone{};
  return m_Type != nullptr ? *static_cast<const UnitConstants*>(m_Type) : kNone;
}

bool CVNUnit::IsVehicle() const {
  return Type().IsVehicle != 0;
}

// The hover height alone decides, independently of IsVehicle; a type with a height of zero counts
// as a ground unit.
bool CVNUnit::IsAircraft() const {
  return Type().HoverElevation > 0.0f;
}

C3DVector CVNUnit::GetPosition() const {
  return GetTransform().position;
}

COrientation CVNUnit::GetTransform() const {
  if (m_SceneNode == nullptr) return COrientation().SetIdentity();
  return GetWorldTransform();
}

// Before Init has made a scene node there is nothing to move, and the transform is dropped rather
// than remembered.
void CVNUnit::SetTransform(const COrientation& transform) {
  if (m_SceneNode == nullptr) return;
  RefreshBounds(transform);
}

// A unit without navigation reports altitude 0 and therefore passes IsOnGround.
float CVNUnit::GetAltitude() const {
  return m_Nav != nullptr ? m_Nav->GetAltitude() : 0.0f;
}

// Expects to run before the unit joins the world. When the type or its mesh is missing it returns
// early, leaving a unit with no scene node, navigation or action from here; the other methods test
// for those cases.
void CVNUnit::Init(const COrientation& orientation, const UnitConstants* type) {
  SetTypeRecord(type);
  CShadedMesh* mesh = type != nullptr ? FindTypeMesh(type->MeshFilename) : nullptr;
  if (mesh == nullptr) return;
  SetAIName(GetObjectTypeName(*type));
  COrientation placed = orientation;
  CUnitLevel* level = GetUnitLevel();
  C3DVector ground, normal;
  if (level != nullptr && level->GetGround(placed.position.x, placed.position.y, ground, normal)) {
    placed.position = ground;
    // Rebuilds the axes so that up follows the ground while the heading is kept as far as the
    // slope allows. With normal (0.6, 0, 0.8) and heading (1, 0, 0) the side is (0, 0.8, 0),
    // normalised to (0, 1, 0), and the new heading is (0.8, 0, -0.6), pointing down the slope.
    if (type->SnapGroundNormal != 0) {
      C3DVector side = CrossProduct(normal, placed.rows[0]);
      // A heading parallel to the normal gives a cross product of almost no length, which could
      // not be normalised; the world's x axis stands in.
      if (side.Length() < 0.000001f) {
        side.Set(1.0f, 0.0f, 0.0f);
      } else {
        side.Normalize();
      }
      placed.rows[0] = CrossProduct(side, normal);
      placed.rows[1] = side;
      placed.rows[2] = normal;
    }
  }
  CreateMeshInstance(mesh, 0, 0, false);
  if (m_SceneNode == nullptr) return;
  m_SceneNode->SetLocalTransform(placed);
  SetBoundsMode(kBoundsCurrent);

  const CBox bounds = m_SceneNode->GetBounds(true);
  // Measured after the placement above, so a tilt on a slope counts. Bounds 3 high put the overlay
  // at 8.
  m_OverlayHeight = bounds.max.z - bounds.min.z + 5.0f;
  const UnitConstants& t = Type();
  // Units on foot get the small radius, ground vehicles that carry something the middle one;
  // aircraft and vehicles without capacity get the largest.
  if (t.IsVehicle == 0) {
    m_Radius = 1.5f;
  } else if (t.HoverElevation == 0.0f && t.CarryCapacity != 0) {
    m_Radius = 6.0f;
  } else {
    m_Radius = 8.0f;
  }
  m_Nav = std::make_unique<CNavInterface>(this);
  m_Energy = 1.0f;
  m_NavByte = 0;
  m_Water = t.MaxSecondsOfWaterAvailable;
  GiveIdleAction();
  // The unit is not in the world yet, so it must not be listed as idle; OnAddToWorld lists it
  // according to the action it has by then.
  if (CCommandLayerInterface* commands = Commands()) commands->RemoveIdleUnit(GetId());
  // The unit's shadow follows it: the shadow disc, projected onto what lies
  // under the unit and laid on the ground beneath it, every frame.
  if (CGameWorld* world = GetGameWorld(); world != nullptr && world->GetResourceTable() != nullptr) {
    auto* shadow = static_cast<CTexture*>(world->GetResourceTable()->Load("data/textures/shadow.tga"));
    if (shadow != nullptr) {
      SetProjectedShadowFlags(*shadow);
      SetProjectedShadow(shadow);
    }
  }
}

// Moving the spare out empties its slot, so that DisposeActionScript can later put a finished idle
// action back. A reused action has to be renewed first, since it was retired when it was stored.
void CVNUnit::GiveIdleAction() {
  std::unique_ptr<CIdleAction> idle = std::move(m_SpareIdle);
  if (idle == nullptr) {
    idle = std::make_unique<CIdleAction>();
  } else {
    idle->Renew();
  }
  SetActionScript(std::move(idle), true);
}

// Takes ownership of the interrupted order and hands it to the danger action, which keeps it. The
// spare is rearmed with that order instead of allocating in the middle of a tick.
void CVNUnit::GiveDangerAction(std::unique_ptr<CUnitAction> interrupted) {
  std::unique_ptr<CDangerAction> danger = std::move(m_SpareDanger);
  if (danger == nullptr) {
    danger = std::make_unique<CDangerAction>(std::move(interrupted));
  } else {
    danger->Rearm(std::move(interrupted));
  }
  SetActionScript(std::move(danger), false);
}

void CVNUnit::DiscardAction(std::unique_ptr<CUnitAction> action) {
  DisposeActionScript(std::move(action));
}

// Owns the script it is given: what does not fit a free spare slot is deleted on return. At most
// one idle and one danger action are kept, so a second of either kind is simply destroyed.
void CVNUnit::DisposeActionScript(std::unique_ptr<CAIActionScript> script) {
  // A kept action is done with as the deleted one would be: off the idle
  // list, and a danger action's kept order is dropped.
  if (auto* idle = dynamic_cast<CIdleAction*>(script.get()); idle != nullptr && m_SpareIdle == nullptr) {
    idle->Retire();
    m_SpareIdle.reset(static_cast<CIdleAction*>(script.release()));
  } else if (auto* danger = dynamic_cast<CDangerAction*>(script.get());
             danger != nullptr && m_SpareDanger == nullptr) {
    std::unique_ptr<CUnitAction> kept = danger->Retire();
    m_SpareDanger.reset(static_cast<CDangerAction*>(script.release()));
    // The slot is filled before this call, so a danger action nested in the kept order cannot
    // overwrite it. An idle action kept as the order can still go to the idle slot.
    if (kept != nullptr) DisposeActionScript(std::move(kept));
  }
}

void CVNUnit::OnAddToWorld(bool active) {
  CVNBaseObject::OnAddToWorld(active);
  CUnitLevel* level = GetUnitLevel();
  if (level == nullptr) return;
  // Paired with the erase in the destructor, which removes every entry with this id.
  level->GetUnitList().push_back(GetId());
  // What the unit's ticks will need is made now: the danger action it is
  // given when threatened, and room among the level's routes for its own.
  if (m_SpareDanger == nullptr) m_SpareDanger = std::make_unique<CDangerAction>(CUnitAction::Unarmed{});
  // The flag keeps the unit from being counted twice among the route users if it is added to the
  // world again.
  if (!m_HoldsRouteRoom && m_Nav != nullptr) {
    if (CRootPath* root = m_Nav->GetRootPath()) {
      root->AddRouteUser();
      m_HoldsRouteRoom = true;
    }
  }
  if (CCommandLayerInterface* commands = level->GetCommandLayer()) {
    if (GetActionKind() == kActionIdle) {
      commands->AddIdleUnit(GetId());
    } else {
      commands->RemoveIdleUnit(GetId());
    }
    // A unit made inside a carrier is not drawn on its own.
    if (m_ContainerId == kNoObjectId) commands->AddOverlayObject(GetId());
  }
  if (CHUDInterface* hud = level->GetHUD()) {
    C3DVector position = GetPosition();
    position.z = 0.0f;
    // The map marks a civilian in full green (kind 1) and the player's own
    // units in pale green (kind 2).
    const bool civilian = strcasecmp(GetObjectTypeName(Type()), "civilian") == 0;
    hud->AddAlert(GetId(), civilian ? 1 : 2, position);
  }
}

// A type without a tank answers 0 instead of dividing by zero.
float CVNUnit::GetWaterFraction() {
  const float most = Type().MaxSecondsOfWaterAvailable;
  return most == 0.0f ? 0.0f : m_Water / most;
}

bool CVNUnit::UsesWater() {
  return Type().MaxSecondsOfWaterAvailable != 0.0f;
}

// Stores the value unclamped; callers keep the range. The panel is refreshed only when the tank
// changes between empty and not empty: 5 to 3 leaves it alone, 3 to 0 refreshes it.
void CVNUnit::SetWater(float seconds) {
  const bool was = m_Water != 0.0f;
  m_Water = seconds;
  if (was != (m_Water != 0.0f)) {
    if (CHUDInterface* hud = Display()) {
      hud->m_UnitPanelRefresh = 1;
    }
  }
}

void CVNUnit::ApplyFlightDrain(float seconds) {
  // Copied out of the packed record: std::max would bind references to
  // fields that need not be aligned.
  const float minLevel = Type().WorkEnergyMinLevel;
  // Flight stops draining at the floor but never lifts energy up to it. With a floor of 0.3, a
  // drain of 0.02 takes 0.31 to 0.3, while a unit that heat has already brought to 0.1 stays at
  // 0.1.
  if (m_Energy > minLevel) m_Energy = std::max(m_Energy - seconds * Type().WorkEnergyDrain, minLevel);
}

// Blends from the type's low scalar at no energy to 1 at full energy. A scalar of 0.4 and energy
// 0.5 give 0.4 + 0.5 * 0.6 = 0.7.
float CVNUnit::GetWorkEfficiency() const {
  const float low = Type().LowEnergyActionScalar;
  return low + m_Energy * (1.0f - low);
}

void CVNUnit::RechargeAtCamp(float seconds) {
  const UnitConstants& t = Type();
  m_HeatTimer = 9999.0f;
  m_Energy += seconds * t.CampEnergyRechargeRate;
  if (m_Energy >= 1.0f) m_Energy = 1.0f;
  // Water refills at 200 times the energy rate, so a rate of 0.05 adds 10 per second, and an
  // overshoot is cut back to the type's maximum. Types without a tank are skipped, or their water
  // would grow without a limit.
  if (UsesWater()) {
    SetWater(m_Water + seconds * t.CampEnergyRechargeRate * 200.0f);
    if (GetWaterFraction() >= 1.0f) SetWater(t.MaxSecondsOfWaterAvailable);
  }
}

// Stops the previous voice first so that lines of one unit do not overlap; -1 marks that no voice
// is held.
void CVNUnit::PlayMoveSound() {
  if (CSoundMan* sound = Sound(); sound != nullptr && m_VoiceHandle != -1) sound->StopSound(m_VoiceHandle);
  m_VoiceHandle = -1;
  PlayVoice(Type().MoveSoundFilename);
}

void CVNUnit::PlayLoadingSound() {
  if (CSoundMan* sound = Sound(); sound != nullptr && m_VoiceHandle != -1) sound->StopSound(m_VoiceHandle);
  m_VoiceHandle = -1;
  PlayVoice(Type().LoadingSoundFilename);
}

CUnitAction* CVNUnit::GetAction() const {
  return dynamic_cast<CUnitAction*>(GetActionScript());
}

// Answers -1 both for no script and for a script that is not a unit action.
int32_t CVNUnit::GetActionKind() const {
  CUnitAction* action = GetAction();
  return action != nullptr ? action->GetKind() : -1;
}

bool CVNUnit::IsOnGround() const {
  return GetAltitude() <= 1.0f;
}

// Judged by the spot recorded for the unit, not by its distance from it. A structure that no
// longer exists or an index without a spot answers false.
bool CVNUnit::IsAtHealSpot() const {
  if (m_SpotStructure == kNoObjectId || m_SpotIndex == -1) return false;
  CVNStructure* structure = CUnitLevel::GetStructure(m_SpotStructure);
  if (structure == nullptr) return false;
  const StructureSpot* spot = structure->GetSpot(m_SpotIndex);
  return spot != nullptr && (spot->kind == 4 || spot->kind == 5 || spot->kind == 6);
}

// The test for units on foot comes first, so hover height matters only among vehicles.
int32_t CVNUnit::GetHealSpotKind() const {
  if (!IsVehicle()) return kSpotHealPoint;
  if (IsAircraft()) return kSpotHelicopterHealPoint;
  return kSpotVehicleHealPoint;
}

// Picks a heal spot, gives the order to go there and reserves it. Returns the structure's id, or
// kNoObjectId when nothing suits, in which case the current action and spot are untouched.
uint32_t CVNUnit::SendToHeal() {
  CUnitLevel* level = GetUnitLevel();
  if (level == nullptr || m_Nav == nullptr) return kNoObjectId;
  const int32_t kind = GetHealSpotKind();
  uint32_t chosen = kNoObjectId;
  int32_t chosenSpot = -1;
  // These types may use their home structure only; neither distance nor reachability is checked
  // for it.
  if (Type().HealsAtBaseOnly != 0) {
    CVNStructure* home = CUnitLevel::GetStructure(m_HomeId);
    if (home == nullptr) return kNoObjectId;
    chosenSpot = home->FindFreeSpot(kind, GetId());
    if (chosenSpot < 0) return kNoObjectId;
    chosen = m_HomeId;
  } else {
    const C3DVector position = GetPosition();
    float best = 99999.9f;
    const uint32_t commandCenter = level->GetCommandCenter();
    for (uint32_t id : level->GetStructureList()) {
      CVNStructure* structure = CUnitLevel::GetStructure(id);
      if (structure == nullptr) continue;
      // A unit with a home passes over structures that have others assigned, unless it is that
      // home, and also a command centre with nobody assigned. A unit without a home considers the
      // whole list.
      if (m_HomeId != kNoObjectId) {
        if (!structure->GetAssigned().empty() && id != m_HomeId) continue;
        if (structure->GetAssigned().empty() && id == commandCenter) continue;
      }
      const int32_t spot = structure->FindFreeSpot(kind, kind == kSpotHealPoint ? kNoObjectId : GetId());
      if (spot < 0) continue;
      const C3DVector target = structure->GetPosition();
      const float dx = target.x - position.x, dy = target.y - position.y;
      const float distance = std::sqrt(dx * dx + dy * dy);
      // Distance is flat, ignoring height, and a tie keeps the earlier structure. The route query
      // stands second so that it is asked only for a structure that would beat the best so far.
      if (distance < best && m_Nav->CanReach(target)) {
        best = distance;
        chosen = id;
        chosenSpot = spot;
      }
    }
  }
  if (chosen == kNoObjectId) return kNoObjectId;
  SetActionScript(std::make_unique<CGetHealthAction>(chosen, chosenSpot), true);
  // The old spot has to be given up before the new one is reserved; the other way round, the
  // release would hit the new reservation.
  if (HoldsSpot()) ReleaseSpot();
  ReserveSpot(chosen, chosenSpot);
  return chosen;
}

// Slips a new order behind a danger action that cannot be interrupted, to be taken up in place of
// the one it kept. True means the action was moved from; on false the caller still owns it. A kept
// stranded action is not replaced.
bool CVNUnit::TryRetargetAction(std::unique_ptr<CUnitAction>& action) {
  CUnitAction* current = GetAction();
  if (current == nullptr || current->IsInterruptible() || current->GetKind() != kActionDanger) return false;
  auto* danger = static_cast<CDangerAction*>(current);
  CUnitAction* kept = danger->GetKeptAction();
  if (kept != nullptr && kept->GetKind() == kActionStranded) return false;
  danger->SetKeptAction(std::move(action));
  return true;
}

void CVNUnit::Tick(float seconds) {
  CUnitLevel* level = GetUnitLevel();
  CCommandLayerInterface* commands = level != nullptr ? level->GetCommandLayer() : nullptr;
  const float before = m_HeatTimer;
  m_HeatTimer += seconds;
  // Comparing the timer before and after the step makes this fire once, on the tick that crosses
  // ten seconds without heat: 9.98 plus 0.05 crosses, the next tick does not.
  if (before < 10.0f && m_HeatTimer >= 10.0f && commands != nullptr) commands->RemoveDangerUnit(GetId());

  const float altitude = GetAltitude();
  if (altitude > 10.0f) ApplyFlightDrain(seconds);

  // A carried unit takes no heat and does not flee.
  if (m_ContainerId == kNoObjectId && level != nullptr) {
    const UnitConstants& t = Type();
    const C3DVector position = GetPosition();
    const float temperature = level->GetFireTemperatureAt(position);
    if (temperature > t.HeatEnergyArmor) {
      const float excess = temperature - t.HeatEnergyArmor;
      float factor = 1.0f;
      CUnitAction* action = GetAction();
      // Sheltering is tested before altitude, so the two factors are never multiplied together.
      if (action != nullptr && action->GetKind() == kActionDanger &&
          static_cast<CDangerAction*>(action)->IsSheltering()) {
        factor = level->GetShakeNBakeResistanceFactor();
      } else if (altitude > 10.0f) {
        factor = level->GetAirResistanceFactor();
      }
      // Only heat above the armour counts. With temperature 300, armour 100, drain 0.001, factor
      // 0.5 and a step of 0.1 the loss is 200 * 0.001 * 0.5 * 0.1 = 0.01. The clamp lets energy
      // land exactly on zero, which the flee test below compares against.
      m_Energy = std::max(m_Energy - excess * t.HeatEnergyDrain * factor * seconds, 0.0f);
      m_HeatTimer = 0.0f;
      if (GetCondition() <= 0.2f && commands != nullptr) commands->AddDangerUnit(GetId());
    }
    // An aircraft on or near the ground uses the level's combustion heat as its limit instead of
    // its own armour. Higher up, heat alone does not make a unit flee; only spent energy does.
    const float limit = IsAircraft() && altitude < 1.0f ? level->GetMinCombustionHeat() : t.HeatEnergyArmor;
    const bool flee = m_Energy == 0.0f || (temperature > limit && altitude < 1.0f);
    CUnitAction* action = GetAction();
    if (flee && action != nullptr && (action->IsInterruptible() || action->GetKind() == kActionStranded)) {
      // The old script is taken out alive rather than discarded, because the danger action keeps
      // it. The downcast is sound since GetAction has just recognised this same script as a unit
      // action.
      std::unique_ptr<CAIActionScript> old = SetActionScript(nullptr, false);
      GiveDangerAction(std::unique_ptr<CUnitAction>(static_cast<CUnitAction*>(old.release())));
    }
  }

  BaseTick(seconds);
  RaiseGroundContact(seconds);
  // A living unit is not left without an action at the end of a tick; a script that ended is
  // followed by idling.
  if (GetActionScript() == nullptr && !IsDead()) GiveIdleAction();
}

// Applies to ground vehicles that are driving under their own navigation; carried, dead and
// hovering ones raise nothing.
void CVNUnit::RaiseGroundContact(float seconds) {
  if (m_Nav == nullptr || m_ContainerId != kNoObjectId || !IsVehicle() || IsAircraft() || IsDead()) return;
  const float top = Type().MaxTravelSpeed;
  const float speed = m_Nav->GetState() == kNavMoving ? m_Nav->GetSpeed() : 0.0f;
  // Written as negated comparisons so that NaN is turned away as well as zero, which also guards
  // the division by the top speed further down.
  if (!(top > 0.0f) || !(speed > 0.0f) || GetAltitude() > 1.0f) return;
  CGameWorld* world = GetGameWorld();
  CGameLevel* level = world != nullptr ? world->GetLevel() : nullptr;
  CContactParticles* contacts = level != nullptr ? level->m_ContactParticles.get() : nullptr;
  CRenderablePatchGrid* grid = level != nullptr ? level->GetPatchGrid() : nullptr;
  if (contacts == nullptr || grid == nullptr || grid->GetRoot() == nullptr) return;
  // The ground's material: that of the ground type of the patch under the
  // vehicle.
  const C3DVector position = GetPosition();
  const float xy[2] = {position.x, position.y};
  const auto* patch = dynamic_cast<const CRenderablePatchSquare*>(grid->GetRoot()->FindPatchAt(xy, false, 0));
  const auto& types = grid->GetGroundTypes();
  // The patch's index is checked against both ends of the type list before it is used; a patch
  // without a valid ground type raises nothing.
  if (patch == nullptr || patch->GetGroundType() < 0 || size_t(patch->GetGroundType()) >= types.size())
    return;
  const int32_t material = types[size_t(patch->GetGroundType())]->materialType;
  if (material < 0) return;
  // Looked up once, on the first call that gets this far, and shared by all units.
  static const uint32_t wheels = FindMaterialType("DEFAULT_WHEEL");
  // Strength is the share of top speed: 5 out of 20 passes 0.25.
  contacts->EmitAtContact(kContactRolling, uint32_t(material), wheels, position, speed / top, seconds,
                          m_ContactOwed);
}

void CVNUnit::RenderShadow(CRenderContext* context) {
  // The command layer draws the unit (RenderOverlay) with its markers, from
  // the overlay list the scene refills each frame; a carried unit is not
  // drawn at all.
  (void)context;
  if (m_ContainerId != kNoObjectId) return;
  if (CCommandLayerInterface* commands = Commands()) commands->AddOverlayObject(GetId());
}

void CVNUnit::RenderOverlay(CRenderContext* context) {
  // Names the base class because the unit's own RenderShadow only queues it for the overlay, and
  // calling that here would draw nothing.
  CBody::RenderShadow(context);
  if (CNavInterface::s_Debug && m_Nav != nullptr) m_Nav->Render(context);
}

// Widens the bounds while an action draws beyond the mesh, since bounds of the mesh alone would
// not cover the effect. In other cases the body's own bounds are used.
void CVNUnit::UpdateBounds() {
  if (m_SceneNode == nullptr) return;
  CBox box;
  bool own = false;
  if (auto* drop = dynamic_cast<CAirDropAction*>(GetAction()); drop != nullptr && drop->IsDropping()) {
    // The bomber's water falls along the whole line.
    const float radius =
        m_SceneNode->m_pSourceMesh != nullptr ? m_SceneNode->m_pSourceMesh->GetRadius() : 0.0f;
    // Starts from a box around the unit and stretches it to both ends of the drop line. Without a
    // source mesh the radius is 0 and the box starts as a point.
    box.SetFromCenterRadius(GetPosition(), m_SceneNode->GetWorldScale() * radius);
    box.ExtendToPoint(drop->GetFrom());
    box.ExtendToPoint(drop->GetTo());
    own = true;
  }
  if (CUnitAction* action = GetAction();
      action != nullptr && action->GetKind() == kActionExtinguish && Type().SpotCanopy != 0) {
    const float radius =
        m_SceneNode->m_pSourceMesh != nullptr ? m_SceneNode->m_pSourceMesh->GetRadius() : 0.0f;
    box.SetFromCenterRadius(GetPosition(), m_SceneNode->GetWorldScale() * radius);
    // The margin is added on top of the scaled mesh radius and is not scaled itself.
    box.Grow(kSpotCanopyReach);
    own = true;
  }
  if (!own) {
    CBody::UpdateBounds();
    return;
  }
  NotifyHierarchy(box);
}
