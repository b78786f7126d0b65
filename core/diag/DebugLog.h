#pragma once
// The game's one diagnostic routine for developer messages.

// printf-style message to the developer channel and to standard error, one
// line there at least (a line end is added when the text has none). Output
// longer than the 1,024-byte buffer is cut, never written past it.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
