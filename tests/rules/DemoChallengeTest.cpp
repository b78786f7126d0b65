// The demo challenges as the build installs them, played headless through
// the world from the level load to their results stage: the tutorial makes
// its crew, pays, strikes its fire and shows its message; the scenario
// stands on the structures of its default savegame, and a restart strikes
// the same fire points again.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "SpatialTypes.h"
#include "TestSupport.h"
#include "fire/FireMatrix.h"
#include "rules/ChallengeLogic.h"
#include "rules/ChallengeScreens.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "tests/framework/level/LevelFixtures.h"
#include "units/HUD.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

using namespace vntest;

namespace {

class DemoChallenge : public ::testing::Test {
 protected:
  DemoChallenge() {
    for (const char* file : {"data/Game.ini", "data/Fire.ini", "data/terrain/demo/tutorial.ini",
                             "data/terrain/demo/scenario.ini", "data/terrain/demo/scenario.vns",
                             "data/ChallengeScenarios.ini"}) {
      std::filesystem::create_directories(std::filesystem::path(file).parent_path());
      std::filesystem::copy_file(std::string(VN_BUILD_DIR) + "/" + file, file);
    }
    // The level's whole folder: settings, triggers, terrain and meshes.
    std::filesystem::create_directories("data/levels");
    std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data/levels/demo", "data/levels/demo",
                          std::filesystem::copy_options::recursive);
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  }
  ~DemoChallenge() override { m_World.reset(); }

  // Ticks the world (one tick a frame) until the challenge reaches the stage.
  bool RunToStage(CChallengeLogic* logic, uint32_t stage, int limit = 2000) {
    for (int i = 0; i < limit; ++i) {
      if (logic->GetStageIndex() == stage && logic->GetState() == CChallengeLogic::kTestTransitions)
        return true;
      m_World->m_FirstTickPending = 1;
      m_World->Tick(0.1f);
    }
    return false;
  }

  ScopedSpatialTypes m_Spatial;
  ScopedTempDir m_Dir;
  ScopedDetail m_Detail{1.0f};
  std::unique_ptr<CVarnholtWorld> m_World;
};

TEST_F(DemoChallenge, TheTutorialRunsToItsResults) {
  const int results = GetChallengeScreens()->m_ResultsOpened;
  m_World->LoadLevel("data/terrain/demo/tutorial.ini", nullptr);
  CVarnholtLevel* level = GetVarnholtLevel();
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->GetChallengeFile(), "data/terrain/demo/tutorial.ini");
  EXPECT_EQ(level->GetScenarioFile(), "data/levels/demo/demo.ini");
  CChallengeLogic* logic = level->GetChallengeLogic();
  ASSERT_NE(logic, nullptr);
  ASSERT_TRUE(RunToStage(logic, 5));
  EXPECT_NE(level->FindUnitByAlias("Crew 2", true), nullptr);
  EXPECT_GE(level->GetGameLogic()->GetTotalGranted(), 5000.0f);
  EXPECT_FALSE(level->GetHUD()->GetMessages().empty());
  EXPECT_EQ(GetChallengeScreens()->m_ResultsOpened, results + 1);
  EXPECT_NE(logic->GetResultsParams(), nullptr);
}

TEST_F(DemoChallenge, TheScenarioStandsOnItsSavegameAndRestartsTheSameWay) {
  m_World->LoadLevel("data/terrain/demo/scenario.ini", nullptr);
  CVarnholtLevel* level = GetVarnholtLevel();
  ASSERT_NE(level, nullptr);
  uint32_t standing = 0;
  for (uint32_t id : level->GetStructureList()) standing += CUnitLevel::GetStructure(id) != nullptr ? 1 : 0;
  EXPECT_EQ(standing, 2u);
  CChallengeLogic* logic = level->GetChallengeLogic();
  ASSERT_NE(logic, nullptr);
  ASSERT_TRUE(RunToStage(logic, 1));
  const uint32_t randomAfterStrike = m_World->GetRandomState();
  ASSERT_TRUE(RunToStage(logic, 2));

  logic->Restart(false);
  ASSERT_TRUE(RunToStage(logic, 1));
  EXPECT_EQ(m_World->GetRandomState(), randomAfterStrike);
  standing = 0;
  for (uint32_t id : level->GetStructureList()) {
    CVNStructure* structure = CUnitLevel::GetStructure(id);
    standing += structure != nullptr && !structure->IsDead() ? 1 : 0;
  }
  EXPECT_EQ(standing, 2u);
  EXPECT_TRUE(RunToStage(logic, 2));
}

}  // namespace
