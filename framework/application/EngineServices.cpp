#include "framework/application/EngineServices.h"

#include <string>

#include "core/params/AIKindRegistry.h"
#include "core/params/ParamHooks.h"
#include "framework/input/InputManMouse.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "framework/body/CollisionNodes.h"
#include "physics/ConstantsResources.h"
#include "render/device/CubeMapStore.h"
#include "render/device/FixedTextureCache.h"
#include "render/device/TextureResources.h"
#include "render/effects/DiscShadowLighting.h"
#include "render/effects/lighting/LightmapBaker.h"
#include "render/effects/lighting/ReflectionManager.h"
#include "render/scene/ReflectionJoints.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/LightList.h"
#include "render/scene/LightmapRelight.h"
#include "render/scene/SceneServices.h"
#include "render/terrain/GroundLabel.h"
#include "render/terrain/TerrainAccess.h"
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

}  // namespace

void RegisterEngineServices() {
  RegisterTextureResources();
  RegisterSoundResources();
  RegisterConstantsResources();
  RegisterCollisionNodeHooks();
  RegisterSceneServices();
  ParamHooks& hooks = GetParamHooks();
  hooks.readMouse = GetInputManagerMouse;
  hooks.lookupString = LookupWorldString;
  SetAIKindRegistryLookup(WorldAIKinds);
  SetSceneClock(WorldSeconds);
  SetCurrentPatchGridSource(WorldPatchGrid);
  SetWorldLightListSource(WorldLightList);
  SetTriangleLightmapRelighter(RelightTriangleLightmap);
  ReflectionJointHooks reflections;
  reflections.addReflection = AddWorldReflection;
  reflections.addRefraction = AddWorldRefraction;
  reflections.removeInstance = RemoveWorldReflections;
  SetReflectionJointHooks(reflections);
  SetReflectionMapSources(EnvironmentReflectionCube, EnvironmentRefractionMaterial);
  RegisterTerrainGroundQuery();
  SetGroundLabelDrawer(DrawWorldGroundLabel);
  RegisterDiscShadowLighting();
  SetSpriteRenderContextSource(WorldRenderContext);
}
