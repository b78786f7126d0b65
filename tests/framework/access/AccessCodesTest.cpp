// The debug switches: command-line words at start-up, typed words during play
// and the confirmations they leave in the message window and the log.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../WorldTestSupport.h"
#include "TestSupport.h"
#include "framework/world/DebugSwitches.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "framework/session/SessionManager.h"
#include "platform/input/Keyboard.h"
#include "platform/process/CommandLine.h"

using namespace vntest;

namespace {

struct Switches {
  bool engine, game, cheats, capture;
};

// The values are matched to the fields by position, so this order must follow the one in Switches.
Switches Current() {
  return {DebugSwitches::EngineDiagnostics, DebugSwitches::GameDiagnostics, DebugSwitches::CheatsEnabled,
          DebugSwitches::ScreenCaptureEnabled};
}

// The switches are static and outlive a test, so a value left set would leak into the next one.
void ClearSwitches() {
  DebugSwitches::EngineDiagnostics = false;
  DebugSwitches::GameDiagnostics = false;
  DebugSwitches::CheatsEnabled = false;
  DebugSwitches::ScreenCaptureEnabled = false;
  DebugSwitches::HandDrawnCursor = false;
}

// Control 0 marks the event as a plain character. The cast keeps characters above 127 from turning
// negative.
UIInputEvent Typed(char c) {
  UIInputEvent event;
  event.control = 0;
  event.character = static_cast<unsigned char>(c);
  return event;
}

// This goes straight to the matcher, without the world or the keyboard. The matcher keeps its
// place between calls, so a word may be split over several.
void Type(const std::string& text) {
  for (char c : text) MatchAccessCodes(Typed(c));
}

class AccessCodesTest : public ::testing::Test {
 protected:
  // The command line is set before the world is made, because making the world parses it. The
  // switches and the matcher are then reset so that each test starts from nothing.
  AccessCodesTest() {
    plat::process::SetCommandLineText("\"/opt/varnholt/Varnholt\"");
    m_World = std::make_unique<TestWorld>(&m_Journal);
    ClearSwitches();
    ResetAccessCodeMatcher();
  }
  ~AccessCodesTest() override {
    m_World.reset();
    ClearSwitches();
    ResetAccessCodeMatcher();
    plat::process::SetCommandLineText("");
  }
  CMessageManager* Messages() { return m_World->GetSessionManager()->GetMessageManager(); }
  // A missing line becomes an empty string, since building a std::string from null is undefined.
  std::string Line0() {
    const char* line = Messages()->GetLine(0);
    return line != nullptr ? line : "";
  }

  ScopedTempDir m_Dir;
  Journal m_Journal;
  // Declared after the journal, so it is destroyed first even without the explicit reset.
  std::unique_ptr<TestWorld> m_World;
};

// The words are found anywhere in the text, as "/x:OWLPROBEx" shows, but must be whole: " -Play
// Probe" sets nothing. Here OwlProbe also turns on screen capture, which the typed word leaves
// alone.
TEST_F(AccessCodesTest, CommandLineWordsSetTheSwitchesInAnyLetterCase) {
  struct Case {
    const char* arguments;
    Switches expected;
  } cases[] = {
      {"", {false, false, false, false}},           {" -OwlProbe", {true, true, true, true}},
      {" -owlprobe", {true, true, true, true}},     {" /x:OWLPROBEx", {true, true, true, true}},
      {" -playprobe", {false, true, false, false}}, {" -PlayProbe -OwlProbe", {true, true, true, true}},
      {" -OwlProb", {false, false, false, false}},  {" -Play Probe", {false, false, false, false}},
  };
  for (const Case& c : cases) {
    plat::process::SetCommandLineText(std::string("\"/opt/varnholt/Varnholt\"") + c.arguments);
    // Starting from true makes the false expectations count: parsing has to write every one of
    // these four switches, not just turn some on.
    DebugSwitches::EngineDiagnostics = DebugSwitches::GameDiagnostics = true;
    DebugSwitches::CheatsEnabled = DebugSwitches::ScreenCaptureEnabled = true;
    DebugSwitches::HandDrawnCursor = true;
    ParseDebugSwitches();
    Switches got = Current();
    EXPECT_EQ(got.engine, c.expected.engine) << c.arguments;
    EXPECT_EQ(got.game, c.expected.game) << c.arguments;
    EXPECT_EQ(got.cheats, c.expected.cheats) << c.arguments;
    EXPECT_EQ(got.capture, c.expected.capture) << c.arguments;
    // The cursor switch is the typed word's alone.
    EXPECT_TRUE(DebugSwitches::HandDrawnCursor) << c.arguments;
  }
}

TEST_F(AccessCodesTest, TheWorldParsesTheCommandLineWhenItIsMade) {
  // The fixture's world was made from a command line without any words, so a new one is needed to
  // see the constructor parse this one.
  m_World.reset();
  plat::process::SetCommandLineText("\"/opt/varnholt/Varnholt\" -PLAYPROBE");
  m_World = std::make_unique<TestWorld>(&m_Journal);
  EXPECT_TRUE(DebugSwitches::GameDiagnostics);
  EXPECT_FALSE(DebugSwitches::EngineDiagnostics);
  EXPECT_FALSE(DebugSwitches::CheatsEnabled);
}

// In the last case the two x's match nothing, the 0 breaks the first attempt after "OwlPr", and
// the complete word that follows still counts.
TEST_F(AccessCodesTest, TypedWordsInAnyLetterCaseSetTheirSwitchesAndConfirm) {
  struct Case {
    const char* typed;
    Switches expected;
    const char* line;
  } cases[] = {
      {"OwlProbe", {true, true, true, false}, "All debugging enabled."},
      {"owlprobe", {true, true, true, false}, "All debugging enabled."},
      {"OWLPROBE", {true, true, true, false}, "All debugging enabled."},
      {"motorSURVEY", {true, false, false, false}, "Engine debugging enabled."},
      {"PlayProbe", {false, true, false, false}, "Game debugging enabled."},
      {"youaretruly", {false, false, true, false}, "Cheats enabled."},
      {"FilmRecorder", {false, false, false, true}, "Movie capture enabled."},
      {"xxOwlPr0beOwlProbe", {true, true, true, false}, "All debugging enabled."},
  };
  for (const Case& c : cases) {
    ClearSwitches();
    ResetAccessCodeMatcher();
    Messages()->Clear();
    LogCapture log;
    Type(c.typed);
    Switches got = Current();
    EXPECT_EQ(got.engine, c.expected.engine) << c.typed;
    EXPECT_EQ(got.game, c.expected.game) << c.typed;
    EXPECT_EQ(got.cheats, c.expected.cheats) << c.typed;
    EXPECT_EQ(got.capture, c.expected.capture) << c.typed;
    EXPECT_EQ(Line0(), c.line) << c.typed;
    EXPECT_TRUE(log.Contains(std::string(c.line) + "\n")) << c.typed;
  }
}

TEST_F(AccessCodesTest, OnlyWholeUninterruptedWordsCount) {
  const char* refused[] = {
      "OwlPrXobe",    // a stray letter in the middle restarts the word
      "OwlPrOwlobe",  // restarting at the first letter needs the whole word again
      "OwlProb",      // one letter short
      "Owl Probe",    // a space is a character like any other
  };
  for (const char* typed : refused) {
    ClearSwitches();
    ResetAccessCodeMatcher();
    Type(typed);
    // The full word would set both of these switches, so either one being on means a broken word
    // was accepted.
    EXPECT_FALSE(DebugSwitches::CheatsEnabled) << typed;
    EXPECT_FALSE(DebugSwitches::EngineDiagnostics) << typed;
  }
  // A mismatch that is the first letter counts as that first letter.
  ResetAccessCodeMatcher();
  // After "OwlP" the matcher wants an r and gets an O. That O becomes letter one of a new attempt,
  // and "wlProbe" completes it.
  Type("OwlPOwlProbe");
  EXPECT_TRUE(DebugSwitches::CheatsEnabled);
}

TEST_F(AccessCodesTest, OnlyTypedCharactersAreMatchedAndRepeatsCountOnce) {
  // A key held down repeats its character: "OOwwlProbe" still types the word.
  Type("OOwwlPPrrobbe");
  EXPECT_TRUE(DebugSwitches::CheatsEnabled);

  // The first half has already turned cheats on, so they must go off again for the final check to
  // mean anything.
  ClearSwitches();
  ResetAccessCodeMatcher();
  // Bound controls and mouse events in between are not characters.
  for (char c : std::string("YouAre")) {
    MatchAccessCodes(Typed(c));
    UIInputEvent press;
    // The event has a control and a character. If its x were matched it would break the word after
    // every letter, so the word completing shows that such events are passed over.
    press.control = 5;
    press.character = 'x';
    MatchAccessCodes(press);
  }
  // Control stays 0 here, so only the character's range can keep it out.
  UIInputEvent high = Typed('T');
  high.character = 200;  // outside the 7-bit characters: ignored
  MatchAccessCodes(high);
  // The matcher still stands after "YouAre", so these five letters finish the word.
  Type("Truly");
  EXPECT_TRUE(DebugSwitches::CheatsEnabled);
}

TEST_F(AccessCodesTest, TheCursorWordTogglesWithALineEachTime) {
  LogCapture log;
  Type("CalmPoint");
  EXPECT_TRUE(DebugSwitches::HandDrawnCursor);
  EXPECT_EQ(Line0(), "Hand-drawn cursor enabled.");
  Messages()->Clear();
  // No reset is needed in between: a completed word leaves the matcher ready for the next. This
  // time the same word turns the switch off.
  Type("calmpoint");
  EXPECT_FALSE(DebugSwitches::HandDrawnCursor);
  EXPECT_EQ(Line0(), "Hand-drawn cursor disabled.");
  // The toggle has no log line of its own.
  EXPECT_FALSE(log.Contains("cursor"));
}

// The word acts only when a digit follows. In "KSpanKSpan2" the second K arrives where the digit
// should be and starts the word again, so the 2 gives mode 2.
TEST_F(AccessCodesTest, BitmapEditorWordTakesADigit) {
  struct Case {
    const char* typed;
    const char* expectedLog;  // null: no editor was asked for
  } cases[] = {
      {"KSpan3", "mode 3"}, {"kspan1", "mode 1"},      {"KSpanx", nullptr},
      {"KSpa3", nullptr},   {"KSpanKSpan2", "mode 2"},
  };
  for (const Case& c : cases) {
    ResetAccessCodeMatcher();
    LogCapture log;
    Type(c.typed);
    if (c.expectedLog != nullptr) {
      // No level is open in this world, so the editor is refused with a line
      // naming the mode that was asked for.
      EXPECT_TRUE(log.Contains("OpenBitmapEditor")) << c.typed;
      EXPECT_TRUE(log.Contains(c.expectedLog)) << c.typed;
    } else {
      EXPECT_FALSE(log.Contains("OpenBitmapEditor")) << c.typed;
    }
  }
  // After the digit the word starts over.
  ResetAccessCodeMatcher();
  LogCapture log;
  Type("KSpan4");
  // The line from "KSpan4" is dropped here, so anything found afterwards can only come from the
  // lone 5.
  log.Clear();
  Type("5");
  EXPECT_FALSE(log.Contains("OpenBitmapEditor"));
}

// Kept outside the test because the opener lambda captures nothing and can still reach it here.
int g_NavigatorOpens = 0;

// Opening needs both an opener and engine debugging. The first attempt lacks the opener, the
// second lacks the switch, and only the third has both, so the count goes from 0 to 1.
TEST_F(AccessCodesTest, NavigatorWordOpensOnlyWithEngineDebugging) {
  g_NavigatorOpens = 0;
  SetEditNavigatorOpener(nullptr);
  Type("OwlProbe");
  Type("OwlView");  // no editors: nothing opens, nothing breaks
  DebugSwitches::EngineDiagnostics = false;
  SetEditNavigatorOpener([] { ++g_NavigatorOpens; });
  Type("OwlView");
  EXPECT_EQ(g_NavigatorOpens, 0);
  Type("OwlProbe");
  Type("OwlView");
  EXPECT_EQ(g_NavigatorOpens, 1);
  // The opener is not part of the fixture, so it would stay set for later tests.
  SetEditNavigatorOpener(nullptr);
}

TEST_F(AccessCodesTest, KeysTypedIntoTheWorldReachTheMatcherAtItsTick) {
  for (char c : std::string("YOUARETRULY")) {
    plat::input::KeyEvent(static_cast<uint8_t>(c), true, false);
    plat::input::KeyEvent(static_cast<uint8_t>(c), false, false);
  }
  // Still off at this point: key events alone do not reach the matcher. The single tick below then
  // delivers all eleven letters.
  EXPECT_FALSE(DebugSwitches::CheatsEnabled);
  m_World->Tick(0.033f);
  EXPECT_TRUE(DebugSwitches::CheatsEnabled);
  EXPECT_EQ(Line0(), "Cheats enabled.");
  // Keyboard state lives outside the world and the fixture, so it is cleared by hand.
  plat::input::ResetKeyboard();
}

// With the world gone there is no message manager, so Line0 must not be called here. The switch
// and the log line have to work without it.
TEST_F(AccessCodesTest, NoMessageWindowStillSetsTheSwitch) {
  m_World.reset();
  ResetAccessCodeMatcher();
  LogCapture log;
  Type("YouAreTruly");
  EXPECT_TRUE(DebugSwitches::CheatsEnabled);
  EXPECT_TRUE(log.Contains("Cheats enabled.\n"));
}

}  // namespace
