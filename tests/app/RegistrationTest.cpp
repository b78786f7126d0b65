// The program's registration: what main hands to the layers below before the
// shell starts, and what the game's world registers when it is made, fill
// every hook through which a lower library reaches the layers above it (the
// README lists them). A hook left unset makes its feature silently do
// nothing in the program while every test that sets it by hand passes.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "app/GameServices.h"
#include "core/params/AIKindRegistry.h"
#include "core/params/ParamHooks.h"
#include "core/ui3d/UI3DHooks.h"
#include "core/resources/ResourceTable.h"
#include "core/spatial/OctreeNode.h"
#include "framework/application/AppShell.h"
#include "framework/level/LevelMarkerMakers.h"
#include "framework/level/LevelWeather.h"
#include "framework/session/NetObjectFactory.h"
#include "framework/world/DebugSwitches.h"
#include "framework/world/GameWorld.h"
#include "render/device/FixedTextureCache.h"
#include "editors/ui3d/3DUIManager.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/scene/DiscShadow.h"
#include "render/scene/GroundQuery.h"
#include "render/scene/LightList.h"
#include "render/scene/LightmapRelight.h"
#include "render/scene/ReflectionJoints.h"
#include "render/device/CubeMapStore.h"
#include "render/terrain/DecorationGDI.h"
#include "render/terrain/GroundLabel.h"
#include "render/terrain/TerrainAccess.h"
#include "rules/ChallengeScreens.h"
#include "framework/world/EditProfile.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtWorld.h"
#include "ui/Sprite.h"
#include "units/CommandLayerInterface.h"
#include "units/HUDInterface.h"
#include "units/VNStructure.h"

namespace {

TEST(Registration, TheProgramSetsEveryHookOfTheLayersBelow) {
  vntest::ScopedTempDir folder;
  std::filesystem::create_directories("data");
  for (const char* file : {"data/Game.ini", "data/Fire.ini"})
    std::filesystem::copy_file(std::string(VN_BUILD_DIR) + "/" + file, file);

  RegisterGameServices();
  const AppGameParts& parts = GetAppGameParts();
  // The shell makes the world through the program's part; the world
  // registers the engine's services and the game rules' factories.
  std::unique_ptr<CGameWorld> world(parts.createWorld ? parts.createWorld(nullptr, nullptr, nullptr)
                                                      : nullptr);
  ASSERT_NE(world, nullptr);
  const ParamHooks& hooks = GetParamHooks();
  const struct {
    const char* hook;
    bool set;
  } rows[] = {
      {"SetAppGameParts: first screen", static_cast<bool>(parts.createFirstScreen)},
      {"RegisterResourceLoader: textures", HasResourceLoader(kResourceTex)},
      {"RegisterResourceLoader: Targa textures", HasResourceLoader(kResourceTga)},
      {"RegisterResourceLoader: meshes", HasResourceLoader(kResourceMesh)},
      {"RegisterResourceLoader: wave sounds", HasResourceLoader(kResourceWav)},
      {"RegisterResourceLoader: Ogg sounds", HasResourceLoader(kResourceOgg)},
      {"RegisterResourceLoader: creature constants", HasResourceLoader(kResourceCreatureConst)},
      {"RegisterResourceLoader: vehicle constants", HasResourceLoader(kResourceVehicleConst)},
      {"ParamHooks: createEditor", hooks.createEditor != nullptr},
      {"ParamHooks: registerTypes", hooks.registerTypes != nullptr},
      {"ParticleWorldHooks: wind", GetParticleWorldHooks().wind != nullptr},
      {"ParamHooks: drawLine3D", hooks.drawLine3D != nullptr},
      {"ParamHooks: drawTexturedQuad", hooks.drawTexturedQuad != nullptr},
      {"ParamHooks: drawQuadUV", hooks.drawQuadUV != nullptr},
      {"ParamHooks: drawScreenPrimitive", hooks.drawScreenPrimitive != nullptr},
      {"ParamHooks: getCamera", hooks.getCamera != nullptr},
      {"ParamHooks: readMouse", hooks.readMouse != nullptr},
      {"ParamHooks: lookupString", hooks.lookupString != nullptr},
      {"SetAIKindRegistryLookup", GetAIKindRegistryLookup() != nullptr},
      {"SetRenderInstanceNamer", GetRenderInstanceNamer() != nullptr},
      {"SetSceneClock", GetSceneClock() != nullptr},
      {"SetWorldLightListSource", GetWorldLightListSource() != nullptr},
      {"SetTriangleLightmapRelighter", GetTriangleLightmapRelighter() != nullptr},
      {"SetReflectionJointHooks: reflection", GetReflectionJointHooks().addReflection != nullptr},
      {"SetReflectionJointHooks: refraction", GetReflectionJointHooks().addRefraction != nullptr},
      {"SetReflectionJointHooks: removal", GetReflectionJointHooks().removeInstance != nullptr},
      {"SetReflectionMapSources: cube maps", GetReflectionCubeSource() != nullptr},
      {"SetReflectionMapSources: refraction", GetRefractionMaterialSource() != nullptr},
      {"SetDiscShadowLighting: caster", GetDiscShadowCasterQuery() != nullptr},
      {"SetDiscShadowLighting: colour", GetDiscShadowColourQuery() != nullptr},
      {"SetGroundPointQuery", GetGroundPointQuery() != nullptr},
      {"SetCurrentPatchGridSource", GetCurrentPatchGridSource() != nullptr},
      {"SetGroundLabelDrawer", GetGroundLabelDrawer() != nullptr},
      {"SetDecorationGDIFactory", GetDecorationGDIFactory() != nullptr},
      {"SetStructureFactory", GetStructureFactory() != nullptr},
      {"SetCommandLayerFactory", GetCommandLayerFactory() != nullptr},
      {"SetHUDFactory", GetHUDFactory() != nullptr},
      {"SetLevelMarkerMaker: path graphs", GetLevelMarkerMaker(1013) != nullptr},
      {"SetLevelMarkerMaker: splines", GetLevelMarkerMaker(1014) != nullptr},
      {"SetSpriteRenderContextSource", GetSpriteRenderContextSource() != nullptr},
      {"RegisterNetObjectMaker: creatures", FindNetObjectMaker(kClassCreature) != nullptr},
      {"SetEditNavigatorOpener", GetEditNavigatorOpener() != nullptr},
      {"SetBitmapEditorOpener", GetBitmapEditorOpener() != nullptr},
      {"SetBitmapEditorCursorDrawer", GetBitmapEditorCursorDrawer() != nullptr},
      {"SetUIWeatherHooks", GetUIWeatherHooks().create != nullptr && GetUIWeatherHooks().tick != nullptr &&
                                GetUIWeatherHooks().destroy != nullptr},
      {"UI3DHooks: scene nodes", GetUI3DHooks().nodeChild != nullptr && GetUI3DHooks().pickNode != nullptr},
      {"UI3DHooks: control factory", GetUI3DHooks().buildNodeTree != nullptr},
      {"UI3DHooks: mouse and events", GetUI3DHooks().readMouse != nullptr && GetUI3DHooks().viewEvent != nullptr &&
                                          GetUI3DHooks().consumeEvent != nullptr},
      {"SetChallengeScreens", GetChallengeScreens() != nullptr},
      {"SetMainMenuOpener", GetMainMenuOpener() != nullptr},
      {"CGameWorld::CreateAIManager", world->GetAIManager() != nullptr},
      {"CGameWorld::CreateLevelWeather", world->CreateLevelWeather() != nullptr},
      {"SetEditLayerFactory", GetEditLayerFactory() != nullptr},
      {"SetWorldEditProfileSource", GetWorldEditProfileSource() != nullptr},
  };
  for (const auto& row : rows) EXPECT_TRUE(row.set) << row.hook;
  world.reset();
}

}  // namespace
