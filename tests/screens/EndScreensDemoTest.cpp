// The demo scenario played headless with the program's own screens
// registered: its orders open the objective panel, which holds the level
// until the player closes it, and its "Results" stage shows the results
// screen, as a challenge (end message and verdict, quit back to the list) or
// as an instant-action game (its best score written to the run's data
// folder, the reveal, continue).

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "TestSupport.h"
#include "WorldFrames.h"
#include "core/ini/IniReader.h"
#include "framework/world/GameWorld.h"
#include "rules/ChallengeLogic.h"
#include "rules/ChallengeScreens.h"
#include "rules/GameLogic.h"
#include "rules/RulesHost.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/BestScores.h"
#include "screens/ChallengeScreen.h"
#include "screens/ChallengeScreenOpener.h"
#include "screens/ObjectiveScreen.h"
#include "screens/PlayerProfile.h"
#include "screens/ResultsScreen.h"
#include "sound/DMusicScript.h"
#include "sound/SoundMan.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/screens/ScopedPlayerInterface.h"
#include "ui/UIInputEvent.h"
#include "ui/UIManager.h"
#include "ui/UIScrollListBox.h"
#include "ui/UITextField.h"

using namespace vntest;

namespace {

constexpr const char* kScenario = "data/terrain/demo/scenario.ini";
// The stages of the demo scenario: its orders, and the results of a fire
// left alone (it scorches more than the scenario allows).
constexpr uint32_t kOrdersStage = 3;
constexpr uint32_t kLostStage = 5;

class EndScreensDemo : public ::testing::Test {
 protected:
  std::optional<vntest::ScopedProgramChallengeScreens> m_ChallengeScreens;
  EndScreensDemo() {
    for (const char* file : {"data/Game.ini", "data/Fire.ini", kScenario, "data/terrain/demo/scenario.vns",
                             "data/ChallengeScenarios.ini"}) {
      std::filesystem::create_directories(std::filesystem::path(file).parent_path());
      std::filesystem::copy_file(std::string(VN_BUILD_DIR) + "/" + file, file);
    }
    for (const char* folder : {"data/levels/demo", "data/objects", "data/sounds", "data/ui"}) {
      std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
      std::filesystem::copy(std::string(VN_BUILD_DIR) + "/" + folder, folder,
                            std::filesystem::copy_options::recursive);
    }
    m_ChallengeScreens.emplace();
    *GetPlayerProfile() = CPlayerProfile{};
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  }
  ~EndScreensDemo() override {
    m_World.reset();
    m_ChallengeScreens.reset();
    *GetPlayerProfile() = CPlayerProfile{};
  }

  void Tick() { vntest::RunWorldFrame(*m_World, 0.1f); }

  // Ticks until the layer is on the stack; null when it never comes.
  template <class T>
  T* RunUntilLayer(const char* name, int limit = 600) {
    for (int i = 0; i < limit; ++i) {
      if (auto* layer = dynamic_cast<T*>(m_World->FindLayerByName(name));
          layer != nullptr && !layer->IsDead())
        return layer;
      Tick();
    }
    return nullptr;
  }

  // Plays the scenario through its orders, closed with Escape, to the
  // results screen.
  CResultsScreen* PlayToResults() {
    m_World->LoadLevel(kScenario, nullptr);
    CVarnholtLevel* level = GetVarnholtLevel();
    if (level == nullptr || level->GetGameLogic() == nullptr) return nullptr;
    m_Logic = level->GetGameLogic();
    m_Challenge = level->GetChallengeLogic();
    m_Logic->m_ChallengeOrigin = m_ChallengeIndex >= 0;
    m_Logic->m_ChallengeNumber = m_ChallengeIndex;
    m_Logic->m_InstantActionIndex = m_InstantActionIndex;

    auto* objective = RunUntilLayer<CObjectiveScreen>("ObjectiveScreen");
    EXPECT_NE(objective, nullptr);
    if (objective == nullptr) return nullptr;
    EXPECT_EQ(m_Challenge->GetStageIndex(), kOrdersStage);
    EXPECT_EQ(m_Logic->m_PauseForDialog, 1) << "the level holds while the orders are up";
    UIInputEvent escape;
    escape.keyCode = 27;
    escape.character = 27;
    objective->HandleInput(escape);
    Tick();
    EXPECT_TRUE(objective->IsDead());
    EXPECT_EQ(m_Logic->m_PauseForDialog, 0);
    // Nobody fights the fire: it burns past the scenario's bound before the
    // minute and a half is held.
    auto* results = RunUntilLayer<CResultsScreen>("ResultsScreen", 1500);
    if (results != nullptr) {
      EXPECT_EQ(m_Challenge->GetStageIndex(), kLostStage);
    }
    return results;
  }

  ScopedTempDir m_Dir;
  ScopedDetail m_Detail{1.0f};
  std::unique_ptr<CVarnholtWorld> m_World;
  CGameLogic* m_Logic = nullptr;
  CChallengeLogic* m_Challenge = nullptr;
  int32_t m_ChallengeIndex = -1;
  int32_t m_InstantActionIndex = -1;
};

// Whether the current music plays a stream of the file.
bool MusicPlays(const char* file) {
  CDMusicScript* music = GetCurrentMusicScript();
  if (music == nullptr) return false;
  for (size_t i = 0; i < music->GetStreamCount(); ++i) {
    const std::string path = music->GetStreamFile(i);
    if (path.size() >= std::strlen(file) &&
        path.compare(path.size() - std::strlen(file), std::string::npos, file) == 0)
      return true;
  }
  return false;
}

TEST_F(EndScreensDemo, AsAChallengeItsResultsStageShowsTheResultsScreenAndQuitGoesBackToTheList) {
  m_ChallengeIndex = 10;
  // The menu theme plays, as the main menu leaves it.
  GetSoundMan()->PlayMusicScript("data/sounds/music/Varnholt.spt", kMusicCategory, true);
  GetCurrentMusicScript()->CallRoutine("DM_music_menu");
  ASSERT_NE(GetCurrentMusicScript(), nullptr);
  CResultsScreen* results = PlayToResults();
  ASSERT_NE(results, nullptr);
  // The verdict's routine plays its sting on the real music script.
  EXPECT_TRUE(MusicPlays(results->GetScore().m_Passed != 0 ? "win.ogg" : "lose.ogg"));
  EXPECT_FALSE(MusicPlays(results->GetScore().m_Passed != 0 ? "lose.ogg" : "win.ogg"));
  EXPECT_TRUE(results->IsChallenge());
  EXPECT_EQ(m_Logic->m_PauseForDialog, 1);
  ASSERT_NE(results->GetMessage(), nullptr);
  EXPECT_STREQ(results->GetMessage()->GetLine(0),
               (std::string(GetString("CHALLENGE_SCENARIO_LOSE")) + "\n").c_str());
  EXPECT_EQ(GetPlayerProfile()->IsChallengeDone(10), results->GetScore().m_Passed != 0);

  results->GetUIManager()->SetStateIfId(0, kUIClicked);
  Tick();
  Tick();
  EXPECT_EQ(m_World->GetLevel(), nullptr);
  auto* list = dynamic_cast<CChallengeScreen*>(m_World->FindLayerByName("ChallengeScreen"));
  ASSERT_NE(list, nullptr);
  // Challenge 10 is the Easy tier's third.
  EXPECT_EQ(list->GetTier(), 1);
  EXPECT_EQ(list->GetList()->GetSelection(), 2);
}

TEST_F(EndScreensDemo, AsInstantActionItsEndWritesItsBestScoreAndContinuePlaysOn) {
  m_InstantActionIndex = 3;
  m_World->SetGameNumber(12, kScenario);
  CResultsScreen* results = PlayToResults();
  ASSERT_NE(results, nullptr);
  EXPECT_FALSE(results->IsChallenge());
  char stored[32];
  std::snprintf(stored, sizeof(stored), "%.2f", double(results->GetScore().m_Score));
  EXPECT_EQ(GetIniString(kBestScoresFile, "Level 312", "Time", ""), stored);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(m_Dir.Path()) / "Data" / "BestTimes.his") ||
              std::filesystem::exists(std::filesystem::path(m_Dir.Path()) / "data" / "BestTimes.his"))
      << "in the run's own data folder";

  for (int i = 0; i < 200 && results->GetRevealStage() < CResultsScreen::kRevealStages; ++i) Tick();
  EXPECT_EQ(results->GetRevealStage(), CResultsScreen::kRevealStages);
  EXPECT_STREQ(results->GetScoreField()->GetLine(0), stored);

  results->GetUIManager()->SetStateIfId(2, kUIClicked);
  Tick();
  EXPECT_TRUE(results->IsDead());
  EXPECT_EQ(m_Logic->m_PauseForDialog, 0);
  EXPECT_NE(m_World->GetLevel(), nullptr) << "the scenario goes on";
}

}  // namespace
