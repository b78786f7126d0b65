// The terrain and environment part of a level load: imposters, environment
// meshes, the world box, the patch grid (built, or restored from the ground
// cache), the octree, physics, environment instances and visibility.

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/diag/DebugLog.h"
#include "core/resources/ResourceTable.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsData.h"
#include "core/spatial/Octree.h"
#include "core/text/KeyValueParser.h"
#include "core/text/Tokenizer.h"
#include "framework/level/GameLevel.h"
#include "framework/level/GroundCache.h"
#include "framework/world/GameWorld.h"
#include "physics/PhysicsWorld.h"
#include "physics/TerrainCollisionSet.h"
#include "platform/debug/Debug.h"
#include "platform/dialog/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/FogState.h"
#include "render/effects/ImposterSet.h"
#include "render/effects/ShadowColour.h"
#include "render/effects/ShadowSet.h"
#include "render/scene/LightList.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/MeshSection.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/VisibilityNetwork.h"
#include "render/terrain/GroundType.h"
#include "render/terrain/RenderableGridBO.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationReader.h"

namespace {
// Counts and sizes from a level text beyond this are typing errors, not
// levels; they are cut rather than allocated.
constexpr float kMaxLevelCount = 65536.0f;
// Attached meshes nest a few levels deep; a deeper chain is a loop.
constexpr int kMaxMeshDepth = 64;

float SixthDetail() {
  const CSettingsData* data = GetSettingsData();
  return data != nullptr ? data->m_TextureDetail : 1.0f;
}

// A number of the level text truncated to an unsigned count; negative and
// non-numbers give 0.
uint32_t ToCount(float value) {
  if (!(value > 0.0f)) return 0;
  if (value > kMaxLevelCount) value = kMaxLevelCount;
  return static_cast<uint32_t>(value);
}

CResourceTable* Resources() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetResourceTable() : nullptr;
}

void* LoadResource(const char* name) {
  CResourceTable* resources = Resources();
  if (resources == nullptr || name == nullptr || name[0] == '\0') return nullptr;
  int32_t index = resources->Register(name);
  return index >= 0 ? resources->Get(index) : nullptr;
}

void MaskFloatingPointExceptions() {
  fedisableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INEXACT);
}
}  // namespace

void CGameLevel::CreateImposterSet() {
  const char* t = m_LevelText.c_str();
  float defaultNodes = FindKey(t, "ProceduralTerrain") != nullptr ? 40.0f : 0.0f;
  uint32_t nodes = ToCount(GetKeyValueFloat(t, "ImposterNumNodes", defaultNodes));
  uint32_t quads = ToCount(GetKeyValueFloat(t, "ImposterNumQuads", 64.0f));
  uint32_t size = ToCount(GetKeyValueFloat(t, "ImposterTextureSize", 256.0f));
  float minDistance = GetKeyValueFloat(t, "ImposterMinDistance", 70.0f);
  float angle = GetKeyValueFloat(t, "ImposterAngleThreshold", 0.1f);
  float detail = SixthDetail();
  if (detail < 0.25f) {
    nodes /= 2;
    quads /= 2;
    size /= 2;
    minDistance *= 0.33f;
  } else if (detail < 0.75f) {
    nodes = nodes * 3 / 4;
    minDistance *= 0.66f;
  }
  m_ImposterSet.reset();
  m_ImposterSet = std::make_unique<CImposterSet>();
  // Caches live in the level's folder; a level without one keeps none (the
  // working folder belongs to no level).
  const std::string cache = m_LevelFolder.empty() ? std::string() : m_LevelFolder + "CachedImposters.bin";
  m_ImposterSet->Init(nodes, quads, size, minDistance, angle, cache.c_str());
  if (m_PatchGrid != nullptr) m_PatchGrid->SetImposterSet(m_ImposterSet.get());
}

std::unique_ptr<CRenderablePatchGrid> CGameLevel::CreatePatchGrid() {
  const char* t = m_LevelText.c_str();
  uint32_t sections = ToCount(GetKeyValueFloat(t, "PatchNumSections", 80.0f));
  uint32_t hdSections = ToCount(GetKeyValueFloat(t, "PatchNumHDSections", 0.0f));
  uint32_t faces = ToCount(GetKeyValueFloat(t, "PatchMaxFacesPerSection", 512.0f));
  uint32_t verts = ToCount(GetKeyValueFloat(t, "PatchMaxVertsPerSection", 289.0f));
  uint32_t size = ToCount(GetKeyValueFloat(t, "PatchTextureSize", 256.0f));
  uint32_t hdSize = ToCount(GetKeyValueFloat(t, "PatchHDTextureSize", 256.0f));
  float detail = SixthDetail();
  if (detail < 0.25f) {
    sections /= 2;
    size /= 2;
    hdSize /= 2;
  } else if (detail < 0.75f) {
    sections = sections * 3 / 4;
  }
  return std::make_unique<CRenderablePatchGrid>(sections, hdSections, faces, verts, size, hdSize);
}

void CGameLevel::SetPatchGrid(std::unique_ptr<CRenderablePatchGrid> grid) {
  // The old grid's entry in the octree points at it: it leaves with it.
  if (m_PatchGrid != nullptr && m_PatchGrid->m_GridBO != nullptr) {
    std::unique_ptr<CRenderableGridBO> entry(m_PatchGrid->m_GridBO);
    if (m_pOctree != nullptr) m_pOctree->Remove(entry.get());
  }
  m_PatchGrid.reset();
  m_PatchGrid = std::move(grid);
  // Plants placed or loaded from here on join the level's imposter set.
  if (m_PatchGrid != nullptr) m_PatchGrid->SetImposterSet(m_ImposterSet.get());
}

void CGameLevel::LoadEnvironmentMeshes(std::vector<CShadedMesh*>& out) {
  const char* t = m_LevelText.c_str();
  uint32_t count = ToCount(GetKeyValueFloat(t, "NumTerrainMeshes", 0.0f));
  for (uint32_t i = 0; i < count; ++i) {
    char key[32];
    std::snprintf(key, sizeof(key), "TerrainMesh%u", i);
    std::string name;
    if (const char* value = GetKeyValueString(t, key)) name = value;
    auto* mesh = static_cast<CShadedMesh*>(LoadResource(name.c_str()));
    if (mesh == nullptr) {
      // The level cannot be played without its geometry; the designer is told
      // and the program ends with a failure status.
      DebugPrintf("Environment not found - %s\n", name.c_str());
      char text[300];
      std::snprintf(text, sizeof(text), "Environment not found - %s", name.c_str());
      CGameWorld* world = GetGameWorld();
      plat::dialog::MessageBox(world != nullptr ? world->GetWindow() : nullptr, text, "Error", 0);
      std::exit(1);
    }
    out.push_back(mesh);
  }
}

namespace {
struct BoundsWalk {
  bool exclusive = false;
  CBox box;
  bool haveBox = false;
  bool decided = false;

  void Walk(const CShadedMesh* mesh, const COrientation& transform, int depth) {
    if (decided || mesh == nullptr || depth > kMaxMeshDepth) return;
    CBox nodeBox;
    mesh->GetBounds().SetFromTransformedBox(nodeBox, transform);
    if (const MeshJointRecord* marker = mesh->GetJointRecord(mesh->FindJointIndex(kJointWorldBounds))) {
      const std::vector<uint8_t>& bytes = marker->m_Data;
      if (bytes.size() < sizeof(float) * 6) {
        DebugPrintf("CGameLevel: World bounds marker of %zu bytes - skipped.\n", bytes.size());
      } else {
        float v[6];
        std::memcpy(v, bytes.data(), sizeof(v));
        CBox markerBox(C3DVector(v[0], v[1], v[2]), C3DVector(v[3], v[4], v[5]));
        if (exclusive) {
          box = markerBox;
          decided = true;
          return;
        }
        nodeBox.Union(markerBox);
      }
    }
    if (!haveBox) {
      box = nodeBox;
      haveBox = true;
    } else {
      box.Union(nodeBox);
    }
    // Attached child meshes hang on joints of this one; a child without a
    // joint number, or on a joint the mesh does not have, is skipped.
    for (size_t i = 0; i < mesh->m_Children.size(); ++i) {
      if (i >= mesh->m_ChildJoints.size()) break;
      const MeshJointRecord* joint = mesh->GetJointRecord(int32_t(mesh->m_ChildJoints[i]));
      if (joint == nullptr) continue;
      Walk(mesh->m_Children[i], transform.Compose(joint->m_Transform), depth + 1);
      if (decided) return;
    }
  }
};
}  // namespace

void CGameLevel::ComputeWorldBounds(CBox& out, const std::vector<CShadedMesh*>& sources) {
  const char* t = m_LevelText.c_str();
  BoundsWalk walk;
  walk.exclusive = GetKeyValueBool(t, "WorldBoundsExclusive", false);
  COrientation identity;
  for (const CShadedMesh* mesh : sources) {
    walk.Walk(mesh, identity, 0);
    if (walk.decided) break;
  }
  CBox box = walk.box;
  m_WorldOffset.Set(0.0f, 0.0f, 0.0f);
  if (!walk.decided) {
    box.Grow(1.0f);
    if (GetKeyValueBool(t, "ForceWorldPositive", false)) {
      m_WorldOffset = box.min - C3DVector(1000.0f, 1000.0f, 1000.0f);
      // Every source is expressed in the frame that starts at the offset,
      // which moves it by minus the offset; its attached children follow
      // their moved joints.
      COrientation frame;
      frame.position = m_WorldOffset;
      for (CShadedMesh* mesh : sources) {
        if (mesh != nullptr) mesh->TransformIntoFrame(frame);
      }
      box.Translate(C3DVector(0.0f, 0.0f, 0.0f) - m_WorldOffset);
    }
  }
  out = box;
}

bool CGameLevel::CheckTerrainLayout() const {
  const char* t = m_LevelText.c_str();
  std::string terrain;
  if (const char* value = GetKeyValueString(t, "ProceduralTerrain")) terrain = value;
  if (ContainsNoCase(terrain.c_str(), ".mesh") || !ContainsNoCase(terrain.c_str(), ".tga")) return true;
  float patchSize[2] = {0.0f, 0.0f};
  GetKeyValueFloatPair(t, "PatchSize", patchSize);
  const int32_t columns = static_cast<int32_t>(ToCount(patchSize[0]));
  const int32_t rows = static_cast<int32_t>(ToCount(patchSize[1]));
  if (CRenderablePatchGrid::CountLayerPatches(columns, rows) <= CPatchNode::kMaxLeaves) return true;
  DebugPrintf(
      "CGameLevel: PatchSize %d, %d of terrain %s makes more patches than a terrain holds (%d); "
      "the level is not loaded.\n",
      columns, rows, terrain.c_str(), CPatchNode::kMaxLeaves);
  return false;
}

// The terrain's table of its ground types, one word each, and the walkable
// and buildable flags each type gives its ground: the fire chars a patch only
// to a type in the table, and the path grid examines the ground of the types
// marked there (those a unit may not walk or build on).
static void FillGroundTypeTable(CRenderablePatchGrid& grid) {
  const auto& types = grid.GetGroundTypes();
  std::vector<uint32_t>& table = grid.GetGroundTypeTable();
  table.assign(types.size(), 0u);
  for (size_t n = 0; n < types.size(); ++n) {
    const CGroundType& type = *types[n];
    grid.SetGroundTypeFlags(int32_t(n), type.isWalkable, type.isBuildable);
    table[n] = (!type.isWalkable || !type.isBuildable) ? 1u : 0u;
  }
}

void CGameLevel::LoadTerrain() {
  const char* t = m_LevelText.c_str();
  plat::debug::OutputDebugString("Init: Loading Terrain Mesh...\n");
  std::vector<CShadedMesh*> sources;
  LoadEnvironmentMeshes(sources);
  CBox worldBox;
  ComputeWorldBounds(worldBox, sources);

  plat::debug::OutputDebugString("Init: Loading Patch Terrain Mesh...\n");
  std::string terrain;
  if (const char* value = GetKeyValueString(t, "ProceduralTerrain")) terrain = value;
  bool isMesh = ContainsNoCase(terrain.c_str(), ".mesh");
  bool isBitmap = !isMesh && ContainsNoCase(terrain.c_str(), ".tga");
  void* terrainSource = (isMesh || isBitmap) ? LoadResource(terrain.c_str()) : nullptr;

  if (terrainSource != nullptr) {
    SetPatchGrid(CreatePatchGrid());
    std::string groundInfo;
    if (const char* value = GetKeyValueString(t, "ProceduralGroundInfo")) groundInfo = value;
    if (!groundInfo.empty()) m_PatchGrid->LoadTextureSets(groundInfo.c_str());

    bool keep = GetKeyValueBool(t, "KeepGroundCacheCurrent", true);
    std::string cache;
    if (const char* value = GetKeyValueString(t, "ProceduralGroundCache")) cache = value;
    // The fire's fuel cache counts the ground cache among its sources.
    if (!cache.empty()) m_PatchGrid->SetGroundCacheName(cache.c_str());
    m_PatchGrid->SetGroundCacheSum({});
    float dimensions[3];
    GetKeyValueVector3(t, "PatchDimensions", dimensions);
    float patchSize[2];
    GetKeyValueFloatPair(t, "PatchSize", patchSize);
    std::FILE* file = cache.empty() ? nullptr : std::fopen(plat::fs::ResolvePath(cache).c_str(), "rb");
    if (file == nullptr && !cache.empty() && plat::fs::Exists(cache)) {
      DebugPrintf("CGameLevel: Ground cache %s cannot be read (%s) - rebuilding the terrain.\n",
                  cache.c_str(), std::strerror(errno));
    }
    if (file != nullptr) {
      DebugPrintf("CRenderablePatchGrid: Loading cache: %s\n", cache.c_str());
      std::vector<std::string> cacheSources;
      CollectGroundCacheSources(t, cacheSources);
      SumEnvironmentMapCounts(m_CachedEnvironmentSums);
      GroundCacheCheck check = ReadGroundCacheHeader(file, cacheSources, keep, m_CachedEnvironmentSums,
                                                     GroundCacheBuildKey(dimensions, patchSize));
      m_GroundCacheCurrent = keep ? check.current : check.ok;
      if (!check.ok)
        DebugPrintf("CGameLevel: Ground cache %s %s - rebuilding the terrain.\n", cache.c_str(),
                    check.problem.c_str());
      std::vector<uint8_t> body;
      bool haveTerrainPart = false;
      if (check.ok && (!keep || m_GroundCacheCurrent)) {
        // The terrain part is taken only when its bytes are the ones written.
        const long headerSize = std::ftell(file);
        haveTerrainPart = ReadGroundCacheBody(file, cache.c_str(), check.bodyCrc, &body) && !body.empty();
        if (!haveTerrainPart) m_GroundCacheCurrent = false;
        // The fuel cache counts this file: its sum follows from the header's
        // few bytes and the terrain part's checksum just confirmed.
        CRenderablePatchGrid::GroundCacheSum sum;
        if (haveTerrainPart && GroundCacheFileCrc(file, headerSize, check.bodyCrc, body.size(), &sum.crc) &&
            plat::fs::GetLastWriteTime(cache, &sum.writeTime)) {
          sum.size = uint64_t(headerSize) + body.size();
          sum.known = true;
          m_PatchGrid->SetGroundCacheSum(sum);
        }
      }
      if (haveTerrainPart) {
        plat::debug::OutputDebugString("CRenderablePatchGrid: Serialize - Loading from cached map.\n");
        m_PatchGrid->LoadDecorations(std::make_unique<CTerrainDecorationReader>());
        CPatchStream terrainPart(body.data(), body.size());
        m_TerrainFromGroundCache = m_PatchGrid->SerializeTerrain(terrainPart);
        if (!m_TerrainFromGroundCache) {
          plat::debug::OutputDebugString(
              "CRenderablePatchGrid: Error durring Patch Terrain serialize, nuking terrain.\n");
          m_PatchGrid->DeletePatchTree();
          m_PatchGrid->LoadDecorations(nullptr);
        } else {
          // A terrain restored from the cache was lit when it was written.
          m_PatchGrid->SetLit(true);
        }
        DebugPrintf("CImposterSet: NumMeshes - %d\n",
                    m_ImposterSet != nullptr ? static_cast<int>(m_ImposterSet->GetNumMeshes()) : 0);
      }
      std::fclose(file);
    }

    if (!m_TerrainFromGroundCache) {
      if (isMesh) {
        m_PatchGrid->BuildPatchTree(static_cast<const CShadedMesh*>(terrainSource));
      } else {
        m_PatchGrid->BuildPatchTreeFromLayers(terrainSource, dimensions,
                                              static_cast<int32_t>(ToCount(patchSize[0])),
                                              static_cast<int32_t>(ToCount(patchSize[1])));
      }
      if (const char* map = GetKeyValueString(t, "ProceduralGroundMap")) {
        std::string name = map;
        if (void* bitmap = LoadResource(name.c_str())) m_PatchGrid->ApplyGroundTypeMap(bitmap);
      }
    }

    FillGroundTypeTable(*m_PatchGrid);

    std::string lightmap = terrain.substr(0, 259);
    size_t dot = lightmap.rfind('.');
    if (dot != std::string::npos) {
      lightmap = lightmap.substr(0, dot) + "_LT.mob";
      m_PatchGrid->LoadCache(lightmap.c_str(), -1, -1, -1, 0);
    }

    if (sources.empty()) {
      worldBox = m_PatchGrid->GetBounds();
    } else {
      worldBox.Union(m_PatchGrid->GetBounds());
    }
    worldBox.max.z += 100.0f;
  }

  m_WorldBox = worldBox;
  if (m_pOctree != nullptr) {
    CBox octreeBox = worldBox;
    GrowOctreeBox(octreeBox);
    m_pOctree->DeleteSkeleton(octreeBox);
  }
  if (m_PatchGrid != nullptr && m_pOctree != nullptr)
    m_pOctree->Add(new CRenderableGridBO(m_PatchGrid.get()), false);

  bool physics = GetKeyValueBool(t, "EnableTerrainCollisionAndPhysics", true);
  if (physics) {
    PhysicsWorldDesc desc;
    desc.m_Bounds = worldBox;
    desc.m_Gravity = C3DVector(0.0f, 0.0f, -9.8f);
    m_PhysicsWorld = CreatePhysicsWorld(desc);
  }

  std::vector<CMeshInstance*> instances;
  for (CShadedMesh* mesh : sources) {
    // Environment pieces keep their own light states.
    auto* instance = new CMeshInstance();
    instance->m_bIndependent = 1;
    instance->Init(mesh, nullptr, nullptr);
    instances.push_back(instance);
  }
  // The level's own meshes looked for their lightmaps beside their files;
  // the next instance made looks in the level's folder, where the bake
  // writes them.
  if (!m_LevelFolder.empty()) SetPendingLightmapFolder(m_LevelFolder.c_str());
  AddEnvironmentInstances(instances, physics);
  CreateMarkerBodies();

  m_VisibilityNetwork.reset();
  m_VisibilityNetwork = std::make_unique<CVisibilityNetwork>();
  m_VisibilityNetwork->Build(m_pOctree, m_EnvironmentMeshes);

  if (m_PatchGrid != nullptr) {
    uint32_t sums[4];
    SumEnvironmentMapCounts(sums);
    for (int i = 0; i < 4; ++i) {
      if (sums[i] != m_CachedEnvironmentSums[i]) m_PatchGrid->SetLit(false);
    }
  }
  MaskFloatingPointExceptions();
}

void CGameLevel::AddEnvironmentInstances(const std::vector<CMeshInstance*>& instances, bool physics) {
  // The mesh code's current folder becomes the level folder once it has one.
  for (CMeshInstance* instance : instances) {
    m_EnvironmentMeshes.push_back(instance);
    // The environment is lit once, not relit as time goes by.
    instance->SetTimeRangeRecursive(1000000.0f, 1000000.0f, true);
    instance->SetAnimation("Idle", true, 1.0f, 0.0f, 0.0f);
    // Large pieces are seen section by section.
    if (m_pOctree != nullptr) CMeshSection::RegisterSections(*instance, *m_pOctree);
  }
  if (!physics || m_PhysicsWorld == nullptr) return;
  // One static body over all the terrain's pieces.
  std::string skeleton = m_LevelFolder + "/skeleton.bin";
  std::vector<CXFormNode*> nodes(instances.begin(), instances.end());
  StaticBodyDesc desc;
  desc.m_Shape = m_PhysicsWorld->CreateShapeFromNodes(nodes, 0.05f, skeleton.c_str());
  desc.m_MotionKind = 0;
  m_TerrainCollisionBody = m_PhysicsWorld->CreateStaticBody(desc);
  m_PhysicsWorld->AddStaticBody(m_TerrainCollisionBody);
  bool cache = GetKeyValueBool(m_LevelText.c_str(), "EnableCollisionCache", true);
  if (!m_TerrainCollision) m_TerrainCollision = std::make_unique<CTerrainCollisionSet>();
  for (CMeshInstance* instance : instances)
    BuildTerrainCollisionFromNode(*m_TerrainCollision, m_pOctree, instance, nullptr, nullptr, true, cache, false);
}

void CGameLevel::LoadFoliage() {
  // A terrain restored from the cache with a foliage description brought its
  // decorations; any other terrain (also one rebuilt after a failed cached
  // read, which was left an empty reader, and one whose cache held no
  // description) takes the level's foliage description.
  if (m_PatchGrid == nullptr) return;
  const CTerrainDecorationReader* reader = m_PatchGrid->GetDecorationReader();
  const char* t = m_LevelText.c_str();
  std::string map, ini;
  if (const char* value = GetKeyValueString(t, "ProceduralFoliageMap")) map = value;
  if (const char* value = GetKeyValueString(t, "ProceduralFoliageIni")) ini = value;
  if (reader != nullptr && reader->GetNumTypes() != 0 && m_TerrainFromGroundCache) {
    m_PatchGrid->SetFoliageNames(map.c_str(), ini.c_str());
    return;
  }
  if (map.empty() || ini.empty()) return;
  m_PatchGrid->LoadDecorations(std::make_unique<CTerrainDecorationReader>());
  m_PatchGrid->SetDecorationFile(map.c_str(), ini.c_str());
}
