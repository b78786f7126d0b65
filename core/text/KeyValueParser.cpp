/*
 * Looks up keys in brace-structured text and turns what follows them into strings, numbers, colors
 * or whole blocks. Each lookup scans the given text anew; nothing is parsed ahead. Numeric getters
 * share ReadComponents and block getters share FindBlockStart and FindBlockEnd, all but the last
 * working on tokens, while FindKey and HasKey walk the characters with their own rules for where a
 * key may start and end. ParseKeyValueBlock first finds the key outside all braces, then hands
 * that position to the bracket or quoted getter, or copies the line.
 */
#include "core/text/KeyValueParser.h"

#include <strings.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/text/Tokenizer.h"

namespace {

constexpr size_t kValueBufferSize = 2048;

// strchr also finds the terminator of the set, so without the first test the end of the text would
// count as a member.
bool IsOneOf(char c, const char* set) {
  return c != '\0' && std::strchr(set, c) != nullptr;
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Finds the wanted occurrence of 'key <separator> {' with the tokenizer and
// leaves the tokenizer just behind the "{". The occurrence count rises only
// for matches before the wanted one; a match that is not followed by a block
// keeps the search going.
bool FindBlockStart(CTokenizer& tokenizer, const char* key, int occurrence) {
  int count = 0;
  const char* token = tokenizer.NextToken();
  while (token[0] != '\0') {
    if (!EqualNoCase(token, key)) {
      token = tokenizer.NextToken();
      continue;
    }
    // Earlier matches are counted whether or not a block follows them, so occurrence 1 means the
    // second match of the key, not the second block.
    if (count < occurrence) {
      ++count;
      token = tokenizer.NextToken();
      continue;
    }
    token = tokenizer.NextToken();
    if (!tokenizer.LastWasSeparator()) continue;  // look at this token again
    token = tokenizer.NextToken();
    // Any other token goes back to the top of the loop and may itself be the key: in 'a = a = {'
    // the second a is the one that matches.
    if (std::strcmp(token, "{") == 0) return true;
  }
  return false;
}

// Reads the components of a numeric getter: for each, a separator and then a
// value token. Returns how many were read; 'found' tells whether the key was
// there at all.
template <typename Convert>
int ReadComponents(const char* text, const char* key, int maxCount, bool skipParen, bool* found,
                   Convert convert) {
  *found = false;
  if (text == nullptr || key == nullptr) return 0;
  CTokenizer tokenizer(text, ",=()", kTextCommentMarker, kTextMaxTokenLength);
  // The first token equal to the key wins at any brace depth; nesting is not tracked here.
  const char* token = tokenizer.NextToken();
  while (token[0] != '\0' && !EqualNoCase(token, key)) token = tokenizer.NextToken();
  if (token[0] == '\0') return 0;
  *found = true;
  int read = 0;
  while (read < maxCount) {
    tokenizer.NextToken();
    // A token that is no separator ends the list: 'a = 1, 2 b = 3' gives two components for a,
    // because b follows the 2 directly.
    if (!tokenizer.LastWasSeparator()) break;
    token = tokenizer.NextToken();
    // In '= (1, 2' the token behind '=' is the parenthesis, so one more is read to reach the 1.
    if (skipParen && std::strcmp(token, "(") == 0) token = tokenizer.NextToken();
    convert(read, token);
    ++read;
  }
  return read;
}

}  // namespace

// Text behind the number is ignored, and text without a number gives 0.
float TextToFloat(const char* text) {
  if (text == nullptr) return 0.0f;
  double value = std::strtod(text, nullptr);
  if (std::isnan(value)) return std::nanf("");
  // Casting a double beyond the float range is undefined, so 1e39 is turned into infinity by hand.
  if (value > FLT_MAX) return HUGE_VALF;
  if (value < -FLT_MAX) return -HUGE_VALF;
  return static_cast<float>(value);
}

int32_t TextToInt(const char* text) {
  if (text == nullptr) return 0;
  long long value = std::strtoll(text, nullptr, 10);
  // strtoll itself stops at the limits of long long, so even longer digit strings end up clamped
  // here.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Expects p just behind the opening quote and returns the position behind the closing one. An
// unclosed text ends at its line break or at the terminator, which is not consumed. A backslash
// directly before CR LF carries the text on to the next line; before a lone LF it does not.
const char* SkipQuotedText(const char* p) {
  while (*p != '\0') {
    if (*p == '"') return p + 1;
    if (p[0] == '\\' && p[1] == '\r' && p[2] == '\n') {
      p += 3;
      continue;
    }
    if (*p == '\r' || *p == '\n') return p;
    ++p;
  }
  return p;
}

// Expects p behind the opening brace, hence the starting depth of 1. For 'a { b } }' the depth
// goes 1, 2, 1, 0 and the last brace is returned. Braces in quoted text do not count. If the block
// is never closed the result points at the terminator, which is how callers can tell.
const char* FindBlockEnd(const char* p) {
  int depth = 1;
  while (*p != '\0') {
    if (*p == '"') {
      p = SkipQuotedText(p + 1);
      continue;
    }
    if (*p == '{') ++depth;
    if (*p == '}' && --depth == 0) return p;
    ++p;
  }
  return p;
}

// Returns the start of the key inside text, or null. A key is looked for only at the start of an
// item, that is at the start of the text or behind a line break, comma or opening parenthesis, so
// the b in 'a = b' is not found.
const char* FindKey(const char* text, const char* key) {
  if (text == nullptr || key == nullptr || text[0] == '\0') return nullptr;
  const char* p = text;
  for (;;) {
    while (IsTextSpace(*p)) ++p;
    if (*p == '\0') return nullptr;
    // Bit 0x20 set on both sides makes ASCII letters compare without case.
    size_t i = 0;
    while (key[i] != '\0' && p[i] != '\0' && (key[i] | 0x20) == (p[i] | 0x20)) ++i;
    if (key[i] == '\0') {
      // The key must end here as well: 'size' does not match 'sizex = 1'. A key that is the very
      // last thing in the text has no value and is not a match either.
      char next = p[i];
      if (IsTextSpace(next) || next == '=' || next == ',') return p;
    }
    // Not here: skip the rest of this item; a slash starts a comment.
    while (*p != '\0' && !IsOneOf(*p, "\r\n,(")) {
      // The comment is passed up to its line break, so that a comma or parenthesis in it does not
      // start an item.
      if (*p == '/') {
        while (*p != '\0' && *p != '\r' && *p != '\n') ++p;
        break;
      }
      ++p;
    }
    if (*p == '\0') return nullptr;
    while (IsOneOf(*p, "\r\n,(")) ++p;
    if (*p == '\0') return nullptr;
  }
}

// The result lives in one static buffer: the next call overwrites it, so a caller that keeps the
// value must copy it, and threads must not call this at the same time.
const char* GetKeyValueString(const char* text, const char* key) {
  static char s_Value[kValueBufferSize];
  const char* p = FindKey(text, key);
  if (p == nullptr) return nullptr;
  p += std::strlen(key);
  bool quoted = false;
  while (*p == ' ' || *p == '=' || *p == '"') {
    if (*p == '"') quoted = true;
    ++p;
  }
  // No value before the end of the line gives null, just like a missing key. This includes 'name =
  // ""', where the loop above has consumed both quotes.
  if (*p == '\0' || *p == '\r' || *p == '\n') return nullptr;
  // 'name = "red, blue"' gives the whole 'red, blue'; without the quotes the value stops at the
  // comma and is 'red'.
  const char* stops = quoted ? "\"\r\n" : "\"\n\r =,()";
  size_t n = 0;
  // The buffer keeps the first 2,047 characters of a longer value.
  while (p[n] != '\0' && !IsOneOf(p[n], stops) && n < kValueBufferSize - 1) {
    s_Value[n] = p[n];
    ++n;
  }
  s_Value[n] = '\0';
  return s_Value;
}

// Appends to out without clearing it, and leaves it untouched when the key is not followed by a
// separator and a quote.
bool GetKeyValueQuotedString(const char* text, const char* key, std::string& out) {
  if (text == nullptr || key == nullptr) return false;
  CTokenizer tokenizer(text, ",=\"", kTextCommentMarker, kTextMaxTokenLength);
  const char* token = tokenizer.NextToken();
  bool found = false;
  while (token[0] != '\0') {
    if (!EqualNoCase(token, key)) {
      token = tokenizer.NextToken();
      continue;
    }
    token = tokenizer.NextToken();
    if (!tokenizer.LastWasSeparator()) continue;
    token = tokenizer.NextToken();
    if (std::strcmp(token, "\"") == 0) {
      found = true;
      break;
    }
  }
  if (!found) return false;
  // From here on the raw characters are read, so spaces and plain line breaks stay in the value.
  // Only a backslash with its CR LF is dropped, joining the two lines. If the closing quote is
  // missing, the rest of the text is taken and the result is still true.
  const char* p = tokenizer.Position();
  while (*p != '\0' && *p != '"') {
    if (p[0] == '\\' && p[1] == '\r' && p[2] == '\n') {
      p += 3;
      continue;
    }
    out.push_back(*p);
    ++p;
  }
  return true;
}

// Appends the text between the braces to out, nested blocks included; out is not cleared.
bool GetKeyValueBracketList(const char* text, const char* key, std::string& out, int occurrence) {
  if (text == nullptr || key == nullptr) return false;
  CTokenizer tokenizer(text, "={}", kTextCommentMarker, kTextMaxTokenLength);
  if (!FindBlockStart(tokenizer, key, occurrence)) return false;
  // Start at the first token behind "{", so the white space there is dropped.
  tokenizer.NextToken();
  const char* start = tokenizer.TokenStart();
  const char* end = FindBlockEnd(start);
  // In an empty block the first token is the closing brace, so start equals end and nothing is
  // appended, yet the key counts as found. An unclosed block yields the rest of the text, with a
  // message.
  out.append(start, static_cast<size_t>(end - start));
  if (*end == '\0') DebugPrintf("Missing End Bracket on Identifier: %s\n", key);
  return true;
}

// Returns a malloc'ed copy that the caller must release with free. Unlike GetKeyValueBracketList
// it keeps the white space behind the brace, returns null for an empty block and reports no
// missing end brace.
char* CopyKeyValueBlock(const char* text, const char* key) {
  if (text == nullptr || key == nullptr) return nullptr;
  CTokenizer tokenizer(text, "={}", kTextCommentMarker, kTextMaxTokenLength);
  if (!FindBlockStart(tokenizer, key, 0)) return nullptr;
  const char* start = tokenizer.Position();
  const char* p = FindBlockEnd(start);
  size_t n = static_cast<size_t>(p - start);
  if (n == 0) return nullptr;
  char* block = static_cast<char*>(std::malloc(n + 1));
  if (block == nullptr) return nullptr;
  std::memcpy(block, start, n);
  block[n] = '\0';
  return block;
}

// Accepts the key as any whole word outside comments, not just at the start of an item: for 'a =
// b' both a and b are found, and so is a word at the very end of the text.
bool HasKey(const char* text, const char* key) {
  if (text == nullptr || key == nullptr || key[0] == '\0') return false;
  size_t keyLength = std::strlen(key);
  const char* p = text;
  for (;;) {
    while (IsTextSpace(*p) || IsOneOf(*p, "=(),")) ++p;
    if (*p == '\0') return false;
    size_t i = 0;
    while (i < keyLength && p[i] != '\0' && LowerAscii(p[i]) == LowerAscii(key[i])) ++i;
    if (i == keyLength) {
      char next = p[i];
      if (next == '\0' || IsTextSpace(next) || IsOneOf(next, "=(),")) return true;
    }
    while (*p != '\0' && !IsTextSpace(*p) && !IsOneOf(*p, "=(),/")) ++p;
    // A slash ends the word and starts a comment, whose words must not be taken for keys.
    if (*p == '/') {
      while (*p != '\0' && *p != '\n' && *p != '\r') ++p;
    }
    if (*p == '\0') return false;
  }
}

void GetKeyValueFloat4(const char* text, const char* key, float out[4]) {
  float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool found = false;
  int read = ReadComponents(text, key, 4, true, &found,
                            [&](int i, const char* token) { values[i] = TextToFloat(token); });
  // Missing components repeat the last one read: '1, 2' becomes 1, 2, 2, 2 and a single 5 fills
  // all four. Without the key all are 0.
  float last = read > 0 ? values[read - 1] : 0.0f;
  for (int i = read; i < 4; ++i) values[i] = last;
  for (int i = 0; i < 4; ++i) out[i] = values[i];
}

void GetKeyValueVector3(const char* text, const char* key, float out[3]) {
  float values[3] = {0.0f, 0.0f, 0.0f};
  bool found = false;
  int read = ReadComponents(text, key, 3, false, &found,
                            [&](int i, const char* token) { values[i] = TextToFloat(token); });
  float last = read > 0 ? values[read - 1] : 0.0f;
  for (int i = read; i < 3; ++i) values[i] = last;
  for (int i = 0; i < 3; ++i) out[i] = values[i];
}

// A missing second value stays 0 and does not repeat the first: '= 5' gives 5, 0.
void GetKeyValueFloatPair(const char* text, const char* key, float out[2]) {
  float values[2] = {0.0f, 0.0f};
  bool found = false;
  ReadComponents(text, key, 2, false, &found,
                 [&](int i, const char* token) { values[i] = TextToFloat(token); });
  out[0] = values[0];
  out[1] = values[1];
}

// The default survives if the key is absent or no separator follows it. A value that is not a
// number gives 0, not the default.
float GetKeyValueFloat(const char* text, const char* key, float defaultValue) {
  float value = defaultValue;
  bool found = false;
  ReadComponents(text, key, 1, false, &found, [&](int, const char* token) { value = TextToFloat(token); });
  return value;
}

bool GetKeyValueBool(const char* text, const char* key, bool defaultValue) {
  bool value = defaultValue;
  bool found = false;
  ReadComponents(text, key, 1, false, &found, [&](int, const char* token) {
    // Words are compared by prefix and digits by their first character, so '10' is true and '0.5'
    // is false. Anything else is true, even the empty token of a 'key =' that ends the text.
    if (strncasecmp(token, "true", 4) == 0) {
      value = true;
    } else if (strncasecmp(token, "false", 5) == 0) {
      value = false;
    } else if (token[0] == '1') {
      value = true;
    } else if (token[0] == '0') {
      value = false;
    } else {
      value = true;
    }
  });
  return value;
}

uint32_t GetKeyValueColor(const char* text, const char* key, uint32_t defaultValue) {
  uint32_t channels[4] = {255, 255, 255, 255};  // red, green, blue, alpha
  bool found = false;
  ReadComponents(text, key, 4, false, &found, [&](int i, const char* token) {
    // Only the low byte is kept, so 256 becomes 0 and -1 becomes 255.
    channels[i] = static_cast<uint32_t>(TextToInt(token)) & 0xFFu;
  });
  // The default stands for an absent key only; channels not given stay 255. '255, 128, 0' packs to
  // 0xFFFF8000, with alpha on top.
  if (!found) return defaultValue;
  return (channels[3] << 24) | (channels[0] << 16) | (channels[1] << 8) | channels[2];
}

// Returns the position of the key in text. Only braces change the depth: in 'a = { b = 1 } b = 2'
// the search for b passes the inner one and returns the second.
const char* FindTopLevelKey(const char* text, const char* key) {
  if (text == nullptr || key == nullptr) return nullptr;
  CTokenizer tokenizer(text, "=,<>[]{}()\"", kTextCommentMarker, kTextMaxTokenLength);
  int depth = 0;
  for (const char* token = tokenizer.NextToken(); token[0] != '\0'; token = tokenizer.NextToken()) {
    if (depth == 0 && EqualNoCase(token, key)) return tokenizer.TokenStart();
    if (tokenizer.LastWasSeparator()) {
      if (token[0] == '{') ++depth;
      if (token[0] == '}') --depth;
      // A quoted text is passed over whole, so that neither a "//" nor a
      // word inside it is taken for a comment or a key.
      if (token[0] == '"') tokenizer.SetPosition(SkipQuotedText(tokenizer.Position()));
    }
  }
  return nullptr;
}

// Replaces out with the value of a key that stands outside all braces: the inside of a block, the
// inside of quotes, or the raw rest of the line.
bool ParseKeyValueBlock(const char* text, const char* key, std::string& out) {
  out.clear();
  const char* at = FindTopLevelKey(text, key);
  if (at == nullptr) return false;
  {
    // Looks ahead past the key and its separator to the first token of the value. Both getters
    // search again from 'at', so the first match they meet is this very key.
    CTokenizer tokenizer(at, "=,.{\"", kTextCommentMarker, kTextMaxTokenLength);
    tokenizer.NextToken();
    tokenizer.NextToken();
    const char* token = tokenizer.NextToken();
    if (std::strcmp(token, "{") == 0) return GetKeyValueBracketList(at, key, out, 0);
    if (std::strcmp(token, "\"") == 0) return GetKeyValueQuotedString(at, key, out);
  }
  CTokenizer tokenizer(at, "=", kTextCommentMarker, kTextMaxTokenLength);
  tokenizer.NextToken();
  tokenizer.NextToken();
  tokenizer.NextToken();
  // A plain value is copied as it stands up to the line break: 'k = 1, 2' gives '1, 2'.
  const char* p = tokenizer.TokenStart();
  const char* end = p;
  while (*end != '\0' && *end != '\n' && *end != '\r') ++end;
  out.append(p, static_cast<size_t>(end - p));
  return true;
}
