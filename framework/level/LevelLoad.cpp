// Loading a level from its settings text: keys, lights, foliage, cut scenes,
// sky, marker objects, start positions, shadows, triggers, scripts, and the
// relight and rewrite of the terrain's ground cache.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/diag/DebugLog.h"
#include "core/files/Crc32.h"
#include "core/files/FileUtils.h"
#include "core/params/AIKindRegistry.h"
#include "core/resources/ResourceTable.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsData.h"
#include "core/spatial/Octree.h"
#include "core/text/KeyValueParser.h"
#include "framework/attach/StaticTerrainAttachment.h"
#include "framework/body/Body.h"
#include "framework/camera/GenericCam.h"
#include "framework/camera/ObserverCam.h"
#include "framework/cutscene/CutScene.h"
#include "framework/level/GameLevel.h"
#include "framework/level/GroundCache.h"
#include "framework/level/LevelLoadScreen.h"
#include "framework/level/LevelMarkerMakers.h"
#include "framework/session/SessionManager.h"
#include "framework/session/Team.h"
#include "framework/world/GameWorld.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/FixedTextureCache.h"
#include "render/device/FogState.h"
#include "render/effects/ImposterSet.h"
#include "render/effects/ShadowColour.h"
#include "render/effects/ShadowSet.h"
#include "render/scene/LightList.h"
#include "render/effects/lighting/ReflectionManager.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/SceneLight.h"
#include "render/scene/ShadedMesh.h"
#include "render/terrain/RenderableGridBO.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {
// Whether cross-reference bodies are made; a level text switches it only
// when it names the key, so the last level's choice carries over.
bool s_LoadXRefs = true;

CGameWorld* World() {
  return GetGameWorld();
}

CRenderContext* Context() {
  CGameWorld* world = World();
  return world != nullptr ? world->GetRenderContext() : nullptr;
}

CD3DRasterizer* Renderer() {
  CRenderContext* context = Context();
  return context != nullptr ? context->GetDeviceRasterizer() : nullptr;
}

// The settings' detail values by their number (1 to 6); high detail without
// settings.
float Detail(int which) {
  const CSettingsData* data = GetSettingsData();
  if (data == nullptr) return 1.0f;
  switch (which) {
    case 1:
      return data->m_TerrainDetail;
    case 2:
      return data->m_Detail2;
    case 3:
      return data->m_LightingDetail;
    case 4:
      return data->m_Detail4;
    case 5:
      return data->m_Detail5;
    default:
      return data->m_TextureDetail;
  }
}

bool KeyPresent(const char* text, const char* key) {
  return FindKey(text, key) != nullptr;
}

std::string StringKey(const char* text, const char* key) {
  const char* value = GetKeyValueString(text, key);
  return value != nullptr ? value : "";
}

// A write cut short (the program ended mid-write) leaves its temporary
// beside the file. One copy of the game runs per user, so no such file
// belongs to a write still going on.
void RemoveInterruptedWrites(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  for (const plat::fs::FindData& entry : plat::fs::FindFiles(path + ".vntmp.*"))
    if (!entry.isDirectory) plat::fs::DeleteFile(folder + entry.name);
}

}  // namespace

bool CGameLevel::Open(const LevelSource& source, bool showLoadScreen) {
  return Load(source.path.c_str(), source.argument.c_str(), showLoadScreen);
}

bool CGameLevel::Load(const char* text, const char*, bool showLoadScreen) {
  CreateGameWorldTriggers();
  m_GroundCacheCurrent = false;
  m_TerrainFromGroundCache = false;

  CRenderContext* context = Context();
  if (context != nullptr) context->SetEnvironment(this);
  m_LevelText = text != nullptr ? text : "";
  const char* t = m_LevelText.c_str();
  if (const char* folder = GetKeyValueString(t, "AuxillaryFolder")) {
    m_LevelFolder = folder;
    if (m_LevelFolder.empty() || (m_LevelFolder.back() != '/' && m_LevelFolder.back() != '\\'))
      m_LevelFolder += '/';
  }
  if (!CheckTerrainLayout()) {
    // Nothing of a refused level is built, so nothing may be cached for it:
    // without a folder the fire and the path grid keep their caches to
    // themselves instead of overwriting those of the level that is there.
    m_LevelFolder.clear();
    return false;
  }

  if (CD3DRasterizer* renderer = Renderer()) renderer->DeleteCustomTextures();
  ConfigureTextureCache();
  // The texture fonts rebuild their textures once they stand.

  if (showLoadScreen) CreateLoadScreen();
  UpdateLoadScreen(0);

  if (CSettingsData* data = GetSettingsData()) {
    data->m_ForceHardAlpha = GetKeyValueBool(t, "ForceHardAlpha", false) ? 1 : 0;
  }
  if (context != nullptr)
    context->m_bSortTransparent = !GetKeyValueBool(t, "DisableMeshFaceAlphaSort", false);
  if (KeyPresent(t, "LightMultiplier") && m_pLights != nullptr) {
    GetKeyValueVector3(t, "LightMultiplier", m_pLights->m_ColorScale);
  }
  if (KeyPresent(t, "LoadXRefs")) s_LoadXRefs = GetKeyValueBool(t, "LoadXRefs", s_LoadXRefs);
  if (KeyPresent(t, "LoadTerrainXRefs")) s_LoadXRefs = GetKeyValueBool(t, "LoadTerrainXRefs", s_LoadXRefs);
  m_LoadXRefs = s_LoadXRefs;
  m_RenderSkyFirst = GetKeyValueBool(t, "RenderSkydomeFirst", false) ? 1 : 0;

  // A level that loads without its ground, or with nothing at all, says so
  // and answers false; the rest is still set up, so the world stays whole.
  // (The reader of the level's file names an empty one.)
  bool loaded = m_LevelText.find_first_not_of(" \t\r\n") != std::string::npos;

  CreateImposterSet();
  LoadTerrain();
  UpdateLoadScreen(1);
  const std::string terrainName = StringKey(t, "ProceduralTerrain");
  if (!terrainName.empty() && m_PatchGrid == nullptr) {
    DebugPrintf("CGameLevel: the terrain '%s' could not be built; the level has no ground.\n",
                terrainName.c_str());
    loaded = false;
  }

  CreateLights();
  LoadFog();
  LoadFoliage();
  LoadCutScenes();
  LoadSkyMesh();
  AddDefaultObserverCamera();

  CreateMarkerObjects();
  PlaceStartPositions();
  LoadShadowSettings();

  if (context != nullptr) context->m_DetailLodScale = Detail(1) * 0.75f + 0.25f;

  if (const char* controller = GetKeyValueString(t, "ObjectiveController"))
    SetObjectiveController(controller);

  LoadTriggerFile();
  LoadScripts();

  if (m_PatchGrid != nullptr) {
    bool relit = false;
    if (m_TerrainFromGroundCache) m_PatchGrid->PostLoad();
    if (!m_PatchGrid->IsLit()) {
      plat::debug::OutputDebugString("CPatchGrid: Update Lighting ...\n");
      if (m_PatchGrid->m_GridBO != nullptr) m_PatchGrid->m_GridBO->m_QueryValue = 10;
      m_PatchGrid->RelightPatches();
      if (m_PatchGrid->m_GridBO != nullptr) m_PatchGrid->m_GridBO->m_QueryValue = 0;
      relit = true;
      plat::debug::OutputDebugString("CPatchGrid: Update Lighting Done!\n");
    }
    bool keep = GetKeyValueBool(t, "KeepGroundCacheCurrent", true);
    std::string cache = StringKey(t, "ProceduralGroundCache");
    if (!cache.empty() && (relit || (keep && !m_GroundCacheCurrent))) {
      RemoveInterruptedWrites(cache);
      if (!WriteCacheFile(cache.c_str()))
        DebugPrintf("CGameLevel: Could not write ground cache %s\n", cache.c_str());
    }
    if (Detail(3) > 0.3f) m_PatchGrid->CreateShadowImposters(m_pLights);
  }
  UpdateLoadScreen(2);
  return loaded;
}

bool CGameLevel::CreateLoadScreen() {
  auto screen = std::make_unique<CLevelLoadScreen>();
  // Shown while the level loads; the world deletes it at its first tick.
  screen->MarkDead();
  const std::string name = StringKey(m_LevelText.c_str(), "LoadScreenUI");
  CGameWorld* world = World();
  if (world == nullptr || name.empty() || !FileExists(name.c_str()) ||
      !screen->Build(name.c_str(), world->GetScreenWidth(), world->GetScreenHeight()))
    return false;
  m_LoadScreen = screen.get();
  world->AddLayer(screen.release());
  return true;
}

void CGameLevel::UpdateLoadScreen(uint32_t step) {
  if (m_LoadScreen == nullptr || m_LoadScreen->GetUIManager() == nullptr) return;
  if (auto* own = dynamic_cast<CLevelLoadScreen*>(m_LoadScreen)) own->ShowStep(step);
  CRenderContext* context = Context();
  CD3DRasterizer* renderer = Renderer();
  if (context == nullptr || renderer == nullptr) return;
  CSurfaceLock* lock = nullptr;
  m_LoadScreen->Render(context, &lock);
  if (lock != nullptr && lock->m_Pixels != nullptr) renderer->UnlockBackBuffer();
  renderer->Present();
}

void CGameLevel::ConfigureTextureCache() {
  CD3DRasterizer* renderer = Renderer();
  if (renderer != nullptr && renderer->GetCacheSetupWord() != 0) return;
  float table[kTextureSizeClasses] = {0, 0, 110, 120, 140, 130, 110, 100, 0, 0};
  float detail = Detail(6);
  if (detail == 1.0f) {
    table[8] = 100;
    table[9] = 30;
  } else if (detail == 0.5f) {
    table[8] = 100;
    table[9] = 50;
  } else {
    table[8] = 50;
  }
  CFixedTextureCache* cache = GetTextureCache();
  if (cache == nullptr) return;
  cache->SetMaxCacheSize(500, 800, table);
  cache->SetReserve(renderer != nullptr && renderer->HasHardwareTnL() ? 4000000u : 0u);
}

void CGameLevel::LoadShadowSettings() {
  std::vector<int32_t> counts(10, 0);
  float checkFactor = 40.0f;
  const char* t = m_LevelText.c_str();
  char* block = CopyKeyValueBlock(t, "ShadowSettings");
  float lighting = Detail(3);
  if (block == nullptr) {
    if (m_PatchGrid == nullptr) {
      if (lighting == 1.0f) {
        counts[7] = counts[8] = 8;
      } else if (lighting >= 0.5f) {
        counts[6] = 2;
      }
    }
  } else {
    if (FindKey(block, "ShadowIntensity") != nullptr)
      SetShadowIntensity(GetKeyValueFloat(block, "ShadowIntensity", 0.75f));
    if (FindKey(block, "ShadowCheckFactor") != nullptr)
      checkFactor = GetKeyValueFloat(t, "ShadowCheckFactor", 0.0f);
    const char* set = lighting > 0.9f ? "HD" : lighting > 0.4f ? "MD" : "LD";
    for (int i = 0; i < 8; ++i) {
      char key[32];
      std::snprintf(key, sizeof(key), "NumShadows%s_%d", set, 4 << i);
      counts[2 + i] = static_cast<int32_t>(GetKeyValueFloat(block, key, 0.0f));
    }
    std::free(block);
  }
  if (m_pShadowSet != nullptr) m_pShadowSet->Init(Context(), m_pOctree, counts, checkFactor);

  const CSettingsData* data = GetSettingsData();
  bool enabled = data != nullptr && (data->m_FeatureFlags & kFeatureShadowDetail) != 0;
  CD3DRasterizer* renderer = Renderer();
  if (renderer != nullptr && renderer->SupportsEnvironmentMaps() && enabled && m_pReflections != nullptr) {
    int32_t maps = -1;
    if (char* env = CopyKeyValueBlock(t, "EnvironmentMapSettings")) {
      maps = static_cast<int32_t>(GetKeyValueFloat(env, "NumActiveMaps", 0.0f));
      std::free(env);
    }
    uint32_t sums[4];
    SumEnvironmentMapCounts(sums);
    std::string path = m_LevelFolder + "CachedEnvironmentMaps.mob";
    m_pReflections->AllocateMaps(maps, path.c_str(), sums);
    // Reflective parts sample their maps from now on.
    renderer->EnableEnvironmentMaps(true);
  }
}

// --- marker passes ---

void CGameLevel::CreateMarkerObjects() {
  for (CMeshInstance* instance : m_EnvironmentMeshes) ScanMarkers(instance);
  if (m_SkyInstance != nullptr) ScanMarkers(m_SkyInstance);
}


void CGameLevel::CreateMarkerBodies() {
  for (CMeshInstance* instance : m_EnvironmentMeshes) ScanBodyMarkers(instance);
}

namespace {
// Calls the handler for every joint of the instance's mesh, then an extra
// step, then walks the attached instances.
template <typename Handler, typename Extra>
void WalkJoints(CMeshInstance* instance, Handler handler, Extra extra) {
  if (instance == nullptr) return;
  if (CShadedMesh* mesh = instance->m_pSourceMesh) {
    // The handlers get the mesh's own records: the triggers and effects they
    // make keep pointing into them, and the mesh outlives its instances. The
    // table is looked up afresh for every joint, so a handler that loads
    // meshes (cross-references) cannot leave the walk on a stale table.
    for (size_t i = 0; i < mesh->m_JointRecords.size(); ++i) {
      handler(instance, static_cast<int32_t>(i), mesh->m_JointRecords[i]);
    }
  }
  extra(instance);
  for (const CMeshInstance::AttachedEntry& entry : instance->m_Attached)
    WalkJoints(entry.m_pInstance, handler, extra);
}
}  // namespace

namespace {
// The most teams a level's start markers may call for; a marker naming a
// higher index is left out.
constexpr uint32_t kMaxLevelTeams = 16;

uint32_t StartMarkerTeam(const CMeshJoint& joint) {
  return uint32_t(joint.m_Data[0]) | uint32_t(joint.m_Data[1]) << 8 | uint32_t(joint.m_Data[2]) << 16 |
         uint32_t(joint.m_Data[3]) << 24;
}
}  // namespace

void CGameLevel::PlaceStartPositions() {
  CGameWorld* world = World();
  if (world != nullptr && world->GetNetworkMode() == kNetworkClient) return;
  // The teams the start markers name exist before the markers are read, and
  // in single play this machine's player then joins one of them.
  uint32_t teams = 0;
  for (CMeshInstance* instance : m_EnvironmentMeshes) {
    WalkJoints(
        instance,
        [&teams](CMeshInstance*, int32_t, const CMeshJoint& joint) {
          if (joint.m_Type != kJointStartPosition || joint.m_Data.size() < 4) return;
          const uint32_t team = StartMarkerTeam(joint);
          if (team < kMaxLevelTeams) teams = std::max(teams, team + 1);
        },
        [](CMeshInstance*) {});
  }
  CSessionManager* session = world != nullptr ? world->GetSessionManager() : nullptr;
  if (session != nullptr) session->PrepareLevelTeams(teams);
  for (CMeshInstance* instance : m_EnvironmentMeshes) ScanStartMarkers(instance);
  if (session != nullptr) session->JoinLocalPlayer("Player");
}

void CGameLevel::ScanBodyMarkers(CMeshInstance* instance) {
  WalkJoints(
      instance, [this](CMeshInstance* i, int32_t n, const CMeshJoint& j) { HandleBodyMarkerJoint(i, n, j); },
      [this](CMeshInstance* i) { ScanGlowMarkers(i); });
}

void CGameLevel::ScanMarkers(CMeshInstance* instance) {
  WalkJoints(
      instance, [this](CMeshInstance* i, int32_t n, const CMeshJoint& j) { HandleMarkerJoint(i, n, j); },
      [](CMeshInstance*) {});
}

void CGameLevel::ScanStartMarkers(CMeshInstance* instance) {
  WalkJoints(
      instance, [this](CMeshInstance* i, int32_t n, const CMeshJoint& j) { HandleStartMarkerJoint(i, n, j); },
      [](CMeshInstance*) {});
}

void CGameLevel::HandleMarkerJoint(CMeshInstance* instance, int32_t index, const CMeshJoint& joint) {
  switch (joint.m_Type) {
    case kJointTrigger:
      m_TriggerManager.CreateTriggersFromBlock(instance, index, joint.m_Data.data(), joint.m_Data.size(),
                                               nullptr);
      break;
    case kJointAttachEffect: {
      // The effects point into the joint's block, which belongs to the mesh.
      auto attachment = std::make_unique<CStaticTerrainAttachment>();
      attachment->LoadAttachEffectsFromBlock(instance, index, joint.m_Data.data(), joint.m_Data.size());
      attachment->UpdateBounds();
      if (!attachment->GetAttachObjects().empty()) AnnounceObject(std::move(attachment));
      break;
    }
    case kJointPathGraph:
    case kJointSpline:
      AddMarkerObject(joint);
      break;
    default:
      break;
  }
}

void CGameLevel::AnnounceObject(std::unique_ptr<CGameObject> object) {
  CGameWorld* world = World();
  if (world != nullptr && world->GetLevel() == this) {
    world->NotifyNewObject(object.release(), kInvalidObjectId);
  } else {
    // A level that is not the world's current one keeps it itself, as the
    // world would have handed it here.
    object->SetId(kInvalidObjectId);
    RegisterObject(object.release(), kInvalidObjectId);
  }
}

void CGameLevel::AddMarkerObject(const CMeshJoint& joint) {
  LevelMarkerMaker maker = GetLevelMarkerMaker(joint.m_Type);
  if (maker == nullptr) {
    // Only a program that registers no units meets this; say it once a type.
    static uint32_t s_Reported[2] = {0, 0};
    uint32_t& reported = s_Reported[joint.m_Type == kJointSpline ? 1 : 0];
    if (reported++ == 0)
      DebugPrintf("CGameLevel: No maker for marker joints of type %u - skipped.\n", joint.m_Type);
    return;
  }
  std::unique_ptr<CBoundedObject> object = maker(joint);
  if (object == nullptr) return;
  if (m_pOctree != nullptr) m_pOctree->Add(object.get(), false);
  m_MarkerObjects.push_back(std::move(object));
}

void CGameLevel::HandleStartMarkerJoint(CMeshInstance*, int32_t, const CMeshJoint& joint) {
  if (joint.m_Type != kJointStartPosition) return;
  if (joint.m_Data.size() < 4) {
    DebugPrintf("CGameLevel: Start position marker without its team - skipped.\n");
    return;
  }
  uint32_t team = StartMarkerTeam(joint);
  CGameWorld* world = World();
  CSessionManager* session = world != nullptr ? world->GetSessionManager() : nullptr;
  if (session == nullptr || team >= static_cast<uint32_t>(session->GetTeamCount())) return;
  if (CTeam* owner = session->GetTeam(static_cast<int>(team))) owner->AddStartPosition(joint.m_Transform, 0);
  if (m_StartPositions.size() <= team) m_StartPositions.resize(team + 1, 0);
  ++m_StartPositions[team];
  if (team == 1 && m_StartPositions[team] == 1) MoveCamerasTo(*joint.m_Transform.GetPosition());
}

void CGameLevel::HandleBodyMarkerJoint(CMeshInstance* instance, int32_t index, const CMeshJoint& joint) {
  if (joint.m_Type != kJointCrossReference || !s_LoadXRefs || instance == nullptr) return;
  std::unique_ptr<CMeshInstance> node = instance->ReadIni(index);
  if (node == nullptr) return;
  CMeshInstance* scene = node.get();
  auto body = std::make_unique<CBody>();
  body->AttachSceneNode(node.release(), 0, true);
  AnnounceObject(std::move(body));
  ScanGlowMarkers(scene);
}

// --- lights, cut scenes, sky, cameras ---

void CGameLevel::CreateLights() {
  plat::debug::OutputDebugString("Init: Adding Lights...\n");
  if (m_pLights == nullptr) return;
  for (CMeshInstance* instance : m_EnvironmentMeshes) instance->CreateLights(m_pLights, true);
  if (m_pLights->GetNumLights() == 0) {
    plat::debug::OutputDebugString("Init: Adding Default Lights...\n");
    CreateLevelLights(*m_pLights);
  }
}

void CGameLevel::LoadCutScenes() {
  char* block = CopyKeyValueBlock(m_LevelText.c_str(), "CutScenes");
  if (block == nullptr) return;
  std::vector<std::string> tokens;
  for (char* token = std::strtok(block, "\t\n\r ,"); token != nullptr;
       token = std::strtok(nullptr, "\t\n\r ,")) {
    tokens.emplace_back(token);
  }
  std::free(block);
  CGameWorld* world = World();
  for (size_t i = 0; i + 2 < tokens.size(); i += 3) {
    const int32_t number = std::atoi(tokens[i + 1].c_str());
    const bool flag = std::atoi(tokens[i + 2].c_str()) != 0;
    m_CutScenes.emplace_back(tokens[i], flag);
    // A cut scene plays in the world; a level that is not the world's
    // current one has nowhere to run it.
    if (world != nullptr && world->GetLevel() == this)
      world->NotifyNewObject(new CCutScene(tokens[i].c_str(), number, flag, true), kInvalidObjectId);
    DebugPrintf("Adding cut scene \"%s\"\n", tokens[i].c_str());
  }
}

void CGameLevel::LoadSkyMesh() {
  std::string name = StringKey(m_LevelText.c_str(), "SkyMesh");
  if (name.empty()) return;
  CGameWorld* world = World();
  CResourceTable* resources = world != nullptr ? world->GetResourceTable() : nullptr;
  if (resources == nullptr) return;
  int32_t index = resources->Register(name.c_str());
  if (index < 0) return;
  auto* mesh = static_cast<CShadedMesh*>(resources->Get(index));
  if (mesh == nullptr) return;
  if (m_WorldOffset.x != 0.0f || m_WorldOffset.y != 0.0f || m_WorldOffset.z != 0.0f) {
    // Expressed in the frame that starts at the offset: moved by minus it.
    COrientation frame;
    frame.position = m_WorldOffset;
    mesh->TransformIntoFrame(frame);
  }
  CreateSkyInstance(mesh);
}

CMeshInstance* CGameLevel::CreateSkyInstance(CShadedMesh* mesh) {
  delete m_SkyInstance;
  m_SkyInstance = new CMeshInstance();
  m_SkyInstance->Init(mesh, nullptr, nullptr);
  // The sky is never relit.
  m_SkyInstance->SetTimeRangeRecursive(10000000.0f, 10000000.0f, true);
  m_SkyInstance->SetAnimation("Idle", true, 1.0f, 0.0f, 0.0f);
  return m_SkyInstance;
}

void CGameLevel::AddDefaultObserverCamera() {
  if (!GetKeyValueBool(m_LevelText.c_str(), "AddDefaultObserverCamera", false)) return;
  COrientation view;
  if (m_pOctree != nullptr && m_pOctree->GetRoot() != nullptr) {
    const CBox& box = m_pOctree->GetRoot()->GetBox();
    view.position = (box.min + box.max) * 0.5f;
  }
  auto camera = std::make_unique<CObserverCam>();
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float position[3] = {view.position.x, view.position.y, view.position.z};
  camera->SetView(rotation, position, 0, 0.95f, 0);
  camera->GetView().SetAspect(4.0f / 3.0f);
  camera->GetView().SetFov(1.134464f);
  AddCamera(std::move(camera));
}

void CGameLevel::MoveCamerasTo(const C3DVector& position) {
  for (const std::unique_ptr<CGenericCam>& camera : m_Cameras) {
    if (camera != nullptr) camera->GetView().m_Orientation.position = position;
  }
}

// --- triggers and scripts ---

std::string CGameLevel::GetTriggerFileName(const std::string& scenarioPath) {
  if (scenarioPath.size() <= 4) return "";
  std::string name = scenarioPath.substr(0, scenarioPath.size() - 4) + "_triggers.bin";
  if (name.size() > 259) name.resize(259);
  return name;
}

void CGameLevel::LoadTriggerFile() {
  if (m_ScenarioFile.empty() || !FileExists(m_ScenarioFile.c_str())) return;
  std::string name = GetTriggerFileName(m_ScenarioFile);
  if (name.empty()) return;
  // The manager reads the file: a missing one is reported in the file-error
  // form, a damaged one keeps the records before the damage and is logged.
  m_TriggerManager.Load(name.c_str());
}

void CGameLevel::LoadScripts() {
  CGameWorld* world = World();
  CAIManagerInterface* ai = world != nullptr ? world->GetAIManager() : nullptr;
  CAIKindRegistry* kinds = ai != nullptr ? ai->GetKindRegistry() : nullptr;
  if (kinds == nullptr || kinds->GetNumScriptTypes() == 0) return;
  // The spawn points of the level's "scripts" file; none without the key.
  ai->LoadScriptFile(GetKeyValueString(m_LevelText.c_str(), "scripts"));
}

// --- ground cache ---

void CGameLevel::CollectGroundCacheSources(const char* text, std::vector<std::string>& out) {
  out.clear();
  if (text == nullptr) return;
  for (const char* key : {"ProceduralTerrain", "ProceduralGroundInfo", "ProceduralGroundMap",
                          "ProceduralFoliageMap", "ProceduralFoliageIni"}) {
    const char* value = GetKeyValueString(text, key);
    if (value != nullptr && value[0] != '\0') out.emplace_back(value);
  }
}

void CGameLevel::SumEnvironmentMapCounts(uint32_t out[4]) const {
  for (int i = 0; i < 4; ++i) out[i] = 0;
  for (CMeshInstance* instance : m_EnvironmentMeshes) {
    const CShadedMesh* mesh = instance->m_pSourceMesh;
    if (mesh == nullptr) continue;
    const MeshJointRecord* marker = mesh->GetJointRecord(mesh->FindJointIndex(kJointEnvironmentMaps));
    if (marker == nullptr) continue;
    const std::vector<uint8_t>& data = marker->m_Data;
    // A marker too short for its four counts adds none.
    if (data.size() < 16) {
      DebugPrintf("CGameLevel: Environment map marker of %zu bytes - skipped.\n", data.size());
      continue;
    }
    for (int i = 0; i < 4; ++i) {
      const uint8_t* p = &data[size_t(i) * 4];
      out[i] += uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
  }
}

bool CGameLevel::WriteCacheFile(const char* path) {
  if (m_PatchGrid == nullptr || path == nullptr) return false;
  std::vector<std::string> sources;
  CollectGroundCacheSources(m_LevelText.c_str(), sources);
  uint32_t sums[4];
  SumEnvironmentMapCounts(sums);
  float dimensions[3];
  GetKeyValueVector3(m_LevelText.c_str(), "PatchDimensions", dimensions);
  float patchSize[2];
  GetKeyValueFloatPair(m_LevelText.c_str(), "PatchSize", patchSize);

  // The header goes first with the terrain part's checksum left 0; the part
  // follows in pieces as its records are made, summed on the way, and the
  // checksum is patched in at the end. A write that fails anywhere leaves the
  // previous cache as it was.
  char* headerText = nullptr;
  size_t headerSize = 0;
  std::FILE* headerStream = open_memstream(&headerText, &headerSize);
  bool headerMade =
      headerStream != nullptr &&
      WriteGroundCacheHeader(headerStream, sources, sums, GroundCacheBuildKey(dimensions, patchSize), 0);
  if (headerStream != nullptr) headerMade = std::fclose(headerStream) == 0 && headerMade;
  std::vector<uint8_t> header(headerText, headerText + (headerText != nullptr ? headerSize : 0));
  std::free(headerText);
  if (!headerMade || header.size() < 4) {
    DebugPrintf("CGameLevel: the ground cache header for %s could not be made\n", path);
    return false;
  }
  uint32_t terrainCrc = 0;
  uint64_t terrainSize = 0;
  bool opened = false;
  bool ok = plat::fs::WriteFileAtomically(path, [&](plat::fs::File& out) {
    opened = true;
    if (out.Write(header.data(), header.size()) != header.size()) return false;
    std::vector<uint8_t> piece;
    CPatchStream terrain(piece, [&](const uint8_t* data, size_t size) {
      for (size_t at = 0; at < size; at += 0x40000000) {
        const size_t part = std::min<size_t>(size - at, 0x40000000);
        terrainCrc = Crc32Update(terrainCrc, data + at, int32_t(part));
      }
      terrainSize += size;
      return out.Write(data, size) == size;
    });
    if (!m_PatchGrid->SerializeTerrain(terrain) || !terrain.Flush()) {
      DebugPrintf("CGameLevel: the terrain could not be written to the ground cache %s\n", path);
      return false;
    }
    // The checksum is the header's last word, little-endian.
    for (int b = 0; b < 4; ++b) header[header.size() - 4 + size_t(b)] = uint8_t(terrainCrc >> (8 * b));
    return out.Seek(header.size() - 4) && out.Write(header.data() + header.size() - 4, 4) == 4;
  });
  if (ok) {
    // The fuel cache counts this file: its sum is known without reading it.
    CRenderablePatchGrid::GroundCacheSum sum;
    sum.crc = Crc32Continue(Crc32Update(0, header.data(), int32_t(header.size())), terrainCrc, terrainSize);
    sum.size = header.size() + terrainSize;
    sum.known = plat::fs::GetLastWriteTime(path, &sum.writeTime);
    m_PatchGrid->SetGroundCacheSum(sum);
  }
  if (!opened) ReportCreateError(path);
  return ok;
}
