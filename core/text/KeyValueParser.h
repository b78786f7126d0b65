#pragma once
// Free functions that pull the value of one key out of a NUL-terminated
// ini-style text. None of them modifies the text; keys match without regard
// to letter case. Every call tokenizes from the start of the text.
//
// Not re-entrant: GetKeyValueString answers in one static buffer.

#include <cstdint>
#include <string>

// The settings every reader of the game passes to CTokenizer.
inline constexpr const char* kTextCommentMarker = "//";
inline constexpr uint32_t kTextMaxTokenLength = 256;

// The key at the beginning of an item (start of the text, of a line, or after
// "," or "("), followed by white space, "=" or ","; null when absent.
const char* FindKey(const char* text, const char* key);

// 'key = value' or 'key = "value"'. The result lives in a static buffer of
// 2,048 bytes, valid until the next call; longer values are cut to 2,047
// characters. Null when the key is absent or has no value.
const char* GetKeyValueString(const char* text, const char* key);

// 'key = "value"'; appends the value to out. A backslash followed by CR LF
// joins two lines. False (out untouched) when absent.
bool GetKeyValueQuotedString(const char* text, const char* key, std::string& out);

// 'key = { ... }' at the given occurrence (0-based); appends the content up
// to the matching brace. A missing closing brace is logged and what was read
// is kept.
bool GetKeyValueBracketList(const char* text, const char* key, std::string& out, int occurrence);

// As GetKeyValueBracketList with occurrence 0, but keeping the white space
// after "{". Returns a block allocated with malloc (free it with std::free),
// or null for a missing key or an empty block.
char* CopyKeyValueBlock(const char* text, const char* key);

// The key as a whole word anywhere outside comments.
bool HasKey(const char* text, const char* key);

// 'key = (a, b, c, d)'; components not given repeat the last one read.
// Four zeros when absent.
void GetKeyValueFloat4(const char* text, const char* key, float out[4]);

// 'key = x, y, z'; components not given repeat the last one read. The zero
// vector when absent.
void GetKeyValueVector3(const char* text, const char* key, float out[3]);

// 'key = a, b'; components not given stay 0.
void GetKeyValueFloatPair(const char* text, const char* key, float out[2]);

float GetKeyValueFloat(const char* text, const char* key, float defaultValue);

// "true"/"1" true, "false"/"0" false, any other word true.
bool GetKeyValueBool(const char* text, const char* key, bool defaultValue);

// 'key = r, g, b, a' as 0xAARRGGBB; components not given are 255.
uint32_t GetKeyValueColor(const char* text, const char* key, uint32_t defaultValue);

// The key outside braces and quotes; null when absent.
const char* FindTopLevelKey(const char* text, const char* key);

// The value text of a top-level key: a "{ }" block, a quoted text, or the rest
// of the line. Clears out first; false when the key is absent.
bool ParseKeyValueBlock(const char* text, const char* key, std::string& out);

// Behind the closing quote of a quoted text; p points just behind the
// opening quote. A quoted text runs over a line end only after a backslash;
// without a closing quote it ends at the line end (or the end of the text).
const char* SkipQuotedText(const char* p);

// The matching "}" of a block whose content starts at p, or the terminating
// NUL when the block is not closed. Braces inside quoted texts do not count
// (braces in comments do, as they always have).
const char* FindBlockEnd(const char* p);

// C-library style number reading that never leaves the float's range in an
// undefined way: out-of-range values become infinities, as the FPU gives them.
float TextToFloat(const char* text);
// atoi of the text, limited to the range of a signed 32-bit integer.
int32_t TextToInt(const char* text);
