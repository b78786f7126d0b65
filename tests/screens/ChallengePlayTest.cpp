// The shipped challenges and instant-action scenarios, played headless on
// the demo data with the game's display (a null screen of 800 x 600) and
// its command layer: every one offers the units its file lists; every one
// is lost by an idle player; and every challenge and one scenario of each
// season (three of the fall's, whose fires burn in the crowns) is won by a
// scripted player who does only what the display and the mouse let a
// player do (ScriptedPlayer.h), with the score its results screen shows;
// three are won by one who first acts twenty seconds in. The world runs by
// frames as the program's frame driver runs them, at full speed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ShippedData.h"
#include "TestSupport.h"
#include "fire/FireMatrix.h"
#include "fire/FireNode.h"
#include "framework/application/AppShell.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "rules/ChallengeLogic.h"
#include "rules/ChallengeScreens.h"
#include "rules/GameLogic.h"
#include "rules/RulesHost.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/ChallengeScreenOpener.h"
#include "screens/CommandLayer.h"
#include "screens/HUD.h"
#include "screens/ObjectiveScreen.h"
#include "screens/PlayerProfile.h"
#include "screens/ResultsScore.h"
#include "screens/ResultsScreen.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/framework/level/LevelView.h"
#include "tests/screens/ScopedPlayerInterface.h"
#include "tests/screens/ScriptedPlayer.h"
#include "ui/UIInputEvent.h"
#include "ui/UITextField.h"
#include "units/UnitAction.h"
#include "units/UnitConstDef.h"
#include "units/VNUnit.h"

using namespace vntest;

namespace {

// How a challenge ended: its results screen's verdict and score, and the
// game time it took.
struct Ending {
  bool ended = false;
  bool passed = false;
  float score = 0.0f;
  std::string scoreText;
  float seconds = 0.0f;
  float scorched = 0.0f;
  uint32_t lost = 0;
  int crowns = 0;  // the most tree crowns burning at once in the first ten seconds
};

// The quoted entries of a shipped list, in their order.
std::vector<std::string> ListedFiles(const std::string& list) {
  std::ifstream in(list);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  std::vector<std::string> out;
  const std::regex quoted("Elem[0-9]+ = \"([^\"]+)\"");
  for (auto it = std::sregex_iterator(all.begin(), all.end(), quoted); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1].str());
  return out;
}

// The lists read from the folder given (the test's own by default).
std::vector<std::string> ShippedChallengeFiles(const std::string& folder = "") {
  std::vector<std::string> all = ListedFiles(folder + "data/ChallengeScenarios.ini");
  for (const std::string& file : ListedFiles(folder + "data/RandomScenarios.ini")) all.push_back(file);
  return all;
}

class ChallengePlay : public ::testing::Test {
 protected:
  std::optional<vntest::ScopedProgramChallengeScreens> m_ChallengeScreens;
  std::optional<vntest::ScopedPlayerInterface> m_PlayerInterface;

  ChallengePlay() {
    vntest::CopyShippedCampaignData();
    m_ChallengeScreens.emplace();
    SetGfxSystemFactory(&plat::gfx::null::CreateNullGfxSystem);
    m_PlayerInterface.emplace();
    *GetPlayerProfile() = CPlayerProfile();
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  }
  ~ChallengePlay() override {
    if (m_World != nullptr) m_World->CloseLevel(true);
    m_World.reset();
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
    m_PlayerInterface.reset();
    m_ChallengeScreens.reset();
    *GetPlayerProfile() = CPlayerProfile();
  }

  void Load(const std::string& file) {
    ASSERT_TRUE(OpenDisplay(*m_World, 800, 600));
    m_World->LoadLevel(file.c_str(), nullptr);
    m_Level = GetVarnholtLevel();
    ASSERT_NE(m_Level, nullptr) << file;
    ASSERT_NE(m_Level->GetChallengeLogic(), nullptr) << file;
    m_Commands = dynamic_cast<CCommandLayer*>(m_Level->GetCommandLayer());
    ASSERT_NE(m_Commands, nullptr);
  }

  // One frame of a tenth of a second, as the frame driver runs it.
  // The budget is never reached, so a loaded machine plays the same game.
  void Frame() { m_World->RunFrame(100, 100, MinStep, 100, 1000000u); }

  template <class T>
  T* Find() const {
    for (CGameActionLayer* layer : m_World->GetLayers()) {
      if (!layer->IsDead()) {
        if (auto* found = dynamic_cast<T*>(layer)) return found;
      }
    }
    return nullptr;
  }

  CHUD* HUD() const { return m_Level != nullptr ? dynamic_cast<CHUD*>(m_Level->GetHUD()) : nullptr; }

  // The orders page closed as a player closes it, with Escape.
  void CloseOrders() {
    if (auto* orders = Find<CObjectiveScreen>()) {
      UIInputEvent escape;
      escape.keyCode = 27;
      escape.character = 27;
      orders->HandleInput(escape);
    }
  }

  // Runs the level until its results screen opens (at most `limit` s of
  // game time); the player plays every five seconds from `start` on when
  // `buy` is given, first cutting a line with the crews when `line` is set
  // (and sending them at the flames once it is dug).
  Ending Run(float limit, const std::vector<std::string>* buy, bool line = false, float start = 0.0f) {
    Ending out;
    ScriptedPlayer player(*m_World, *m_Level, *m_Commands);
    for (int frame = 0; frame < int(limit * 10.0f); ++frame) {
      if (auto* results = Find<CResultsScreen>()) {
        out.ended = true;
        out.passed = results->GetScore().m_Passed != 0;
        out.score = results->GetScore().m_Score;
        if (results->GetScoreField() != nullptr) out.scoreText = results->GetScoreField()->GetLine(0);
        out.seconds = float(frame) * 0.1f;
        break;
      }
      CloseOrders();
      if (buy != nullptr && float(frame) >= start * 10.0f) player.Turn(frame, *buy, line);
      Frame();
      if (frame <= 100 && frame % 10 == 0) out.crowns = std::max(out.crowns, CrownsBurning());
      if (std::getenv("VN_TRACE") != nullptr && frame % 100 == 0) {
        const int crowns = CrownsBurning();
        CFireMatrix* fire = m_Level->GetFire();
        std::printf(
            "  %5.0f s: %.0f m2 scorched, %u active, %d crowns burning, %zu units, %d lost, money %.0f\n",
            frame * 0.1, double(fire->GetAreaScorched()), fire->GetActiveCount(), crowns,
            player.Units().size(), int(m_Level->GetGameLogic()->GetUnitsLost()),
            double(m_Level->GetGameLogic()->GetMoney()));
        if (std::getenv("VN_TRACE_UNITS") != nullptr) {
          for (CVNUnit* unit : player.Units()) {
            const C3DVector at = unit->GetPosition();
            std::printf("      %s at (%.0f, %.0f), action %d, energy %.2f\n", unit->Type().Name, double(at.x),
                        double(at.y), int(unit->GetActionKind()), double(unit->GetEnergy()));
          }
        }
      }
    }
    out.scorched = m_Level->GetFire()->GetAreaScorched();
    out.lost = uint32_t(m_Level->GetGameLogic()->GetUnitsLost());
    return out;
  }

  // The fire nodes burning in the trees' crowns.
  int CrownsBurning() const {
    int crowns = 0;
    CFireMatrix* fire = m_Level->GetFire();
    for (FireNode* node = fire->GetActiveHead(); node != nullptr; node = node->m_Next)
      crowns += node->m_Intensity > 0.0f && fire->IsCanopyFuel(node) ? 1 : 0;
    return crowns;
  }

  ScopedTempDir m_Dir;
  ScopedDetail m_Detail{1.0f};
  std::unique_ptr<CVarnholtWorld> m_World;
  CVarnholtLevel* m_Level = nullptr;
  CCommandLayer* m_Commands = nullptr;
};

// The unit types a challenge file's pools list, in their order; false when
// an entry does not hold its type alone on its line (as the reader needs).
bool ListedPools(const std::string& file, std::vector<std::string>& out) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const std::regex entry("UnitType = ([A-Za-z]+)[ \t]*\r?\n\\s*TotalCount = ");
  for (auto it = std::sregex_iterator(all.begin(), all.end(), entry); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1].str());
  size_t counts = 0;
  for (size_t at = all.find("TotalCount"); at != std::string::npos; at = all.find("TotalCount", at + 1))
    ++counts;
  return counts == out.size();
}

// Every listed challenge and scenario, one after the other in one world as
// a player's run plays them: once its money and pools are granted, each
// type its file lists has a purchase button on the display.
TEST_F(ChallengePlay, EveryShippedChallengeOffersItsPoolsOnAnyLevelOfARun) {
  std::vector<std::string> files = ShippedChallengeFiles();
  ASSERT_GT(files.size(), 40u);
  ASSERT_TRUE(OpenDisplay(*m_World, 800, 600));
  const VarnholtGameConstants& k = *m_World->GetConstants();
  for (const std::string& file : files) {
    std::vector<std::string> listed;
    EXPECT_TRUE(ListedPools(file, listed)) << file << " has a pool entry that does not read";
    // Back to the menus between levels, as the results screen's Continue
    // goes.
    m_World->RemoveAllLayers();
    m_World->CloseLevel(false);
    Frame();
    m_World->LoadLevel(file.c_str(), nullptr);
    m_Level = GetVarnholtLevel();
    ASSERT_NE(m_Level, nullptr) << file;
    for (int i = 0; i < 150 && (HUD() == nullptr || HUD()->GetPurchaseRecords().empty()); ++i) {
      CloseOrders();
      Frame();
    }
    ASSERT_NE(HUD(), nullptr) << file;
    for (const std::string& name : listed) {
      bool shown = false;
      for (const auto& record : HUD()->GetPurchaseRecords()) {
        const UnitConstants* type = GetUnitType(k, uint32_t(record.unitType));
        shown = shown || (type != nullptr && name == type->Name);
      }
      EXPECT_TRUE(shown) << file << ": " << name << " is not on the purchase panel";
    }
    EXPECT_FALSE(listed.empty()) << file;
  }
}

// A pool entry written on one line reads its type as the rest of the line,
// which names no unit: the load says so and names the file.
TEST_F(ChallengePlay, APoolEntryThatNamesNoUnitTypeIsReportedWithItsFile) {
  {
    std::ifstream in("data/terrain/demo/tutorial.ini");
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    const std::string entry = "UnitType = hotshot\n\t\t\t\t\t\t\tTotalCount = 4";
    const size_t at = all.find(entry);
    ASSERT_NE(at, std::string::npos);
    all.replace(at, entry.size(), "UnitType = hotshot TotalCount = 4");
    std::ofstream("data/terrain/demo/oneline.ini", std::ios::trunc) << all;
  }
  LogCapture log;
  Load("data/terrain/demo/oneline.ini");
  for (int i = 0; i < 50; ++i) {
    CloseOrders();
    Frame();
  }
  EXPECT_TRUE(log.Contains("unit pool entry 1 of 'data/terrain/demo/oneline.ini' names no unit type"))
      << log.Text();
  EXPECT_FALSE(log.Contains("unit pool entry 0 of"));
  EXPECT_FALSE(log.Contains("unit pool entry 2 of"));
  // The entries round it are still offered.
  const VarnholtGameConstants& k = *m_World->GetConstants();
  int offered = 0;
  for (const auto& record : HUD()->GetPurchaseRecords()) {
    const UnitConstants* type = GetUnitType(k, uint32_t(record.unitType));
    ASSERT_NE(type, nullptr);
    EXPECT_STRNE(type->Name, "hotshot");
    ++offered;
  }
  EXPECT_GE(offered, 8);
}

struct Case {
  const char* file;
  std::vector<std::string> buy;  // the unit types the scripted player buys
  bool line = false;             // the crews cut a line first
  float start = 0.0f;            // seconds of play before its first order
  const char* name = nullptr;    // the case's name when not the file's
};

class IdleChallenge : public ChallengePlay, public ::testing::WithParamInterface<std::string> {};

class ShippedChallenge : public ChallengePlay, public ::testing::WithParamInterface<Case> {};

// Waiting loses: the fire reaches a rule that ends the challenge failed
// (too many acres, the base) before its time runs out. The tutorials too:
// they are passed by doing what they teach. A fire struck into the canopy
// (the fall's) burns in the trees' crowns from the start.
TEST_P(IdleChallenge, IsLostByAnIdlePlayer) {
  const std::string file = GetParam();
  Load(file);
  const Ending idle = Run(600.0f, nullptr);
  std::printf("%s idle: ended %d passed %d after %.0f s, %.0f m2, %d crowns at first, score %.2f\n",
              file.c_str(), idle.ended, idle.passed, double(idle.seconds), double(idle.scorched), idle.crowns,
              double(idle.score));
  ASSERT_TRUE(idle.ended) << file;
  EXPECT_FALSE(idle.passed) << file;
  EXPECT_EQ(idle.score, 0.0f) << file;
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  if (text.str().find("bAffectCanopy = true") != std::string::npos) {
    EXPECT_GE(idle.crowns, 5) << file;
  }
}

std::vector<std::string> ChallengesToLose() {
  return ShippedChallengeFiles(std::string(VN_BUILD_DIR) + "/");
}

std::string FileName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = std::filesystem::path(info.param).stem().string();
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Shipped, IdleChallenge, ::testing::ValuesIn(ChallengesToLose()), FileName);

// Playing wins: crews, engines and aircraft sent at the nearest flames every
// five seconds hold the fire under its bound until the time is up; the
// aircraft water the crowns where no crew can stand.
TEST_P(ShippedChallenge, IsWonByItsScriptedPlayer) {
  const Case& c = GetParam();
  Load(c.file);
  const Ending played = Run(600.0f, &c.buy, c.line, c.start);
  std::printf("%s played: ended %d passed %d after %.0f s, %.0f m2, score %.2f '%s', %u lost\n", c.file,
              played.ended, played.passed, double(played.seconds), double(played.scorched),
              double(played.score), played.scoreText.c_str(), played.lost);
  ASSERT_TRUE(played.ended) << c.file;
  EXPECT_TRUE(played.passed) << c.file;
  EXPECT_GE(played.score, kPassingScore) << c.file;
}

const std::vector<std::string> kCrews = {"crew"};
// Crews of both kinds on the ground and aircraft over the crowns, for a
// fall fire that runs out of the trees into the brush.
const std::vector<std::string> kGround = {"crew", "hotshot", "helicopter", "pumptruck", "Chinook"};
const std::vector<std::string> kAir = {"crew", "helicopter", "pumptruck"};
const std::vector<std::string> kHeavyAir = {"crew", "helicopter", "Chinook", "pumptruck"};
// Engines and aircraft only: the crews keep out of a fire too hot for them.
const std::vector<std::string> kEngines = {"helicopter", "pumptruck"};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  if (info.param.name != nullptr) return info.param.name;
  std::string name = std::filesystem::path(info.param.file).stem().string();
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    Campaign, ShippedChallenge,
    ::testing::Values(Case{"data/terrain/demo/tutorial.ini", kAir, true},
                      Case{"data/terrain/demo/campaign/tutorial2.ini", kAir},
                      Case{"data/terrain/demo/scenario.ini", kAir},
                      // Its crews walk far to the fire: a late player
                      // still holds it.
                      Case{"data/terrain/demo/scenario.ini", kAir, false, 20.0f, "scenario_late"},
                      Case{"data/terrain/demo/campaign/easy2.ini", kAir},
                      // A player who first acts twenty seconds in, as
                      // one who buys and aims by hand.
                      Case{"data/terrain/demo/campaign/easy2.ini", kAir, false, 20.0f, "easy2_late"},
                      Case{"data/terrain/demo/campaign/easy3.ini", kEngines},
                      Case{"data/terrain/demo/campaign/medium1.ini", kEngines},
                      Case{"data/terrain/demo/campaign/medium2.ini", kAir},
                      Case{"data/terrain/demo/campaign/medium2.ini", kAir, false, 20.0f, "medium2_late"},
                      Case{"data/terrain/demo/campaign/medium3.ini", kAir},
                      Case{"data/terrain/demo/campaign/medium4.ini", kAir},
                      Case{"data/terrain/demo/campaign/hard1.ini", kEngines},
                      Case{"data/terrain/demo/campaign/hard2.ini", kAir},
                      Case{"data/terrain/demo/campaign/hard3.ini", kEngines},
                      Case{"data/terrain/demo/campaign/hard4.ini", kAir},
                      Case{"data/terrain/demo/campaign/hard5.ini", kAir},
                      Case{"data/terrain/demo/instant/season1_1.ini", kHeavyAir},
                      Case{"data/terrain/demo/instant/season2_1.ini", kAir},
                      Case{"data/terrain/demo/instant/season3_1.ini", kAir},
                      Case{"data/terrain/demo/instant/season3_4.ini", kAir},
                      Case{"data/terrain/demo/instant/season3_6.ini", kGround},
                      Case{"data/terrain/demo/instant/season4_1.ini", kAir}),
    CaseName);

}  // namespace
