// The game level: opening a scenario with its cameras, fire, path grid,
// footprints and game-rules layer, and the level's tick (the answers units
// and structures ask of the level are in VarnholtLevelQueries.cpp).

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "core/diag/DebugLog.h"
#include "core/diag/DebugSwitches.h"
#include "core/files/FileUtils.h"
#include "core/resources/ResourceTable.h"
#include "core/spatial/Octree.h"
#include "core/text/KeyValueParser.h"
#include "fire/FireConstants.h"
#include "fire/FireMatrix.h"
#include "framework/application/AppShell.h"
#include "framework/body/BodyGDI.h"
#include "framework/camera/ObserverCam.h"
#include "framework/cutscene/CutScene.h"
#include "framework/level/SwoopCam.h"
#include "framework/session/SessionManager.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"
#include "platform/input/Keyboard.h"
#include "render/scene/LevelJoints.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/CameraKeys.h"
#include "rules/ChallengeLogic.h"
#include "rules/ChallengeTypes.h"
#include "rules/GameLogic.h"
#include "rules/LoadScreen.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "units/CommandLayerInterface.h"
#include "units/GameGrid.h"
#include "units/SplineManager.h"
#include "units/UnitConstDef.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace {

CVarnholtWorld* World() {
  return dynamic_cast<CVarnholtWorld*>(GetGameWorld());
}

// Cells of the marker boxes of an instance whose names hold the part (and
// of its attached instances, in order).
void AddMarkerCells(CFootprint& footprint, const CMeshInstance* instance, const char* part, bool unwalkable,
                    int depth) {
  if (instance == nullptr || instance->m_pSourceMesh == nullptr || depth > 16) return;
  const size_t n = std::strlen(part);
  for (const MeshJointRecord& joint : instance->m_pSourceMesh->m_JointRecords) {
    if (joint.m_Type != kJointMarkerBox || joint.m_Data.size() < 24) continue;
    bool named = false;
    for (size_t i = 0; i + n <= joint.m_Name.size() && !named; ++i) {
      named = strncasecmp(joint.m_Name.c_str() + i, part, n) == 0;
    }
    if (!named) continue;
    float v[6];
    std::memcpy(v, joint.m_Data.data(), sizeof(v));
    const C3DVector& at = joint.m_Transform.position;
    const int32_t x0 = int32_t(std::trunc(v[0] + at.x)), x1 = int32_t(std::trunc(v[3] + at.x));
    const int32_t y0 = int32_t(std::trunc(v[1] + at.y)), y1 = int32_t(std::trunc(v[4] + at.y));
    // A damaged box could name millions of cells; a footprint is small.
    if (x1 - x0 > 1024 || y1 - y0 > 1024) continue;
    for (int32_t x = x0; x <= x1; ++x) {
      for (int32_t y = y0; y <= y1; ++y) {
        footprint.AddCell(x, y, unwalkable ? kFootprintUnwalkable : kFootprintSolid, true);
      }
    }
  }
  for (const CMeshInstance::AttachedEntry& entry : instance->m_Attached) {
    AddMarkerCells(footprint, entry.m_pInstance, part, unwalkable, depth + 1);
  }
}

}  // namespace

CGameLevel* GetCurrentLevel() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetLevel() : nullptr;
}

CVarnholtLevel* GetVarnholtLevel() {
  return dynamic_cast<CVarnholtLevel*>(GetCurrentLevel());
}

CVarnholtLevel::CVarnholtLevel() : m_SplineManager(std::make_unique<CSplineManager>(nullptr, nullptr)) {}

CVarnholtLevel::~CVarnholtLevel() {
  if (HasLiveGameLogic()) m_GameLogic->DetachLevel();
  // The command layer goes with its level; the stack releases it.
  if (CCommandLayerInterface* commands = GetCommandLayer()) {
    commands->MarkDead();
    SetCommandLayer(nullptr);
  }
  // The game objects die before the fire, the grid and the octree they
  // reach; the units and structures first. They stand in the level's
  // registry (in the world's table only when they came without a level).
  CGameWorld* world = GetGameWorld();
  const auto held = [&](uint32_t id) -> CGameObject* {
    // Objects marked dead are still held until a tick sweeps them.
    auto found = GetRegistry()->find(id);
    if (found != GetRegistry()->end()) return found->second.get();
    return world != nullptr ? world->LookupTable(id) : nullptr;
  };
  // While the level is being destroyed the world no longer answers it, so
  // a unit or structure could not find the terrain to leave its drawer
  // lists: they leave them here, before the fire walks those lists again.
  if (CRenderablePatchGrid* terrain = GetPatchGrid()) {
    for (const std::vector<uint32_t>* list : {&m_Units, &m_Structures}) {
      for (uint32_t id : *list) {
        auto* body = dynamic_cast<CBody*>(held(id));
        if (body != nullptr && body->GetGroundDrawInterface() != nullptr)
          terrain->RemoveGroundDrawInterface(body->GetGroundDrawInterface());
      }
    }
  }
  for (const std::vector<uint32_t>* list : {&m_Units, &m_Structures}) {
    const std::vector<uint32_t> ids = *list;
    for (uint32_t id : ids) {
      if (GetRegistry()->count(id) != 0) {
        UnregisterObject(id);
      } else if (world != nullptr) {
        world->RemoveObject(id);
      }
    }
  }
  DeleteRegisteredObjects();
  // The lines' sections leave the terrain and the path grid as they go.
  m_SplineManager.reset();
  m_Fire.reset();
  m_Footprints.clear();
  m_PathGrid.reset();
}

namespace {

std::string ReadText(const std::string& path, bool* found) {
  uint32_t size = 0;
  uint8_t* bytes = path.empty() ? nullptr : ReadFileRange(path.c_str(), &size, 0);
  if (found != nullptr) *found = bytes != nullptr;
  if (bytes == nullptr) return std::string();
  std::string text(reinterpret_cast<const char*>(bytes), size);
  ReleaseFileBuffer(bytes);
  // The text ends at its first NUL, as every reader of it expects.
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}

// A level mesh's camera bounds (minimum x, y, z, then maximum): values that
// are not finite numbers within any terrain are refused, and a box whose
// corners are swapped is turned the right way round (the camera would
// otherwise be clamped into nothing). Each says so, naming the mesh.
bool SaneCameraBounds(float v[6], const char* mesh) {
  constexpr float kLimit = 1.0e6f;
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(v[i]) || std::fabs(v[i]) > kLimit) {
      DebugPrintf(
          "CVarnholtLevel: the CameraBounds marker of '%s' holds a value that is not a finite number "
          "within %.0f; it is not used.\n",
          mesh != nullptr ? mesh : "", double(kLimit));
      return false;
    }
  }
  if (v[0] > v[3] || v[1] > v[4] || v[2] > v[5]) {
    DebugPrintf(
        "CVarnholtLevel: the CameraBounds marker of '%s' has its corners swapped; they are put the "
        "right way round.\n",
        mesh != nullptr ? mesh : "");
    for (int i = 0; i < 3; ++i) {
      if (v[i] > v[i + 3]) std::swap(v[i], v[i + 3]);
    }
  }
  return true;
}

// A challenge's default savegame: the file its name really leads to, when
// that is a file inside the install folder, opened once (the file read is
// the file checked). Anything else is said in one line naming the file, and
// the level starts without it.
SavegameFile OpenDefaultSavegame(const std::string& challenge, const std::string& name, std::string& opened) {
  std::string inside;
  const char* problem = nullptr;
  switch (plat::fs::ConfinePath(name, &inside)) {
    case plat::fs::PathPlace::kMissing:
      problem = "does not exist";
      break;
    case plat::fs::PathPlace::kOutside:
      problem = "lies outside the install folder";
      break;
    case plat::fs::PathPlace::kInside:
      if (plat::fs::IsDirectory(inside)) problem = "is a folder";
      break;
  }
  SavegameFile file = problem == nullptr ? OpenSavegame(inside.c_str()) : nullptr;
  if (problem == nullptr && file == nullptr) problem = "cannot be opened";
  if (problem != nullptr) {
    DebugPrintf("CVarnholtLevel: the default savegame '%s' of '%s' %s; the level starts without it.\n",
                name.c_str(), challenge.c_str(), problem);
    return nullptr;
  }
  opened = inside;
  return file;
}

}  // namespace

bool CVarnholtLevel::Open(const LevelSource& source, bool showLoadScreen) {
  const std::string& path = source.path;
  const char* argument = source.argument.c_str();
  std::string text;
  SavegameFile defaultSavegame;
  std::string defaultSavegameName;
  std::string from;  // the file that gave the text, when one was read
  if (source.kind == LevelFileKind::kSettings) {
    m_Challenge = ReadChallengeFile(path);
    if (m_Challenge.challenge != nullptr) {
      m_ChallengeFile = path;
      const std::string scenario = m_Challenge.ScenarioFile();
      const std::string savegame = m_Challenge.DefaultSavegame();
      SetScenarioFile(scenario);
      bool scenarioFound = false;
      text = ReadText(scenario, &scenarioFound);
      if (scenarioFound) from = scenario;
      if (!savegame.empty()) defaultSavegame = OpenDefaultSavegame(path, savegame, defaultSavegameName);
    } else if (m_Challenge.found) {
      // Scenario settings handed in directly.
      SetScenarioFile(path);
      text = std::move(m_Challenge.text);
      from = path;
    }
  } else if (source.kind == LevelFileKind::kSavegame) {
    if (SavegameFile file = OpenSavegame(path.c_str()))
      return SerializeSavegame(file.get(), path.c_str(), false, true);
    ReportLoadError(path.c_str());
  }
  // An empty file makes an empty level.
  if (!from.empty() && text.find_first_not_of(" \t\r\n") == std::string::npos) {
    DebugPrintf("CVarnholtLevel: the level file '%s' is empty; the level has nothing in it.\n", from.c_str());
  } else if (const char* problem = from.empty() ? nullptr : DescribeDamagedParamText(text)) {
    // A level file cut short loads as a smaller level: the designer is told.
    DebugPrintf("CVarnholtLevel: the level file '%s' %s; the level has only what it gives.\n", from.c_str(),
                problem);
  }
  return LoadFromText(text, argument, showLoadScreen, std::move(defaultSavegame), defaultSavegameName);
}

ChallengeFile& CVarnholtLevel::ReadChallenge() {
  if (m_Challenge.path != m_ChallengeFile) m_Challenge = ReadChallengeFile(m_ChallengeFile);
  return m_Challenge;
}

bool CVarnholtLevel::LoadFromText(const std::string& text, const char* argument, bool showLoadScreen,
                                  SavegameFile defaultSavegame, const std::string& savegameName) {
  // The old lines leave the old terrain before the load replaces it.
  m_SplineManager.reset();
  SetProperVideoModeForRender();
  // The message window is laid out again for the play mode's size.
  CGameWorld* world = GetGameWorld();
  CSessionManager* session = world != nullptr ? world->GetSessionManager() : nullptr;
  if (CMessageManager* messages = session != nullptr ? session->GetMessageManager() : nullptr) {
    messages->Clear();
    messages->Layout();
  }
  // Units made while the level loads report to the command layer.
  CreateCommandLayer();
  const bool loaded = CGameLevel::Load(text.c_str(), argument, showLoadScreen);
  SetUpCameras();
  m_SplineManager = std::make_unique<CSplineManager>(GetOctree(), GetPatchGrid());
  BuildFootprints();
  LoadTypeSounds();
  UpdateLoadScreen(3);
  CreateFire();
  CreatePathGrid();
  UpdateLoadScreen(4);
  CreateGameLogic();
  // The world deletes the load screen at its first tick.
  m_LoadScreen = nullptr;
  CreateChallengeLogic();
  if (defaultSavegame != nullptr &&
      !SerializeSavegame(defaultSavegame.get(), savegameName.c_str(), false, false))
    DebugPrintf("CVarnholtLevel: savegame '%s' could not be read whole.\n", savegameName.c_str());
  return loaded;
}

bool CVarnholtLevel::HasLiveGameLogic() const {
  // The layer stack may have deleted it already; the process-wide pointer
  // says whether it still lives.
  return m_GameLogic != nullptr && ::GetGameLogic() == m_GameLogic;
}

void CVarnholtLevel::CreateChallengeLogic() {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr) return;
  auto logic = std::make_unique<CChallengeLogic>(m_ChallengeFile.c_str(), std::move(ReadChallenge().challenge));
  m_ChallengeLogic = logic.get();
  world->AddLayer(logic.release());
}

void CVarnholtLevel::CreateCommandLayer() {
  CGameWorld* world = GetGameWorld();
  CommandLayerFactory factory = GetCommandLayerFactory();
  if (world == nullptr || factory == nullptr || GetCommandLayer() != nullptr) return;
  std::unique_ptr<CCommandLayerInterface> layer = factory();
  if (layer == nullptr) return;
  SetCommandLayer(layer.get());
  world->AddLayer(layer.release());
}

void CVarnholtLevel::CreateGameLogic() {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr) return;
  auto logic = std::make_unique<CGameLogic>(this);
  m_GameLogic = logic.get();
  world->AddLayer(logic.release());
}

void CVarnholtLevel::Tick(float seconds) {
  CGameLevel::Tick(seconds);
  if (m_Fire != nullptr) m_Fire->Tick(seconds, true);
}

bool CVarnholtLevel::CreateLoadScreen() {
  auto screen = std::make_unique<CLoadScreen>();
  // Shown while the level loads; the world deletes it at its first tick.
  screen->SetEnabled(true);
  screen->MarkDead();
  const char* name = GetKeyValueString(m_LevelText.c_str(), "LoadScreenUI");
  const std::string file = name != nullptr ? name : "";
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || file.empty() || !FileExists(file.c_str()) ||
      !screen->Build(file.c_str(), world->GetScreenWidth()))
    return false;
  m_LoadScreen = screen.get();
  world->AddLayer(screen.release());
  return true;
}

void CVarnholtLevel::UpdateLoadScreen(uint32_t step) {
  if (step == 4) {
    auto* screen = dynamic_cast<CLoadScreen*>(m_LoadScreen);
    if (CLoadScreenSprite* match = screen != nullptr ? screen->FindElement(999) : nullptr) match->m_State = 1;
  }
  CGameLevel::UpdateLoadScreen(step);
}

void CVarnholtLevel::Render(CRenderContext* context, void* target, uint32_t passFlags) {
  // The scene's units and structures put themselves on the overlay list
  // again as they draw, so the list holds what this frame shows.
  if (GetCommandLayer() != nullptr) GetCommandLayer()->ClearOverlayObjects();
  CGameLevel::Render(context, target, passFlags);
  if (DebugSwitches::GameDiagnostics && plat::input::IsKeyHeld('R') && m_PathGrid != nullptr)
    m_PathGrid->RenderDebug(context);
}

void CVarnholtLevel::RenderNearOverlay(CRenderContext* context, const float viewport[6]) {
  if (context == nullptr || CCutScene::IsAnyRunning()) return;
  const float keptNear = context->m_Viewport[2], keptFar = context->m_Viewport[5];
  context->m_Viewport[2] = viewport[2];
  context->m_Viewport[5] = viewport[5];
  if (GetCommandLayer() != nullptr) GetCommandLayer()->RenderOverlays(*context);
  context->Flush();
  context->m_Viewport[2] = keptNear;
  context->m_Viewport[5] = keptFar;
}

void CVarnholtLevel::RenderEffects(CRenderContext* context) {
  CGameLevel::RenderEffects(context);
  if (context != nullptr && GetCommandLayer() != nullptr) GetCommandLayer()->Render(*context);
  if (m_Fire != nullptr) m_Fire->Render(context);
}

void CVarnholtLevel::SetUpCameras() {
  auto observer = std::make_unique<CObserverCam>();
  C3DVector centre;
  if (GetOctree() != nullptr && GetOctree()->GetRoot() != nullptr) {
    const CBox& box = GetOctree()->GetRoot()->GetBox();
    centre = (box.min + box.max) * 0.5f;
  }
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float position[3] = {centre.x, centre.y, centre.z};
  observer->SetView(rotation, position, 0, 0.95f, 0);
  observer->GetView().SetAspect(4.0f / 3.0f);
  observer->GetView().SetFov(1.0471976f);
  AddCamera(std::move(observer));

  CBox bounds(C3DVector(0, 0, 0), C3DVector(0, 0, 0));
  COrientation boundsFrame, start;
  boundsFrame.SetIdentity();
  start.SetIdentity();
  float fov = 1.0471976f;
  for (CMeshInstance* instance : GetEnvironmentMeshes()) {
    if (instance == nullptr || instance->m_pSourceMesh == nullptr) continue;
    const auto& joints = instance->m_pSourceMesh->m_JointRecords;
    for (size_t i = 0; i < joints.size(); ++i) {
      const MeshJointRecord& joint = joints[i];
      if (joint.m_Type == kJointMarkerBox && strncasecmp(joint.m_Name.c_str(), "CameraBounds", 12) == 0 &&
          joint.m_Data.size() >= 24) {
        float v[6];
        std::memcpy(v, joint.m_Data.data(), sizeof(v));
        if (!SaneCameraBounds(v, instance->m_pSourceMesh->GetName())) continue;
        bounds = CBox(C3DVector(v[0], v[1], v[2]), C3DVector(v[3], v[4], v[5]));
        instance->GetJointTransform(int32_t(i), boundsFrame);
      } else if (joint.m_Type == kJointCameraMarker && joint.m_Data.size() >= 8) {
        uint32_t kind = 0;
        std::memcpy(&kind, joint.m_Data.data(), 4);
        if (kind != 101) continue;
        instance->GetJointTransform(int32_t(i), start);
        float value = 0.0f;
        std::memcpy(&value, joint.m_Data.data() + 4, 4);
        if (value > 0.0f && value < 3.1f) fov = value;
      }
    }
  }
  auto swoop = std::make_unique<CSwoopCam>();
  SwoopCamSettings settings;
  CSwoopCam::BuildSettings(settings, start, fov, m_LevelText.c_str());
  settings.m_BoundsFrame = boundsFrame;
  settings.m_BoundsBox = bounds;
  swoop->SetBounds(settings, 0.0f, 0.65f);
  swoop->GetView().SetAspect(4.0f / 3.0f);
  CSwoopCam* camera = swoop.get();
  const uint32_t index = AddCamera(std::move(swoop));

  if (!m_ChallengeFile.empty()) {
    const CameraKeys& keys = ReadChallenge().camera;
    if (!keys.refused.empty()) {
      DebugPrintf(
          "CVarnholtLevel: the challenge '%s' gives the camera's %s a value that is not a finite "
          "number; it is not used.\n",
          m_ChallengeFile.c_str(), keys.refused.c_str());
    }
    if (keys.hasFocalPoint) {
      camera->SetFocalPoint(keys.focalPoint.position, keys.smooth);
      camera->SetZoom(keys.zoom, keys.smooth);
      camera->SetTilt(keys.tilt, keys.smooth);
      const float heading[2] = {keys.focalPoint.rows[0].x, keys.focalPoint.rows[0].y};
      camera->SetHeading(heading, keys.smooth);
      for (int i = 0; i < 5; ++i) {
        camera->Update(COrientation().SetIdentity(), 0.1f, nullptr, GetOctree(), nullptr, nullptr);
      }
    }
  }
  SetCameraIndex(index);
}

CSwoopCam* CVarnholtLevel::GetSwoopCam() const {
  return dynamic_cast<CSwoopCam*>(GetCurrentCameraObject());
}

void CVarnholtLevel::GrowOctreeBox(CBox& box) const {
  const VarnholtGameConstants* k = GetGameConstants();
  const CRenderablePatchGrid* ground = GetPatchGrid();
  if (k == nullptr || ground == nullptr) return;
  // A metre to spare for the float sums of moving boxes.
  constexpr float kSlack = 1.0f;
  float below = 0.0f, above = 0.0f;
  for (uint32_t i = 0; i < GetNumUnitTypes(*k); ++i) {
    const UnitConstants* type = GetUnitType(*k, i);
    if (type == nullptr) continue;
    const CShadedMesh* mesh = FindTypeMesh(type->MeshFilename);
    float reach = mesh != nullptr ? mesh->GetRadius() : 0.0f;
    if (type->SpotCanopy != 0) reach += kSpotCanopyReach;
    below = std::max(below, reach);
    above = std::max(above, std::max({type->HoverElevation, type->SpotRange, 0.0f}) + reach);
  }
  const CBox& bounds = ground->GetBounds();
  box.min.z = std::min(box.min.z, bounds.min.z - below - kSlack);
  box.max.z = std::max(box.max.z, bounds.max.z + above + kSlack);
}

void CVarnholtLevel::LoadTypeSounds() {
  const VarnholtGameConstants* k = GetGameConstants();
  CGameWorld* world = GetGameWorld();
  CResourceTable* resources = world != nullptr ? world->GetResourceTable() : nullptr;
  if (k == nullptr || resources == nullptr) return;
  auto load = [resources](int32_t sound) { PreloadSound(*resources, sound); };
  for (uint32_t i = 0; i < GetNumUnitTypes(*k); ++i) {
    if (const UnitConstants* type = GetUnitType(*k, i)) {
      load(type->SelectSoundFilename);
      load(type->MoveSoundFilename);
      load(type->LoadingSoundFilename);
    }
  }
  for (uint32_t i = 0; i < GetNumStructureTypes(); ++i)
    if (const StructureConstants* type = GetStructureType(i)) load(type->SelectSoundFilename);
}

void CVarnholtLevel::BuildFootprints() {
  m_Footprints.clear();
  VarnholtGameConstants* k = GetGameConstants();
  const uint32_t count = k != nullptr ? GetNumStructureTypes() : 0;
  for (uint32_t i = 0; i < count; ++i) {
    CFootprint footprint;
    const StructureConstants* type = GetStructureType(i);
    if (CShadedMesh* mesh = type != nullptr ? FindTypeMesh(type->MeshFilename) : nullptr) {
      CMeshInstance instance;
      instance.Init(mesh, nullptr, nullptr);
      AddMarkerCells(footprint, &instance, "footprint", false, 0);
      AddMarkerCells(footprint, &instance, "unwalkable", true, 0);
    }
    m_Footprints.push_back(footprint);
  }
}

void CVarnholtLevel::RemoveFire() {
  if (m_Fire == nullptr) return;
  plat::debug::OutputDebugString("CVarnholtLevel: Removing Fire.\n");
  m_Fire.reset();
  if (CVarnholtWorld* world = World()) world->LoadFireConstants();
}

void CVarnholtLevel::CreateFire() {
  CVarnholtWorld* world = World();
  RemoveFire();
  plat::debug::OutputDebugString("CVarnholtLevel: Creating Fire...\n");
  m_Fire = std::make_unique<CFireMatrix>(
      GetPatchGrid(), world != nullptr ? world->GetFireConstants() : nullptr, GetLevelFolder().c_str());
  plat::debug::OutputDebugString("CVarnholtLevel: Done Creating Fire.\n");
}

void CVarnholtLevel::SetPatchGrid(std::unique_ptr<CRenderablePatchGrid> grid) {
  RemoveFire();
  m_PathGrid.reset();
  CGameLevel::SetPatchGrid(std::move(grid));
}

void CVarnholtLevel::CreatePathGrid() {
  m_PathGrid.reset();
  auto grid = std::make_unique<CGameGrid>();
  grid->m_Terrain = GetPatchGrid();
  grid->m_LevelObjects = GetEnvironmentMeshes();
  grid->m_LevelFolder = GetLevelFolder();
  grid->m_FindStructureFootprint = [](uint32_t id) -> CFootprint* {
    CVNStructure* structure = CUnitLevel::GetStructure(id);
    return structure != nullptr ? structure->GetFootprintForGrid() : nullptr;
  };
  grid->m_IsBurningInBox = [this](const CBox& box) {
    return m_Fire != nullptr && m_Fire->IsBurningInBox(box);
  };
  m_PathGrid = std::move(grid);
  m_PathGrid->InitializeGame(16);
}

void CVarnholtLevel::ResetFire(int32_t mode) {
  if (m_Fire != nullptr) m_Fire->Reset(mode == -1);
  if (m_GameLogic != nullptr) m_GameLogic->SetHalted(mode != -1);
}
