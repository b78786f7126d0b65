// The front end's pages on a headless world with the demo data: the splash,
// the main menu, the profile page and its dialogs, the play-mode choice, the
// challenge and instant-action lists with their cheat keys, the options, the
// credits, the mascot's section, and the in-game exit menu. Buttons are
// pressed by putting them into their clicked state, hot keys by typed
// characters, as the widget manager receives them.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "WorldFrames.h"
#include "core/diag/DebugSwitches.h"
#include "core/resources/ResourceTable.h"
#include "core/settings/GameSettings.h"
#include "framework/world/GameWorld.h"
#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"
#include "platform/registry/Registry.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/AreYouSure.h"
#include "screens/ChallengeScreen.h"
#include "screens/CreditsScreen.h"
#include "screens/EnterNameDialog.h"
#include "screens/ExitMenu.h"
#include "screens/InstantActionScreen.h"
#include "screens/MainScreen.h"
#include "screens/OptionsScreen.h"
#include "screens/PellowGeneralDisplay.h"
#include "screens/PellowHistoryScreen.h"
#include "screens/PellowLearnScreen.h"
#include "screens/PellowMainScreen.h"
#include "screens/PellowMemoDisplay.h"
#include "screens/PellowMemoScreen.h"
#include "screens/PlaySelectScreen.h"
#include "screens/PlayerProfile.h"
#include "screens/PromotionScreen.h"
#include "screens/QuorlSplashScreenLogic.h"
#include "screens/SelectProfileScreen.h"
#include "sound/SoundMan.h"
#include "ui/ArtSet.h"
#include "ui/Sprite.h"
#include "ui/UIButtonGroup.h"
#include "ui/UIInputEvent.h"
#include "ui/UIManager.h"
#include "ui/UIScrollListBox.h"
#include "ui/UITextField.h"

using namespace vntest;
namespace vk = plat::input;

namespace {

// Sets an environment variable for a scope.
class ScopedVariable {
 public:
  // The old value is copied before setenv, which may change the storage getenv pointed to. The
  // optional keeps an unset variable apart from an empty one, so the destructor can put back
  // either.
  ScopedVariable(const char* name, const std::string& value) : m_Name(name) {
    if (const char* old = std::getenv(name)) m_Old = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (m_Old)
      setenv(m_Name.c_str(), m_Old->c_str(), 1);
    else
      unsetenv(m_Name.c_str());
  }

 private:
  std::string m_Name;
  std::optional<std::string> m_Old;
};

constexpr const char* kTutorial = "data/terrain/demo/tutorial.ini";

// Writes all four tiers whether given or not; a tier left out becomes an empty block with
// NumElements = 0. For example {{a}, {b, c}} gives Tutorial one entry, Season1 two and the last
// two none. Tiers past the fourth are ignored.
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

// The world starts with no level: a test that needs the game logic loads bare.ini itself. Pages
// are driven by Open, Click and Type, and a click takes effect in a Tick after it. The player
// profile and the cheat switch are process-wide and are put back at the end.
class FrontEnd : public ::testing::Test {
 protected:
  // The copies go in before the world is built, so the pages find their art, sounds and lists by
  // relative paths in the test's own folder.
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
    // The world goes first, so no page is alive when the profile it may be showing is replaced.
    m_World.reset();
    *GetPlayerProfile() = CPlayerProfile();
    DebugSwitches::CheatsEnabled = false;
  }

  void Tick(int count = 1) {
    for (int i = 0; i < count; ++i) {
      vntest::RunWorldFrame(*m_World, 0.1f);
    }
  }

  // The live layer of the type on the stack, or null.
  template <class T>
  T* Find() const {
    // Searches from the bottom, so with two live layers of one type the lower one is returned.
    // Dead layers count as gone even before the world frees them.
    for (CGameActionLayer* layer : m_World->GetLayers()) {
      if (!layer->IsDead()) {
        if (auto* found = dynamic_cast<T*>(layer)) return found;
      }
    }
    return nullptr;
  }

  // The live layer on top of the stack, or null.
  CUIActionLayer* Top() const {
    const auto& layers = m_World->GetLayers();
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
      // The message layer can lie above the pages and is not one of them. A top layer that is not
      // a UI layer gives null through the cast.
      if (!(*it)->IsDead() && std::string((*it)->GetName()) != "MessageManager")
        return dynamic_cast<CUIActionLayer*>(*it);
    }
    return nullptr;
  }

  // The world owns the page; the pointer returned is good until the page has closed and the world
  // has freed it. The arguments go to the page's constructor as copies.
  template <class T, class... Args>
  T* Open(Args... args) {
    auto layer = std::make_unique<T>(args...);
    T* raw = layer.get();
    m_World->AddLayer(layer.release());
    Tick(3);  // a page takes no input in its first ticks
    return raw;
  }

  // Sets the state a finished click leaves behind, without a pointer or a position. The page looks
  // at it in a later tick, and a click the page refuses can stay set, which is why some tests put
  // the button back to kUINormal.
  static void Click(CUIActionLayer* layer, int32_t id) {
    layer->GetUIManager()->SetStateIfId(id, kUIClicked);
  }

  static void Type(CUIActionLayer* layer, char character) {
    UIInputEvent event;
    event.control = 0;
    // The key code of a letter is its capital: 'c' (99) becomes 67, 'C'. Escape, 27, is passed as
    // it is.
    event.keyCode = character >= 'a' && character <= 'z' ? character - 32 : character;
    event.character = character;
    layer->HandleInput(event);
  }

  ScopedTempDir m_Dir;
  LogCapture m_Log;
  std::unique_ptr<CVarnholtWorld> m_World;
};

TEST_F(FrontEnd, TheSplashGivesWayToTheMainMenuAtItsEndOrAtAClick) {
  for (bool click : {true, false}) {
    // Inserted at the bottom, since the main menu is expected to take over that very place, which
    // the front() check below verifies.
    m_World->InsertLayerAtBottom(std::make_unique<CQuorlSplashScreenLogic>().release());
    auto* splash = Find<CQuorlSplashScreenLogic>();
    ASSERT_NE(splash, nullptr);
    ASSERT_NE(splash->GetMovie(), nullptr);
    // Registering the path gives the id by which the sound is looked up, here while the splash
    // shows and again after it to see that it was stopped.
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
      // Bounded at 100 ticks, ten seconds, so an animation that does not end fails the checks
      // after it instead of hanging the test. The splash pointer is not used again, as the layer
      // can be freed in this loop.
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

// Opening the page selects and loads the first row. A damaged profile is
// kept beside as ".bad" before a fresh one takes its place; a newer program's
// profile is refused with a line and never written over, and Start waits.
TEST_F(FrontEnd, TheProfilePageNeverWritesOverAProfileThatDidNotLoad) {
  // 31 bytes, one fewer than the 32 of a whole profile file, so it must count as damaged. The
  // second file has the full length and is refused for its version 3, as the log check below
  // confirms.
  const std::vector<unsigned char> shortV2 = {2, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0, 0, 0, 8, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0,    0, 0, 0, 8, 0, 0};
  const std::vector<unsigned char> newer = {3, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0, 0, 0, 8, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0,    0, 0, 0, 8, 0, 0, 0};
  std::filesystem::create_directories("profiles/Ann");
  std::filesystem::create_directories("profiles/Bob");
  WriteBytes("profiles/Ann/Ann.prf", shortV2);
  WriteBytes("profiles/Bob/Bob.prf", newer);

  auto* profiles = Open<CSelectProfileScreen>();
  ASSERT_EQ(profiles->GetList()->GetNumItems(), 2);
  EXPECT_EQ(profiles->GetList()->GetSelection(), 0);
  EXPECT_EQ(ReadBytes("profiles/Ann/Ann.prf.bad"), shortV2);
  EXPECT_EQ(std::filesystem::file_size("profiles/Ann/Ann.prf"), 32u);
  EXPECT_EQ(GetPlayerProfile()->m_Name, "Ann");

  profiles->GetList()->SelectItem(1);
  Tick();
  EXPECT_EQ(ReadBytes("profiles/Bob/Bob.prf"), newer);
  EXPECT_TRUE(m_Log.Contains("Bob.prf' is of version 3, newer")) << m_Log.Text();
  // An empty name is the sign that no profile is loaded, and with it there is no file a later save
  // could go to.
  EXPECT_EQ(GetPlayerProfile()->m_Name, "");
  // Progress made now has nowhere to go, so play does not start.
  GetPlayerProfile()->MarkChallengeDone(0);
  EXPECT_EQ(ReadBytes("profiles/Bob/Bob.prf"), newer);
  Click(profiles, CSelectProfileScreen::kStart);
  Tick(2);
  EXPECT_EQ(Find<CPlaySelectScreen>(), nullptr);
  // The refused click is taken back by hand, so that it cannot be the one that starts play once
  // Ann is selected.
  profiles->GetUIManager()->SetStateIfId(CSelectProfileScreen::kStart, kUINormal);

  profiles->GetList()->SelectItem(0);
  Tick();
  EXPECT_EQ(GetPlayerProfile()->m_Name, "Ann");
  Click(profiles, CSelectProfileScreen::kStart);
  Tick(2);
  EXPECT_NE(Find<CPlaySelectScreen>(), nullptr);
}

TEST_F(FrontEnd, AFirstPlayerNamesAProfileAndReachesTheListsByHotKeys) {
  CMainScreen* menu = Open<CMainScreen>();
  Click(menu, CMainScreen::kPlay);
  Tick();
  auto* profiles = Find<CSelectProfileScreen>();
  ASSERT_NE(profiles, nullptr);
  // Checked after a single frame, while the closed menu is marked dead but can still be read; the
  // world frees a closed page in later frames.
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
  EXPECT_EQ(Find<CEnterNameDialog>(), nullptr) << "the dialog closed (and is gone)";
  EXPECT_EQ(GetPlayerProfile()->m_Name, "Ann");
  EXPECT_TRUE(std::filesystem::exists("profiles/Ann/Ann.prf"));
  ASSERT_EQ(profiles->GetList()->GetNumItems(), 1);

  // The same name in other letters is refused; Cancel closes.
  Click(profiles, CSelectProfileScreen::kNewProfile);
  Tick(4);
  dialog = Find<CEnterNameDialog>();
  ASSERT_NE(dialog, nullptr);
  // Differs from Ann in case alone. The refusal leaves the dialog open and the list at one entry.
  dialog->GetNameField()->SetText("aNN");
  Click(dialog, CEnterNameDialog::kOk);
  Tick(2);
  ASSERT_FALSE(dialog->IsDead());
  EXPECT_EQ(profiles->GetList()->GetNumItems(), 1);
  Click(dialog, CEnterNameDialog::kCancel);
  Tick(2);
  EXPECT_EQ(Find<CEnterNameDialog>(), nullptr) << "cancelled (and gone)";

  Click(profiles, CSelectProfileScreen::kStart);
  Tick(4);
  auto* modes = Find<CPlaySelectScreen>();
  ASSERT_NE(modes, nullptr);
  const struct {
    char key;
    const char* page;
  } keys[] = {{'c', "ChallengeScreen"}, {'i', "InstantActionScreen"}, {27, "SelectProfileScreen"}};
  // The Escape case comes last because it leaves for the profile page; the other two go back to
  // the mode page, where the next key is typed.
  for (const auto& k : keys) {
    modes = Find<CPlaySelectScreen>();
    ASSERT_NE(modes, nullptr) << k.page;
    Type(modes, k.key);
    Tick(4);
    CGameActionLayer* page = m_World->FindLayerByName(k.page);
    ASSERT_NE(page, nullptr) << k.page;
    EXPECT_EQ(Find<CPlaySelectScreen>(), nullptr) << "the mode page closed (and is gone): " << k.page;
    if (k.key != 27) {
      Type(static_cast<CUIActionLayer*>(page), 27);  // Back
      Tick(4);
    }
  }
}

// Writes fail while it lives, as on a full disk: a file may not grow past
// zero bytes (the signal that would end the program is ignored meanwhile).
class ScopedFullDisk {
 public:
  // Lowers the soft limit alone, so the destructor may raise it again without privileges. With
  // SIGXFSZ ignored, a write past the limit fails with EFBIG, and that is the reason the tests
  // look for on the page.
  ScopedFullDisk() {
    // Ignored before the limit is set, as a write in between would end the process; the destructor
    // undoes the two in the opposite order.
    m_OldSignal = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_Old);
    rlimit none = m_Old;
    none.rlim_cur = 0;
    // The limit holds for the whole process, so the test's own output fails as well if it goes to
    // a file. Keep the scopes that use this short.
    setrlimit(RLIMIT_FSIZE, &none);
  }
  ~ScopedFullDisk() {
    setrlimit(RLIMIT_FSIZE, &m_Old);
    std::signal(SIGXFSZ, m_OldSignal);
  }

 private:
  rlimit m_Old{};
  void (*m_OldSignal)(int) = nullptr;
};

// Every line a text field shows, one after the other.
std::string Shown(const CUITextField* field) {
  std::string text;
  // GetLine returns null past the last line, which ends the loop; a field without lines gives an
  // empty string.
  for (uint32_t i = 0; field->GetLine(i) != nullptr; ++i) text += field->GetLine(i);
  return text;
}

// A profile that cannot be written is not made: the page says so and why,
// no empty folder is left to list it, and the name can be tried again.
TEST_F(FrontEnd, ANewProfileThatCannotBeSavedIsToldOnThePageAndNotMade) {
  CMainScreen* menu = Open<CMainScreen>();
  Click(menu, CMainScreen::kPlay);
  Tick();
  auto* profiles = Find<CSelectProfileScreen>();
  ASSERT_NE(profiles, nullptr);
  auto* dialog = Find<CEnterNameDialog>();
  ASSERT_NE(dialog, nullptr);
  Tick(3);
  dialog->GetNameField()->SetText("Ann");
  {
    ScopedFullDisk full;
    Click(dialog, CEnterNameDialog::kOk);
    Tick(2);
  }
  EXPECT_FALSE(dialog->IsDead()) << "the dialog stays for another try";
  EXPECT_EQ(profiles->GetList()->GetNumItems(), 0);
  EXPECT_FALSE(std::filesystem::exists("profiles/Ann")) << "no folder that would list a profile";
  EXPECT_EQ(GetPlayerProfile()->m_Name, "");
  ASSERT_NE(profiles->GetInfo(), nullptr);
  const std::string shown = Shown(profiles->GetInfo());
  EXPECT_NE(shown.find("The profile Ann could not be saved:"), std::string::npos) << shown;
  EXPECT_NE(shown.find(std::strerror(EFBIG)), std::string::npos) << shown;

  // With room again the same name makes the profile.
  Click(dialog, CEnterNameDialog::kOk);
  Tick(2);
  EXPECT_EQ(GetPlayerProfile()->m_Name, "Ann");
  EXPECT_TRUE(std::filesystem::exists("profiles/Ann/Ann.prf"));
  EXPECT_EQ(profiles->GetList()->GetNumItems(), 1);
}

TEST_F(FrontEnd, TheChallengeListOpensTiersByProgressAndStartsTheSelectedEntry) {
  // The tiers are set up for the rules tested: tier 0 has nine entries, one more than is kept,
  // with an unreadable second one; tier 2 has a single entry that loads, in its third row.
  const std::string third = kTutorial;
  WriteText("data/ChallengeScenarios.ini",
            TierList({{kTutorial, "missing.ini", kTutorial, kTutorial, kTutorial, kTutorial, kTutorial,
                       kTutorial, "ninth.ini"},
                      {kTutorial},
                      {"m1.ini", "m2.ini", third},
                      {"h1.ini", "h2.ini", "h3.ini"}}));
  // A challenge's bit is tier x 8 + row: bit 2 is the third row of tier 0 and bit 8 the first of
  // tier 1. The mask is written directly, so Recount has to bring what is derived from it up to
  // date.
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
  // Bits 8, 9 and 10, which make three Easy challenges done. The Easy tier lists a single entry
  // here, so the rule goes by the profile and not by the list.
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
  // A challenge starts with game number 0, unlike instant action, where the chosen seed becomes
  // the number.
  EXPECT_EQ(m_World->GetGameNumber(), 0u);
}

TEST_F(FrontEnd, AMissingChallengeListIsWrittenAndOneThatDoesNotParseIsKept) {
  std::filesystem::remove("data/ChallengeScenarios.ini");
  Open<CChallengeScreen>();
  EXPECT_TRUE(std::filesystem::exists("data/ChallengeScenarios.ini"));
  // A text of another type gives no list at all.
  const std::string broken = "ChallengeList = {\n}\n";
  WriteText("data/ChallengeScenarios.ini", broken);
  // The text is well formed, but its type is ChallengeList where TierList writes ChallengeIniDef.
  // The page stays empty and must not put a list of its own in place of the file.
  CChallengeScreen* list = Open<CChallengeScreen>();
  EXPECT_EQ(list->GetList()->GetNumItems(), 0);
  EXPECT_EQ(ReadBytes("data/ChallengeScenarios.ini").size(), broken.size());
}

TEST_F(FrontEnd, InstantActionStartsTheChosenScenarioWithItsSeedAndShowsItsBestScore) {
  std::string list = "StringVector = {\nNumElements = 36\n";
  for (int i = 0; i < 36; ++i)
    list += "Elem" + std::to_string(i) + " = \"" + (i == 22 ? std::string(kTutorial) : "none.ini") + "\"\n";
  WriteText("data/RandomScenarios.ini", list + "}\n");
  // The section is Level followed by the scenario and the game number, each padded to two places:
  // 22 and 7 give Level22 7.
  WriteText("data/BestTimes.his", "[Level22 7]\nTime=12.50\n");
  CInstantActionScreen* screen = Open<CInstantActionScreen>();
  // The scenario number is the first choice x 9 plus the second: 2 x 9 + 4 = 22, within the 36
  // entries. The first choice and the seed count from zero but are shown from one, so 2 reads as 3
  // and 7 as Seed 8.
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
  // Bits 16 to 19. Setting the mask directly shows no promotion, so rank 3 is still waiting to be
  // announced when the level is quit.
  GetPlayerProfile()->m_CompletedMask = 0xFu << 16;  // four Medium challenges
  GetPlayerProfile()->Recount();
  // The first quit announces rank 3; the second, with the same profile, must show nothing.
  // Quitting closes the level, so each round loads it again.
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
  escape.keyCode = 27;
  escape.character = 27;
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

namespace {

// A row key held and a digit pressed on the challenge list marks that
// challenge of the row's tier; S with 1 to 4 shows that promotion.
TEST_F(FrontEnd, TheChallengeListsCheatKeysMarkChallengesAndShowPromotionsOnlyWithCheatsOn) {
  // Q, W, E and R stand for tiers 0 to 3, and digit d marks bit tier x 8 + d - 1: W with 3 gives 8
  // + 2 = 10 and E with 8 gives 16 + 7 = 23. Two row keys mark one challenge in each tier. S with
  // 5 has no promotion to show, a digit alone does nothing, and neither does a row key with cheats
  // off.
  const struct {
    bool cheats;
    std::vector<uint8_t> held;
    uint8_t digit;
    uint32_t marked;  // the completed mask afterwards
    int promotion;    // 0: none shown
  } cases[] = {
      {true, {'Q'}, '1', 1u << 0, 0},
      {true, {'W'}, '3', 1u << 10, 0},
      {true, {'E'}, '8', 1u << 23, 0},
      {true, {'R'}, '2', 1u << 25, 0},
      {true, {'Q', 'W'}, '5', 1u << 4 | 1u << 12, 0},
      {true, {'S'}, '2', 0, 2},
      {true, {'S'}, '5', 0, 0},
      {true, {}, '4', 0, 0},
      {false, {'W'}, '3', 0, 0},
  };
  // Three Easy entries, so that challenge 10 has a row whose text can be checked. Other tiers are
  // marked in the mask even where the list has no such row.
  WriteText("data/ChallengeScenarios.ini", TierList({{kTutorial}, {kTutorial, kTutorial, kTutorial}}));
  for (const auto& c : cases) {
    const std::string label =
        std::string(1, char(c.digit)) + " with " + std::to_string(c.held.size()) + " keys";
    *GetPlayerProfile() = CPlayerProfile();
    DebugSwitches::CheatsEnabled = c.cheats;
    CChallengeScreen* list = Open<CChallengeScreen>();
    list->SelectChallenge(8);  // the Easy tier on show
    // The row keys go down first and stay down through the tick. The digit is pressed and released
    // before it, so the page has to notice a press that is already over when it looks.
    for (uint8_t key : c.held) vk::KeyEvent(key, true, false);
    vk::KeyEvent(c.digit, true, false);
    vk::KeyEvent(c.digit, false, false);
    Tick();
    for (uint8_t key : c.held) vk::KeyEvent(key, false, false);
    EXPECT_EQ(GetPlayerProfile()->m_CompletedMask, c.marked) << label;
    auto* promotion = Find<CPromotionScreen>();
    EXPECT_EQ(promotion != nullptr ? promotion->GetRank() : 0, c.promotion) << label;
    if (c.marked & 1u << 10) {
      // The row says so at once.
      ASSERT_NE(list->GetList()->GetItem(2), nullptr);
      const std::string row = list->GetList()->GetItem(2);
      EXPECT_NE(row.find(GetString("Completed")), std::string::npos) << row;
    }
    m_World->RemoveAllLayers();
    Tick();
    // Key state is global, so anything left over would count in the next case.
    vk::ResetKeyboard();
  }
}

class FrontEndOptions : public FrontEnd {
 protected:
  FrontEndOptions() {
    // A record as a file of this version gives it, without bindings.
    std::vector<uint8_t> image(kSettingsHeaderSize, 0);
    // A header of zeros with the current version in front is accepted as a record. The check on it
    // is an EXPECT because a fatal assertion cannot be used in a constructor.
    const uint32_t version = kGameSettingsVersion;
    std::memcpy(image.data(), &version, sizeof(version));
    EXPECT_TRUE(m_Settings.Deserialize(image));
    SetSettings(&m_Settings);
    CSettingsData& data = m_Settings.GetData();
    data.SetDetailDefaults();
    data.m_Width = 1280;
    data.m_Height = 1024;
    data.m_TerrainDetail = 0.3f;
    data.m_BitsPerPixel = 32;
    data.m_FeatureFlags = kFeatureOption | kFeatureShadowDetail;
    CAudioSettingsData& audio = m_Settings.GetAudio();
    audio.m_Volume1 = 0.5f;
    audio.m_Volume2 = 1.0f;
    audio.m_Volume3 = 0.3f;
  }
  // The global pointer is cleared before m_Settings goes. The base destructor tears the world down
  // after that, when the record no longer exists.
  ~FrontEndOptions() override { SetSettings(nullptr); }

  // The buttons of a bar that are lit, as a string of 0 and 1.
  static std::string Lit(COptionsScreen* page, int32_t bar) {
    // A missing button adds '?', so the string matches no expected one and the test fails without
    // reading through a null pointer.
    std::string lit;
    for (int i = 0; i < COptionsScreen::kBarSteps; ++i) {
      const CUIElement* button = page->GetBarButton(bar, i);
      lit += button == nullptr ? '?' : button->m_State == kUIClicked ? '1' : '0';
    }
    return lit;
  }

  // What "settings.dat" holds equals the settings record.
  void ExpectFileHoldsSettings(const std::string& label) {
    // Reads the file into a fresh record and compares both blocks byte for byte, so a field that
    // was changed but not written shows up without being named here.
    CGameSettings stored;
    ASSERT_TRUE(stored.Load()) << label;
    EXPECT_EQ(std::memcmp(&stored.GetData(), &m_Settings.GetData(), sizeof(CSettingsData)), 0) << label;
    EXPECT_EQ(std::memcmp(&stored.GetAudio(), &m_Settings.GetAudio(), sizeof(CAudioSettingsData)), 0)
        << label;
  }

  CGameSettings m_Settings;
};

TEST_F(FrontEndOptions, ThePageShowsTheSettingsAsTheyAreAndOpeningItChangesNothing) {
  COptionsScreen* page = Open<COptionsScreen>();
  EXPECT_EQ(page->GetResolutionGroup()->GetClickedId(), COptionsScreen::kScreen1280);
  EXPECT_EQ(page->GetDetailGroup()->GetClickedId(), -1);  // 0.3 is no preset
  EXPECT_EQ(page->GetColourGroup()->GetClickedId(), COptionsScreen::kColourTrue);
  EXPECT_EQ(page->GetShadowGroup()->GetClickedId(), COptionsScreen::kShadowMap);
  // The sum is cut to a whole number: 6.5 gives step 6, and the buttons 0 to 6, seven of the
  // thirteen, are lit.
  EXPECT_EQ(Lit(page, COptionsScreen::kSoundBar), "1111111000000");  // 0.5 x 12 + 0.5 = 6.5
  EXPECT_EQ(Lit(page, COptionsScreen::kMusicBar), "1111111111111");
  EXPECT_EQ(Lit(page, COptionsScreen::kAmbientBar), "1111100000000");  // 0.3 x 12 + 0.5 = 4.1
  Tick(3);
  // A size the page does not offer stays as it is.
  EXPECT_EQ(m_Settings.GetData().m_Height, 1024u);
  EXPECT_FLOAT_EQ(m_Settings.GetData().m_TerrainDetail, 0.3f);
  EXPECT_FALSE(std::filesystem::exists(kSettingsFileName));
}

TEST_F(FrontEndOptions, EachChoiceGoesIntoTheSettingsAndTheirFileAtOnce) {
  COptionsScreen* page = Open<COptionsScreen>();
  CSettingsData& data = m_Settings.GetData();
  CAudioSettingsData& audio = m_Settings.GetAudio();
  // A preset sets five picture details to one value, and the audio record's reduced flag and
  // overall scale beside them; m_Detail2 stays at 1.0 in all three.
  auto detail = [&](float value, uint8_t reduced, float scale) {
    return data.m_TerrainDetail == value && data.m_LightingDetail == value && data.m_Detail4 == value &&
           data.m_Detail5 == value && data.m_TextureDetail == value && data.m_Detail2 == 1.0f &&
           audio.m_ReducedDetail == reduced && audio.m_OverallDetail == scale;
  };
  // The order makes the colour and shadow rows change something: the record starts at 32 bits with
  // the shadow map on, so 16 bits and the vertex shadows come first.
  const struct {
    CUIButtonGroup* group;
    int32_t id;
    std::function<bool()> holds;
  } cases[] = {
      {page->GetDetailGroup(), COptionsScreen::kDetailLow, [&] { return detail(0.0f, 1, 0.4f); }},
      {page->GetDetailGroup(), COptionsScreen::kDetailMedium, [&] { return detail(0.5f, 1, 0.5f); }},
      {page->GetDetailGroup(), COptionsScreen::kDetailHigh, [&] { return detail(1.0f, 0, 1.0f); }},
      {page->GetResolutionGroup(), COptionsScreen::kScreen800,
       [&] { return data.m_Width == 800 && data.m_Height == 600; }},
      {page->GetResolutionGroup(), COptionsScreen::kScreen1024,
       [&] { return data.m_Width == 1024 && data.m_Height == 768; }},
      {page->GetResolutionGroup(), COptionsScreen::kScreen1280,
       [&] { return data.m_Width == 1280 && data.m_Height == 960; }},
      {page->GetColourGroup(), COptionsScreen::kColourHigh, [&] { return data.m_BitsPerPixel == 16; }},
      {page->GetColourGroup(), COptionsScreen::kColourTrue, [&] { return data.m_BitsPerPixel == 32; }},
      {page->GetShadowGroup(), COptionsScreen::kShadowVertex,
       [&] { return data.m_FeatureFlags == kFeatureShadowDetail; }},
      {page->GetShadowGroup(), COptionsScreen::kShadowMap,
       [&] { return data.m_FeatureFlags == (kFeatureOption | kFeatureShadowDetail); }},
  };
  for (const auto& c : cases) {
    const std::string label = "choice " + std::to_string(c.id);
    // Removing the file first means that the one found afterwards was written by this choice.
    std::filesystem::remove(kSettingsFileName);
    c.group->SelectById(c.id);  // a click let go over the button
    Tick();
    EXPECT_TRUE(c.holds()) << label;
    ExpectFileHoldsSettings(label);
  }
}

// A choice that cannot be written (a full disk) is told on the page, with
// the reason; the next choice that is written clears the notice.
TEST_F(FrontEndOptions, AChoiceThatCannotBeSavedIsToldOnThePage) {
  COptionsScreen* page = Open<COptionsScreen>();
  CUITextField* notice = page->GetNotice();
  ASSERT_NE(notice, nullptr);
  Tick();
  EXPECT_EQ(Shown(notice), "");
  {
    ScopedFullDisk full;
    page->GetColourGroup()->SelectById(COptionsScreen::kColourHigh);
    Tick();
  }
  EXPECT_EQ(m_Settings.GetData().m_BitsPerPixel, 16u) << "the choice holds for this session";
  EXPECT_FALSE(std::filesystem::exists(kSettingsFileName));
  const std::string shown = Shown(notice);
  EXPECT_NE(shown.find("Your settings could not be saved:"), std::string::npos) << shown;
  EXPECT_NE(shown.find(std::strerror(EFBIG)), std::string::npos) << shown;

  page->GetColourGroup()->SelectById(COptionsScreen::kColourTrue);
  Tick();
  ExpectFileHoldsSettings("saved again");
  EXPECT_EQ(Shown(notice), "");
}

TEST_F(FrontEndOptions, HoldingAVolumeButtonSetsThatVolumeAndTheSoundManagerHearsIt) {
  COptionsScreen* page = Open<COptionsScreen>();
  CSoundMan* sound = m_World->GetSoundMan();
  ASSERT_NE(sound, nullptr);
  // The order gives both kinds of button: music 3 and ambient 0 are lit when pressed, while sound
  // 12 and then ambient 6 are dark, because the row before left ambient with one button lit.
  const struct {
    int32_t bar;
    int step;
    float CAudioSettingsData::*volume;
    uint32_t category;
  } cases[] = {{COptionsScreen::kMusicBar, 3, &CAudioSettingsData::m_Volume2, 1},
               {COptionsScreen::kSoundBar, 12, &CAudioSettingsData::m_Volume1, 0},
               {COptionsScreen::kAmbientBar, 0, &CAudioSettingsData::m_Volume3, 2},
               {COptionsScreen::kAmbientBar, 6, &CAudioSettingsData::m_Volume3, 2}};
  for (const auto& c : cases) {
    const std::string label = std::to_string(c.bar + c.step);
    // Held down on a lit button or on a dark one alike.
    CUIElement* button = page->GetBarButton(c.bar, c.step);
    ASSERT_NE(button, nullptr) << label;
    button->m_State = button->m_State == kUIClicked ? kUIDownOnClicked : kUIDown;
    Tick();
    // Twelve steps span 0 to 1, so step 3 is 0.25 and step 6 is 0.5. Step 0 is silence yet keeps
    // its first button lit, hence step + 1 ones below.
    EXPECT_FLOAT_EQ(m_Settings.GetAudio().*c.volume, float(c.step) / 12.0f) << label;
    EXPECT_FLOAT_EQ(sound->GetCategoryVolume(c.category), float(c.step) / 12.0f) << label;
    EXPECT_EQ(Lit(page, c.bar), std::string(size_t(c.step) + 1, '1') + std::string(size_t(12 - c.step), '0'))
        << label;
    ExpectFileHoldsSettings(label);
  }
}

TEST_F(FrontEndOptions, BackLeadsToTheMainMenuOrBackIntoTheRunningScenario) {
  COptionsScreen* page = Open<COptionsScreen>();
  Type(page, kHotKeyEnter);
  Tick();
  EXPECT_TRUE(page->IsDead());
  EXPECT_NE(Find<CMainScreen>(), nullptr);
  m_World->RemoveAllLayers();
  Tick();

  m_World->LoadLevel("bare.ini", nullptr);
  ASSERT_NE(GetGameLogic(), nullptr);
  PauseForMenu(true);
  page = Open<COptionsScreen>();
  Click(page, COptionsScreen::kBack);
  Tick();
  EXPECT_TRUE(page->IsDead());
  EXPECT_EQ(Find<CMainScreen>(), nullptr);
  EXPECT_FALSE(GetGameLogic()->IsPaused());
}

TEST_F(FrontEnd, TheCreditsScrollFasterWhileTheButtonIsHeldAndStartOverAfterTheirLastLine) {
  CCreditsScreen* credits = Open<CCreditsScreen>();
  CUITextField* field = credits->GetField();
  ASSERT_NE(field, nullptr);
  EXPECT_STREQ(field->GetLine(0), "VARNHOLT\n");
  EXPECT_GT(field->GetStoredLineCount(), 20u);
  EXPECT_FLOAT_EQ(field->GetScrollSpeed(), CCreditsScreen::kScrollSpeed);
  const float before = field->m_ScrollPos;
  Tick();
  EXPECT_GT(field->m_ScrollPos, before);

  // The speed follows whether the button is held, so the press goes to the global mouse state and
  // not to the page as an event. That state has to be reset afterwards.
  vk::MouseButtonEvent(vk::kMouseLeft, true, 10, 10);
  Tick();
  EXPECT_FLOAT_EQ(field->GetScrollSpeed(), CCreditsScreen::kFastScrollSpeed);
  vk::MouseButtonEvent(vk::kMouseLeft, false, 10, 10);
  Tick();
  EXPECT_FLOAT_EQ(field->GetScrollSpeed(), CCreditsScreen::kScrollSpeed);
  vk::ResetMouse();

  // Just short of the end the text goes on scrolling; past it, the first
  // line is back at the top.
  const float end = float(field->GetEnd() * field->GetLineHeight());
  field->m_ScrollPos = end - 10.0f;
  Tick();
  EXPECT_GT(field->m_ScrollPos, end - 10.0f);
  Tick(10);
  EXPECT_LT(field->m_ScrollPos, 20.0f);
  EXPECT_EQ(field->GetTopRow(), 0);

  Type(credits, kHotKeyEscape);
  Tick();
  EXPECT_TRUE(credits->IsDead());
  EXPECT_NE(Find<CMainScreen>(), nullptr);
}

// The mascot's section walked from the main menu and back by its buttons:
// each step names the page expected on top.
TEST_F(FrontEnd, TheMascotsPagesLeadToEachOtherAndBackToTheMainMenu) {
  Open<CMainScreen>();
  // The steps form one walk, so their order matters: a button id has its meaning on the page the
  // step before led to.
  const struct {
    int32_t click;  // -1: Escape
    const char* page;
  } steps[] = {
      {CMainScreen::kPellow, "PellowMainScreen"},
      {CPellowMainScreen::kHistory, "PellowHistoryScreen"},
      {CPellowHistoryScreen::kStory, "PellowGeneralDisplay"},
      {-1, "PellowHistoryScreen"},
      {CPellowHistoryScreen::kBack, "PellowMainScreen"},
      {CPellowMainScreen::kLearn, "PellowLearnScreen"},
      {CPellowLearnScreen::kTool, "PellowGeneralDisplay"},
      {CPellowGeneralDisplay::kBack, "PellowLearnScreen"},
      {CPellowLearnScreen::kBack, "PellowMainScreen"},
      {CPellowMainScreen::kYear, "PellowMemoScreen"},
      {CPellowMemoScreen::kMemo, "PellowMemoDisplay"},
      {CPellowMemoDisplay::kBack, "PellowMemoScreen"},
      {-1, "PellowMainScreen"},
      {CPellowMainScreen::kBack, "MainScreen"},
  };
  for (const auto& step : steps) {
    CUIActionLayer* from = Top();
    ASSERT_NE(from, nullptr) << step.page;
    // Copied, since the page can be freed during the ticks that follow and is looked for by name
    // afterwards.
    const std::string fromName = from->GetName();
    if (step.click == -1)
      Type(from, kHotKeyEscape);
    else
      Click(from, step.click);
    Tick(3);
    // The page left is gone from the world (a closed page is freed).
    bool fromLives = false;
    for (CGameActionLayer* layer : m_World->GetLayers())
      fromLives = fromLives || (!layer->IsDead() && fromName == layer->GetName());
    EXPECT_FALSE(fromLives) << step.page;
    ASSERT_NE(Top(), nullptr) << step.page;
    EXPECT_STREQ(Top()->GetName(), step.page);
  }
}

// Each topic shows its own sprite's pages from the first; Back returns to
// the menu the topic belongs to.
TEST_F(FrontEnd, TopicPagesShowTheirSpriteAndTurnOnlyWithinIt) {
  // Topic 9 lies outside 0 to 6 and shows what an unknown number gets: the History sprite, with
  // Back leading to the learn page.
  const struct {
    int32_t topic;
    const char* sprite;
    const char* back;
  } topics[] = {{0, "History", "PellowHistoryScreen"}, {1, "Story", "PellowHistoryScreen"},
                {2, "Science", "PellowLearnScreen"},   {3, "Tool", "PellowLearnScreen"},
                {4, "Good", "PellowLearnScreen"},      {5, "Could", "PellowLearnScreen"},
                {6, "Who", "PellowLearnScreen"},       {9, "History", "PellowLearnScreen"}};
  for (const auto& t : topics) {
    CPellowGeneralDisplay* display = Open<CPellowGeneralDisplay>(t.topic);
    CSprite* page = display->GetPage();
    ASSERT_NE(page, nullptr) << t.sprite;
    CSprite* expected = display->GetArtSet()->CreateSprite(t.sprite);
    ASSERT_NE(expected, nullptr) << t.sprite;
    EXPECT_EQ(page->GetRecordOffset(), expected->GetRecordOffset()) << t.topic;
    EXPECT_EQ(page->GetFrame(), 0) << t.topic;
    Type(display, kHotKeyEscape);
    Tick(3);
    ASSERT_NE(Top(), nullptr);
    EXPECT_STREQ(Top()->GetName(), t.back) << t.topic;
    m_World->RemoveAllLayers();
    Tick();
  }

  // Prev on the first page and Next on the last change nothing; time does
  // not turn them either.
  for (bool memo : {false, true}) {
    CPellowScreen* display = memo ? static_cast<CPellowScreen*>(Open<CPellowMemoDisplay>())
                                  : Open<CPellowGeneralDisplay>(kTopicScience);
    CSprite* page = display->GetPage();
    ASSERT_NE(page, nullptr) << memo;
    const int last = page->GetFrameCount() - 1;
    ASSERT_GE(last, 1) << memo;
    auto turn = [&](int32_t button, int frame) {
      // The ids of the general page are used on the memo page too, so this relies on both giving
      // Prev and Next the same numbers.
      Click(display, button);
      Tick();
      EXPECT_EQ(page->GetFrame(), frame) << memo << " button " << button;
    };
    turn(CPellowGeneralDisplay::kPrev, 0);
    for (int i = 1; i <= last; ++i) turn(CPellowGeneralDisplay::kNext, i);
    turn(CPellowGeneralDisplay::kNext, last);
    turn(CPellowGeneralDisplay::kPrev, last - 1);
    Tick(30);
    EXPECT_EQ(page->GetFrame(), last - 1) << memo;
    m_World->RemoveAllLayers();
    Tick();
  }
}

TEST_F(FrontEnd, VisitOpensTheMascotsSiteInTheBrowserAndTheMenuStays) {
  const std::string dir = std::filesystem::current_path().string();
  // Keeps the registry value written below out of the user's own settings folder.
  ScopedVariable config("XDG_CONFIG_HOME", dir + "/config");
  // The test's bin folder is the whole search path, so the desktop's real handler is not found
  // there. The script therefore has to name /bin/mv in full.
  ScopedVariable path("PATH", dir + "/bin");
  // A stand-in for the desktop's handler that notes what it was given.
  std::filesystem::create_directories("bin");
  // Each argument is printed with a bar after it, so an address split or cut at the & would show.
  // The text goes to a temporary name and is then renamed, so the wait below cannot see a
  // half-written file.
  WriteText("bin/xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + dir + "/opened.tmp\"\n/bin/mv \"" + dir +
                                "/opened.tmp\" \"" + dir + "/opened.txt\"\n");
  chmod("bin/xdg-open", 0755);

  // Without an address nothing is started.
  CPellowMainScreen* menu = Open<CPellowMainScreen>();
  Click(menu, CPellowMainScreen::kVisit);
  Tick();
  EXPECT_TRUE(m_Log.Contains("MascotSite"));

  plat::registry::Key key;
  ASSERT_TRUE(plat::registry::CreateKey("Software\\QuorlwickGames\\Varnholt\\", &key));
  ASSERT_TRUE(plat::registry::SetString(key, "MascotSite", "https://example.org/pellow?a=1&b=2"));
  Click(menu, CPellowMainScreen::kVisit);
  Tick(2);
  EXPECT_FALSE(menu->IsDead());
  EXPECT_EQ(Top(), menu);
  // The handler is another process and finishes in its own time; the wait is bounded at 3000 x 10
  // ms, 30 seconds.
  for (int i = 0; i < 3000 && !std::filesystem::exists("opened.txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto opened = ReadBytes("opened.txt");
  EXPECT_EQ(std::string(opened.begin(), opened.end()), "https://example.org/pellow?a=1&b=2|");
}

}  // namespace
