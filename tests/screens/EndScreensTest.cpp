// The end-of-scenario screens on a headless world with the demo data's art:
// the results screen's reveal on a fake clock, its icons, its skip control,
// its challenge form and its buttons; the best score an instant-action end
// records; the promotion screen's close; the objective panel's place, close,
// drag and remembered text.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WorldFrames.h"
#include "core/ini/IniReader.h"
#include "core/resources/ResourceTable.h"
#include "framework/world/GameWorld.h"
#include "rules/GameLogic.h"
#include "rules/SimStats.h"
#include "rules/StageScripts.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/BestScores.h"
#include "screens/ChallengeScreen.h"
#include "screens/ObjectiveScreen.h"
#include "screens/PlayerProfile.h"
#include "screens/PromotionScreen.h"
#include "screens/ResultsScreen.h"
#include "sound/SoundMan.h"
#include "tests/framework/cursor/CursorArtFixture.h"
#include "ui/ArtSet.h"
#include "ui/Sprite.h"
#include "ui/UIInputEvent.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UIScrollListBox.h"
#include "ui/UISprite.h"
#include "ui/UITextField.h"

using namespace vntest;

namespace {

std::string Text(const char* key) {
  return GetString(key);
}

// Leaves control at its default. The closing test further down relies on that to tell a key from a
// mouse event before it adds the panel's position.
UIInputEvent TypedKey(int32_t keyCode, int32_t character) {
  UIInputEvent event;
  event.keyCode = keyCode;
  event.character = character;
  return event;
}

// Each test gets its own world with a bare level loaded in a temporary folder, so relative paths
// such as data/Game.ini name private copies. The player profile is process-wide and is therefore
// emptied both before and after a test.
class EndScreens : public ::testing::Test {
 protected:
  // The order matters: the art, sounds and ini files are in place before the world is built, and
  // the level is loaded before the game logic is fetched, since the logic comes with the level.
  EndScreens() {
    for (const char* folder : {"data/ui", "data/sounds/ui"}) {
      // Just the parent is created, since the recursive copy makes the folder itself: for
      // data/sounds/ui this creates data/sounds.
      std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
      std::filesystem::copy(std::string(VN_BUILD_DIR) + "/" + folder, folder,
                            std::filesystem::copy_options::recursive);
    }
    for (const char* file : {"data/Game.ini", "data/Fire.ini"})
      std::filesystem::copy_file(std::string(VN_BUILD_DIR) + "/" + file, file);
    WriteText("bare.ini", "NumTerrainMeshes = 0\n");
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    m_World->LoadLevel("bare.ini", nullptr);
    m_Logic = GetGameLogic();
    *GetPlayerProfile() = CPlayerProfile{};
  }
  ~EndScreens() override { *GetPlayerProfile() = CPlayerProfile{}; }

  // A results screen on top of the world.
  CResultsScreen* OpenResults(const ResultsParams& params) {
    // The world takes ownership on AddLayer, so the raw pointer is for looking at the screen and
    // is valid until the world drops the layer after MarkDead.
    auto screen = std::make_unique<CResultsScreen>(&params);
    CResultsScreen* raw = screen.get();
    m_World->AddLayer(screen.release());
    return raw;
  }

  // Whether the bar note of that frame is playing.
  bool NotePlaying(int frame) {
    // Frame 19, for example, has the note data/sounds/ui/bars/19.wav. Registering the path gives
    // the id to look for, and a non-null result means the note is sounding now, not merely loaded.
    const std::string path = "data/sounds/ui/bars/" + std::to_string(frame) + ".wav";
    const SoundId id = GetResourceTable()->Register(path.c_str());
    return m_World->GetSoundMan()->FindActiveSoundById(id) != nullptr;
  }

  // One world tick, as a frame makes it.
  void WorldTick(float seconds = 0.01f) { vntest::RunWorldFrame(*m_World, seconds); }

  // The layer's place in the stack, -1 when it is not there.
  int LayerIndex(const char* name) const {
    // A higher index is nearer the top, which the quit test uses to check that the promotion
    // covers the list. Dead layers are passed over because a closed layer can stay in the stack
    // for a while.
    const auto& layers = m_World->GetLayers();
    for (size_t i = 0; i < layers.size(); ++i) {
      if (!layers[i]->IsDead() && std::string(layers[i]->GetName()) == name) return int(i);
    }
    return -1;
  }

  // Declared first so that it is destroyed last: the world below is torn down while the temporary
  // folder still exists.
  ScopedTempDir m_Dir;
  LogCapture m_Log;
  std::unique_ptr<CVarnholtWorld> m_World;
  // Borrowed from the level, not owned. It goes stale when the level closes, so a test that quits
  // a level has to fetch it again.
  CGameLogic* m_Logic = nullptr;
};

// Value initialisation sets the other weights to zero, so the score is 5 plus 4 times the share of
// money left. With 970 of 1000 that is 5 + 3.88 = 8.88; with no money given it is just 5.
ResultsParams ResourcesOnly() {
  ResultsParams p{};
  p.BaseScore = 5;
  p.ResourcesWeight = 4;
  return p;
}

// Steps the screen directly instead of through the world, so the timings can be read as tick
// counts: 10 ticks between frames and 50 after the last one.
TEST_F(EndScreens, ABarGrowsAFrameATenthOfASecondWithANoteThenPausesHalfASecond) {
  ASSERT_NE(m_Logic, nullptr);
  // The pair of calls gives a total of 1000 with 970 left, which the measure later prints as
  // 970/1000.
  m_Logic->AddMoney(1000, 0, 0, true);
  m_Logic->SetMoney(970);  // 0.97 unspent: frame 19
  const ResultsParams params = ResourcesOnly();
  CResultsScreen* screen = OpenResults(params);
  CSprite* bar = screen->GetBar(4)->m_Sprite;
  ASSERT_NE(bar, nullptr);

  // Frame changes and when they came, on a fake clock of 10 ms ticks.
  std::vector<std::pair<int, int>> changes;  // frame, tick
  // The starting frame is read before the loop, so frame 0 is not recorded as a change and a bar
  // ending at frame 19 gives 19 entries.
  int frame = bar->GetFrame();
  int stageTenAt = -1;
  // The bound of 1000 ticks, ten seconds of reveal, ends the loop if the stage does not move on;
  // stageTenAt then stays -1 and the pause check below fails.
  for (int tick = 1; tick <= 1000 && stageTenAt < 0; ++tick) {
    screen->Tick(0.01f);
    if (bar->GetFrame() != frame) {
      frame = bar->GetFrame();
      changes.emplace_back(frame, tick);
      EXPECT_TRUE(NotePlaying(frame)) << frame;
    }
    // Stage 10 runs the resources bar, so the first tick past it marks the end of the pause that
    // follows the bar's last frame.
    if (screen->GetRevealStage() > 10) stageTenAt = tick;
  }
  ASSERT_EQ(changes.size(), 19u);
  for (size_t i = 0; i < changes.size(); ++i) EXPECT_EQ(changes[i].first, int(i) + 1);
  // The tolerance of one tick allows for float rounding when steps of 0.01 are added up.
  for (size_t i = 1; i < changes.size(); ++i)
    EXPECT_NEAR(changes[i].second - changes[i - 1].second, 10, 1) << i;
  EXPECT_NEAR(stageTenAt - changes.back().second, 50, 1) << "half a second after the last frame";
  CUIListBox* measures = screen->GetMeasures();
  EXPECT_STREQ(measures->GetItem(measures->GetNumItems() - 1), "970/1000 (97%)")
      << "the line comes with the last frame";
  CUIListBox* scores = screen->GetScores();
  ASSERT_GE(scores->GetNumItems(), 2);
  // 0.97 times the weight 4 is 3.88. The resources score is the last but one entry at this point,
  // hence the minus 2.
  EXPECT_STREQ(scores->GetItem(scores->GetNumItems() - 2), "3.88\n") << "the resources score after its bar";
}

TEST_F(EndScreens, NoMoneyLeftShowsFrameZeroWithItsNoteAndUnweighedMeasuresShowNA) {
  // Nothing left of a real total is a genuine measure of 0%, unlike a weight of zero, which shows
  // as not applicable.
  m_Logic->AddMoney(1000, 0, 0, true);
  m_Logic->SetMoney(0);
  const ResultsParams params = ResourcesOnly();
  CResultsScreen* screen = OpenResults(params);
  while (screen->GetRevealStage() < 10) screen->Tick(0.05f);
  EXPECT_EQ(screen->GetBar(4)->m_Sprite->GetFrame(), 0);
  EXPECT_TRUE(NotePlaying(0));
  // The area, weighed 0: its line is "N_A", its bar stays and it has no note
  // of its own (the note 0 above came from the resources bar alone).
  EXPECT_EQ(screen->GetBar(0)->m_Sprite->GetFrame(), 0);
  EXPECT_EQ(screen->GetMeasures()->GetItem(0), Text("N_A") + "\n");
  EXPECT_EQ(screen->GetScores()->GetItem(0), Text("N_A") + "\n");
}

TEST_F(EndScreens, LivesShowAtMostFiveIconsAndTheCountBeyond) {
  const struct {
    int lost;
    uint32_t icons;
    const char* text;
  } cases[] = {{3, 3, ""}, {7, 5, "7"}};
  for (const auto& c : cases) {
    // Losses add up in the shared game logic, so the loop starts from the current count: the
    // second case adds 4 to the 3 already there.
    for (int i = m_Logic->GetUnitsLost(); i < c.lost; ++i) m_Logic->OnUnitLost(nullptr, false);
    const ResultsParams params = ResourcesOnly();
    CResultsScreen* screen = OpenResults(params);
    EXPECT_EQ(screen->GetShownLifeIcons(), c.icons) << c.lost;
    CUIManager* widgets = screen->GetUIManager();
    for (int i = 0; i < 5; ++i) {
      // The icons carry the widget ids 100 to 104. An icon beyond the number of losses is not
      // created at all, rather than created and hidden.
      CUIElement* icon = widgets->FindElement(100 + i);
      EXPECT_EQ(icon != nullptr, uint32_t(i) < c.icons) << c.lost << " icon " << i;
      if (icon != nullptr) {
        EXPECT_EQ(icon->m_State, 0) << "hidden until its stage";
      }
    }
    auto* count = dynamic_cast<CUITextField*>(widgets->FindElement(3));
    ASSERT_NE(count, nullptr);
    EXPECT_STREQ(count->GetLine(0), c.text) << c.lost;
    EXPECT_EQ(count->m_State, 0);
    while (screen->GetRevealStage() < 12) screen->Tick(0.05f);
    EXPECT_EQ(widgets->FindElement(100)->m_State, 1) << "shown at stage 11";
    EXPECT_EQ(count->m_State, 1);
    screen->MarkDead();
    // A frame of zero length lets the world drop the dead screen without moving time on, before
    // the next case opens another.
    WorldTick(0.0f);
  }
}

// The first measure is the area saved: what the scenario's unfought fire
// scorched (its recorded run) less what burnt in play, over that area.
TEST_F(EndScreens, TheAcresSavedMeasureShowsTheAreaSavedOverTheTotal) {
  CVarnholtLevel* level = GetVarnholtLevel();
  ASSERT_NE(level, nullptr);
  SimStatsRecord record;
  // The key is made from the level's challenge file and the game number. The record has to be
  // stored under the key of this very scenario, or the logic would not find it.
  record.Key = CVarnholtWorld::MakeRandomSeed(level->GetChallengeFile().c_str(), m_World->GetGameNumber());
  record.MaxFireStrength = 1.0f;
  record.AreaScorched = 100.0f;
  ASSERT_TRUE(m_World->SaveSimStats(record));
  // Reads the record just saved. The results screen takes its area total from what is loaded here,
  // so this has to come before the screen opens.
  m_Logic->LoadScenarioStats();
  ResultsParams params{};
  params.AcresScorchedWeight = 1;
  params.SimulateMaxPercentBurned = 1;
  CResultsScreen* screen = OpenResults(params);
  ASSERT_FLOAT_EQ(screen->GetScore().m_AreaTotal, 100.0f);
  // 100 scorched in the recorded run less 0 burnt in play leaves 100 saved of 100, the 100/100
  // looked for below.
  ASSERT_FLOAT_EQ(screen->GetScore().m_AreaScorched, 0.0f) << "nothing burnt in play";
  while (screen->GetRevealStage() < 3) screen->Tick(0.05f);
  std::string shown;
  for (int i = 0; i < screen->GetMeasures()->GetNumItems(); ++i) shown += screen->GetMeasures()->GetItem(i);
  EXPECT_NE(shown.find("  100/100"), std::string::npos) << shown;
}

TEST_F(EndScreens, TheSkipControlFinishesTheRevealInOneTickWithoutNotes) {
  m_Logic->AddMoney(1000, 0, 0, true);
  m_Logic->SetMoney(970);
  const ResultsParams params = ResourcesOnly();
  CResultsScreen* screen = OpenResults(params);
  screen->Tick(0.01f);  // the layer takes input once it has ticked
  UIInputEvent skip;
  skip.control = 5;
  screen->HandleInput(skip);
  // One more tick of 10 ms is all the reveal gets, against the 2.4 s the resources bar alone takes
  // unskipped (19 frames of 0.1 s and the pause of 0.5 s).
  screen->Tick(0.01f);
  EXPECT_EQ(screen->GetRevealStage(), CResultsScreen::kRevealStages);
  EXPECT_EQ(screen->GetBar(4)->m_Sprite->GetFrame(), 19);
  // Every note is looked for, not just the one of frame 19, since a skip that ran through the
  // frames could start any of them.
  for (int frame = 0; frame <= 20; ++frame) EXPECT_FALSE(NotePlaying(frame)) << frame;
  EXPECT_STREQ(screen->GetScoreField()->GetLine(0), "8.88");
  EXPECT_EQ(screen->GetPreviousBestField()->GetLine(0), Text("N_A")) << "no best before";
  EXPECT_EQ(screen->GetMessage()->GetLine(0), Text("Result New High Score") + "\n");
}

// Nothing lost under a negative weight is a negative zero; it reads as a
// plain zero, while a real loss keeps its sign.
TEST_F(EndScreens, ScoresThatRoundToZeroHaveNoMinusSign) {
  ResultsParams params{};
  // Small enough that plain two-digit formatting would print -0.00. With nobody lost the total is
  // -0.001 and must read 0.00; with one lost it is -1.501 and must read -1.50.
  params.BaseScore = -0.001f;
  params.UnitsLostWeight = -1.5f;
  // No building burns in this test, so this gives -2.0 times 0, the negative zero that entry 6
  // must not show.
  params.StructuresWeight = -2.0f;
  const struct {
    int lost;
    const char* lives;
    const char* score;
  } cases[] = {{0, "0.00\n", "0.00"}, {1, "-1.50\n", "-1.50"}};
  for (const auto& c : cases) {
    for (int i = m_Logic->GetUnitsLost(); i < c.lost; ++i) m_Logic->OnUnitLost(nullptr, false);
    CResultsScreen* screen = OpenResults(params);
    screen->Tick(0.01f);
    UIInputEvent skip;
    skip.control = 5;
    screen->HandleInput(skip);
    screen->Tick(0.01f);
    ASSERT_GE(screen->GetScores()->GetNumItems(), 7) << c.lost;
    EXPECT_EQ(screen->GetScores()->GetItem(5), std::string(c.lives)) << c.lost;
    EXPECT_EQ(screen->GetScores()->GetItem(6), std::string("0.00\n")) << "no building burnt";
    EXPECT_STREQ(screen->GetScoreField()->GetLine(0), c.score) << c.lost;
    screen->MarkDead();
    WorldTick(0.0f);
  }
}

// An instant-action end keeps its best score in the data folder of the run
// (here the test's own), under the scenario and the game number; a later,
// lower score leaves it and shows it as the best before.
TEST_F(EndScreens, AnInstantActionEndRecordsItsBestScore) {
  m_Logic->m_InstantActionIndex = 3;
  // The index 3 and the game number 12 together name the section read below: each is padded to two
  // places, so Level is followed by a space, 3 and 12.
  m_World->SetGameNumber(12, "bare.ini");
  ResultsParams params = ResourcesOnly();  // no money given: the score is the base, 5
  CResultsScreen* first = OpenResults(params);
  // The score is recorded as the screen opens, with no tick in between, yet the previous best it
  // holds is the one from before that.
  EXPECT_FLOAT_EQ(first->GetPreviousBest(), kNoBestScore);
  EXPECT_EQ(GetIniString(kBestScoresFile, "Level 312", "Time", ""), "5.00");
  first->MarkDead();
  WorldTick(0.0f);

  params.BaseScore = 4;
  CResultsScreen* second = OpenResults(params);
  EXPECT_EQ(GetIniString(kBestScoresFile, "Level 312", "Time", ""), "5.00");
  second->Tick(0.01f);
  UIInputEvent skip;
  skip.control = 5;
  second->HandleInput(skip);
  second->Tick(0.01f);
  EXPECT_STREQ(second->GetPreviousBestField()->GetLine(0), "5.00");
  EXPECT_EQ(second->GetMessage()->GetLine(0), Text("Result Good Score") + "\n");
  second->MarkDead();
  WorldTick(0.0f);

  // Outside instant action nothing is kept.
  m_Logic->m_InstantActionIndex = -1;
  // 9 would beat the stored 5, so an unchanged file shows that the index -1 keeps the score out of
  // it.
  params.BaseScore = 9;
  OpenResults(params);
  EXPECT_EQ(GetIniString(kBestScoresFile, "Level 312", "Time", ""), "5.00");
}

TEST_F(EndScreens, AChallengeShowsOnlyItsEndMessageAndWhetherItPassed) {
  m_Logic->m_ChallengeNumber = 9;
  char endMessage[] = "The ridge held.";
  // The pass mark is 8, and reaching it exactly is enough. The failing score has to come first: a
  // pass marks challenge 9 done in the shared profile, and nothing between the cases clears it.
  const struct {
    float base;
    const char* verdict;
    bool completed;
  } cases[] = {{7.9f, "RFail", false}, {8.0f, "RPassed", true}};
  for (const auto& c : cases) {
    ResultsParams params = ResourcesOnly();
    params.EndMessage = endMessage;
    params.BaseScore = c.base;
    params.ResourcesWeight = 0;
    CResultsScreen* screen = OpenResults(params);
    EXPECT_TRUE(screen->IsChallenge());
    auto* backdrop = dynamic_cast<CUISprite*>(screen->GetUIManager()->GetElement(0));
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->m_Sprite->GetFrame(), 1);
    // In the challenge form the score widgets are absent, not hidden, so code that uses these
    // getters has to allow for null.
    for (int i = 0; i < CResultsScreen::kBars; ++i) EXPECT_EQ(screen->GetBar(i), nullptr);
    EXPECT_EQ(screen->GetMeasures(), nullptr);
    EXPECT_EQ(screen->GetScores(), nullptr);
    EXPECT_EQ(screen->GetScoreField(), nullptr);
    EXPECT_EQ(screen->GetUIManager()->FindElement(3), nullptr) << "no lives count";
    CUITextField* message = screen->GetMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message->GetLine(0), "The ridge held.\n");
    EXPECT_EQ(message->GetLine(1), Text(c.verdict));
    for (int i = 0; i < 100; ++i) screen->Tick(0.1f);
    EXPECT_EQ(screen->GetRevealStage(), 0u) << "nothing to reveal";
    EXPECT_EQ(GetPlayerProfile()->IsChallengeDone(9), c.completed) << c.verdict;
    screen->MarkDead();
    WorldTick(0.0f);
  }
}

TEST_F(EndScreens, ContinueAndRetryClearThePauseAndCloseTheScreen) {
  for (int button : {2, 1}) {
    const ResultsParams params = ResourcesOnly();
    // Speed 2 before the screen and speed 1 during it both differ from 0, so each check of 0
    // proves that the screen itself set it, once on opening and once on closing.
    m_Logic->SetGameSpeed(2);
    CResultsScreen* screen = OpenResults(params);
    EXPECT_EQ(m_Logic->GetGameSpeed(), 0) << "normal speed while the results are up";
    EXPECT_EQ(m_Logic->m_PauseForDialog, 1);
    screen->Tick(0.01f);
    EXPECT_FALSE(screen->IsDead());
    m_Logic->SetGameSpeed(1);
    screen->GetUIManager()->SetStateIfId(button, kUIClicked);
    screen->Tick(0.01f);  // during the reveal
    EXPECT_TRUE(screen->IsDead()) << button;
    EXPECT_EQ(m_Logic->m_PauseForDialog, 0) << button;
    EXPECT_EQ(m_Logic->GetGameSpeed(), 0) << button;
    WorldTick(0.0f);
  }
}

// Quit closes the level; a challenge goes back to the challenge list opened
// on it, with the promotion on top when its completion raised the rank; an
// instant-action scenario goes back to the scenario list.
TEST_F(EndScreens, QuitGoesBackToTheListAndAnnouncesANewRank) {
  // A rank is expected where the pass completes the tier: finishing challenge 1 with challenge 0
  // already done gives rank 1, while finishing challenge 1 alone gives none.
  const struct {
    const char* name;
    int32_t challenge;
    bool alreadyDone;  // challenge 0, the other of tier 1
    const char* list;
    int32_t rank;
  } cases[] = {
      {"second challenge of tier 1", 1, true, "ChallengeScreen", 1},
      {"first challenge of tier 1", 1, false, "ChallengeScreen", 0},
      {"instant action", -1, false, "InstantActionScreen", 0},
  };
  // Two Tutorial rows, so the finished one can be selected.
  WriteText("data/ChallengeScenarios.ini",
            "ChallengeIniDef = {\n Tutorial = {\n  NumElements = 2\n  Elem0 = \"a.ini\"\n  Elem1 = \"b.ini\"\n }\n"
            " Season1 = {\n  NumElements = 0\n }\n Season2 = {\n  NumElements = 0\n }\n"
            " Season3 = {\n  NumElements = 0\n }\n}\n");
  for (const auto& c : cases) {
    *GetPlayerProfile() = CPlayerProfile{};
    if (c.alreadyDone) GetPlayerProfile()->MarkChallengeDone(0);
    // Quitting closed the level of the case before, so each later case needs a new one and a new
    // pointer to its game logic.
    if (GetVarnholtLevel() == nullptr) m_World->LoadLevel("bare.ini", nullptr);
    m_Logic = GetGameLogic();
    m_Logic->m_ChallengeOrigin = c.challenge >= 0;
    m_Logic->m_ChallengeNumber = c.challenge;
    ResultsParams params = ResourcesOnly();
    params.BaseScore = 10;
    CResultsScreen* screen = OpenResults(params);
    screen->GetUIManager()->SetStateIfId(0, kUIClicked);
    // Two frames give the click time to be acted on and what it sets off time to settle: the level
    // closed, the list opened and the results gone.
    WorldTick();
    WorldTick();
    EXPECT_EQ(m_World->GetLevel(), nullptr) << c.name;
    EXPECT_EQ(LayerIndex("ResultsScreen"), -1) << c.name;
    const int list = LayerIndex(c.list);
    ASSERT_GE(list, 0) << c.name;
    if (c.challenge >= 0) {
      auto* challenges = static_cast<CChallengeScreen*>(m_World->GetLayers()[list]);
      EXPECT_EQ(challenges->GetTier(), 0) << c.name;
      EXPECT_EQ(challenges->GetList()->GetSelection(), 1) << c.name;
    }
    const int promotion = LayerIndex("PromotionScreen");
    if (c.rank > 0) {
      ASSERT_GT(promotion, list) << c.name;
      EXPECT_EQ(static_cast<CPromotionScreen*>(m_World->GetLayers()[promotion])->GetRank(), c.rank);
    } else {
      EXPECT_EQ(promotion, -1) << c.name;
    }
    m_World->RemoveAllLayers();
    WorldTick();
  }
}

TEST_F(EndScreens, APromotionShowsItsRankAndClosesOnAClickAfterItsFirstSecondOnly) {
  // The backdrop frame is the rank less one: rank 1 shows frame 0 and rank 4 frame 3.
  const struct {
    int rank;
    int backdropFrame;
    const char* emblem;
  } ranks[] = {{1, 0, "Crew"}, {4, 3, "Incident"}};
  // A second copy of the art, loaded to find out which record in the file each emblem name stands
  // for; equal offsets mean the same sprite.
  CArtSet art;
  ASSERT_TRUE(art.Load("data/ui/ingameui/victory/victory.bin", false));
  for (const auto& r : ranks) {
    auto owned = std::make_unique<CPromotionScreen>(r.rank);
    CPromotionScreen* screen = owned.get();
    m_World->AddLayer(owned.release());
    auto* backdrop = dynamic_cast<CUISprite*>(screen->GetUIManager()->GetElement(0));
    auto* emblem = dynamic_cast<CUISprite*>(screen->GetUIManager()->GetElement(1));
    ASSERT_NE(backdrop, nullptr);
    ASSERT_NE(emblem, nullptr);
    EXPECT_EQ(backdrop->m_Sprite->GetFrame(), r.backdropFrame);
    EXPECT_EQ(emblem->m_Sprite->GetRecordOffset(), art.CreateSprite(r.emblem)->GetRecordOffset()) << r.emblem;
    EXPECT_EQ(emblem->m_X, backdrop->m_X + 40);
    EXPECT_EQ(emblem->m_Y, backdrop->m_Y + 60);

    // Every press is the screen's own, so none reaches the page it hides;
    // a key goes on to the layers below.
    const auto press = [&](int32_t control) {
      UIInputEvent event;
      event.control = control;
      screen->HandleInput(event);
      return IsInputHandled(event);
    };
    UIInputEvent key;  // a typed Escape
    key.control = 0;
    key.keyCode = 27;
    key.character = 27;
    // The two tick loops stop at 0.9 s and 1.1 s. Staying clear of exactly 1.0 s keeps float
    // rounding out of the result.
    for (int i = 0; i < 9; ++i) screen->Tick(0.1f);
    EXPECT_TRUE(press(kRawMouseLeftDown)) << "0.9 s";
    EXPECT_TRUE(press(kRawMouseRightDown)) << "0.9 s";
    EXPECT_FALSE(screen->IsDead()) << "0.9 s";
    for (int i = 0; i < 2; ++i) screen->Tick(0.1f);
    screen->HandleInput(key);
    EXPECT_FALSE(IsInputHandled(key));
    EXPECT_FALSE(screen->IsDead()) << "a key";
    EXPECT_TRUE(press(kRawMouseRightDown)) << "1.1 s";
    EXPECT_FALSE(screen->IsDead()) << "a right press";
    EXPECT_TRUE(press(kRawMouseLeftDown)) << "1.1 s";
    EXPECT_TRUE(screen->IsDead()) << "1.1 s";
    WorldTick(0.0f);
  }
}

TEST_F(EndScreens, TheObjectivePanelCentresLargeArtNearTheScreenAndRemembersItsText) {
  // The last text is kept by the class and outlives a panel, so it is cleared first in case an
  // earlier test gave one.
  CObjectiveScreen::ForgetLastObjective();
  {
    CObjectiveScreen none(nullptr);
    ASSERT_NE(none.GetObjectiveList(), nullptr);
    EXPECT_STREQ(none.GetObjectiveList()->GetItem(0), "") << "no objective given yet";
  }
  // A backdrop wider and taller than the screen.
  WriteBytes(
      "data/ui/ingameui/resultsscreen/results.bin",
      BuildArtSet({{"Backdrop", {Frame(m_World->GetScreenWidth() + 201, m_World->GetScreenHeight() + 101)}},
                   {"close_button", {Frame(8, 8), Frame(8, 8), Frame(8, 8)}}}));
  auto first = std::make_unique<CObjectiveScreen>("Hold the ridge");
  int x = 0, y = 0;
  first->GetPosition(x, y);
  // Centring gives (W - (W + 201)) / 2 = -201 / 2, which integer division cuts to -100; for the
  // height -101 / 2 gives -50. Rounding down would give -101 and -51.
  EXPECT_EQ(x, -100);
  EXPECT_EQ(y, -50);
  EXPECT_EQ(m_Logic->m_PauseForDialog, 1);
  EXPECT_EQ(first->GetTitleList()->GetItem(0), Text("Challenge")) << "no challenge, no name";
  first.reset();
  CObjectiveScreen again(nullptr);
  EXPECT_EQ(CObjectiveScreen::GetLastObjective(), "Hold the ridge");
  ASSERT_NE(again.GetObjectiveList(), nullptr);
  EXPECT_STREQ(again.GetObjectiveList()->GetItem(0), "Hold the ridge");
}

// The close button and Escape close the panel and let the level run again;
// other keys and clicks elsewhere leave it open.
TEST_F(EndScreens, TheObjectivePanelClosesByItsButtonOrEscape) {
  const struct {
    const char* name;
    UIInputEvent event;
    bool closes;
  } cases[] = {
      {"Escape", TypedKey(27, 27), true},
      {"another key", TypedKey('A', 'a'), false},
      {"a click on the backdrop", {nullptr, kRawMouseLeftDown, 300, 300, 1.0f, 0}, false},
  };
  for (const auto& c : cases) {
    auto owned = std::make_unique<CObjectiveScreen>("Hold the ridge");
    CObjectiveScreen* screen = owned.get();
    m_World->AddLayer(owned.release());
    // A new layer takes input after it has ticked, so an event sent at once could be lost.
    for (int i = 0; i < 3; ++i) screen->Tick(0.01f);
    UIInputEvent event = c.event;
    int x = 0, y = 0;
    screen->GetPosition(x, y);
    if (event.control != 0) event.x += float(x), event.y += float(y);
    screen->HandleInput(event);
    screen->Tick(0.01f);
    EXPECT_EQ(screen->IsDead(), c.closes) << c.name;
    EXPECT_EQ(m_Logic->m_PauseForDialog, c.closes ? 0 : 1) << c.name;
    screen->MarkDead();
    WorldTick(0.0f);
  }
  // A click on the close button (it carries its own place on the panel).
  auto owned = std::make_unique<CObjectiveScreen>(nullptr);
  CObjectiveScreen* screen = owned.get();
  m_World->AddLayer(owned.release());
  for (int i = 0; i < 3; ++i) screen->Tick(0.01f);
  CArtSet art;
  ASSERT_TRUE(art.Load("data/ui/ingameui/resultsscreen/results.bin", false));
  int32_t button[4];
  // The rectangle is left, top, right, bottom, so the averages below give the button's middle on
  // the panel, which the panel's position then shifts to screen coordinates.
  art.CreateSprite("close_button")->GetRect(button);
  int x = 0, y = 0;
  screen->GetPosition(x, y);
  const float bx = float(x + (button[0] + button[2]) / 2), by = float(y + (button[1] + button[3]) / 2);
  for (UIInputEvent event : {UIInputEvent{nullptr, kRawMouseMove, bx, by, 1.0f, 0},
                             UIInputEvent{nullptr, kRawMouseLeftDown, bx, by, 1.0f, 0},
                             UIInputEvent{nullptr, kRawMouseLeftUp, bx, by, 1.0f, 0}})
    screen->HandleInput(event);
  screen->Tick(0.01f);
  EXPECT_TRUE(screen->IsDead());
  EXPECT_EQ(m_Logic->m_PauseForDialog, 0);
}

// The panel is dragged by its title area, and a press on it is the panel's
// alone.
TEST_F(EndScreens, TheObjectivePanelIsDraggedByItsTitle) {
  auto owned = std::make_unique<CObjectiveScreen>("Hold the ridge");
  CObjectiveScreen* screen = owned.get();
  m_World->AddLayer(owned.release());
  int x = 0, y = 0;
  screen->GetPosition(x, y);
  // 300, 50 from the panel's corner lies in its title area. The drag then goes to 330, 40, so the
  // panel must move by 30 to the right and 10 up.
  UIInputEvent press{nullptr, kRawMouseLeftDown, float(x + 300), float(y + 50), 1.0f, 0};
  screen->HandleInput(press);
  EXPECT_NE(press.flags & kInputHandled, 0) << "not for the game below";
  for (UIInputEvent event : {UIInputEvent{nullptr, kRawMouseDrag, float(x + 330), float(y + 40), 1.0f, 0},
                             UIInputEvent{nullptr, kRawMouseLeftUp, float(x + 330), float(y + 40), 1.0f, 0}})
    screen->HandleInput(event);
  int nx = 0, ny = 0;
  screen->GetPosition(nx, ny);
  EXPECT_EQ(nx - x, 30);
  EXPECT_EQ(ny - y, -10);
}

}  // namespace
