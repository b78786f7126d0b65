#pragma once
// The process-wide fire-view toggle: Control, Shift and P (with the engine's
// diagnostics on) switch every fire between its particles and its node view.

// The toggle and the game time of its last change.
bool GetFireViewToggle();
void SetFireViewToggle(bool on, double time);
