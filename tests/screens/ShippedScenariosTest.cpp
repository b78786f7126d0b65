// Every challenge of the challenge list and every instant-action scenario
// the build installs, played unattended on the demo data from its level load
// to its results: the world's own tick (weather, fire, units, the stage
// scripts and their predicates) at a tenth of a second, the orders panels
// closed as a player closes them. Each must strike a fire that burns, end by
// its own rules (after its fire has burnt a while, and within the bound of a
// long game), and raise no fault on the way.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ShippedData.h"
#include "TestSupport.h"
#include "WorldFrames.h"
#include "fire/FireMatrix.h"
#include "rules/ChallengeLogic.h"
#include "rules/ChallengeScreens.h"
#include "rules/GameLogic.h"
#include "rules/RulesHost.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/ChallengeScreen.h"
#include "screens/ChallengeScreenOpener.h"
#include "screens/CommandLayer.h"
#include "screens/InstantActionScreen.h"
#include "screens/ObjectiveScreen.h"
#include "screens/PlayerProfile.h"
#include "screens/ResultsScreen.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/screens/ScopedPlayerInterface.h"
#include "ui/UIInputEvent.h"
#include "ui/UIListBox.h"
#include "units/UnitConstDef.h"

using namespace vntest;

namespace {

// The quoted entries of a shipped list, in their order.
std::vector<std::string> ListedFiles(const std::string& list) {
  std::ifstream in(std::string(VN_BUILD_DIR) + "/" + list);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  std::vector<std::string> out;
  const std::regex quoted("Elem[0-9]+ = \"([^\"]+)\"");
  for (auto it = std::sregex_iterator(all.begin(), all.end(), quoted); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1].str());
  return out;
}

std::vector<std::string> ShippedScenarios() {
  std::vector<std::string> all = ListedFiles(kChallengeListFile);
  for (const std::string& file : ListedFiles(kScenarioListFile)) all.push_back(file);
  return all;
}

constexpr float kTick = 0.1f;
// The shortest game a scenario may be: its fire is struck and burns a while
// before any rule can end it.
constexpr float kShortest = 30.0f;
// Twenty minutes of game time: a scenario still running then never ends.
constexpr int kLongest = 12000;

class ShippedScenario : public ::testing::TestWithParam<std::string> {
 protected:
  // The player interface's parts of the units' host while the case runs.
  std::optional<vntest::ScopedProgramChallengeScreens> m_ChallengeScreens;
  std::optional<vntest::ScopedPlayerInterface> m_PlayerInterface;
  ShippedScenario() {
    vntest::CopyShippedCampaignData();
    m_ChallengeScreens.emplace();
    m_PlayerInterface.emplace();
    *GetPlayerProfile() = CPlayerProfile();
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  }
  ~ShippedScenario() override {
    m_World.reset();
    m_PlayerInterface.reset();
    m_ChallengeScreens.reset();
    *GetPlayerProfile() = CPlayerProfile();
  }

  template <class T>
  T* Find() const {
    for (CGameActionLayer* layer : m_World->GetLayers()) {
      if (!layer->IsDead()) {
        if (auto* found = dynamic_cast<T*>(layer)) return found;
      }
    }
    return nullptr;
  }

  ScopedTempDir m_Dir;
  ScopedDetail m_Detail{1.0f};
  std::unique_ptr<CVarnholtWorld> m_World;
};

TEST_P(ShippedScenario, BurnsAndEndsByItsOwnRules) {
  const std::string file = GetParam();
  LogCapture log;
  m_World->LoadLevel(file.c_str(), nullptr);
  CVarnholtLevel* level = GetVarnholtLevel();
  ASSERT_NE(level, nullptr) << file;
  CChallengeLogic* challenge = level->GetChallengeLogic();
  ASSERT_NE(challenge, nullptr) << file;
  ASSERT_NE(challenge->GetChallenge(), nullptr) << file << " was not read as a challenge";

  float burning = 0.0f;
  float ended = -1.0f;
  // The goals panel's text as the player reads it, every line of it.
  std::string goals;
  for (int i = 0; i < kLongest && ended < 0.0f; ++i) {
    if (Find<CResultsScreen>() != nullptr) {
      ended = float(i) * kTick;
      break;
    }
    if (auto* orders = Find<CObjectiveScreen>()) {
      if (goals.empty() && orders->GetObjectiveList() != nullptr) {
        for (int line = 0; line < orders->GetObjectiveList()->GetNumItems(); ++line)
          goals += orders->GetObjectiveList()->GetItem(line);
      }
      UIInputEvent escape;
      escape.keyCode = 27;
      escape.character = 27;
      orders->HandleInput(escape);
    }
    vntest::RunWorldFrame(*m_World, kTick);
    if (CFireMatrix* fire = level->GetFire()) burning = std::max(burning, float(fire->GetActiveCount()));
  }
  EXPECT_GT(burning, 0.0f) << file << ": no fire was lit";
  // The orders open the goals panel: what to do, and what wins or loses.
  EXPECT_NE(goals.find("Goal: "), std::string::npos) << file << ": goals panel reads \"" << goals << "\"";
  EXPECT_GT(std::count(goals.begin(), goals.end(), '\n'), 2) << file << ": " << goals;
  ASSERT_GE(ended, 0.0f) << file << " had not ended after " << kLongest * kTick << " s (stage "
                         << challenge->GetStageIndex() << ")";
  EXPECT_GE(ended, kShortest) << file << " ended at once, in stage " << challenge->GetStageIndex();
  EXPECT_GT(challenge->GetStageIndex(), 0u) << file;
  CFireMatrix* fire = level->GetFire();
  ASSERT_NE(fire, nullptr);
  EXPECT_GT(fire->GetAreaScorched(), 0.0f) << file << ": its fire scorched no ground";
  // The faults the load and the stages report (the simulation run's
  // records are not shipped: a game without them plays on without).
  std::istringstream lines(log.Text());
  for (std::string line; std::getline(lines, line);) {
    if (line.find("simstats.dat") != std::string::npos) continue;
    for (const char* fault : {"Error Loading File", "could not be read", "does not have"})
      EXPECT_EQ(line.find(fault), std::string::npos) << file << ": " << line;
  }
  std::printf("%s: ended after %.1f s in stage %u, %.0f nodes burning at most, %.0f m2 scorched\n",
              file.c_str(), double(ended), unsigned(challenge->GetStageIndex()), double(burning),
              double(fire->GetAreaScorched()));
}

// Every unit type that costs money is offered in the unit pools of some
// shipped challenge or scenario (the civilians, who cost nothing, are led
// out, not bought).
TEST(ShippedUnitPools, EveryUnitTypeForSaleIsInSomePool) {
  std::set<std::string> offered;
  const std::regex pooled("UnitType = ([A-Za-z ]+?)\\s+TotalCount");
  for (const std::string& file : ShippedScenarios()) {
    std::ifstream in(std::string(VN_BUILD_DIR) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    for (auto it = std::sregex_iterator(all.begin(), all.end(), pooled); it != std::sregex_iterator(); ++it)
      offered.insert((*it)[1].str());
  }
  ScopedTempDir dir;
  std::filesystem::create_directories("data");
  std::filesystem::copy_file(std::string(VN_BUILD_DIR) + "/data/Game.ini", "data/Game.ini");
  std::filesystem::copy_file(std::string(VN_BUILD_DIR) + "/data/Fire.ini", "data/Fire.ini");
  CVarnholtWorld world(nullptr, nullptr, nullptr);
  ASSERT_NE(world.GetConstants(), nullptr);
  const uint32_t count = GetNumUnitTypes(*world.GetConstants());
  ASSERT_GT(count, 0u);
  int forSale = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const UnitConstants* type = GetUnitType(*world.GetConstants(), i);
    ASSERT_NE(type, nullptr);
    if (!(type->ResourceCost > 0.0f)) continue;
    ++forSale;
    EXPECT_EQ(offered.count(type->Name), 1u) << type->Name << " is for sale in no challenge";
  }
  EXPECT_GE(forSale, 9);
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = std::filesystem::path(info.param).stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedScenario, ::testing::ValuesIn(ShippedScenarios()), TestName);

}  // namespace
