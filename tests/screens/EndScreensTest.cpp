// The end-of-scenario screens on a headless world with the demo data's art:
// the results screen's reveal on a fake clock, its icons and its skip
// control; the promotion screen's close; the objective panel's place, close
// and remembered text.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/resources/ResourceTable.h"
#include "framework/world/GameWorld.h"
#include "rules/GameLogic.h"
#include "rules/StageScripts.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/ObjectiveScreen.h"
#include "screens/PromotionScreen.h"
#include "screens/ResultsScreen.h"
#include "sound/SoundMan.h"
#include "tests/framework/cursor/CursorArtFixture.h"
#include "ui/Sprite.h"
#include "ui/UIInputEvent.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"
#include "ui/UITextField.h"

using namespace vntest;

namespace {

class EndScreens : public ::testing::Test {
 protected:
  EndScreens() {
    for (const char* folder : {"data/ui", "data/sounds/ui"}) {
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
  }

  // A results screen on top of the world, its widgets ticked once.
  CResultsScreen* OpenResults(const ResultsParams& params) {
    auto screen = std::make_unique<CResultsScreen>(&params);
    CResultsScreen* raw = screen.get();
    m_World->AddLayer(screen.release());
    return raw;
  }

  // Whether the bar note of that frame is playing.
  bool NotePlaying(int frame) {
    const std::string path = "data/sounds/ui/bars/" + std::to_string(frame) + ".wav";
    const SoundId id = GetResourceTable()->Register(path.c_str());
    return m_World->GetSoundMan()->FindActiveSoundById(id) != nullptr;
  }

  ScopedTempDir m_Dir;
  LogCapture m_Log;
  std::unique_ptr<CVarnholtWorld> m_World;
  CGameLogic* m_Logic = nullptr;
};

ResultsParams ResourcesOnly() {
  ResultsParams p{};
  p.BaseScore = 5;
  p.ResourcesWeight = 4;
  return p;
}

TEST_F(EndScreens, ABarGrowsAFrameATenthOfASecondWithANoteThenPausesHalfASecond) {
  ASSERT_NE(m_Logic, nullptr);
  m_Logic->AddMoney(1000, 0, 0, true);
  m_Logic->SetMoney(970);  // 0.97 unspent: frame 19
  const ResultsParams params = ResourcesOnly();
  CResultsScreen* screen = OpenResults(params);
  CSprite* bar = screen->GetBar(4)->m_Sprite;
  ASSERT_NE(bar, nullptr);

  // Frame changes and when they came, on a fake clock of 10 ms ticks.
  std::vector<std::pair<int, int>> changes;  // frame, tick
  int frame = bar->GetFrame();
  int stageTenAt = -1;
  for (int tick = 1; tick <= 1000 && stageTenAt < 0; ++tick) {
    screen->Tick(0.01f);
    if (bar->GetFrame() != frame) {
      frame = bar->GetFrame();
      changes.emplace_back(frame, tick);
      EXPECT_TRUE(NotePlaying(frame)) << frame;
    }
    if (screen->GetRevealStage() > 10) stageTenAt = tick;
  }
  ASSERT_EQ(changes.size(), 19u);
  for (size_t i = 0; i < changes.size(); ++i) EXPECT_EQ(changes[i].first, int(i) + 1);
  for (size_t i = 1; i < changes.size(); ++i) EXPECT_NEAR(changes[i].second - changes[i - 1].second, 10, 1) << i;
  EXPECT_NEAR(stageTenAt - changes.back().second, 50, 1) << "half a second after the last frame";
  ASSERT_GE(screen->GetScores()->GetNumItems(), 1);
  EXPECT_STREQ(screen->GetMeasures()->GetItem(screen->GetMeasures()->GetNumItems() - 1), "970/1000 (97%)");
}

TEST_F(EndScreens, NoMoneyLeftShowsFrameZeroWithItsNote) {
  m_Logic->AddMoney(1000, 0, 0, true);
  m_Logic->SetMoney(0);
  const ResultsParams params = ResourcesOnly();
  CResultsScreen* screen = OpenResults(params);
  while (screen->GetRevealStage() < 10) screen->Tick(0.05f);
  EXPECT_EQ(screen->GetBar(4)->m_Sprite->GetFrame(), 0);
  EXPECT_TRUE(NotePlaying(0));
  // Measures weighed 0 show "N_A" and no bar moves.
  EXPECT_EQ(screen->GetBar(0)->m_Sprite->GetFrame(), 0);
  EXPECT_EQ(std::string(screen->GetMeasures()->GetItem(0)), std::string(GetString("N_A")) + "\n");
}

TEST_F(EndScreens, LivesShowAtMostFiveIconsAndTheCountBeyond) {
  const struct {
    int lost;
    uint32_t icons;
    const char* text;
  } cases[] = {{3, 3, ""}, {7, 5, "7"}};
  for (const auto& c : cases) {
    for (int i = m_Logic->GetUnitsLost(); i < c.lost; ++i) m_Logic->OnUnitLost(nullptr, false);
    const ResultsParams params = ResourcesOnly();
    CResultsScreen* screen = OpenResults(params);
    EXPECT_EQ(screen->GetShownLifeIcons(), c.icons) << c.lost;
    CUIManager* widgets = screen->GetUIManager();
    for (int i = 0; i < 5; ++i) {
      CUIElement* icon = widgets->FindElement(100 + i);
      EXPECT_EQ(icon != nullptr, uint32_t(i) < c.icons) << c.lost << " icon " << i;
      if (icon != nullptr) {
        EXPECT_EQ(icon->m_State, 0) << "hidden until its stage";
      }
    }
    auto* count = dynamic_cast<CUITextField*>(widgets->FindElement(3));
    ASSERT_NE(count, nullptr);
    EXPECT_STREQ(count->GetLine(0), c.text) << c.lost;
    while (screen->GetRevealStage() < 12) screen->Tick(0.05f);
    EXPECT_EQ(widgets->FindElement(100)->m_State, 1) << "shown at stage 11";
    EXPECT_EQ(count->m_State, 1);
    screen->MarkDead();
    m_World->Tick(0.0f);
  }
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
  screen->Tick(0.01f);
  EXPECT_EQ(screen->GetRevealStage(), CResultsScreen::kRevealStages);
  EXPECT_EQ(screen->GetBar(4)->m_Sprite->GetFrame(), 19);
  for (int frame = 0; frame <= 20; ++frame) EXPECT_FALSE(NotePlaying(frame)) << frame;
  EXPECT_STREQ(screen->GetScoreField()->GetLine(0), "8.88");
  EXPECT_STREQ(screen->GetPreviousBestField()->GetLine(0), GetString("N_A")) << "no best before";
  EXPECT_EQ(std::string(screen->GetMessage()->GetLine(0)), std::string(GetString("Result New High Score")) + "\n");
}

TEST_F(EndScreens, ContinueClearsThePauseAndClosesTheScreen) {
  const ResultsParams params = ResourcesOnly();
  CResultsScreen* screen = OpenResults(params);
  EXPECT_EQ(m_Logic->m_PauseForDialog, 1);
  screen->GetUIManager()->SetStateIfId(2, kUIClicked);
  screen->Tick(0.01f);
  EXPECT_TRUE(screen->IsDead());
  EXPECT_EQ(m_Logic->m_PauseForDialog, 0);
}

TEST_F(EndScreens, APromotionClosesOnAClickAfterItsFirstSecondOnly) {
  const struct {
    int rank;
    int backdropFrame;
  } ranks[] = {{1, 0}, {4, 3}};
  for (const auto& r : ranks) {
    auto owned = std::make_unique<CPromotionScreen>(r.rank);
    CPromotionScreen* screen = owned.get();
    m_World->AddLayer(owned.release());
    auto* backdrop = dynamic_cast<CUISprite*>(screen->GetUIManager()->GetElement(0));
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->m_Sprite->GetFrame(), r.backdropFrame);

    UIInputEvent click;
    click.control = kRawMouseLeftDown;
    UIInputEvent key;  // a typed Escape
    key.control = 0;
    key.x = 27;
    for (int i = 0; i < 9; ++i) screen->Tick(0.1f);
    screen->HandleInput(click);
    EXPECT_FALSE(screen->IsDead()) << "0.9 s";
    for (int i = 0; i < 2; ++i) screen->Tick(0.1f);
    screen->HandleInput(key);
    EXPECT_FALSE(screen->IsDead()) << "a key";
    screen->HandleInput(click);
    EXPECT_TRUE(screen->IsDead()) << "1.1 s";
    m_World->Tick(0.0f);
  }
}

TEST_F(EndScreens, TheObjectivePanelCentresLargeArtNearTheScreenAndRemembersItsText) {
  CObjectiveScreen::ForgetLastObjective();
  // A backdrop wider and taller than the screen.
  WriteBytes("data/ui/ingameui/resultsscreen/results.bin",
             BuildArtSet({{"Backdrop", {Frame(m_World->GetScreenWidth() + 200, m_World->GetScreenHeight() + 100)}},
                          {"close_button", {Frame(8, 8), Frame(8, 8), Frame(8, 8)}}}));
  auto first = std::make_unique<CObjectiveScreen>("Hold the ridge");
  int x = 0, y = 0;
  first->GetPosition(x, y);
  EXPECT_EQ(x, -100);
  EXPECT_EQ(y, -50);
  EXPECT_EQ(m_Logic->m_PauseForDialog, 1);
  first.reset();
  CObjectiveScreen again(nullptr);
  EXPECT_EQ(CObjectiveScreen::GetLastObjective(), "Hold the ridge");
  ASSERT_NE(again.GetObjectiveList(), nullptr);
  EXPECT_STREQ(again.GetObjectiveList()->GetItem(0), "Hold the ridge");
}

}  // namespace
