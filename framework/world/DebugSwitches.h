#pragma once
// The five process-wide debug switches, the two command-line words that set
// them at start-up and the eight words that a developer types during play to
// set them or open a tool. Many subsystems read the switches.

#include <cstdint>

#include "core/diag/DebugSwitches.h"

struct UIInputEvent;


// The typed words, in table order.
enum AccessCode : int {
  kCodeEngine = 0,        // "MotorSurvey"
  kCodeGame = 1,          // "PlayProbe"
  kCodeCheats = 2,        // "YouAreTruly"
  kCodeAll = 3,           // "OwlProbe"
  kCodeNavigator = 4,     // "OwlView"
  kCodeCapture = 5,       // "FilmRecorder"
  kCodeBitmapEditor = 6,  // "KSpan" and a digit
  kCodeCursor = 7,        // "CalmPoint"
  kAccessCodeCount = 8,
};
const char* GetAccessCodeWord(int index);

// Resets the four switches from the command line (run by the world's
// constructor); the hand-drawn cursor switch keeps its value.
void ParseDebugSwitches();
// Matches one event of the tick against the typed words (typed characters
// only; every other event is ignored).
void MatchAccessCodes(const UIInputEvent& event);
// Reads and discards the key state of every letter of the words, so the
// letters just typed do not also count as held keys.
void FlushCodeKeyStates();
// Opens the parameter-editor navigator on top of the layers (engine
// debugging only, one at a time).
void OpenEditNavigator();
// How the navigator opens: the editors hand it over at start-up; without it
// the word opens nothing.
void SetEditNavigatorOpener(void (*open)());
using EditNavigatorOpener = void (*)();
EditNavigatorOpener GetEditNavigatorOpener();
// Opens the terrain bitmap editor of the given mode (1 ground types,
// 2 foliage, 3 height map) on the current level; true when one was opened.
bool OpenBitmapEditor(int mode);
// How the bitmap editor opens (the editors hand it over at start-up): called
// with the mode once a level with a terrain is open. Without it the word
// opens nothing.
using BitmapEditorOpener = bool (*)(int mode);
void SetBitmapEditorOpener(BitmapEditorOpener open);
BitmapEditorOpener GetBitmapEditorOpener();
// Draws the open bitmap editor's brush cursor on the ground (the level's
// render calls it); handed over with the opener.
class CRenderContext;
using BitmapEditorCursorDrawer = void (*)(CRenderContext* context);
void SetBitmapEditorCursorDrawer(BitmapEditorCursorDrawer draw);
BitmapEditorCursorDrawer GetBitmapEditorCursorDrawer();
// Forgets the matcher's progress (the last character and every word's
// count); the program never calls it, tests start from a clean matcher.
void ResetAccessCodeMatcher();
