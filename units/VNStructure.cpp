/*
 * Runs a structure from its type record to a working building in the level. InitFromType creates
 * the mesh instance and footprint, Place settles it on the terrain, enters it in the path grid and
 * reads spots and entrances from the mesh's markers, and Tick then opens or locks those spots as
 * build time and damage change. ApplyBurnLevel turns the fire's level into damage, animation and
 * the eviction of units. The order is fixed: type first, then the world, which gives the id, then
 * Place, which hands that id to the grid and path; ReadSaved follows the same order.
 */
#include "units/VNStructure.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/diag/DebugLog.h"
#include "framework/world/GameWorld.h"
#include "render/scene/MeshInstance.h"
#include "render/terrain/GroundShadow.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "units/BoomAction.h"
#include "units/CirclePoints.h"
#include "units/CommandLayerInterface.h"
#include "units/Connectable3DPath.h"
#include "units/GameGrid.h"
#include "units/HUDInterface.h"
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

// Compares only the start of the marker's name, with case, so a numbered "ParkingSpot03" matches
// "ParkingSpot" while "ChinookParkingSpot" does not and goes on to its own entry. A null or
// unlisted name gives -1.
int32_t SpotKindOfMarker(const char* name) {
  if (name == nullptr) return -1;
  for (const auto& entry : kSpotNames) {
    if (std::strncmp(name, entry.name, std::strlen(entry.name)) == 0) return entry.kind;
  }
  return -1;
}

// Like a unit, a structure lives in the level's registry and is held with it.
CVNStructure::CVNStructure() {
  CGameObject::m_Flags |= ObjectFlags::Networked;
}

// The terrain holds this object by pointer and the level lists its id, so both entries are taken
// out before the object goes. The alert is removed only if one is marked as listed.
CVNStructure::~CVNStructure() {
  CUnitLevel* level = GetUnitLevel();
  if (level != nullptr) {
    if (CRenderablePatchGrid* terrain = level->GetTerrain()) terrain->RemoveGroundDrawInterface(this);
    auto& list = level->GetStructureList();
    list.erase(std::remove(list.begin(), list.end(), GetId()), list.end());
    if (CHUDInterface* hud = level->GetHUD(); hud != nullptr && m_AlertFlag != 0) {
      hud->RemoveAlert(GetId());
      hud->m_UnitPanelRefresh = 1;
      hud->m_VehicleButtonsDirty = 1;
    }
  }
  // Frees the spot this structure occupies in another one; its own spots go with m_Spots below.
  if (HoldsSpot()) ReleaseSpot();
  m_Spots.clear();
  m_GridEntrances.clear();
}

void CVNStructure::OnAddToWorld(bool active) {
  CVNBaseObject::OnAddToWorld(active);
  CUnitLevel* level = GetUnitLevel();
  if (level == nullptr) return;
  level->GetStructureList().push_back(GetId());
  // Its markers and status bars are drawn from the command layer's list.
  if (level->GetCommandLayer() != nullptr) level->GetCommandLayer()->AddOverlayObject(GetId());
}

// Before a record is set, callers get a shared default record, so they can read its members
// without a null test.
const StructureConstants& CVNStructure::Type() const {
  static const StructureConstants kNone{};
  return m_Type != nullptr ? *static_cast<const StructureConstants*>(m_Type) : kNone;
}

C3DVector CVNStructure::GetPosition() const {
  return m_SceneNode != nullptr ? GetWorldTransform().position : C3DVector();
}

// During construction this is the share already built: with a BuildTime of 40 and 10 left it gives
// 1 - 10 / 40 = 0.75. A zero total would divide by zero and counts as finished. Once built, only
// damage lowers the value.
float CVNStructure::GetCondition() {
  if (m_RemainingBuildTime > 0.0f) {
    const float total = Type().BuildTime;
    return total == 0.0f ? 1.0f : 1.0f - m_RemainingBuildTime / total;
  }
  return 1.0f - m_Damage;
}

void CVNStructure::Tick(float seconds) {
  BaseTick(seconds);
  // Acts on changes of state only, so spots are not relocked each tick. Reopening needs damage of
  // exactly zero; a partly damaged structure that has stopped working stays shut.
  if (m_Operational != 0 && m_RemainingBuildTime > 0.0f) {
    m_Operational = 0;
    LockSpots();
  } else if (m_Operational == 0 && m_RemainingBuildTime <= 0.0f && m_Damage == 0.0f) {
    m_Operational = 1;
    UnlockSpots();
  }
}

// A spot's position in m_Spots is the index by which its occupants remember it, so spots are
// appended and not reordered.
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

// Needs a spot that is both unlocked and without occupant, unlike FindFreeSpot, which can be asked
// to overlook the occupant.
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

// The occupant argument sets how strict the search is. With a real id, a spot is accepted when
// empty or already held by that id; with kNoObjectId the occupant is not looked at and the first
// unlocked spot of a listed kind is returned.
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

// Locks are not tested here, so a spot of a damaged or unfinished structure can be returned.
int32_t CVNStructure::FindFreeParkingSpot(bool heavy) const {
  const uint32_t kind = heavy ? kSpotChinookParkingSpot : kSpotParkingSpot;
  for (size_t i = 0; i < m_Spots.size(); ++i) {
    if (m_Spots[i]->kind == kind && m_Spots[i]->occupant == kNoObjectId) return int32_t(i);
  }
  return -1;
}

// Measures in the ground plane and looks at neither locks nor occupants: the answer is the closest
// spot of the kind, not a free one. On equal distances the earlier spot wins.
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

// Build points stay open so that the searches that skip locked spots can still return them while
// the structure is unfinished.
void CVNStructure::LockSpots() {
  for (auto& s : m_Spots) s->locked = s->kind == kSpotBuildPoint ? 0 : 1;
}

// Clears only the structure's side of each spot; the structure and index remembered by the former
// occupant are not changed here.
void CVNStructure::Restart() {
  m_Operational = m_Damage == 0.0f ? 1 : 0;
  if (m_Operational != 0) {
    UnlockSpots();
  } else {
    LockSpots();
  }
  for (auto& s : m_Spots) s->occupant = kNoObjectId;
}

void CVNStructure::ApplyBurnLevel(float level) {
  if (m_SceneNode == nullptr) return;
  // A structure with an action script, such as the boom action set in InitFromType, takes a
  // shorter path: the level is stored, with no burn look or eviction. When damage returns to zero,
  // the idle animation and the script start again.
  if (GetActionScript() != nullptr) {
    if (m_Damage != 0.0f && level == 0.0f) {
      PlayAnimation("idle", true, 0.2f, 1.0f, 0, 0.05f);
      GetActionScript()->Start(this);
    }
    m_Damage = level;
    return;
  }
  if (level == m_Damage) return;
  // Rounds the level to steps of one half: 0.2 gives 0, 0.25 gives 0.5, 0.74 still gives 0.5 and
  // 0.75 gives 1. The work below runs only when the step changes, not on every small rise of the
  // level.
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
  // The exact level is already stored in m_Damage, so leaving here skips only the visible change.
  if (q == m_QuantisedDamage) return;
  m_QuantisedDamage = q;
  if (q == 0.0f) return;
  CUnitLevel* unitLevel = GetUnitLevel();
  // m_Operational is cleared further down, so the move from step 0.5 to step 1 does not announce
  // the same loss twice.
  if (m_Operational != 0 && unitLevel != nullptr) {
    if (CHUDInterface* hud = unitLevel->GetHUD()) hud->AddMessage("A building has been destroyed.");
    unitLevel->OnStructureLost();
  }
  for (auto& spot : m_Spots) {
    // Unlike LockSpots this shuts the build points too.
    spot->locked = 1;
    CVNUnit* unit = CUnitLevel::GetUnit(spot->occupant);
    CUnitAction* action = unit != nullptr ? unit->GetAction() : nullptr;
    if (action == nullptr || !action->IsInterruptible()) continue;
    // Replaces the unit's action with a move to where it already stands, then lets go of the spot.
    // A unit without an action, or with one that cannot be interrupted, keeps its spot.
    unit->SetActionScript(std::make_unique<CMoveToAction>(unit->GetPosition()), true);
    unit->ReleaseSpot();
  }
  m_Operational = 0;
  // The step doubles as playback speed, so a half-burnt structure plays at 0.5. A mesh without the
  // sequence is darkened instead: level 0.5 gives 255 - 127 = 128, a tint of about 0.502.
  if (!PlayAnimation("Burn", false, 0.2f, q, 0, 0.0f)) {
    const int32_t c = std::clamp(255 - int32_t(level * 255.0f), 0, 255);
    m_Tint = float(c) / 255.0f;
  }
}

namespace {

bool ContainsNoCase(const std::string& text, const char* part) {
  const size_t n = std::strlen(part);
  if (text.size() < n) return false;
  // The i + n bound keeps the comparison inside the text, and the length test above rules out a
  // part longer than it. An empty part matches at once.
  for (size_t i = 0; i + n <= text.size(); ++i) {
    if (strncasecmp(text.c_str() + i, part, n) == 0) return true;
  }
  return false;
}

// The value of a "key=value" line of a marker's text; empty when absent.
std::string MarkerKey(const std::string& text, const char* key) {
  const size_t n = std::strlen(key);
  size_t line = 0;
  while (line < text.size()) {
    size_t end = text.find('\n', line);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(line, end - line);
    // Splits at the first '=', so a value may itself contain one. The key is compared without case
    // after trimming: " UsePosition = Spot2\r" asked for "useposition" gives "Spot2". The first
    // line with the key wins, and lines without '=' are passed over.
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) {
      std::string name = entry.substr(0, eq);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
      while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
      if (name.size() == n && strncasecmp(name.c_str(), key, n) == 0) {
        std::string value = entry.substr(eq + 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        return value;
      }
    }
    line = end + 1;
  }
  return {};
}

bool ReadBytes(std::FILE* file, void* out, size_t size) {
  return std::fread(out, 1, size, file) == size;
}

bool WriteBytes(std::FILE* file, const void* data, size_t size) {
  // An empty block counts as written, which lets a structure with no current animation save a name
  // of length 0.
  return size == 0 || std::fwrite(data, 1, size, file) == size;
}

// Bytes left in the file from the current position; 0 when it cannot seek.
long RemainingBytes(std::FILE* file) {
  // Seeks to the end to measure, then returns to the starting position, so the caller's reading is
  // not disturbed.
  const long at = std::ftell(file);
  if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(file);
  std::fseek(file, at, SEEK_SET);
  return end > at ? end - at : 0;
}

}  // namespace

CVNStructure* NewStructure() {
  StructureFactory factory = GetUnitsHost().structure;
  return factory != nullptr ? factory() : new CVNStructure();
}

// Sets up everything that needs no world id. Without a type or its mesh it stops after the record,
// cells and build time, leaving no scene node, and Place then does nothing.
void CVNStructure::InitFromType(const COrientation& orientation, const StructureConstants* type,
                                const CFootprint& footprint, bool centreOnMesh) {
  SetTypeRecord(type);
  // Only the cells are copied; the placement is this structure's own and is set once the final
  // transform is known.
  m_Footprint.m_Cells = footprint.m_Cells;
  m_RemainingBuildTime = type != nullptr ? type->BuildTime : 0.0f;
  CShadedMesh* mesh = type != nullptr ? FindTypeMesh(type->MeshFilename) : nullptr;
  if (mesh == nullptr) return;
  COrientation placed = orientation;
  if (centreOnMesh) {
    const CBox& box = mesh->GetBounds();
    const C3DVector centre = (box.min + box.max) * 0.5f;
    // Moves the origin back so that the mesh's centre lands on the requested point. With bounds
    // from 0 to 10 along the first axis the centre is 5, and the origin shifts by -5 along
    // rows[0]. The ground height is then read at the shifted origin.
    placed.position -= placed.rows[0] * centre.x + placed.rows[1] * centre.y;
  }
  CUnitLevel* level = GetUnitLevel();
  C3DVector ground, normal;
  if (level != nullptr && level->GetGround(placed.position.x, placed.position.y, ground, normal)) {
    placed.position.z = ground.z;
  }
  CreateMeshInstance(mesh, 0, 0, false);
  if (m_SceneNode == nullptr) return;
  m_SceneNode->SetLocalTransform(placed);
  SetBoundsMode(kBoundsCurrent);
  m_GroundCentre.Set((m_Bounds.min.x + m_Bounds.max.x) * 0.5f, (m_Bounds.min.y + m_Bounds.max.y) * 0.5f,
                     m_Bounds.min.z);
  m_Footprint.m_Placement = placed;
  m_Footprint.Update();
  // The presence of a "boom" sequence in the mesh decides whether the structure gets the action.
  // Without a level its values stay zero.
  if (FindAnimSequence(m_SceneNode->GetSequenceTable(), "boom", false) != nullptr) {
    int32_t count = 0;
    float range = 0.0f, radius = 0.0f;
    if (level != nullptr) level->GetBoomValues(count, range, radius);
    SetActionScript(std::make_unique<CBoomAction>(count, range, radius), true);
  }
}

// Returns a graph in each case, an empty one when the mesh has no readable path block. With
// several readable blocks the last one replaces those before it.
std::unique_ptr<CConnectable3DPath> CVNStructure::ReadPathGraph() const {
  auto graph = std::make_unique<CConnectable3DPath>();
  const CShadedMesh* mesh = m_SceneNode != nullptr ? m_SceneNode->m_pSourceMesh : nullptr;
  if (mesh == nullptr) return graph;
  bool read = false;
  for (const MeshJointRecord& joint : mesh->m_JointRecords) {
    if (joint.m_Type != kJointPath) continue;
    // A damaged block leaves the graph read before it in place.
    auto candidate = std::make_unique<CConnectable3DPath>();
    if (!candidate->Deserialize(joint.m_Data.data(), uint32_t(joint.m_Data.size()))) continue;
    graph = std::move(candidate);
    read = true;
  }
  // Moves the graph by the structure's world transform; an empty graph has nothing to move. The
  // node must therefore stand in its final place before this is called.
  if (read) graph->Transform(m_SceneNode->m_WorldTransform);
  return graph;
}

// Appends to m_GridEntrances and m_Spots, so Place empties both first. It also adds entrance nodes
// to the path graph, which must already be set by then.
void CVNStructure::CollectMarkers() {
  const CShadedMesh* mesh = m_SceneNode != nullptr ? m_SceneNode->m_pSourceMesh : nullptr;
  if (mesh == nullptr) return;
  for (size_t i = 0; i < mesh->m_JointRecords.size(); ++i) {
    const MeshJointRecord& joint = mesh->m_JointRecords[i];
    if (joint.m_Type != kJointMarker) continue;
    COrientation world;
    m_SceneNode->GetJointTransform(int32_t(i), world);
    if (ContainsNoCase(joint.m_Name, "GridEntrance")) {
      m_GridEntrances.push_back(world.position);
      if (CConnectable3DPath* graph = m_Path.GetGraph()) graph->FindOrAddNode(world.position, 0.0f);
    }
    const int32_t kind = SpotKindOfMarker(joint.m_Name.c_str());
    if (kind < 0) continue;
    // The place of use is the marker itself unless its text names another joint by "useposition".
    // That name must match exactly, with case, and the joint may be of any type.
    COrientation use = world;
    const std::string other = MarkerKey(joint.m_Text, "useposition");
    if (!other.empty()) {
      use.SetIdentity();
      for (size_t j = 0; j < mesh->m_JointRecords.size(); ++j) {
        if (mesh->m_JointRecords[j].m_Name == other) {
          m_SceneNode->GetJointTransform(int32_t(j), use);
          break;
        }
      }
    }
    AddSpot(kind, world, use);
  }
}

std::vector<CBox> CVNStructure::FootprintCellBoxes() const {
  std::vector<CBox> cells;
  cells.reserve(m_Footprint.GetCells().size());
  const C3DVector half(0.5f, 0.5f, 0.5f);
  for (const auto& [key, cell] : m_Footprint.GetCells()) {
    (void)key;
    // Each cell becomes a cube one unit wide about its world point: x = 10 covers 9.5 to 10.5.
    cells.emplace_back(cell.world - half, cell.world + half);
  }
  return cells;
}

// Expects a scene node, which Place has checked. Plants go first, then the ground is levelled, and
// the height this returns is carried to the node, the bounds and the footprint so that the three
// agree.
void CVNStructure::SettleOnTerrain(CUnitLevel* level) {
  CRenderablePatchGrid* terrain = level != nullptr ? level->GetTerrain() : nullptr;
  if (terrain == nullptr || m_Footprint.GetCells().empty()) return;
  const std::vector<CBox> cells = FootprintCellBoxes();
  // A plant goes when its trunk circle reaches a cell, so that no trunk
  // stands inside the walls.
  terrain->GetPatchesInComplexBounds(cells, true, true);
  // The ground under the footprint is levelled and the structure stands at
  // that level; the marks let a neighbouring footprint level both together.
  const float height = terrain->RebuildPatchesInRegion(cells, true);
  terrain->MarkPatchesUnderFootprint(cells, true, false);
  COrientation transform = GetWorldTransform();
  transform.position.z = height;
  m_SceneNode->SetLocalTransform(transform);
  CBody::UpdateBounds();
  m_Footprint.m_Placement = transform;
  m_Footprint.Update();
}

// The steps build on each other: position and ground first, then the grid, then path and markers
// read from the settled transform, and last the state of spots and units. The structure needs its
// world id by now, because squares, path and alert store it.
void CVNStructure::Place(const UnitConstants* unitType, int32_t spotIndex) {
  if (m_SceneNode == nullptr) return;
  CUnitLevel* level = GetUnitLevel();
  COrientation transform = GetWorldTransform();
  // Drops the fraction toward zero, so 12.7 becomes 12 and -3.4 becomes -3. The footprint is
  // updated with it, as the terrain and grid steps read its cells.
  transform.position.x = std::trunc(transform.position.x);
  transform.position.y = std::trunc(transform.position.y);
  m_SceneNode->SetLocalTransform(transform);
  CBody::UpdateBounds();
  m_Footprint.m_Placement = transform;
  m_Footprint.Update();

  SettleOnTerrain(level);
  CGameGrid* grid = level != nullptr ? level->GetPathGrid() : nullptr;
  if (grid != nullptr && !m_Footprint.GetCells().empty()) {
    CBox box = m_Footprint.GetBounds();
    // Widens the area by 2 units on the ground and 10 in height before obstacles are marked.
    box.Grow(C3DVector(2.0f, 2.0f, 10.0f));
    grid->MarkObstaclesInBox(box, true);
  }
  if (grid != nullptr) {
    std::vector<CPathGridSquare*> squares;
    grid->GetOverlappingGridSquares(&m_Footprint, squares);
    for (CPathGridSquare* square : squares) {
      if (auto* gridSquare = dynamic_cast<CGridSquare*>(square)) gridSquare->AddObject(GetId());
    }
    // The squares' regions are rebuilt now rather than at the terrain's next
    // refresh pass, so that routes go round the structure whether or not
    // the ground is drawn.
    if (!squares.empty() && !m_Footprint.GetCells().empty()) grid->RefreshRegion(m_Footprint.GetBounds());
  }
  // Must come before CollectMarkers, which adds the grid entrances as nodes to this graph;
  // Register follows once they are in.
  m_Path.SetGraph(ReadPathGraph(), int32_t(GetId()), 2);
  m_Path.m_FootPrint.CopyFrom(m_Footprint);
  m_Path.m_FootPrint.Update();

  // Emptied so that placing a structure again does not list its entrances and spots twice.
  m_GridEntrances.clear();
  m_Spots.clear();
  CollectMarkers();
  UpdateBounds();
  m_GroundCentre.Set((m_Bounds.min.x + m_Bounds.max.x) * 0.5f, (m_Bounds.min.y + m_Bounds.max.y) * 0.5f,
                     m_Bounds.min.z);

  if (grid != nullptr) m_Path.Register(grid, 1.0f);
  if (level != nullptr) {
    if (CRenderablePatchGrid* terrain = level->GetTerrain()) {
      m_HasShadow = 1;
      terrain->ModifyTerrain(this, m_Bounds, true, true);
    }
    level->RecalcFuelInBox(m_Bounds);
    if (level->IsEditMode()) m_RemainingBuildTime = 0.0f;
    if (CHUDInterface* hud = level->GetHUD()) {
      hud->AddAlert(GetId(), std::strcmp(GetObjectTypeName(Type()), "Command Center") == 0 ? 6 : 5,
                    GetPosition());
      // A new structure may bring or take parking spots.
      hud->m_VehicleButtonsDirty = 1;
    }
  }

  if (unitType != nullptr) {
    // A type with a hover elevation above zero is put at a helicopter spot, any other at a vehicle
    // spot. If there is no such spot the unit starts at the structure's own transform.
    const int32_t kind = unitType->HoverElevation > 0.0f ? kSpotHelicopterHealPoint : kSpotVehicleHealPoint;
    const int32_t spot = FindFreeSpot(kind, kNoObjectId);
    COrientation at = spot >= 0 ? m_Spots[size_t(spot)]->transform : GetWorldTransform();
    auto* unit = new CVNUnit();
    unit->Init(at, unitType);
    // The unit enters the world before Reserve, which looks it up by id and would otherwise not
    // find it.
    if (CGameWorld* world = GetGameWorld()) world->NotifyNewObject(unit, kInvalidObjectId);
    Reserve(unit->GetId());
    if (level != nullptr && level->GetCommandLayer() != nullptr) {
      level->GetCommandLayer()->ClearSelection();
      level->GetCommandLayer()->SelectObject(unit->GetId());
    }
    const int32_t empty = FindEmptySpot(kSpotVehicleHealPoint);
    unit->ReserveSpot(GetId(), empty);
    // A structure that comes with a unit stands finished at once. This has to precede the test
    // below, which would lock its spots.
    m_RemainingBuildTime = 0.0f;
  }
  if (m_RemainingBuildTime > 0.0f) LockSpots();
  // A valid index makes this structure the occupant of that spot in the Command Center. The search
  // runs only when the level has no centre recorded yet.
  if (spotIndex >= 0 && level != nullptr) {
    uint32_t centre = level->GetCommandCenter();
    if (centre == kNoObjectId) centre = level->FindCommandCenter();
    if (centre != kNoObjectId) ReserveSpot(centre, spotIndex);
  }
  // Runs last, after the ground under the footprint has been levelled.
  if (level != nullptr) level->RestoreUnitHeights();
}

// Shifts the origin by the mesh centre along the two ground axes and keeps the origin's height.
// This is the reverse of the shift InitFromType makes for centreOnMesh.
C3DVector CVNStructure::GetMeshCentre() const {
  if (m_SceneNode == nullptr) return {};
  const COrientation transform = GetWorldTransform();
  C3DVector centre;
  if (const CShadedMesh* mesh = m_SceneNode->m_pSourceMesh) {
    const CBox& box = mesh->GetBounds();
    centre = (box.min + box.max) * 0.5f;
  }
  return transform.position + transform.rows[0] * centre.x + transform.rows[1] * centre.y;
}

// Hands out the points of a circle in turn, so that successive callers get different places. The
// first ring lies 13 units out along rows[0], or 33 against rows[1] for a Command Center; the
// second lies 15 units out on the side opposite rows[0].
C3DVector CVNStructure::GetGatherPoint(bool secondRing) {
  const COrientation transform = m_SceneNode != nullptr ? GetWorldTransform() : COrientation().SetIdentity();
  const C3DVector centre = GetMeshCentre();
  const int ring = secondRing ? 1 : 0;
  C3DVector middle;
  float radius = 0.0f;
  if (secondRing) {
    middle = centre - transform.rows[0] * 15.0f;
    radius = 5.0f;
  } else {
    middle = std::strcmp(GetObjectTypeName(Type()), "Command Center") == 0
                 ? centre - transform.rows[1] * 33.0f
                 : centre + transform.rows[0] * 13.0f;
    radius = 3.0f;
  }
  const uint32_t count = m_RingSizes[ring];
  // With 4 points and position 3 this returns the last point and stores 0 for the next call. The
  // ring size is a divisor and must not be zero.
  const uint32_t k = m_RingPositions[ring] % count;
  m_RingPositions[ring] = (k + 1) % count;
  std::vector<C3DVector> points;
  MakeCirclePoints(middle, radius, int32_t(count), points);
  return points[k];
}

// A finished structure is left alone. An unfinished one stays as long as some unit that is not a
// vehicle has a build action aimed at this id; otherwise, or without a level, it is marked dead.
void CVNStructure::RemoveIfAbandoned() {
  if (m_RemainingBuildTime <= 0.0f) return;
  CUnitLevel* level = GetUnitLevel();
  if (level != nullptr) {
    for (uint32_t id : level->GetUnitList()) {
      CVNUnit* unit = CUnitLevel::GetUnit(id);
      if (unit == nullptr || unit->IsVehicle()) continue;
      CUnitAction* action = unit->GetAction();
      if (action != nullptr && action->GetKind() == kActionBuildStructure &&
          action->GetTargetId() == int32_t(GetId()))
        return;
    }
  }
  MarkDead();
}

void CVNStructure::RenderShadow(CRenderContext* context) {
  // Its selection box and status bars are drawn from the overlay list.
  if (CUnitLevel* level = GetUnitLevel(); level != nullptr && level->GetCommandLayer() != nullptr)
    level->GetCommandLayer()->AddOverlayObject(GetId());
  CBody::RenderShadow(context);
}

void CVNStructure::UpdateBounds() {
  if (m_SceneNode == nullptr) return;
  CBox box = m_SceneNode->GetBounds(true);
  // If either side is under 2 units, both grow by 1 at each end: 0.5 by 6 becomes 2.5 by 8. Height
  // is unchanged.
  if (box.max.x - box.min.x < 2.0f || box.max.y - box.min.y < 2.0f) box.Grow(C3DVector(1.0f, 1.0f, 0.0f));
  NotifyHierarchy(box);
}

// Puts the structure back on the ground after the terrain has changed, and updates its footprint
// to match. The box handed back is the mesh's own, without the widening of the other UpdateBounds.
// Where no ground is found the structure is not moved and the result is false.
bool CVNStructure::UpdateBounds(CRenderablePatchGrid* terrain, CBox& box, uint8_t& flag) {
  (void)flag;
  m_PassStamp = GetGroundDrawPass();
  if (terrain == nullptr || m_SceneNode == nullptr) return false;
  const C3DVector position = GetPosition();
  C3DVector ground, normal;
  if (!terrain->GetGroundPointAndNormal(position.x, position.y, ground, normal, -1)) return false;
  COrientation transform = GetWorldTransform();
  transform.position.z = ground.z;
  m_SceneNode->SetLocalTransform(transform);
  UpdateBounds();
  m_Footprint.m_Placement = transform;
  m_Footprint.Update();
  box = m_SceneNode->GetBounds(true);
  return true;
}

void CVNStructure::DrawShadow(CRenderContext* context, void* light) {
  DrawGroundObject(context, static_cast<const CLight*>(light), m_SceneNode);
}

// Tells overlap from separation rather than measuring: a gap on any axis gives 100 on all three,
// and overlap gives zero. Boxes that just touch count as overlapping.
C3DVector CVNStructure::DistanceFromBox(const CBox& box) const {
  for (int i = 0; i < 3; ++i) {
    if (m_Bounds.max[i] < box.min[i] || box.max[i] < m_Bounds.min[i]) return {100.0f, 100.0f, 100.0f};
  }
  return {};
}

// A zero density factor gives weight 0. Otherwise the top is half the height above the origin:
// bounds up to 30 with the origin at 18 give (30 - 18) * 0.5 = 6.
bool CVNStructure::FuelProfile(float densityFactor, float& base, float& top, float& weight) const {
  base = 0.0f;
  if (densityFactor == 0.0f) {
    top = 1.0f;
    weight = 0.0f;
  } else {
    top = (m_Bounds.max.z - GetPosition().z) * 0.5f;
    weight = 1.0f;
  }
  return true;
}

bool CVNStructure::Serialize(std::FILE* file, bool writing) {
  if (file == nullptr) return false;
  CUnitLevel* level = GetUnitLevel();
  if (writing) {
    const uint8_t version = 2;
    const uint32_t id = GetId();
    // Without a level -1 is written; read back as unsigned it is beyond the type count, so
    // ReadSaved reports an unknown type.
    const int32_t index = level != nullptr ? level->GetStructureTypeIndex(m_Type) : -1;
    const COrientation t = m_SceneNode != nullptr ? GetWorldTransform() : COrientation().SetIdentity();
    float words[12];
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) words[r * 3 + c] = t.rows[r][c];
    }
    words[9] = t.position.x, words[10] = t.position.y, words[11] = t.position.z;
    std::string animation;
    float time = 0.0f;
    if (m_SceneNode != nullptr) {
      animation = m_SceneNode->GetCurrentAnimation();
      if (!animation.empty()) time = m_SceneNode->GetCurrentAnimationTime();
    }
    const uint32_t length = uint32_t(animation.size());
    // The order and sizes here are the record's format, 70 bytes plus the animation name, and
    // ReadSaved must take them in the same order.
    return WriteBytes(file, &version, 1) && WriteBytes(file, &m_RemainingBuildTime, 4) &&
           WriteBytes(file, &m_PlacedInPlay, 1) && WriteBytes(file, &id, 4) && WriteBytes(file, &index, 4) &&
           WriteBytes(file, words, sizeof(words)) && WriteBytes(file, &length, 4) &&
           WriteBytes(file, animation.data(), length) && WriteBytes(file, &time, 4);
  }

  // True here means the record was read through, not that a structure was placed; the reason is
  // dropped.
  return ReadSaved(file, nullptr);
}

// False means the record could not be read to its end. True with a reason set means it was read
// whole but not placed, so the file stands at the next record and loading can go on.
bool CVNStructure::ReadSaved(std::FILE* file, const char** leftOut) {
  const char* ignored = nullptr;
  const char*& why = leftOut != nullptr ? *leftOut : ignored;
  why = nullptr;
  if (file == nullptr) return false;
  CUnitLevel* level = GetUnitLevel();
  uint8_t version = 0;
  float buildTime = 0.0f;
  uint8_t placed = 0;
  uint32_t id = 0, index = 0, length = 0;
  float words[12];
  float time = 0.0f;
  if (!ReadBytes(file, &version, 1)) return false;
  // Only records of version 2 carry these two fields; for others the id follows the version byte
  // directly.
  if (version == 2 && !(ReadBytes(file, &buildTime, 4) && ReadBytes(file, &placed, 1))) return false;
  if (!(ReadBytes(file, &id, 4) && ReadBytes(file, &index, 4) && ReadBytes(file, words, sizeof(words)) &&
        ReadBytes(file, &length, 4)))
    return false;
  // The name is skipped within the bytes that are there, never allocated
  // from the count alone.
  if (long(length) > RemainingBytes(file) || std::fseek(file, long(length), SEEK_CUR) != 0) return false;
  if (!ReadBytes(file, &time, 4)) return false;

  const StructureConstants* type =
      level != nullptr && index < level->GetNumStructureTypes() ? level->GetStructureType(index) : nullptr;
  CGameWorld* world = GetGameWorld();
  if (type == nullptr || world == nullptr) {
    why = "is of a type the game does not know (check data/Game.ini)";
    return true;
  }
  // A client's world takes no object of its own making: it deletes what it
  // is handed at once, so the record places nothing here.
  if (world->GetNetworkMode() == kNetworkClient) {
    why = "belongs to the host (this game is a network client)";
    return true;
  }
  // A position or turn that is not a finite number would put the structure
  // nowhere (and its footprint across the grid).
  for (float word : words) {
    if (!std::isfinite(word) || std::fabs(word) > 1e7f) {
      why = "has a position or rotation that is not a finite number in range";
      return true;
    }
  }
  if (!std::isfinite(buildTime)) buildTime = 0.0f;
  // A stored id that is taken gets a fresh one rather than replacing the
  // object that holds it; 0 is the id of objects not in the world yet, and
  // an id at the top of the range would move the world's next free id onto
  // the "no id" value.
  if (id == 0 || id >= 0x80000000u || world->FindObject(id) != nullptr) {
    DebugPrintf("CVNStructure: saved structure id %u is already in use; it gets a new id.\n", id);
    id = kNoObjectId;
  }
  COrientation transform;
  for (int r = 0; r < 3; ++r) transform.rows[r].Set(words[r * 3], words[r * 3 + 1], words[r * 3 + 2]);
  transform.position.Set(words[9], words[10], words[11]);
  const CFootprint* footprint = level->GetStructureFootprint(index);
  // The saved position is already the origin, so it must not be centred on the mesh again.
  InitFromType(transform, type, footprint != nullptr ? *footprint : CFootprint(), false);
  world->NotifyNewObject(this, id);
  Place(nullptr, -1);
  // Set after InitFromType, which puts the type's full build time here. Records without a stored
  // time get that full time.
  m_RemainingBuildTime = version == 2 ? buildTime : type->BuildTime;
  m_PlacedInPlay = 0;
  return true;
}
