#pragma once
// The property text of a screen mesh's joints: entries of a key, an optional
// "=" and a value, separated by commas or line feeds. Every control reads its
// settings through these two readers.

#include <string>

// Finds the key as a whole entry key (letters compared without regard to
// case). With out given, out is cleared first and receives the value when the
// key is found (empty for a flag). A value may be plain (to the next comma or
// line feed), quoted ("..." holding commas and line feeds) or angled (<...>).
bool GetJointProperty(const char* text, const char* key, std::string* out);
// The key's value split at commas into up to count numbers; the remaining
// entries of out (up to count) get the default. All count entries are the
// default when the key is missing. Answers whether the key was found.
bool GetJointPropertyFloats(const char* text, const char* key, float* out, int count, float defaultValue);
