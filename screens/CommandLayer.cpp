// The command layer: construction and destruction, the selection, control
// groups, the idle, danger and overlay lists and structure placement.

#include "screens/CommandLayer.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "core/math/RayInfo.h"
#include "core/resources/ResourceTable.h"
#include "fire/FireConstants.h"
#include "fire/FireMatrix.h"
#include "framework/level/SwoopCam.h"
#include "framework/cursor/MouseCursor.h"
#include "framework/cutscene/CutScene.h"
#include "framework/input/InputMan.h"
#include "framework/world/GameWorld.h"
#include "platform/rand/Rand.h"
#include "render/device/Texture.h"
#include "render/scene/MeshInstance.h"
#include "render/terrain/PatchChild.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/HUD.h"
#include "units/GameGrid.h"
#include "units/HUDInterface.h"
#include "units/SplineManager.h"
#include "units/StructureConstDef.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace {

// The constructor picks these by index: 0 and 1 for the two selection markers, 2 for the unit
// marker, 3 for the point marker. A new order here must be followed there.
const char* const kMarkerMeshes[4] = {
    "data/objects/helpers/selected.mesh",
    "data/objects/helpers/selectedbuilding.mesh",
    "data/objects/helpers/marker.mesh",
    "data/objects/helpers/PointSelect.mesh",
};

// Entry i is loaded into m_OverlayTextures[i]; the six bars must stay in front, for
// LoadOverlayTextures treats entries 0 to 5 apart.
const char* const kOverlayTextures[CCommandLayer::kOverlayTextureCount] = {
    "Data/Textures/Health_Bar.tga",      "Data/Textures/Health_Bar_Bkgnd.tga",
    "Data/Textures/ConstructionBar.tga", "Data/Textures/ConstructionBar_Bkgnd.tga",
    "Data/Textures/Water_Bar.tga",       "Data/Textures/Water_Bar_Bkgnd.tga",
    "Data/Textures/WorkRegion1.tga",     "Data/Textures/WorkRegion2.tga",
    "Data/Textures/WorkRegion3.tga",     "Data/Textures/Capacity_Empty.tga",
    "Data/Textures/Capacity1_Full.tga",  "Data/Textures/Capacity2_Full.tga",
    "Data/Textures/Capacity4_Full.tga",  "Data/Textures/Alert.tga",
    "Data/Textures/NeedRest.tga",        "Data/Textures/SMILE_FACE.tga",
};
// The first six are the status bars, drawn clamped.
constexpr int kBarTextureCount = 6;

// Entry 0 is for objects in no group; group g takes entry min(g + 1, 10).
constexpr uint8_t kGroupColors[CCommandLayer::kGroupCount][3] = {
    {255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {255, 0, 255}, {255, 0, 0}, {0, 255, 0},
    {0, 0, 255},     {128, 128, 0}, {0, 128, 128}, {128, 0, 128}, {0, 128, 0},
};

bool IsGroup(int32_t group) {
  return group >= 0 && group < CCommandLayer::kGroupCount;
}

// Looks among the units first, then the structures; null when the id names neither, as after an
// object is gone.
CVNBaseObject* SelectableObject(uint32_t id) {
  if (CVNUnit* unit = CUnitLevel::GetUnit(id)) return unit;
  return CUnitLevel::GetStructure(id);
}

// Null without a table or when the mesh does not load; Tick therefore tests each marker before
// advancing it.
std::unique_ptr<CMeshInstance> LoadMarker(CResourceTable* table, const char* path) {
  auto* mesh = table != nullptr ? static_cast<CShadedMesh*>(table->Load(path)) : nullptr;
  if (mesh == nullptr) return nullptr;
  auto instance = std::make_unique<CMeshInstance>();
  instance->Init(mesh, nullptr, nullptr);
  instance->InitLightState(false, 1000000.0f, 1000000.0f, true);
  instance->SetAnimation("idle", true, 1.0f, 0.0f, 0.0f);
  return instance;
}

}  // namespace

uint32_t CCommandLayer::s_LastClickedId = kNoObjectId;

std::unique_ptr<CCommandLayerInterface> CreateCommandLayer() {
  return std::make_unique<CCommandLayer>();
}

CCommandLayer::CCommandLayer() {
  for (int i = 0; i < kGroupCount; ++i)
    m_GroupColors[i].Set(kGroupColors[i][0], kGroupColors[i][1], kGroupColors[i][2], 255);
  CGameWorld* world = GetGameWorld();
  CResourceTable* table = world != nullptr ? world->GetResourceTable() : nullptr;
  m_SelectedMarker = LoadMarker(table, kMarkerMeshes[0]);
  m_SelectedBuildingMarker = LoadMarker(table, kMarkerMeshes[1]);
  m_UnitMarker = LoadMarker(table, kMarkerMeshes[2]);
  m_PointMarker = LoadMarker(table, kMarkerMeshes[3]);
  LoadOverlayTextures();
}

CCommandLayer::~CCommandLayer() {
  // The textures stay with the resource table.
  for (CTexture*& texture : m_OverlayTextures) texture = nullptr;
  if (CGameWorld* world = GetGameWorld(); world != nullptr && world->GetMouseCursor() != nullptr)
    world->GetMouseCursor()->Setup(0);
}

void CCommandLayer::LoadOverlayTextures() {
  CGameWorld* world = GetGameWorld();
  CResourceTable* table = world != nullptr ? world->GetResourceTable() : nullptr;
  if (table == nullptr) return;
  for (int i = 0; i < kOverlayTextureCount; ++i) {
    auto* texture = static_cast<CTexture*>(table->Load(kOverlayTextures[i]));
    if (texture == nullptr) return;
    if (i < kBarTextureCount) {
      // Clears the bits of 0x3C0000 and bit 0, then sets 0x30000, leaving the other flags alone.
      // The derived flags are brought up to date after the word is written.
      texture->SetFlagWord((texture->GetFlags() & ~(0x3C0000u | 1u)) | 0x30000u);
      texture->UpdateDerivedFlags();
    }
    texture->SetFlags(0x200, 0, 0, true);
    m_OverlayTextures[i] = texture;
  }
}

// Null when the owner is no CVarnholtLevel, so callers must test the result before use.
CVarnholtLevel* CCommandLayer::Level() const {
  return dynamic_cast<CVarnholtLevel*>(GetOwnerLevel());
}

bool CCommandLayer::HandleMessage(ObjectId sender, const ObjectMessage* message) {
  (void)sender, (void)message;
  return false;
}

ObjectMessage* CCommandLayer::GetStateMessage(bool creation) {
  (void)creation;
  return nullptr;
}

// Runs the upkeep of each frame: cursor picking, HUD buttons, timers and marker animation go on
// during a cut scene, while selection clean-up, command cursor, placement, line preview and ground
// readout wait until it ends.
void CCommandLayer::Tick(float seconds) {
  CGameWorld* world = GetGameWorld();
  CVarnholtLevel* level = Level();
  if (CInputMan* input = world != nullptr ? world->GetInputMan() : nullptr) {
    float x = 0.0f, y = 0.0f;
    input->GetMousePositionNormalized(x, y);
    PickGround(x, y);
  }
  if (m_SelectionChanged) RefreshHighlightedOrders();
  CHUD* hud = level != nullptr ? dynamic_cast<CHUD*>(level->GetHUD()) : nullptr;
  if (hud != nullptr) {
    hud->ShowIdleButton(!m_IdleUnits.empty());
    hud->ShowDangerIndicator(!m_DangerUnits.empty());
  }
  // A negative value means the timer is off. The press time counts up while running; the
  // double-click time counts down and turns itself off by passing zero.
  if (m_PressTime >= 0.0f) m_PressTime += seconds;
  if (m_DoubleClickTime >= 0.0f) m_DoubleClickTime -= seconds;
  CGameLogic* logic = level != nullptr && level->HasLiveGameLogic() ? level->GetGameLogic() : nullptr;
  if (logic == nullptr || !logic->IsPaused()) {
    // The selection markers run at a fixed step, whatever the game speed.
    if (m_SelectedMarker != nullptr) m_SelectedMarker->AdvanceControlOps(0.033f);
    if (m_UnitMarker != nullptr) m_UnitMarker->AdvanceControlOps(0.033f);
    if (m_SelectedBuildingMarker != nullptr) m_SelectedBuildingMarker->AdvanceControlOps(seconds);
  }
  if (m_ShowPointMarker && m_PointMarker != nullptr) {
    m_PointMarker->AdvanceControlOps(seconds);
    // The point marker stays up only while its animation runs, then hides itself.
    if (!m_PointMarker->IsAnimated()) m_ShowPointMarker = false;
  }
  if (CCutScene::IsAnyRunning()) {
    if (world != nullptr && world->GetMouseCursor() != nullptr) world->GetMouseCursor()->Setup(2);
    return;
  }
  // Drops ids whose object the world no longer knows; erase hands back the next position, so the
  // walk goes on without a skipped entry. With no world the whole selection goes.
  for (auto it = m_Selection.begin(); it != m_Selection.end();) {
    CGameObject* object = world != nullptr ? world->FindObject(*it) : nullptr;
    it = object == nullptr ? m_Selection.erase(it) : std::next(it);
  }
  if (m_Selection.empty()) {
    // These modes fall back to none once nothing is selected, since nobody is left to carry them
    // out; modes not named here stay as they are.
    switch (m_CommandMode) {
      case kModeHeal:
      case kModeMove:
      case kModeNarrowLine:
      case kModeWideLine:
      case kModeCutTrees:
      case kModeSpray:
      case kModeBoard:
      case kModeGroupLoad:
      case kModeUnload:
      case kModeRemoveStructures:
        SetCommandMode(kModeNone);
        break;
      default:
        break;
    }
  } else {
    SetCursorForMode(m_CommandMode, CanOrderAt(m_Selection, m_CommandMode, m_CursorPoint));
  }
  if (m_PlacementMesh != nullptr) UpdatePlacement();
  UpdateLinePreview();
  if (m_CommandMode == kModeNone) UpdateGroundReadout(hud);
}

void CCommandLayer::FormatGroundReadout(float intensity, const char* groundFuel, const char* canopyFuel,
                                        char* out, size_t size) {
  auto translated = [](const char* key) {
    const char* text = GetString(key);
    return text != nullptr ? text : key;
  };
  // The strength is cut to a whole number, so 12.9 reads 12; the text is cut to size and still
  // ends in a zero.
  std::snprintf(out, size, "%s%d\n\n%s%s\n\n%s%s", translated("RightClickFireStrength"), int(intensity),
                translated("RightClickGroundFuel"), groundFuel, translated("RightClickCanopyFuel"),
                canopyFuel);
}

void CCommandLayer::UpdateGroundReadout(CHUD* hud) {
  CVarnholtLevel* level = Level();
  CFireMatrix* fire = level != nullptr ? level->GetFire() : nullptr;
  if (fire == nullptr || !m_ShowGroundInfo || hud == nullptr) return;
  const C3DVector grow(0.5f, 0.5f, 0.5f);
  // The strength is taken in a box one unit wide around the cursor: x = 10 gives 9.5 to 10.5.
  const float intensity =
      fire->GetFireIntensityInRegion(CBox(m_CursorPoint - grow, m_CursorPoint + grow), -1);
  const FireConstants* k = fire->GetConstants();
  // Falls back step by step: the translated name, the raw name, then an empty text, so "%s" is
  // never given null. Layer 0 is the ground fuel, 1 the canopy.
  auto fuelName = [&](int layer) -> const char* {
    const FuelRecord* fuel =
        k != nullptr ? GetFuelRecord(*k, fire->GetFuelTypeAt(m_CursorPoint, layer)) : nullptr;
    const char* name = fuel != nullptr ? GetFuelName(*fuel) : nullptr;
    const char* text = name != nullptr ? GetString(name) : nullptr;
    return text != nullptr ? text : (name != nullptr ? name : "");
  };
  char text[512];
  FormatGroundReadout(intensity, fuelName(0), fuelName(1), text, sizeof(text));
  hud->SetPendingCursorMessage(text);
  if (CGameWorld* world = GetGameWorld()) world->m_StatusTextTimer = 0.0f;
}

// Draws the line being laid out as a planned trail from its fixed points to the cursor. One
// preview exists at a time, under m_PreviewLineId; -1 means none, and the old one is removed
// before a new one is made.
void CCommandLayer::UpdateLinePreview() {
  VarnholtGameConstants* k = GetGameConstants();
  CVarnholtLevel* level = Level();
  if (k == nullptr || level == nullptr || m_LineTrailType >= GetNumTrailTypes(*k)) return;
  CSplineManager* splines = level->GetSplineManager();
  if (splines == nullptr) return;
  // The points are copied to the scratch list, so the cursor's provisional point does not enter
  // m_LinePoints.
  m_Scratch.m_Line = m_LinePoints;
  if (CanAddLinePoint(m_CursorPoint)) m_Scratch.m_Line.push_back(m_CursorPoint);
  if (m_Scratch.m_Line.size() < 2) {
    if (m_PreviewLineId != -1) splines->RemovePlannedLine(m_PreviewLineId);
    m_PreviewLineId = -1;
    return;
  }
  // Planning a route is skipped while the end has moved no more than 1.0: a shift of 0.6 keeps the
  // old preview, 1.5 makes a new one.
  if ((m_Scratch.m_Line.back() - m_PlannedLineEnd).Length() <= 1.0f) return;
  if (m_PreviewLineId != -1) splines->RemovePlannedLine(m_PreviewLineId);
  m_PlannedLineEnd = m_CursorPoint;
  m_PreviewLineId = -1;
  const TrailConstants* trail = GetTrailType(*k, m_LineTrailType);
  CGameGrid* grid = level->GetPathGrid();
  m_Scratch.m_Route.clear();
  splines->PlanLine(m_Scratch.m_Line, m_Scratch.m_Route, trail->SegmentSpacing,
                    grid != nullptr ? grid->GetRootPath() : nullptr, trail->UsePathfindingToPlot != 0,
                    trail->PathPlotTreeCost, trail->PathPlotHillCost, trail->PathPlotSidehillCost, false);
  // A route of fewer than two points makes no trail, so m_PreviewLineId stays -1. The trail is
  // given half its width: 6 becomes 3.
  if (m_Scratch.m_Route.size() >= 2)
    m_PreviewLineId = splines->CreateTrail(m_Scratch.m_Route, trail->Width * 0.5f, m_LineTexture,
                                           uint32_t(trail->NumFadeSegments), grid, true, 36);
}

void CCommandLayer::Render(CRenderContext* context, CSurfaceLock** lockWord) {
  (void)context, (void)lockWord;
}

// --- selection ---

void CCommandLayer::SelectObject(uint32_t id) {
  // Only an id that names a unit or structure enters the selection and reaches the HUD; the
  // changed flag is set either way, and Tick then refreshes the highlighted orders.
  if (CVNBaseObject* object = SelectableObject(id)) {
    object->SetSelected(true);
    m_Selection.insert(id);
    if (CHUDInterface* hud = GetOwnerLevel() != nullptr ? GetOwnerLevel()->GetHUD() : nullptr)
      hud->OnSelectionChanged();
  }
  m_SelectionChanged = true;
}

void CCommandLayer::DeselectObject(uint32_t id) {
  if (CVNBaseObject* object = SelectableObject(id)) {
    object->SetSelected(false);
    m_Selection.erase(id);
    if (CHUDInterface* hud = GetOwnerLevel() != nullptr ? GetOwnerLevel()->GetHUD() : nullptr)
      hud->OnSelectionChanged();
  }
  m_SelectionChanged = true;
}

void CCommandLayer::ClearSelection() {
  for (uint32_t id : m_Selection) {
    if (CVNBaseObject* object = SelectableObject(id)) object->SetSelected(false);
  }
  m_Selection.clear();
  if (CHUDInterface* hud = GetOwnerLevel() != nullptr ? GetOwnerLevel()->GetHUD() : nullptr)
    hud->OnSelectionChanged();
}

void CCommandLayer::DeselectByUnitType(int32_t meshIndex, bool keepType) {
  // Structures always leave; a unit leaves when its type is (or, keeping the
  // type, is not) the one named.
  for (auto it = m_Selection.begin(); it != m_Selection.end();) {
    CVNBaseObject* object = nullptr;
    if (CVNUnit* unit = CUnitLevel::GetUnit(*it)) {
      // With keepType false a unit of the named type leaves; with true, a unit of another type
      // does. For meshIndex 5 and keepType true, type 5 gives true != true and stays, type 7 gives
      // false != true and leaves.
      if ((unit->Type().MeshFilename == meshIndex) != keepType) object = unit;
    } else {
      object = CUnitLevel::GetStructure(*it);
    }
    // Kept units and ids that name nothing stay in the set; Tick drops the ids whose object is
    // gone.
    if (object == nullptr) {
      ++it;
      continue;
    }
    object->SetSelected(false);
    it = m_Selection.erase(it);
  }
}

void CCommandLayer::DeselectUnitType(int32_t meshIndex) {
  DeselectByUnitType(meshIndex, false);
}

void CCommandLayer::SelectOnlyUnitType(int32_t meshIndex) {
  DeselectByUnitType(meshIndex, true);
  CVarnholtLevel* level = Level();
  // After the cut the first id left becomes the tracked unit, or kNoObjectId if none is left.
  if (level != nullptr && level->HasLiveGameLogic())
    level->GetGameLogic()->SetTrackedUnit(m_Selection.empty() ? kNoObjectId : *m_Selection.begin());
}

void CCommandLayer::SelectAndFocus(uint32_t id, bool focus) {
  // Both tests come before ClearSelection, so an id that names no unit leaves the old selection
  // standing.
  if (id == kNoObjectId) return;
  CVNUnit* unit = CUnitLevel::GetUnit(id);
  if (unit == nullptr) return;
  ClearSelection();
  SelectObject(id);
  CVarnholtLevel* level = Level();
  CSwoopCam* camera = level != nullptr ? level->GetSwoopCam() : nullptr;
  if (focus && camera != nullptr) camera->SetFocalPoint(unit->GetPosition(), true);
}

void CCommandLayer::SelectAndLookAt(uint32_t id) {
  SelectAndFocus(id, false);
  CVNUnit* unit = id != kNoObjectId ? CUnitLevel::GetUnit(id) : nullptr;
  CVarnholtLevel* level = Level();
  CSwoopCam* camera = level != nullptr ? level->GetSwoopCam() : nullptr;
  if (unit == nullptr || camera == nullptr) return;
  const C3DVector axis = level->GetCurrentCamera()->m_Orientation.rows[0];
  const C3DVector at = unit->GetPosition();
  // A segment 2000 units long through the unit, along row 0 of the camera's orientation; where it
  // meets the terrain becomes the focus, rather than the unit's own position.
  RayInfo ray(at - axis * 1000.0f, at + axis * 1000.0f);
  CRenderablePatchGrid* terrain = level->GetPatchGrid();
  if (terrain != nullptr && terrain->GetRoot() != nullptr) {
    CPatchSquare* patch = nullptr;
    terrain->GetRoot()->RayCast(ray, &patch, true, 2);
  }
  camera->SetFocalPoint(ray.hit.point, true);
}

// --- control groups ---

void CCommandLayer::AssignGroup(int32_t group) {
  if (!IsGroup(group)) return;
  ObjectIdSet& members = m_Groups[group];
  // The old members lose their number first; those still selected get it back in the second loop,
  // the rest keep -1.
  for (uint32_t id : members) {
    if (CVNBaseObject* object = SelectableObject(id)) object->SetGroupNumber(-1);
  }
  members.clear();
  for (uint32_t id : m_Selection) {
    if (CVNBaseObject* object = SelectableObject(id)) {
      object->SetGroupNumber(group);
      members.insert(id);
    }
  }
}

void CCommandLayer::SelectGroup(int32_t group) {
  if (!IsGroup(group)) return;
  ClearSelection();
  // A copy: selecting may not change the group, but the walk must not depend
  // on that.
  const ObjectIdSet members = m_Groups[group];
  for (uint32_t id : members) SelectObject(id);
  PlaySelectVoice(members);
}

// One voice speaks for the set: the first unit found, and only where there is none a structure
// picked at random.
void CCommandLayer::PlaySelectVoice(const ObjectIdSet& ids) {
  if (ids.empty()) return;
  for (uint32_t id : ids) {
    if (CVNUnit* unit = CUnitLevel::GetUnit(id)) {
      unit->PlaySelectSound();
      return;
    }
  }
  auto it = ids.begin();
  // The set is not empty here, so the remainder is defined: three ids give steps 0 to 2.
  std::advance(it, plat::rand::Rand() % int(ids.size()));
  if (CVNStructure* structure = CUnitLevel::GetStructure(*it)) structure->PlaySelectSound();
}

void CCommandLayer::GetGroupColor(CColor& out, int32_t group) const {
  // Group -1 gives entry 0, group 3 entry 4, and anything from 9 up the last one.
  out = m_GroupColors[std::clamp(group + 1, 0, kGroupCount - 1)];
}

const ObjectIdSet& CCommandLayer::GetGroup(int32_t group) const {
  // The result is a reference, so the empty answer must outlive the call.
  static const ObjectIdSet kNone;
  return IsGroup(group) ? m_Groups[group] : kNone;
}

// --- idle and danger lists ---

namespace {

bool RemoveFirst(std::vector<uint32_t>& list, uint32_t id) {
  auto found = std::find(list.begin(), list.end(), id);
  if (found == list.end()) return false;
  list.erase(found);
  return true;
}

// Mends the index in place: with three entries an index of 4 goes back to 0, while an empty list
// gives kNoObjectId and leaves the index alone.
uint32_t CurrentOf(const std::vector<uint32_t>& list, int32_t& index) {
  if (list.empty()) return kNoObjectId;
  if (index < 0 || size_t(index) >= list.size()) index = 0;
  return list[size_t(index)];
}

}  // namespace

// False for an unknown id, for type index 3 and for an id already listed. Each id thus stands in a
// list once, and RemoveFirst need erase only one match.
bool CCommandLayer::AddListedUnit(std::vector<uint32_t>& list, uint32_t id) {
  CVNUnit* unit = CUnitLevel::GetUnit(id);
  if (unit == nullptr) return false;
  // Civilians are led, not commanded: the fourth unit type is never listed
  // as idle or in danger.
  CUnitLevel* level = GetOwnerLevel();
  if (level != nullptr && level->GetUnitTypeIndex(unit->GetTypeRecord()) == 3) return false;
  if (std::find(list.begin(), list.end(), id) != list.end()) return false;
  list.push_back(id);
  return true;
}

bool CCommandLayer::AddIdleUnit(uint32_t id) {
  return AddListedUnit(m_IdleUnits, id);
}

bool CCommandLayer::RemoveIdleUnit(uint32_t id) {
  // m_IdleIndex is not touched here; GetCurrentIdleUnit brings it back into range when asked.
  return RemoveFirst(m_IdleUnits, id);
}

uint32_t CCommandLayer::GetCurrentIdleUnit() {
  return CurrentOf(m_IdleUnits, m_IdleIndex);
}

bool CCommandLayer::AddDangerUnit(uint32_t id) {
  return AddListedUnit(m_DangerUnits, id);
}

bool CCommandLayer::RemoveDangerUnit(uint32_t id) {
  if (!RemoveFirst(m_DangerUnits, id)) return false;
  // Index 2 with two units left goes back to 0. The max keeps a negative index from turning into a
  // huge size_t.
  if (size_t(std::max(m_DangerIndex, 0)) >= m_DangerUnits.size()) m_DangerIndex = 0;
  return true;
}

uint32_t CCommandLayer::GetCurrentDangerUnit() {
  return CurrentOf(m_DangerUnits, m_DangerIndex);
}

// --- recorded orders ---

void CCommandLayer::RefreshHighlightedOrders() {
  // Notes for each selected id the position of the first order that has an entry for it. With no
  // orders the list ends empty and the changed flag stays set, so Tick comes here again next time.
  m_HighlightedOrders.clear();
  CVarnholtLevel* level = Level();
  if (level == nullptr || !level->HasLiveGameLogic() || level->GetGameLogic()->GetOrders().empty()) return;
  const std::list<OrderRecord> orders = level->GetGameLogic()->GetOrders();
  for (uint32_t id : m_Selection) {
    int32_t index = 0;
    for (const OrderRecord& order : orders) {
      const bool has = std::any_of(order.actions.begin(), order.actions.end(),
                                   [id](const OrderRecord::Entry& entry) { return entry.unit == id; });
      if (has) {
        m_HighlightedOrders.push_back(index);
        break;
      }
      ++index;
    }
  }
  m_SelectionChanged = false;
}

bool CCommandLayer::IsOrderHighlighted(int32_t order) const {
  return std::find(m_HighlightedOrders.begin(), m_HighlightedOrders.end(), order) !=
         m_HighlightedOrders.end();
}

// --- placement ---

void CCommandLayer::SetPlacement(const StructureConstants* structure, const UnitConstants* unit,
                                 bool refund) {
  CVarnholtLevel* level = Level();
  CGameLogic* logic = level != nullptr && level->HasLiveGameLogic() ? level->GetGameLogic() : nullptr;
  // The refund concerns the unit type still held from an earlier call, so it must come before that
  // member is overwritten: one goes back to the pool and its cost to the money, 500 and 120 making
  // 620. Passing a new unit type gives no refund.
  if (refund && unit == nullptr && m_PlacementUnitType != nullptr && logic != nullptr) {
    const int32_t index = level->GetUnitTypeIndex(m_PlacementUnitType);
    if (index >= 0) logic->RestockPool(uint32_t(index), 1);
    logic->SetMoney(logic->GetMoney() + m_PlacementUnitType->ResourceCost);
  }
  // No structure means placement ends: types, transform and mesh are cleared, and Tick stops
  // updating it once the mesh is gone.
  if (structure == nullptr) {
    m_PlacementStructureType = nullptr;
    m_PlacementUnitType = nullptr;
    m_PlacementTransform.SetIdentity();
    m_PlacementMesh.reset();
    return;
  }
  m_PlacementStructureType = structure;
  m_PlacementUnitType = unit;
  C3DVector ground, normal;
  // Where the level finds no ground, only x and y follow the cursor and the last height is kept.
  if (level != nullptr && level->GetGround(m_CursorPoint.x, m_CursorPoint.y, ground, normal))
    m_PlacementTransform.position = ground;
  else
    m_PlacementTransform.position =
        C3DVector(m_CursorPoint.x, m_CursorPoint.y, m_PlacementTransform.position.z);
  CGameWorld* world = GetGameWorld();
  CResourceTable* table = world != nullptr ? world->GetResourceTable() : nullptr;
  auto* mesh = table != nullptr ? static_cast<CShadedMesh*>(table->Get(structure->MeshFilename)) : nullptr;
  if (mesh != nullptr) {
    m_PlacementMesh = std::make_unique<CMeshInstance>();
    m_PlacementMesh->Init(mesh, nullptr, nullptr);
    m_PlacementMesh->InitLightState(false, 1000000.0f, 1000000.0f, true);
    m_PlacementMesh->SetAnimation("Idle", false, 1.0f, 0.0f, 0.0f);
  }
  if (level != nullptr) {
    const int32_t k = level->GetStructureTypeIndex(structure);
    const std::vector<CFootprint>& templates = level->GetFootprints();
    if (k >= 0 && size_t(k) < templates.size()) m_PlacementFootprint = templates[size_t(k)];
  }
}

// Takes a string key, unlike ShowCursorMessage, which takes finished text; a key without a
// translation is shown as it is.
void CCommandLayer::ShowRefusal(const char* key, float seconds) {
  const char* text = GetString(key);
  ShowCursorMessage(text != nullptr ? text : key, seconds);
}

void CCommandLayer::ShowCursorMessage(const char* text, float seconds) {
  StatusText = text;
  if (CGameWorld* world = GetGameWorld()) world->SetCursorMessageTime(seconds);
}
