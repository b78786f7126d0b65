// The engine's piece of the composition root: what the framework fills in
// for the libraries below it, each hook reaching the current world or level
// when it is called.

#include <limits>
#include <string>

#include "app/Services.h"
#include "core/CoreHost.h"
#include "core/math/Camera.h"
#include "core/spatial/Octree.h"
#include "core/spatial/OctreeNode.h"
#include "physics/CollisionNodeHooks.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/scene/RenderContext.h"
#include "core/resources/ResourceTable.h"

#include "core/params/AIKindRegistry.h"
#include "core/params/ParamHooks.h"
#include "framework/input/InputManMouse.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "framework/body/CollisionNodes.h"
#include "physics/ConstantsResources.h"
#include "render/device/DeviceHost.h"
#include "render/device/TextureResources.h"
#include "render/effects/DiscShadowLighting.h"
#include "render/effects/lighting/LightmapBaker.h"
#include "render/effects/lighting/LightmapRegistry.h"
#include "render/effects/lighting/ReflectionManager.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/SceneHost.h"
#include "render/scene/SceneServices.h"
#include "render/terrain/TerrainHost.h"
#include "sound/SoundResources.h"
#include "ui/GroundLabels.h"
#include "ui/Sprite.h"
#include "ui/StringTable.h"

namespace {

// The game world's string table; every key is missing without a world or
// table.
bool LookupWorldString(const char* key, std::string& out) {
  CGameWorld* world = GetGameWorld();
  CStringTable* table = world != nullptr ? world->GetStringTable() : nullptr;
  const StringTableEntry* entry = table != nullptr ? table->FindEntry(key) : nullptr;
  if (entry == nullptr) return false;
  out = entry->m_NarrowText;
  return true;
}

// Sprites of textured art sets draw through the world's render context.
CRenderContext* WorldRenderContext() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetRenderContext() : nullptr;
}

// The world's AI manager's kinds; none without a world, before its first
// tick, or when its manager keeps no kinds.
CAIKindRegistry* WorldAIKinds() {
  CGameWorld* world = GetGameWorld();
  CAIManagerInterface* manager = world != nullptr ? world->GetAIManager() : nullptr;
  return manager != nullptr ? manager->GetKindRegistry() : nullptr;
}

// The texture cache counts its ticks in the world's time (0 without a world).
double WorldSeconds() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetTotalGameTime() : 0.0;
}

// The current level's patch grid; none without a world or level.
CRenderablePatchGrid* WorldPatchGrid() {
  CGameWorld* world = GetGameWorld();
  CGameLevel* level = world != nullptr ? world->GetLevel() : nullptr;
  return level != nullptr ? level->GetPatchGrid() : nullptr;
}

// The current level's lights; none without a world or level.
CLightList* WorldLightList() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetLightList() : nullptr;
}

// Reflection and refraction joints register with the current level's
// reflection manager; without a level they register nowhere.
int32_t AddWorldReflection(CMeshInstance* instance, uint32_t joint) {
  CGameWorld* world = GetGameWorld();
  CReflectionManager* manager = world != nullptr ? world->GetReflectionManager() : nullptr;
  return manager != nullptr ? manager->AddReflection(instance, joint) : -1;
}

void AddWorldRefraction(CMeshInstance* instance, uint32_t joint) {
  CGameWorld* world = GetGameWorld();
  if (CReflectionManager* manager = world != nullptr ? world->GetReflectionManager() : nullptr)
    manager->AddRefraction(instance, joint);
}

void RemoveWorldReflections(const CMeshInstance* instance) {
  CGameWorld* world = GetGameWorld();
  if (CReflectionManager* manager = world != nullptr ? world->GetReflectionManager() : nullptr)
    manager->RemoveInstance(instance);
}

// The renderer reaches a level's maps through the environment it draws in:
// the level (an environment context) holds its reflection manager.
CReflectionManager* ReflectionsOf(CRenderEnvironment* environment) {
  auto* context = dynamic_cast<CEnvironmentContext*>(environment);
  return context != nullptr ? context->m_pReflections : nullptr;
}

plat::gfx::BaseTexture* EnvironmentReflectionCube(CRenderEnvironment* environment, int32_t slot) {
  CReflectionManager* manager = ReflectionsOf(environment);
  return manager != nullptr ? manager->GetMapDeviceTexture(slot) : nullptr;
}

CMaterial* EnvironmentRefractionMaterial(CRenderEnvironment* environment) {
  CReflectionManager* manager = ReflectionsOf(environment);
  return manager != nullptr ? manager->GetRefractionMaterial() : nullptr;
}

// The terrain's debug labels in the world's texture fonts; none without a
// world.
void DrawWorldGroundLabel(CRenderContext* context, const char* text, const C3DVector& centre, float size) {
  CGameWorld* world = GetGameWorld();
  if (world != nullptr) DrawGroundLabel(context, world->GetTextureFontManager(), text, centre, size);
}

// What a new particle's shadow rays test against.
constexpr uint32_t kParticleLightRayFilter = 0x400;

// The particle systems turn their emitters' moves into velocities at the
// world's tick rate.
float WorldTicksPerSecond() {
  CGameWorld* world = GetGameWorld();
  float length = world != nullptr ? world->GetTickLength() : 0.0f;
  return length > 0.0f ? 1.0f / length : 0.0f;
}

// Emitters far from the camera emit less.
float ProjectedSizeInView(const C3DVector& point, float size) {
  CGameWorld* world = GetGameWorld();
  CRenderContext* context = world != nullptr ? world->GetRenderContext() : nullptr;
  // Before anything has been drawn there is no view to judge by, and every
  // emitter counts as near.
  if (context == nullptr || !context->HasProjection()) return std::numeric_limits<float>::max();
  return context->GetProjectedSize(point, size);
}

// Emitters that ask for it make no particle the current camera would not
// see.
bool IsVisibleForEmitInView(const C3DVector& point, float size, float extraRange) {
  CGameWorld* world = GetGameWorld();
  const CCamera* camera = world != nullptr ? world->GetCurrentCamera() : nullptr;
  CRenderContext* context = world != nullptr ? world->GetRenderContext() : nullptr;
  if (camera == nullptr || context == nullptr) return true;
  return context->IsVisibleForEmit(*camera, point, size, extraRange);
}

// Rotations linked to speed read the view's sideways axis.
bool CurrentCameraOrientation(COrientation& out) {
  CGameWorld* world = GetGameWorld();
  const CCamera* camera = world != nullptr ? world->GetCurrentCamera() : nullptr;
  if (camera == nullptr) return false;
  out = camera->m_Orientation;
  return true;
}

// Collision modules look for what lies near their particles, within what the
// camera sees close by.
bool PerspectiveView(const CCamera*& camera, float& scale) {
  CGameWorld* world = GetGameWorld();
  camera = world != nullptr ? world->GetCurrentCamera() : nullptr;
  CRenderContext* context = world != nullptr ? world->GetRenderContext() : nullptr;
  if (camera == nullptr || context == nullptr || camera->m_Orthographic != 0 ||
      context->GetCamera().m_Orthographic != 0 || !context->HasProjection())
    return false;
  scale = context->GetProjection().focal;
  return true;
}

CSpacialHeirarchy* WorldSpatialIndex() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetOctree() : nullptr;
}

// A new particle takes the level's light at its point, every light counted,
// as seen by a surface that faces the camera.
bool WorldLightAt(const C3DVector& point, float rgb[3]) {
  CGameWorld* world = GetGameWorld();
  CLightList* lights = world != nullptr ? world->GetLightList() : nullptr;
  if (lights == nullptr) return false;
  const CCamera* camera = world->GetCurrentCamera();
  const C3DVector normal = camera != nullptr ? camera->m_Orientation.rows[0] * -1.0f : C3DVector(0, 0, 1);
  lights->GatherLightsAt(CBox(point, point), 0);
  lights->ComputeWeightsAt(&point, false, kParticleLightRayFilter);
  C3DVector sum;
  lights->ComputeLighting(sum, &normal, &point);
  rgb[0] = sum.x;
  rgb[1] = sum.y;
  rgb[2] = sum.z;
  return true;
}

// The core's resource table and parameter manager are the current world's.
CResourceTable* WorldResourceTable() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetResourceTable() : nullptr;
}

CParamManager* WorldParamManager() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetParamManager() : nullptr;
}

// The renderer's clock is the world's; the level it draws in keeps its maps
// in its reflection manager.
void InstallDevice() {
  InstallDeviceHost({.sceneClock = WorldSeconds,
                     .reflectionCube = EnvironmentReflectionCube,
                     .refractionMaterial = EnvironmentRefractionMaterial});
}

// The scene reaches the current level's lights, lightmaps and reflection
// maps, the lightmap baker's relight, the terrain's ground and the lighting
// code's disc-shadow answers.
void InstallScene() {
  InstallSceneHost({.lightList = WorldLightList,
                    .lightmaps = []() -> CMeshLightmapProvider* { return GetLightmapRegistry(); },
                    .relightTriangle = RelightTriangleLightmap,
                    .reflections = {AddWorldReflection, AddWorldRefraction, RemoveWorldReflections},
                    .groundPoint = PatchTreeGroundPoint,
                    .discShadowCaster = FindDiscShadowCaster,
                    .discShadowColour = ComputeDiscShadowColour});
}

// The terrain is the current level's; its labels are written in the world's
// texture fonts.
void InstallTerrain() {
  InstallTerrainHost({.patchGrid = WorldPatchGrid, .groundLabel = DrawWorldGroundLabel});
}

constexpr ServiceInstall kEngineServices[] = {
    {"InstallCoreHost: resourceTable, paramManager",
     [] { InstallCoreHost({.resourceTable = WorldResourceTable, .paramManager = WorldParamManager}); },
     [] { return GetCoreHost().resourceTable != nullptr && GetCoreHost().paramManager != nullptr; }},
    {"RegisterResourceLoader",
     [] {
       RegisterTextureResources();
       RegisterSoundResources();
       RegisterConstantsResources();
     },
     [] {
       for (uint32_t type : {kResourceTex, kResourceTga, kResourceMesh, kResourceWav, kResourceOgg,
                             kResourceCreatureConst, kResourceVehicleConst})
         if (!HasResourceLoader(type)) return false;
       return true;
     }},
    {"SetCollisionNodeHooks", [] { RegisterCollisionNodeHooks(); },
     [] { return GetCollisionNodeHooks().findNode != nullptr; }},
    {"RegisterSceneServices", [] { RegisterSceneServices(); },
     [] {
       const ParamHooks& hooks = GetParamHooks();
       return hooks.drawLine3D != nullptr && hooks.drawTexturedQuad != nullptr && hooks.drawQuadUV != nullptr &&
              hooks.drawScreenPrimitive != nullptr && hooks.getCamera != nullptr &&
              GetRenderInstanceNamer() != nullptr;
     }},
    {"ParamHooks: readMouse, lookupString",
     [] {
       GetParamHooks().readMouse = GetInputManagerMouse;
       GetParamHooks().lookupString = LookupWorldString;
     },
     [] { return GetParamHooks().readMouse != nullptr && GetParamHooks().lookupString != nullptr; }},
    {"SetAIKindRegistryLookup", [] { SetAIKindRegistryLookup(WorldAIKinds); },
     [] { return GetAIKindRegistryLookup() != nullptr; }},
    {"InstallDeviceHost: sceneClock, reflectionCube, refractionMaterial", InstallDevice,
     [] {
       const DeviceHost& host = GetDeviceHost();
       return host.sceneClock != nullptr && host.reflectionCube != nullptr && host.refractionMaterial != nullptr;
     }},
    {"InstallSceneHost: lightList, lightmaps, relightTriangle, reflections, groundPoint, discShadowCaster, "
     "discShadowColour",
     InstallScene,
     [] {
       const SceneHost& host = GetSceneHost();
       return host.lightList != nullptr && host.lightmaps != nullptr && host.relightTriangle != nullptr &&
              host.reflections.addReflection != nullptr && host.reflections.addRefraction != nullptr &&
              host.reflections.removeInstance != nullptr && host.groundPoint != nullptr &&
              host.discShadowCaster != nullptr && host.discShadowColour != nullptr;
     }},
    {"InstallTerrainHost: patchGrid, groundLabel", InstallTerrain,
     [] { return GetTerrainHost().patchGrid != nullptr && GetTerrainHost().groundLabel != nullptr; }},
    {"SetSpriteRenderContextSource", [] { SetSpriteRenderContextSource(WorldRenderContext); },
     [] { return GetSpriteRenderContextSource() != nullptr; }},
    {"ParticleWorldHooks: ticksPerSecond, projectedSize, isVisibleForEmit, cameraOrientation, perspectiveView, "
     "spatialIndex, lightAt",
     [] {
       ParticleWorldHooks& hooks = GetParticleWorldHooks();
       hooks.ticksPerSecond = WorldTicksPerSecond;
       hooks.projectedSize = ProjectedSizeInView;
       hooks.isVisibleForEmit = IsVisibleForEmitInView;
       hooks.cameraOrientation = CurrentCameraOrientation;
       hooks.perspectiveView = PerspectiveView;
       hooks.spatialIndex = WorldSpatialIndex;
       hooks.lightAt = WorldLightAt;
     },
     [] {
       const ParticleWorldHooks& hooks = GetParticleWorldHooks();
       return hooks.ticksPerSecond != nullptr && hooks.projectedSize != nullptr &&
              hooks.isVisibleForEmit != nullptr && hooks.cameraOrientation != nullptr &&
              hooks.perspectiveView != nullptr && hooks.spatialIndex != nullptr && hooks.lightAt != nullptr;
     }},
};

}  // namespace

std::span<const ServiceInstall> EngineServices() { return kEngineServices; }
