// The program's registration: every host, hook table and hook through which
// a lower library reaches the layers above it is set once the program's
// start-up (the composition root's list, which main runs before the shell
// starts) has run. The checks here are the test's own, one per interface
// the libraries declare, and the libraries' headers are read to find every
// declared interface: a hook the root's list leaves out, or a member added
// to a host and never filled, fails here, while each list entry's own check
// would only vouch for what the entry itself sets. A hook left unset makes
// its feature silently do nothing in the program while every test that sets
// it by hand passes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "StructMembers.h"
#include "TestSupport.h"
#include "app/Services.h"
#include "core/CoreHost.h"
#include "core/params/AIKindRegistry.h"
#include "core/params/ParamHooks.h"
#include "core/params/ParamManager.h"
#include "core/params/ParticleModuleRegistry.h"
#include "core/resources/ResourceTable.h"
#include "core/spatial/OctreeNode.h"
#include "core/ui3d/UI3DHooks.h"
#include "editors/leveledit/LevelEditHooks.h"
#include "editors/ui3d/3DUIManager.h"
#include "framework/application/AppShell.h"
#include "framework/level/LevelMarkerMakers.h"
#include "framework/level/LevelWeather.h"
#include "framework/level/NetObjectFactory.h"
#include "framework/world/DebugSwitches.h"
#include "framework/world/EditProfile.h"
#include "framework/world/GameWorld.h"
#include "physics/CollisionNodeHooks.h"
#include "render/device/DeviceHost.h"
#include "render/effects/lighting/LightmapRegistry.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/scene/LevelJoints.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/SceneHost.h"
#include "render/terrain/DecorationGDI.h"
#include "render/terrain/TerrainHost.h"
#include "rules/RulesHost.h"
#include "ui/Sprite.h"
#include "units/UnitsHost.h"

namespace {

// The members of a host or hook table that are unset, by their place in
// the struct (1 is the first); a nested table's members count in it. A
// switch (a bool) is state, not a hook.
template <class Table>
void UnsetMembers(const Table& table, const std::string& where, std::vector<std::string>& unset) {
  size_t place = 0;
  vntest::ForEachMember(table, [&](const auto& member) {
    using Member = std::remove_cvref_t<decltype(member)>;
    const std::string name = where + " member " + std::to_string(++place);
    if constexpr (std::is_same_v<Member, bool>) {
      return;
    } else if constexpr (std::is_pointer_v<Member> || std::is_member_pointer_v<Member>) {
      if (member == nullptr) unset.push_back(name);
    } else if constexpr (std::is_constructible_v<bool, const Member&>) {
      if (!static_cast<bool>(member)) unset.push_back(name);
    } else {
      static_assert(std::is_aggregate_v<Member>, "a member that is neither a hook nor a table of hooks");
      UnsetMembers(member, name, unset);
    }
  });
}

template <class Table>
std::function<std::vector<std::string>()> Whole(const char* name, const Table& (*get)()) {
  return [name, get] {
    std::vector<std::string> unset;
    UnsetMembers(get(), name, unset);
    return unset;
  };
}
template <class Table>
std::function<std::vector<std::string>()> Whole(const char* name, Table& (*get)()) {
  return [name, get] {
    std::vector<std::string> unset;
    UnsetMembers(get(), name, unset);
    return unset;
  };
}
std::function<std::vector<std::string>()> Set(const char* name, bool (*set)()) {
  return [name, set] { return set() ? std::vector<std::string>{} : std::vector<std::string>{name}; };
}

// One interface the libraries declare: the names it is declared under (its
// installer and its table's accessor) and what of it is unset.
struct Interface {
  std::vector<std::string> declared;
  std::function<std::vector<std::string>()> unset;
};

const std::vector<Interface>& Interfaces() {
  static const std::vector<Interface> interfaces = {
      // Hosts and hook tables: every member.
      {{"InstallCoreHost"}, Whole("CoreHost", GetCoreHost)},
      {{"InstallDeviceHost"}, Whole("DeviceHost", GetDeviceHost)},
      {{"InstallSceneHost", "GetReflectionJointHooks"}, Whole("SceneHost", GetSceneHost)},
      {{"InstallTerrainHost"}, Whole("TerrainHost", GetTerrainHost)},
      {{"InstallUnitsHost"}, Whole("UnitsHost", GetUnitsHost)},
      {{"InstallRulesHost"}, Whole("RulesHost", GetRulesHost)},
      {{"SetAppGameParts"}, Whole("AppGameParts", GetAppGameParts)},
      {{"SetCollisionNodeHooks", "GetCollisionNodeHooks"},
       Whole("CollisionNodeHooks", GetCollisionNodeHooks)},
      {{"SetUIWeatherHooks", "GetUIWeatherHooks"}, Whole("UIWeatherHooks", GetUIWeatherHooks)},
      {{"GetParamHooks"}, Whole("ParamHooks", GetParamHooks)},
      {{"GetUI3DHooks"}, Whole("UI3DHooks", GetUI3DHooks)},
      {{"GetParticleWorldHooks"}, Whole("ParticleWorldHooks", GetParticleWorldHooks)},
      {{"GetLevelEditHooks"}, Whole("LevelEditHooks", GetLevelEditHooks)},
      // Single hooks.
      {{"SetAIKindRegistryLookup"},
       Set("AIKindRegistryLookup", [] { return GetAIKindRegistryLookup() != nullptr; })},
      {{"SetParticleModuleRegistry"},
       Set("ParticleModuleRegistry", [] { return GetParticleModuleRegistry() != nullptr; })},
      {{"SetRenderInstanceNamer"},
       Set("RenderInstanceNamer", [] { return GetRenderInstanceNamer() != nullptr; })},
      {{"SetDecorationGDIFactory"},
       Set("DecorationGDIFactory", [] { return GetDecorationGDIFactory() != nullptr; })},
      {{"SetSpriteRenderContextSource"},
       Set("SpriteRenderContextSource", [] { return GetSpriteRenderContextSource() != nullptr; })},
      {{"SetWorldEditProfileSource"},
       Set("WorldEditProfileSource", [] { return GetWorldEditProfileSource() != nullptr; })},
      {{"SetEditNavigatorOpener"},
       Set("EditNavigatorOpener", [] { return GetEditNavigatorOpener() != nullptr; })},
      {{"SetBitmapEditorOpener"},
       Set("BitmapEditorOpener", [] { return GetBitmapEditorOpener() != nullptr; })},
      {{"SetBitmapEditorCursorDrawer"},
       Set("BitmapEditorCursorDrawer", [] { return GetBitmapEditorCursorDrawer() != nullptr; })},
      // Makers by key: every key the libraries below ask for.
      {{"RegisterResourceLoader"},
       [] {
         std::vector<std::string> unset;
         // Particle systems are the parameter manager's own resources.
         for (uint32_t type = kResourceNull + 1; type < kResourceTypeCount; ++type)
           if (type != kResourcePsys && !HasResourceLoader(type))
             unset.push_back("ResourceLoader of type " + std::to_string(type));
         return unset;
       }},
      {{"SetLevelMarkerMaker"},
       [] {
         std::vector<std::string> unset;
         for (uint32_t joint : {kJointPathGraph, kJointSpline})
           if (GetLevelMarkerMaker(joint) == nullptr)
             unset.push_back("LevelMarkerMaker of joint " + std::to_string(joint));
         return unset;
       }},
      {{"RegisterNetObjectMaker"},
       Set("NetObjectMaker of the creature", [] { return FindNetObjectMaker(kClassCreature) != nullptr; })},
  };
  return interfaces;
}

// Declared like a hook, but an override that tools and tests put in the
// place of a built-in default the program runs on; the program leaves them.
const std::set<std::string> kOverrides = {
    "SetTimeSource",           // the platform's clock
    "SetCounterSource",        // the platform's high-resolution counter
    "SetGfxSystemFactory",     // the device follows VN_HEADLESS without one
    "SetGroundTextureLoader",  // ground textures come from the resource table without one
    "SetGlowRayTest",          // glows test their rays against the physics without one
    "SetSystemProbe",          // the machine's own figures without one
    "SetInputEnvironment",     // the game's key bindings without one
};

// The libraries, as cmake/layers.txt lists them.
std::vector<std::string> Libraries() {
  std::ifstream table(std::string(VN_SOURCE_DIR) + "/cmake/layers.txt");
  std::vector<std::string> libraries;
  for (std::string line; std::getline(table, line);) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string name;
    if (words >> name) libraries.push_back(name);
  }
  return libraries;
}

// Every interface the libraries' headers declare at file scope: a host's
// installer, a hook table's accessor, a hook's setter, a maker registered
// by a type's number. (A library's own installer, which the root calls and
// which takes nothing, fills interfaces found here; a registration into a
// manager the library hands over is no hook.)
std::set<std::string> DeclaredInterfaces() {
  const std::regex host(R"(^void (Install\w+Host)\()");
  const std::regex table(R"(^(?:const )?\w+& (Get\w+Hooks)\(\);)");
  const std::regex setter(
      R"(^void (Set\w*(?:Factory|Hooks|Source|Sources|Lookup|Relighter|Drawer|Opener|Parts|Maker|Services|)"
      R"(Screens|Lighting|Query|Namer|Loader|Probe|Environment|Test|Registry))\()");
  const std::regex keyed(R"(^void (Register\w+)\(uint32_t )");
  std::set<std::string> declared;
  for (const std::string& library : Libraries()) {
    const std::filesystem::path folder = std::filesystem::path(VN_SOURCE_DIR) / library;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.path().extension() != ".h") continue;
      // A nested library's headers are its own.
      const std::string relative = std::filesystem::relative(entry.path(), VN_SOURCE_DIR).string();
      std::string owner;
      for (const std::string& other : Libraries())
        if (relative.rfind(other + "/", 0) == 0 && other.size() > owner.size()) owner = other;
      if (owner != library) continue;
      std::ifstream header(entry.path());
      for (std::string line; std::getline(header, line);) {
        std::smatch match;
        if (std::regex_search(line, match, host) || std::regex_search(line, match, table) ||
            std::regex_search(line, match, setter) || std::regex_search(line, match, keyed))
          declared.insert(match[1]);
      }
    }
  }
  return declared;
}

TEST(Registration, EveryInterfaceTheLibrariesDeclareIsSetAfterTheProgramsStartUp) {
  vntest::ScopedTempDir folder;
  // What main runs first: the composition root's list.
  InstallProgramServices();
  std::vector<std::string> unset;
  for (const Interface& entry : Interfaces()) {
    for (const std::string& name : entry.unset()) unset.push_back(name);
  }
  EXPECT_EQ(unset, std::vector<std::string>{});
}

// Each interface a library header declares has its check above (or is an
// override with a default), and each check stands for a declared interface.
TEST(Registration, TheChecksCoverEveryInterfaceTheLibrariesDeclare) {
  const std::set<std::string> declared = DeclaredInterfaces();
  ASSERT_FALSE(declared.empty());
  std::set<std::string> checked;
  for (const Interface& entry : Interfaces()) checked.insert(entry.declared.begin(), entry.declared.end());
  std::vector<std::string> unchecked, stale;
  for (const std::string& name : declared)
    if (checked.count(name) == 0 && kOverrides.count(name) == 0) unchecked.push_back(name);
  for (const std::string& name : checked)
    if (declared.count(name) == 0) stale.push_back(name);
  for (const std::string& name : kOverrides)
    if (declared.count(name) == 0) stale.push_back(name);
  EXPECT_EQ(unchecked, std::vector<std::string>{}) << "declared by a library, checked by nobody";
  EXPECT_EQ(stale, std::vector<std::string>{}) << "checked here, declared by no library";
}

// The world the shell makes through the program's part: making it installs
// nothing more, the game's world answers the framework's virtual parts, and
// the current instances the lower libraries ask for are found through the
// hosts the root installed.
TEST(Registration, TheWorldAndItsLevelAreFoundThroughTheHosts) {
  vntest::ScopedTempDir folder;
  std::filesystem::create_directories("data");
  for (const char* file : {"data/Game.ini", "data/Fire.ini"})
    std::filesystem::copy_file(std::string(VN_BUILD_DIR) + "/" + file, file);
  InstallProgramServices();
  const AppGameParts& parts = GetAppGameParts();
  std::unique_ptr<CGameWorld> world(parts.createWorld ? parts.createWorld(nullptr, nullptr, nullptr)
                                                      : nullptr);
  ASSERT_NE(world, nullptr);
  EXPECT_NE(world->GetAIManager(), nullptr) << "CGameWorld::CreateAIManager";
  EXPECT_NE(world->CreateLevelWeather(), nullptr) << "CGameWorld::CreateLevelWeather";
  EXPECT_EQ(GetResourceTable(), world->GetResourceTable());
  EXPECT_EQ(GetParamManager(), world->GetParamManager());
  {
    // A level's lightmap registry, while it lives.
    CLightmapRegistry registry;
    EXPECT_EQ(GetMeshLightmapProvider(), static_cast<CMeshLightmapProvider*>(&registry));
  }
  EXPECT_EQ(GetMeshLightmapProvider(), nullptr);
  world.reset();
  EXPECT_EQ(GetResourceTable(), nullptr);
  EXPECT_EQ(GetParamManager(), nullptr);
}

// The README's table of hooks is the root's list: one row per entry, in the
// list's order, each naming the entry's hook.
TEST(Registration, TheReadmeListsTheRootsEntriesInOrder) {
  std::ifstream readme(std::string(VN_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(readme.good());
  std::vector<std::string> rows;
  bool inTable = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("| hook | piece |", 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    if (line.rfind("|---", 0) == 0) continue;
    if (line.rfind("| ", 0) != 0) break;
    const size_t end = line.find(" |", 2);
    rows.push_back(line.substr(2, end - 2));
  }
  const std::vector<ServiceInstall> entries = ProgramServices();
  std::vector<std::string> hooks;
  for (const ServiceInstall& entry : entries) hooks.push_back(std::string("`") + entry.hook + "`");
  EXPECT_EQ(rows, hooks);
}

}  // namespace
