#include "units/VNStructure.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "units/HUD.h"
#include "units/MoveToAction.h"
#include "units/UnitLevel.h"
#include "units/VNUnit.h"

namespace {

// Tested in this order: "HealPoint" is tested after the longer names that
// end in it.
const struct {
  const char* name;
  int32_t kind;
} kSpotNames[] = {
    {"StartPoint", kSpotStartPoint},
    {"ParkingSpot", kSpotParkingSpot},
    {"ChinookParkingSpot", kSpotChinookParkingSpot},
    {"HeliSpot", kSpotHeliSpot},
    {"VehicleHealPoint", kSpotVehicleHealPoint},
    {"HelicopterHealPoint", kSpotHelicopterHealPoint},
    {"HealPoint", kSpotHealPoint},
    {"BuildPoint", kSpotBuildPoint},
};

}  // namespace

int32_t SpotKindOfMarker(const char* name) {
  if (name == nullptr) return -1;
  for (const auto& entry : kSpotNames) {
    if (std::strncmp(name, entry.name, std::strlen(entry.name)) == 0) return entry.kind;
  }
  return -1;
}

CVNStructure::CVNStructure() {
  CGameObject::m_Flags |= ObjectFlags::Networked | ObjectFlags::InWorldTable;
}

CVNStructure::~CVNStructure() {
  CUnitLevel* level = GetUnitLevel();
  if (level != nullptr) {
    auto& list = level->GetStructureList();
    list.erase(std::remove(list.begin(), list.end(), GetId()), list.end());
    if (CHUD* hud = level->GetHUD(); hud != nullptr && m_AlertFlag != 0) {
      hud->RemoveAlert(GetId());
      hud->m_UnitPanelRefresh = 1;
    }
  }
  if (HoldsSpot()) ReleaseSpot();
  m_Spots.clear();
  m_GridEntrances.clear();
}

void CVNStructure::OnAddToWorld(bool active) {
  CVNBaseObject::OnAddToWorld(active);
  if (CUnitLevel* level = GetUnitLevel()) level->GetStructureList().push_back(GetId());
}

const StructureConstants& CVNStructure::Type() const {
  static const StructureConstants kNone{};
  return m_Type != nullptr ? *static_cast<const StructureConstants*>(m_Type) : kNone;
}

C3DVector CVNStructure::GetPosition() const {
  return m_SceneNode != nullptr ? GetWorldTransform().position : C3DVector();
}

float CVNStructure::GetCondition() {
  if (m_RemainingBuildTime > 0.0f) {
    const float total = Type().BuildTime;
    return total == 0.0f ? 1.0f : 1.0f - m_RemainingBuildTime / total;
  }
  return 1.0f - m_Damage;
}

void CVNStructure::Tick(float seconds) {
  BaseTick(seconds);
  if (m_Operational != 0 && m_RemainingBuildTime > 0.0f) {
    m_Operational = 0;
    LockSpots();
  } else if (m_Operational == 0 && m_RemainingBuildTime <= 0.0f && m_Damage == 0.0f) {
    m_Operational = 1;
    UnlockSpots();
  }
}

void CVNStructure::AddSpot(int32_t kind, const COrientation& transform, const COrientation& useTransform) {
  auto spot = std::make_unique<StructureSpot>();
  spot->kind = uint32_t(kind);
  spot->transform = transform;
  spot->useTransform = useTransform;
  m_Spots.push_back(std::move(spot));
}

const StructureSpot* CVNStructure::GetSpot(int32_t index) const {
  if (index < 0 || size_t(index) >= m_Spots.size()) return nullptr;
  return m_Spots[size_t(index)].get();
}

int32_t CVNStructure::FindEmptySpot(int32_t kind) const {
  for (size_t i = 0; i < m_Spots.size(); ++i) {
    const StructureSpot& s = *m_Spots[i];
    if (s.kind == uint32_t(kind) && s.locked == 0 && s.occupant == kNoObjectId) return int32_t(i);
  }
  return -1;
}

int32_t CVNStructure::FindFreeSpot(int32_t kind, uint32_t occupant) const {
  return FindFreeSpotOfKinds(&kind, 1, occupant);
}

int32_t CVNStructure::FindFreeSpotOfKinds(const int32_t* kinds, size_t count, uint32_t occupant) const {
  for (size_t i = 0; i < m_Spots.size(); ++i) {
    const StructureSpot& s = *m_Spots[i];
    if (s.locked != 0) continue;
    bool listed = false;
    for (size_t k = 0; k < count; ++k) listed = listed || s.kind == uint32_t(kinds[k]);
    if (!listed) continue;
    if (occupant == kNoObjectId || s.occupant == kNoObjectId || s.occupant == occupant) return int32_t(i);
  }
  return -1;
}

int32_t CVNStructure::FindFreeParkingSpot(bool heavy) const {
  const uint32_t kind = heavy ? kSpotChinookParkingSpot : kSpotParkingSpot;
  for (size_t i = 0; i < m_Spots.size(); ++i) {
    if (m_Spots[i]->kind == kind && m_Spots[i]->occupant == kNoObjectId) return int32_t(i);
  }
  return -1;
}

int32_t CVNStructure::FindNearestParkingSpot(float x, float y, bool heavy) const {
  const uint32_t kind = heavy ? kSpotChinookParkingSpot : kSpotParkingSpot;
  float best = 999999.9f;
  int32_t found = -1;
  for (size_t i = 0; i < m_Spots.size(); ++i) {
    if (m_Spots[i]->kind != kind) continue;
    const C3DVector& p = m_Spots[i]->transform.position;
    const float d = std::sqrt((p.x - x) * (p.x - x) + (p.y - y) * (p.y - y));
    if (d < best) {
      best = d;
      found = int32_t(i);
    }
  }
  return found;
}

bool CVNStructure::SetSpotOccupant(int32_t index, uint32_t id) {
  if (index < 0 || size_t(index) >= m_Spots.size()) return false;
  m_Spots[size_t(index)]->occupant = id;
  return true;
}

void CVNStructure::ClearSpotOccupant(int32_t index) {
  if (index < 0 || size_t(index) >= m_Spots.size()) return;
  m_Spots[size_t(index)]->occupant = kNoObjectId;
}

bool CVNStructure::HasOccupiedSpot() const {
  for (const auto& s : m_Spots) {
    if (s->occupant != kNoObjectId) return true;
  }
  return false;
}

void CVNStructure::UnlockSpots() {
  for (auto& s : m_Spots) s->locked = 0;
}

void CVNStructure::LockSpots() {
  for (auto& s : m_Spots) s->locked = s->kind == kSpotBuildPoint ? 0 : 1;
}

void CVNStructure::Restart() {
  m_Operational = m_Damage == 0.0f ? 1 : 0;
  if (m_Operational != 0) {
    UnlockSpots();
  } else {
    LockSpots();
  }
  for (auto& s : m_Spots) s->occupant = kNoObjectId;
}

void CVNStructure::SetBurnLevel(float level) {
  if (m_SceneNode == nullptr) return;
  if (GetActionScript() != nullptr) {
    if (m_Damage != 0.0f && level == 0.0f) {
      PlayAnimation("idle", true, 0.2f, 1.0f, 0, 0.05f);
      GetActionScript()->Start(this);
    }
    m_Damage = level;
    return;
  }
  if (level == m_Damage) return;
  const float q = std::floor(2.0f * level + 0.5f) * 0.5f;
  m_Damage = level;
  if (level == 0.0f) {
    PlayAnimation("idle", true, 0.2f, 1.0f, 0, 0.05f);
    m_Tint = 1.0f;
    // The look is whole again: the next damage shows from its first step
    // (and a second loss is announced again).
    m_QuantisedDamage = 0.0f;
    return;
  }
  if (q == m_QuantisedDamage) return;
  m_QuantisedDamage = q;
  if (q == 0.0f) return;
  CUnitLevel* unitLevel = GetUnitLevel();
  if (m_Operational != 0 && unitLevel != nullptr) {
    if (CHUD* hud = unitLevel->GetHUD()) hud->AddMessage("A building has been destroyed.");
    unitLevel->OnStructureLost();
  }
  for (auto& spot : m_Spots) {
    spot->locked = 1;
    CVNUnit* unit = CUnitLevel::GetUnit(spot->occupant);
    CUnitAction* action = unit != nullptr ? unit->GetAction() : nullptr;
    if (action == nullptr || !action->IsInterruptible()) continue;
    unit->SetActionScript(std::make_unique<CMoveToAction>(unit->GetPosition()), true);
    unit->ReleaseSpot();
  }
  m_Operational = 0;
  if (!PlayAnimation("Burn", false, 0.2f, q, 0, 0.0f)) {
    const int32_t c = std::clamp(255 - int32_t(level * 255.0f), 0, 255);
    m_Tint = float(c) / 255.0f;
  }
}
