// The heap over many level loads in one program: the program's own start-up
// on a copy of the shipped data, headless, and challenges opened one after
// another the way the designers' simulation run opens them (each closes the
// last without flushing the shared resources). What a closed level leaves
// behind would grow the heap with every load; what the program keeps for
// reuse across levels is made by the first loads and then stays.

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ScopedEnvironment.h"
#include "TestSupport.h"
#include "core/ini/IniCache.h"
#include "framework/application/AppShell.h"
#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"
#include "platform/window/Window.h"
#include "rules/LevelSimulation.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/PlayerProfile.h"

namespace vk = plat::input;

namespace {

size_t HeapInUse() {
  return mallinfo2().uordblks;
}

class LevelMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data",
                          std::filesystem::copy_options::recursive);
    setenv("XDG_CONFIG_HOME", (m_Dir.Path() + "/config").c_str(), 1);
    setenv("VN_HEADLESS", "1", 1);
    vk::ResetKeyboard();
    vk::ResetMouse();
    InitFrameSteps();
    LoadIniCache();
    CreateSettings();
    ASSERT_TRUE(RegisterWindowClass(nullptr));
    ASSERT_TRUE(CreateMainWindow(nullptr, plat::window::SW_SHOWNORMAL)) << plat::window::GetWindowError();
    ASSERT_TRUE(GameInit(GetMainWindow(), nullptr));
    ASSERT_NE(AppTick(), 0);
  }
  void TearDown() override {
    // The program's game parts and hosts stay as its start-up installed
    // them: the next case in this process starts the same program.
    if (GetAppWorld() != nullptr) AppShutdown();
    plat::window::Shutdown();
    *GetPlayerProfile() = CPlayerProfile();
    vk::ResetMouse();
    vk::ResetKeyboard();
  }

  vntest::ScopedTempDir m_Dir;
  vntest::ScopedEnvironment m_Environment{"XDG_CONFIG_HOME", "VN_HEADLESS"};
};

TEST_F(LevelMemory, ChallengesOpenedOneAfterAnotherKeepNothingOfTheClosedOnes) {
  auto* world = dynamic_cast<CVarnholtWorld*>(GetAppWorld());
  ASSERT_NE(world, nullptr);
  // Two challenges in turn, so every run loads its level anew; no frame
  // runs between them, as none runs between the loads of the whole run.
  const char* challenges[] = {"data/terrain/demo/tutorial.ini", "data/terrain/demo/scenario.ini"};
  auto load = [&](int i) {
    SimStatsRecord record;
    return world->SimulateLevel(challenges[i % 2], uint32_t(i), record);
  };
  // The warm-up: what the program keeps for reuse is made here.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(load(i)) << challenges[i % 2];
  malloc_trim(0);
  const size_t before = HeapInUse();
  constexpr int kLoads = 8;
  for (int i = 3; i < 3 + kLoads; ++i) {
    ASSERT_TRUE(load(i)) << challenges[i % 2];
  }
  malloc_trim(0);
  const size_t after = HeapInUse();
  // Far below what one closed level's display alone holds.
  const double perLoad = (double(after) - double(before)) / kLoads;
  EXPECT_LT(perLoad, 40.0 * 1024) << "heap " << before << " -> " << after << " over " << kLoads << " loads";
}

}  // namespace
