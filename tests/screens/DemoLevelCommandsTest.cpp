// The command layer as the program makes it, on the demo data the build
// installs: the tutorial level gets one at the bottom of its layers of play,
// with every marker mesh and overlay texture, and the crews the challenge
// creates report to it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "TestSupport.h"
#include "WorldFrames.h"
#include "framework/level/GameLevel.h"
#include "rules/ChallengeLogic.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/screens/ScopedPlayerInterface.h"
#include "units/UnitAction.h"
#include "units/VNUnit.h"

using namespace vntest;

namespace {

class DemoLevelCommands : public ::testing::Test {
 protected:
  // The player interface's parts of the units' host while the case runs.
  std::optional<vntest::ScopedPlayerInterface> m_PlayerInterface;
  DemoLevelCommands() {
    for (const char* file : {"data/Game.ini", "data/Fire.ini", "data/terrain/demo/tutorial.ini"}) {
      std::filesystem::create_directories(std::filesystem::path(file).parent_path());
      std::filesystem::copy_file(std::string(VN_BUILD_DIR) + "/" + file, file);
    }
    for (const char* folder :
         {"data/levels/demo", "data/objects", "data/textures", "data/ui", "data/fonts"}) {
      std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
      std::filesystem::copy(std::string(VN_BUILD_DIR) + "/" + folder, folder,
                            std::filesystem::copy_options::recursive);
    }
    m_PlayerInterface.emplace();
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  }
  ~DemoLevelCommands() override {
    m_World.reset();
    m_PlayerInterface.reset();
  }

  ScopedTempDir m_Dir;
  ScopedDetail m_Detail{1.0f};
  std::unique_ptr<CVarnholtWorld> m_World;
};

TEST_F(DemoLevelCommands, TheTutorialsCrewsReportToTheBottomLayerOfPlay) {
  m_World->LoadLevel("data/terrain/demo/tutorial.ini", nullptr);
  CVarnholtLevel* level = GetVarnholtLevel();
  ASSERT_NE(level, nullptr);
  auto* commands = dynamic_cast<CCommandLayer*>(level->GetCommandLayer());
  ASSERT_NE(commands, nullptr);
  // Below the game rules and the challenge, the first layer the level added.
  const LayerStack& layers = m_World->GetLayers();
  const auto at = [&](const CGameActionLayer* layer) {
    return std::find(layers.begin(), layers.end(), layer);
  };
  ASSERT_NE(at(commands), layers.end());
  EXPECT_LT(at(commands), at(level->GetGameLogic()));
  EXPECT_LT(at(commands), at(level->GetChallengeLogic()));
  EXPECT_STREQ(commands->GetName(), "<Game Object>");
  for (CMeshInstance* marker : {commands->m_SelectedMarker.get(), commands->m_SelectedBuildingMarker.get(),
                                commands->m_UnitMarker.get(), commands->m_PointMarker.get()})
    EXPECT_NE(marker, nullptr);
  for (CTexture* texture : commands->m_OverlayTextures) EXPECT_NE(texture, nullptr);

  // The challenge creates its crews; each joins the overlay list and, while
  // idle, the idle list.
  CChallengeLogic* logic = level->GetChallengeLogic();
  ASSERT_NE(logic, nullptr);
  for (int i = 0; i < 400 && level->GetUnitList().empty(); ++i) {
    vntest::RunWorldFrame(*m_World, 0.1f);
  }
  ASSERT_FALSE(level->GetUnitList().empty());
  EXPECT_FALSE(commands->m_IdleUnits.empty());
  for (uint32_t id : level->GetUnitList()) {
    CVNUnit* unit = CUnitLevel::GetUnit(id);
    if (unit == nullptr || unit->GetActionKind() != kActionIdle) continue;
    EXPECT_NE(std::find(commands->m_IdleUnits.begin(), commands->m_IdleUnits.end(), id),
              commands->m_IdleUnits.end())
        << id;
  }
  for (uint32_t id : level->GetUnitList()) {
    EXPECT_NE(std::find(commands->m_OverlayObjects.begin(), commands->m_OverlayObjects.end(), id),
              commands->m_OverlayObjects.end())
        << id;
  }

  // Closing the level takes its command layer out of play.
  m_World->CloseLevel(false);
  m_World->Tick(0.1f);
  EXPECT_EQ(std::find(m_World->GetLayers().begin(), m_World->GetLayers().end(), commands),
            m_World->GetLayers().end());
}

}  // namespace
