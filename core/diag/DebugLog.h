#pragma once
// The game's one diagnostic routine for developer messages.

// printf-style message to the developer channel and to standard error (the
// latter followed by ": ", the errno description and a line end). Output
// longer than the 1,024-byte buffer is cut, never written past it.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
