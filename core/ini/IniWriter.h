#pragma once
// Writer of ini-style files with the classic profile-string semantics: the
// value of a key is replaced in the first section of that name, or the key is
// added at the end of that section, or the section is added at the end of
// the file; names match without regard to letter case, and everything else
// in the file stays as it was. The whole file is written beside the old one
// and renamed over it, so a failed write leaves the old file intact.

#include <string>

// Sets the key in the text (the reader of IniReader.h then finds the
// value there). False, with the text untouched, for a section or key name
// that a line cannot hold (empty, a line break, "]" in a section, "=" in a
// key, a leading ";" or "[") or a value with a line break.
bool SetIniValueInText(std::string& text, const char* section, const char* key, const char* value);

// The same on a file, created when absent. False (and a log line) when the
// names are refused or the file cannot be written.
bool WriteIniString(const char* path, const char* section, const char* key, const char* value);
