#pragma once
// The five process-wide debug switches. The command-line words and the typed
// access codes that set them come with the debug-switch issue; until then the
// switches stay off.

struct UIInputEvent;

namespace DebugSwitches {
inline bool EngineDiagnostics = false;
inline bool GameDiagnostics = false;
inline bool CheatsEnabled = false;
inline bool ScreenCaptureEnabled = false;
inline bool HandDrawnCursor = false;
}  // namespace DebugSwitches

// Resets the switches from the command line (run by the world's constructor).
void ParseDebugSwitches();
// Matches one event of the tick against the typed access codes.
void MatchAccessCodes(const UIInputEvent& event);
