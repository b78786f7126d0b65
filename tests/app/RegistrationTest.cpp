// The program's registration: the composition root's one list, which main
// runs before the shell starts, fills every hook through which a lower
// library reaches the layers above it (the README lists them from the same
// list). A hook left unset makes its feature silently do nothing in the
// program while every test that sets it by hand passes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/Services.h"
#include "core/params/ParamManager.h"
#include "core/resources/ResourceTable.h"
#include "framework/application/AppShell.h"
#include "framework/level/LevelWeather.h"
#include "framework/world/GameWorld.h"
#include "render/effects/lighting/LightmapRegistry.h"
#include "render/scene/MeshInstance.h"

namespace {

TEST(Registration, TheProgramSetsEveryHookOfTheLayersBelow) {
  vntest::ScopedTempDir folder;
  std::filesystem::create_directories("data");
  for (const char* file : {"data/Game.ini", "data/Fire.ini"})
    std::filesystem::copy_file(std::string(VN_BUILD_DIR) + "/" + file, file);

  // What main runs first: the composition root's one list.
  InstallProgramServices();
  const std::vector<ServiceInstall> entries = ProgramServices();
  ASSERT_FALSE(entries.empty());
  for (const ServiceInstall& entry : entries) EXPECT_TRUE(entry.installed()) << entry.hook;

  // The shell makes the world through the program's part; making it
  // installs nothing more, and the game's world answers the framework's
  // virtual parts.
  const AppGameParts& parts = GetAppGameParts();
  std::unique_ptr<CGameWorld> world(parts.createWorld ? parts.createWorld(nullptr, nullptr, nullptr)
                                                      : nullptr);
  ASSERT_NE(world, nullptr);
  EXPECT_NE(world->GetAIManager(), nullptr) << "CGameWorld::CreateAIManager";
  EXPECT_NE(world->CreateLevelWeather(), nullptr) << "CGameWorld::CreateLevelWeather";
  // The current instances the lower libraries ask for are the world's and
  // its level's, found through the hosts the root installed.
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
  // Hooks reach the current world when called: with none they stay set.
  for (const ServiceInstall& entry : entries) EXPECT_TRUE(entry.installed()) << entry.hook << " after the world";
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
