#pragma once
// The five process-wide debug switches. Many subsystems read them; the
// framework's DebugSwitches sets them from the command line and typed words.

namespace DebugSwitches {
inline bool EngineDiagnostics = false;
inline bool GameDiagnostics = false;
inline bool CheatsEnabled = false;
inline bool ScreenCaptureEnabled = false;
// The game cursor is drawn by hand into the frame instead of as the device's
// cursor, and the system cursor stays hidden.
inline bool HandDrawnCursor = false;
}  // namespace DebugSwitches
