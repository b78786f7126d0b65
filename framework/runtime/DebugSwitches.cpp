/*
 * Turns debug features on when their access words are typed at the keyboard or, for two of the
 * words, found on the command line. ParseDebugSwitches clears four switches and sets them again
 * from the command line, while MatchAccessCodes takes one input event at a time, keeps its place
 * in the words in g_Matcher and hands a completed word to RunEffect. The edit navigator and the
 * bitmap editor are reached through function pointers, so their words open nothing until an opener
 * has been registered.
 */
#include "framework/world/DebugSwitches.h"

#include <cstring>

#include "core/diag/DebugLog.h"
#include "framework/input/UIInputEvent.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "render/terrain/PatchNode.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "framework/session/SessionManager.h"
#include "platform/debug/Debug.h"
#include "platform/input/Keyboard.h"
#include "platform/process/CommandLine.h"

namespace {

// Indexed by the kCode constants, so the order here must follow theirs. MatchAccessCodes drops a
// character equal to the one before it, ignoring case, so a word with a doubled letter could never
// be completed.
constexpr const char* kWords[kAccessCodeCount] = {
    "MotorSurvey", "PlayProbe", "YouAreTruly", "OwlProbe", "OwlView", "FilmRecorder", "KSpan", "CalmPoint",
};

// The order in which a typed character is tried against the words.
constexpr int kMatchOrder[kAccessCodeCount] = {kCodeAll,     kCodeEngine,    kCodeGame,   kCodeCheats,
                                               kCodeCapture, kCodeNavigator, kCodeCursor, kCodeBitmapEditor};

// progress holds, per word, how many of its letters have matched so far, from 0 to the word's
// length. A lastCharacter of 0 means none yet, since a character that takes part is above zero.
struct MatcherState {
  int lastCharacter = 0;
  int progress[kAccessCodeCount] = {};
};
MatcherState g_Matcher;

int Upper(int c) {
  return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// The results are dropped: the reads count for what reading does to the key state. In the Win32
// call of this name a read uses up the "pressed since the last read" bit, and letter keys are
// named by their upper-case character, hence Upper.
void ReadKeyStatesOf(int word) {
  for (const char* p = kWords[word]; *p != '\0'; ++p) plat::input::GetAsyncKeyState(Upper(*p));
}

// Case-blind search as the switch words are searched: both characters with
// bit 0x20 set (for letters, the lower-case form).
bool CommandLineHolds(const char* commandLine, const char* word) {
  if (commandLine == nullptr) return false;
  const size_t length = std::strlen(word);
  // Tries the word at each position, so it is found inside a longer argument too. Setting bit 0x20
  // turns 'M' (0x4D) into 'm' (0x6D); the test for NUL stops a partial match at the end of the
  // line.
  for (const char* start = commandLine; *start != '\0'; ++start) {
    size_t i = 0;
    while (i < length && start[i] != '\0' && (start[i] | 0x20) == (word[i] | 0x20)) ++i;
    if (i == length) return true;
  }
  return false;
}

// Shows a confirmation on the first line of the on-screen messages, when the
// session and its message window exist.
void ShowLine(const char* text) {
  CGameWorld* world = GetGameWorld();
  CSessionManager* session = world != nullptr ? world->GetSessionManager() : nullptr;
  CMessageManager* messages = session != nullptr ? session->GetMessageManager() : nullptr;
  if (messages != nullptr) messages->AddMessage(text, 0);
}

void Confirm(const char* line, const char* debugLine) {
  ShowLine(line);
  if (debugLine != nullptr) plat::debug::OutputDebugString(debugLine);
}

// Runs the effect of a completed word. The diagnostic, cheat and capture words only switch on, so
// typing one again changes nothing, while the cursor word toggles.
void RunEffect(int word) {
  switch (word) {
    case kCodeAll:
      DebugSwitches::EngineDiagnostics = true;
      DebugSwitches::GameDiagnostics = true;
      DebugSwitches::CheatsEnabled = true;
      Confirm("All debugging enabled.", "All debugging enabled.\n");
      break;
    case kCodeEngine:
      DebugSwitches::EngineDiagnostics = true;
      Confirm("Engine debugging enabled.", "Engine debugging enabled.\n");
      break;
    case kCodeGame:
      DebugSwitches::GameDiagnostics = true;
      Confirm("Game debugging enabled.", "Game debugging enabled.\n");
      break;
    case kCodeCheats:
      DebugSwitches::CheatsEnabled = true;
      Confirm("Cheats enabled.", "Cheats enabled.\n");
      break;
    case kCodeCapture:
      DebugSwitches::ScreenCaptureEnabled = true;
      Confirm("Movie capture enabled.", "Movie capture enabled.\n");
      break;
    case kCodeNavigator:
      // Opens nothing unless EngineDiagnostics is already on, so the engine word or the all word
      // has to come first.
      OpenEditNavigator();
      break;
    case kCodeCursor:
      DebugSwitches::HandDrawnCursor = !DebugSwitches::HandDrawnCursor;
      // Read after the toggle, so the message tells the new state.
      Confirm(DebugSwitches::HandDrawnCursor ? "Hand-drawn cursor enabled." : "Hand-drawn cursor disabled.",
              nullptr);
      break;
    default:
      return;
  }
  FlushCodeKeyStates();
}

// The level's terrain patch grid is what the bitmap editors paint on.
bool LevelHasTerrainPatchGrid(const CGameLevel* level) {
  // A grid without a root node counts as no terrain.
  const CRenderablePatchGrid* grid = level != nullptr ? level->GetPatchGrid() : nullptr;
  return grid != nullptr && grid->GetRoot() != nullptr;
}

}  // namespace

// Gives null for an index outside 0 to kAccessCodeCount - 1.
const char* GetAccessCodeWord(int index) {
  return (index >= 0 && index < kAccessCodeCount) ? kWords[index] : nullptr;
}

void ParseDebugSwitches() {
  for (int word : {kCodeEngine, kCodeGame, kCodeCheats, kCodeAll, kCodeCapture}) ReadKeyStatesOf(word);
  // Cleared first, so a second call leaves only what the command line asks for. HandDrawnCursor is
  // not touched.
  DebugSwitches::EngineDiagnostics = false;
  DebugSwitches::GameDiagnostics = false;
  DebugSwitches::CheatsEnabled = false;
  DebugSwitches::ScreenCaptureEnabled = false;
  const char* commandLine = plat::process::GetCommandLine();
  if (CommandLineHolds(commandLine, kWords[kCodeAll])) {
    DebugSwitches::EngineDiagnostics = true;
    DebugSwitches::GameDiagnostics = true;
    DebugSwitches::CheatsEnabled = true;
    // The typed form of this word leaves ScreenCaptureEnabled alone; on the command line it sets
    // that switch as well.
    DebugSwitches::ScreenCaptureEnabled = true;
    return;
  }
  if (CommandLineHolds(commandLine, kWords[kCodeGame])) DebugSwitches::GameDiagnostics = true;
}

void MatchAccessCodes(const UIInputEvent& event) {
  if (event.control != 0) return;
  // Only plain 7-bit characters take part.
  const int character = static_cast<int8_t>(event.character);
  // A byte of 0x80 or more, such as 0xE9, has become negative (-23) and is dropped along with
  // zero, without touching lastCharacter or the progress.
  if (character <= 0) return;
  const int c = Upper(character);
  // A held key repeats its character; it counts once.
  if (c == g_Matcher.lastCharacter) return;
  g_Matcher.lastCharacter = c;

  // One character is tried against each word, so several can be under way together: the final y of
  // "MotorSurvey" completes that word and is also the first letter of "YouAreTruly".
  for (int word : kMatchOrder) {
    const char* letters = kWords[word];
    const int length = static_cast<int>(std::strlen(letters));
    int& progress = g_Matcher.progress[word];
    // Letter `progress` is the terminating NUL once a word is complete,
    // which no character matches.
    if (progress < length && c == Upper(letters[progress])) {
      // The bitmap editor word is not run on its last letter. Its progress stays at the full
      // length, waiting for the digit that gives the mode.
      ++progress;
      if (progress == length && word != kCodeBitmapEditor) {
        progress = 0;
        RunEffect(word);
      }
      continue;
    }
    if (word == kCodeBitmapEditor && progress == length && c >= '0' && c <= '9') {
      // The digit must be the next character to count: after the full word, '3' opens mode 3,
      // while another character falls through to the restart below.
      progress = 0;
      OpenBitmapEditor(c - '0');
      continue;
    }
    // The character that broke a word may start it anew: in "OwlOwlProbe" the second O fails
    // against P but sets the progress of "OwlProbe" to 1, and the rest completes it.
    progress = (c == Upper(letters[0])) ? 1 : 0;
  }
}

void FlushCodeKeyStates() {
  for (int word :
       {kCodeEngine, kCodeGame, kCodeCheats, kCodeAll, kCodeCapture, kCodeNavigator, kCodeBitmapEditor})
    ReadKeyStatesOf(word);
}

namespace {

// The openers and the drawer stay null until set. Passing null to a setter takes the registration
// back.
void (*s_EditNavigatorOpener)() = nullptr;
BitmapEditorOpener s_BitmapEditorOpener = nullptr;
BitmapEditorCursorDrawer s_BitmapEditorCursorDrawer = nullptr;

}  // namespace

void SetEditNavigatorOpener(void (*open)()) {
  s_EditNavigatorOpener = open;
}

EditNavigatorOpener GetEditNavigatorOpener() {
  return s_EditNavigatorOpener;
}

void OpenEditNavigator() {
  if (!DebugSwitches::EngineDiagnostics || s_EditNavigatorOpener == nullptr) return;
  s_EditNavigatorOpener();
}

// Checks for a level, then its terrain, then a registered opener, and logs the first that is
// lacking. When all are there, the result is the opener's own answer.
bool OpenBitmapEditor(int mode) {
  CGameWorld* world = GetGameWorld();
  CGameLevel* level = world != nullptr ? world->GetLevel() : nullptr;
  if (level == nullptr) {
    DebugPrintf("OpenBitmapEditor: no level is open for editor mode %d.\n", mode);
    return false;
  }
  if (!LevelHasTerrainPatchGrid(level)) {
    DebugPrintf("OpenBitmapEditor: the level has no terrain to edit in mode %d.\n", mode);
    return false;
  }
  if (s_BitmapEditorOpener == nullptr) {
    DebugPrintf("OpenBitmapEditor: no bitmap editor is registered for mode %d.\n", mode);
    return false;
  }
  return s_BitmapEditorOpener(mode);
}

void SetBitmapEditorOpener(BitmapEditorOpener open) {
  s_BitmapEditorOpener = open;
}

BitmapEditorOpener GetBitmapEditorOpener() {
  return s_BitmapEditorOpener;
}

void SetBitmapEditorCursorDrawer(BitmapEditorCursorDrawer draw) {
  s_BitmapEditorCursorDrawer = draw;
}

BitmapEditorCursorDrawer GetBitmapEditorCursorDrawer() {
  return s_BitmapEditorCursorDrawer;
}

// Forgets half-typed words and the last character, so the same letter counts again at once.
// Switches already set stay as they are.
void ResetAccessCodeMatcher() {
  g_Matcher = MatcherState();
}
