#pragma once
// The record in which the game's own data files store strings: a little-endian
// u32 character count n, then n bytes of characters, no terminating zero. An
// empty string is four zero bytes.

#include <cstdio>
#include <string>

// Writes the string up to its first zero byte; true when every write completed.
bool WriteLengthPrefixedString(const std::string& text, FILE* file);

// Reads one record into text (emptied first; it ends at the first zero byte
// among the characters). False when the count or the characters cannot be
// read; a count larger than what is left of the file is refused before
// anything is allocated.
bool ReadLengthPrefixedString(std::string& text, FILE* file);

// Writes (write true) or reads one record, as the binary files that carry
// names (savegame headers, path grids, terrain patches) call it.
bool SerializeString(std::string& text, FILE* file, bool write);
