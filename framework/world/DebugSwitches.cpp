/*
 * Turns the debug switches off and takes input events without acting on them.
 */
#include "framework/world/DebugSwitches.h"

void ParseDebugSwitches() {
  DebugSwitches::EngineDiagnostics = false;
  DebugSwitches::GameDiagnostics = false;
  DebugSwitches::CheatsEnabled = false;
  DebugSwitches::ScreenCaptureEnabled = false;
  DebugSwitches::HandDrawnCursor = false;
}

void MatchAccessCodes(const UIInputEvent&) {}
