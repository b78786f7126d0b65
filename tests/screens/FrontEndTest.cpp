// The front end's pages on a headless world with the demo data: the splash,
// the main menu, the profile page and its dialogs, the play-mode choice, the
// challenge and instant-action lists, and the in-game exit menu. Buttons are
// pressed by putting them into their clicked state, hot keys by typed
// characters, as the widget manager receives them.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "core/diag/DebugSwitches.h"
#include "core/resources/ResourceTable.h"
#include "framework/world/GameWorld.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/AreYouSure.h"
#include "screens/ChallengeScreen.h"
#include "screens/EnterNameDialog.h"
#include "screens/ExitMenu.h"
#include "screens/InstantActionScreen.h"
#include "screens/MainScreen.h"
#include "screens/PlaySelectScreen.h"
#include "screens/PlayerProfile.h"
#include "screens/PromotionScreen.h"
#include "screens/QuorlSplashScreenLogic.h"
#include "screens/SelectProfileScreen.h"
#include "sound/SoundMan.h"
#include "tests/rules/PathTypeStandIn.h"
#include "ui/Sprite.h"
#include "ui/UIInputEvent.h"
#include "ui/UIManager.h"
#include "ui/UIScrollListBox.h"
#include "ui/UITextField.h"

using namespace vntest;

namespace {

constexpr const char* kTutorial = "data/terrain/demo/tutorial.ini";

std::string TierList(const std::vector<std::vector<std::string>>& tiers) {
  const char* names[4] = {"Tutorial", "Season1", "Season2", "Season3"};
  std::string text = "ChallengeIniDef = {\n";
  for (size_t t = 0; t < 4; ++t) {
    const std::vector<std::string> entries = t < tiers.size() ? tiers[t] : std::vector<std::string>();
    text += std::string(names[t]) + " = {\nNumElements = " + std::to_string(entries.size()) + "\n";
    for (size_t i = 0; i < entries.size(); ++i)
      text += "Elem" + std::to_string(i) + " = \"" + entries[i] + "\"\n";
    text += "}\n";
  }
  return text + "}\n";
}

class FrontEnd : public ::testing::Test {
 protected:
  FrontEnd() {
    for (const char* folder :
         {"data/ui", "data/sounds", "data/terrain/demo", "data/levels/demo", "data/objects"}) {
      std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
      std::filesystem::copy(std::string(VN_BUILD_DIR) + "/" + folder, folder,
                            std::filesystem::copy_options::recursive);
    }
    for (const char* file : {"data/Game.ini", "data/Fire.ini", "data/ChallengeScenarios.ini"})
      std::filesystem::copy_file(std::string(VN_BUILD_DIR) + "/" + file, file);
    WriteText("bare.ini", "NumTerrainMeshes = 0\n");
    *GetPlayerProfile() = CPlayerProfile();
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  }
  ~FrontEnd() override {
    m_World.reset();
    *GetPlayerProfile() = CPlayerProfile();
    DebugSwitches::CheatsEnabled = false;
  }

  void Tick(int count = 1) {
    for (int i = 0; i < count; ++i) {
      m_World->m_FirstTickPending = 1;
      m_World->Tick(0.1f);
    }
  }

  // The live layer of the type on the stack, or null.
  template <class T>
  T* Find() const {
    for (CGameActionLayer* layer : m_World->GetLayers()) {
      if (!layer->IsDead()) {
        if (auto* found = dynamic_cast<T*>(layer)) return found;
      }
    }
    return nullptr;
  }

  template <class T>
  T* Open() {
    auto layer = std::make_unique<T>();
    T* raw = layer.get();
    m_World->AddLayer(layer.release());
    Tick(3);  // a page takes no input in its first ticks
    return raw;
  }

  static void Click(CUIActionLayer* layer, int32_t id) {
    layer->GetUIManager()->SetStateIfId(id, kUIClicked);
  }

  static void Type(CUIActionLayer* layer, char character) {
    UIInputEvent event;
    event.control = 0;
    event.x = float(character >= 'a' && character <= 'z' ? character - 32 : character);
    event.y = float(character);
    layer->HandleInput(event);
  }

  ScopedPathType m_PathType;
  ScopedTempDir m_Dir;
  LogCapture m_Log;
  std::unique_ptr<CVarnholtWorld> m_World;
};

TEST_F(FrontEnd, TheSplashGivesWayToTheMainMenuAtItsEndOrAtAClick) {
  for (bool click : {true, false}) {
    m_World->InsertLayerAtBottom(std::make_unique<CQuorlSplashScreenLogic>().release());
    auto* splash = Find<CQuorlSplashScreenLogic>();
    ASSERT_NE(splash, nullptr);
    ASSERT_NE(splash->GetMovie(), nullptr);
    const SoundId jingle = GetResourceTable()->Register("data/sounds/other/splash_quorlwick.wav");
    EXPECT_NE(m_World->GetSoundMan()->FindActiveSoundById(jingle), nullptr) << click;
    Tick(3);
    EXPECT_FALSE(splash->IsDead()) << click;
    if (click) {
      UIInputEvent press;
      press.control = kRawMouseLeftDown;
      splash->HandleInput(press);
      Tick();
    } else {
      // The animation plays through its frames first (a tenth of a second a
      // tick, far more than ten ticks).
      int ticks = 0;
      for (; ticks < 100 && Find<CQuorlSplashScreenLogic>() != nullptr; ++ticks) Tick();
      EXPECT_GT(ticks, 10);
    }
    EXPECT_EQ(Find<CQuorlSplashScreenLogic>(), nullptr) << click;
    ASSERT_NE(Find<CMainScreen>(), nullptr) << click;
    EXPECT_EQ(m_World->GetLayers().front(), Find<CMainScreen>()) << click;
    EXPECT_EQ(m_World->GetSoundMan()->FindActiveSoundById(jingle), nullptr) << click;
    m_World->RemoveAllLayers();
    Tick();
  }
}

TEST_F(FrontEnd, AFirstPlayerNamesAProfileAndReachesTheListsByHotKeys) {
  CMainScreen* menu = Open<CMainScreen>();
  Click(menu, CMainScreen::kPlay);
  Tick();
  auto* profiles = Find<CSelectProfileScreen>();
  ASSERT_NE(profiles, nullptr);
  EXPECT_TRUE(menu->IsDead());
  EXPECT_TRUE(std::filesystem::is_directory("profiles"));
  // No profile yet: the name dialog is open at once, and the page below
  // takes no clicks while it is.
  auto* dialog = Find<CEnterNameDialog>();
  ASSERT_NE(dialog, nullptr);
  Tick(3);
  Click(profiles, CSelectProfileScreen::kStart);
  Tick();
  EXPECT_EQ(Find<CPlaySelectScreen>(), nullptr);
  profiles->GetUIManager()->SetStateIfId(CSelectProfileScreen::kStart, kUINormal);

  dialog->GetNameField()->SetText("Ann  ");
  Click(dialog, CEnterNameDialog::kOk);
  Tick(2);
  EXPECT_TRUE(dialog->IsDead());
  EXPECT_EQ(GetPlayerProfile()->m_Name, "Ann");
  EXPECT_TRUE(std::filesystem::exists("profiles/Ann/Ann.prf"));
  ASSERT_EQ(profiles->GetList()->GetNumItems(), 1);

  // The same name in other letters is refused; Cancel closes.
  Click(profiles, CSelectProfileScreen::kNewProfile);
  Tick(4);
  dialog = Find<CEnterNameDialog>();
  ASSERT_NE(dialog, nullptr);
  dialog->GetNameField()->SetText("aNN");
  Click(dialog, CEnterNameDialog::kOk);
  Tick(2);
  ASSERT_FALSE(dialog->IsDead());
  EXPECT_EQ(profiles->GetList()->GetNumItems(), 1);
  Click(dialog, CEnterNameDialog::kCancel);
  Tick(2);
  EXPECT_TRUE(dialog->IsDead());

  Click(profiles, CSelectProfileScreen::kStart);
  Tick(4);
  auto* modes = Find<CPlaySelectScreen>();
  ASSERT_NE(modes, nullptr);
  const struct {
    char key;
    const char* page;
  } keys[] = {{'c', "ChallengeScreen"}, {'i', "InstantActionScreen"}, {27, "SelectProfileScreen"}};
  for (const auto& k : keys) {
    modes = Find<CPlaySelectScreen>();
    ASSERT_NE(modes, nullptr) << k.page;
    Type(modes, k.key);
    Tick(4);
    CGameActionLayer* page = m_World->FindLayerByName(k.page);
    ASSERT_NE(page, nullptr) << k.page;
    EXPECT_TRUE(modes->IsDead()) << k.page;
    if (k.key != 27) {
      Type(static_cast<CUIActionLayer*>(page), 27);  // Back
      Tick(4);
    }
  }
}

TEST_F(FrontEnd, TheChallengeListOpensTiersByProgressAndStartsTheSelectedEntry) {
  const std::string third = kTutorial;
  WriteText("data/ChallengeScenarios.ini",
            TierList({{kTutorial, "missing.ini", kTutorial, kTutorial, kTutorial, kTutorial, kTutorial,
                       kTutorial, "ninth.ini"},
                      {kTutorial},
                      {"m1.ini", "m2.ini", third},
                      {"h1.ini", "h2.ini", "h3.ini"}}));
  GetPlayerProfile()->m_CompletedMask = 1u << 2 | 1u << 8;
  GetPlayerProfile()->Recount();
  CChallengeScreen* list = Open<CChallengeScreen>();
  EXPECT_EQ(list->GetTierRecord(0).entries.size(), 8u);  // the ninth is left out
  EXPECT_TRUE(m_Log.Contains("ninth.ini"));
  EXPECT_FALSE(list->GetTierRecord(0).entries[1].loadable);
  const std::string done = std::string(list->GetList()->GetItem(2));
  EXPECT_NE(done.find(GetString("Completed")), std::string::npos) << done;
  EXPECT_EQ(std::string(list->GetList()->GetItem(3)).find(GetString("Completed")), std::string::npos);

  list->SelectChallenge(26);
  EXPECT_EQ(list->GetTier(), 3);
  EXPECT_EQ(list->GetList()->GetSelection(), 2);
  EXPECT_EQ(list->GetUIManager()->FindElement(CChallengeScreen::kRightArrow)->m_State, kUIHidden);
  EXPECT_EQ(list->GetUIManager()->FindElement(CChallengeScreen::kRightArrowEnd)->m_State, kUINormal);

  // Medium needs three Easy challenges: one is not enough.
  list->SelectChallenge(18);
  Click(list, CChallengeScreen::kStart);
  Tick();
  ASSERT_FALSE(list->IsDead());
  EXPECT_EQ(m_World->GetLevel(), nullptr);
  GetPlayerProfile()->m_CompletedMask |= 0x700u;
  GetPlayerProfile()->Recount();
  // An entry that cannot be read starts nothing.
  list->SelectChallenge(17);
  Click(list, CChallengeScreen::kStart);
  Tick();
  ASSERT_FALSE(list->IsDead());
  list->SelectChallenge(18);
  Click(list, CChallengeScreen::kStart);
  Tick();
  EXPECT_TRUE(list->IsDead());
  CGameLogic* logic = GetGameLogic();
  ASSERT_NE(logic, nullptr);
  EXPECT_EQ(logic->m_ChallengeNumber, 18);
  EXPECT_TRUE(logic->m_ChallengeOrigin);
  EXPECT_EQ(m_World->GetGameNumber(), 0u);
}

TEST_F(FrontEnd, AMissingChallengeListIsWrittenAndOneThatDoesNotParseIsKept) {
  std::filesystem::remove("data/ChallengeScenarios.ini");
  Open<CChallengeScreen>();
  EXPECT_TRUE(std::filesystem::exists("data/ChallengeScenarios.ini"));
  // A text of another type gives no list at all.
  const std::string broken = "ChallengeList = {\n}\n";
  WriteText("data/ChallengeScenarios.ini", broken);
  CChallengeScreen* list = Open<CChallengeScreen>();
  EXPECT_EQ(list->GetList()->GetNumItems(), 0);
  EXPECT_EQ(ReadBytes("data/ChallengeScenarios.ini").size(), broken.size());
}

TEST_F(FrontEnd, InstantActionStartsTheChosenScenarioWithItsSeedAndShowsItsBestScore) {
  std::string list = "StringVector = {\nNumElements = 36\n";
  for (int i = 0; i < 36; ++i)
    list += "Elem" + std::to_string(i) + " = \"" + (i == 22 ? std::string(kTutorial) : "none.ini") + "\"\n";
  WriteText("data/RandomScenarios.ini", list + "}\n");
  WriteText("data/BestTimes.his", "[Level22 7]\nTime=12.50\n");
  CInstantActionScreen* screen = Open<CInstantActionScreen>();
  screen->Choose(2, 4, 7);
  EXPECT_EQ(screen->GetScenarioNumber(), 22);
  const std::string description = screen->GetDescriptionField()->GetLine(0) +
                                  std::string(screen->GetDescriptionField()->GetLine(1)) +
                                  std::string(screen->GetDescriptionField()->GetLine(2));
  EXPECT_NE(description.find("12.50"), std::string::npos) << description;
  EXPECT_EQ(std::string(screen->GetSeasonField()->GetLine(0)), std::string(GetString("Level")) + "3");
  EXPECT_EQ(std::string(screen->GetSeedField()->GetLine(0)), "Seed 8");
  Click(screen, CInstantActionScreen::kStart);
  Tick();
  EXPECT_TRUE(screen->IsDead());
  ASSERT_NE(GetGameLogic(), nullptr);
  EXPECT_EQ(GetGameLogic()->m_InstantActionIndex, 22);
  EXPECT_EQ(m_World->GetGameNumber(), 7u);
}

TEST_F(FrontEnd, QuittingThroughTheExitMenuShowsAnEarnedPromotionOnce) {
  GetPlayerProfile()->m_CompletedMask = 0xFu << 16;  // four Medium challenges
  GetPlayerProfile()->Recount();
  for (int promotion : {3, 0}) {
    m_World->LoadLevel("bare.ini", nullptr);
    ASSERT_NE(GetGameLogic(), nullptr);
    CExitMenu* menu = Open<CExitMenu>();
    EXPECT_TRUE(GetGameLogic()->IsPaused());
    Click(menu, CExitMenu::kExit);
    Tick();
    auto* sure = Find<CAreYouSure>();
    ASSERT_NE(sure, nullptr);
    Tick(3);
    Click(sure, CAreYouSure::kYes);
    Tick();
    EXPECT_EQ(m_World->GetLevel(), nullptr);
    ASSERT_NE(Find<CMainScreen>(), nullptr);
    auto* shown = Find<CPromotionScreen>();
    EXPECT_EQ(shown != nullptr ? shown->GetRank() : 0, promotion);
    m_World->RemoveAllLayers();
    Tick();
  }
}

TEST_F(FrontEnd, TheExitMenuClosesOrRetriesAndPlayGoesOn) {
  m_World->LoadLevel("bare.ini", nullptr);
  ASSERT_NE(GetGameLogic(), nullptr);
  CExitMenu* menu = Open<CExitMenu>();
  EXPECT_TRUE(GetGameLogic()->IsPaused());
  UIInputEvent escape;
  escape.control = 0;
  escape.x = 27.0f;
  escape.y = 27.0f;
  menu->HandleInput(escape);
  EXPECT_NE(escape.flags & kInputHandled, 0);
  Tick();
  EXPECT_TRUE(menu->IsDead());
  EXPECT_FALSE(GetGameLogic()->IsPaused());
  menu = Open<CExitMenu>();
  Click(menu, CExitMenu::kRetry);
  Tick();
  EXPECT_TRUE(menu->IsDead());
  EXPECT_FALSE(GetGameLogic()->IsPaused());
}

}  // namespace
