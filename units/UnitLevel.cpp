/*
 * Keeps the current level, resolves ids to live objects, and answers terrain and rule questions
 * with defaults that a derived level can override. The command layer and the display each hold a
 * pointer back to their level, and the setters change both ends together. Ids are looked up afresh
 * on each call, so a unit that has died simply comes back as null.
 */
#include "units/UnitLevel.h"

#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "units/CommandLayerInterface.h"
#include "units/HUDInterface.h"
#include "units/NavInterface.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace {
CUnitLevel* g_Current = nullptr;
}  // namespace

CUnitLevel* GetUnitLevel() {
  return g_Current;
}

CUnitLevel::CUnitLevel() {
  g_Current = this;
}

CUnitLevel::~CUnitLevel() {
  // Clears the back pointers in the layer and the display, which would otherwise point to a
  // destroyed level.
  SetCommandLayer(nullptr);
  SetHUD(nullptr);
  // A newer level may already have taken over; destroying the older one must not clear it.
  if (g_Current == this) g_Current = nullptr;
}

void CUnitLevel::SetCommandLayer(CCommandLayerInterface* layer) {
  if (m_CommandLayer == layer) return;
  if (m_CommandLayer != nullptr) m_CommandLayer->m_OwnerLevel = nullptr;
  m_CommandLayer = layer;
  if (layer == nullptr) return;
  // A layer serves one level at a time.
  if (layer->m_OwnerLevel != nullptr) layer->m_OwnerLevel->m_CommandLayer = nullptr;
  layer->m_OwnerLevel = this;
}

void CUnitLevel::SetHUD(CHUDInterface* hud) {
  if (m_HUD == hud) return;
  if (m_HUD != nullptr) m_HUD->m_OwnerLevel = nullptr;
  m_HUD = hud;
  if (hud == nullptr) return;
  // Taking a display from another level clears that level's pointer, so two levels never share
  // one.
  if (hud->m_OwnerLevel != nullptr) hud->m_OwnerLevel->m_HUD = nullptr;
  hud->m_OwnerLevel = this;
}

CVNBaseObject* CUnitLevel::GetVNObject(uint32_t id) {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || id == kNoObjectId) return nullptr;
  CGameObject* object = world->FindObject(id);
  // A dead object can still be found in the world, but counts as absent here.
  if (object == nullptr || object->IsDead()) return nullptr;
  return dynamic_cast<CVNBaseObject*>(object);
}

CVNUnit* CUnitLevel::GetUnit(uint32_t id) {
  // The cast passes null through, so a missing object and one of another class both give null.
  return dynamic_cast<CVNUnit*>(GetVNObject(id));
}

CVNStructure* CUnitLevel::GetStructure(uint32_t id) {
  return dynamic_cast<CVNStructure*>(GetVNObject(id));
}

CRenderablePatchGrid* CUnitLevel::GetTerrain() {
  CGameWorld* world = GetGameWorld();
  CGameLevel* level = world != nullptr ? world->GetLevel() : nullptr;
  return level != nullptr ? level->GetPatchGrid() : nullptr;
}

C3DVector CUnitLevel::GetWorldCenter() {
  CRenderablePatchGrid* terrain = GetTerrain();
  if (terrain == nullptr) return C3DVector(0.0f, 0.0f, 0.0f);
  const CBox& box = terrain->GetBounds();
  return (box.min + box.max) * 0.5f;
}

bool CUnitLevel::GetGround(float x, float y, C3DVector& point, C3DVector& normal) {
  // Set before any early return, so the normal points up even on failure.
  normal.Set(0.0f, 0.0f, 1.0f);
  CRenderablePatchGrid* terrain = GetTerrain();
  if (terrain == nullptr) return false;
  // Locals take the query's output, so a failed query cannot disturb the caller's point.
  C3DVector p, n;
  if (!terrain->GetGroundPointAndNormal(x, y, p, n, -1)) return false;
  point = p;
  normal = n;
  return true;
}

bool CUnitLevel::FindFreeHelipad(CVNUnit* unit, C3DVector& point, uint32_t& structureId, int32_t& spot,
                                 bool checkOnly) {
  (void)unit, (void)point, (void)checkOnly;
  // The outputs are set to none even though nothing is found, so callers never read stale values.
  structureId = kNoObjectId;
  spot = -1;
  return false;
}

bool CUnitLevel::ResolveOrderDestination(CVNUnit* unit, C3DVector& point, uint32_t& structureId,
                                         int32_t& spot, int32_t flag) {
  (void)flag;
  structureId = kNoObjectId;
  spot = -1;
  // Without landing rules an aircraft has no destination to resolve; other units depend on their
  // navigation.
  if (unit == nullptr || unit->IsAircraft()) return false;
  return unit->GetNavInterface() != nullptr && unit->GetNavInterface()->CanReach(point);
}

uint32_t CUnitLevel::GetCommandCenter() {
  return kNoObjectId;
}

uint32_t CUnitLevel::FindCommandCenter() {
  return kNoObjectId;
}

void CUnitLevel::RestoreUnitHeights() {
  for (uint32_t id : m_Units) {
    CVNUnit* unit = GetUnit(id);
    if (unit == nullptr) continue;
    COrientation transform = unit->GetTransform();
    C3DVector ground, normal;
    if (!GetGround(transform.position.x, transform.position.y, ground, normal)) continue;
    // Only the height changes: ground at 12 and an altitude of 30 put the unit at 42. Units with
    // no ground below them are left alone.
    transform.position.z = ground.z + unit->GetAltitude();
    unit->SetTransform(transform);
  }
}
