/*
 * Finds a key by trying each position of the property text, without splitting it into entries
 * first. A position counts when the letters match, StartsEntry finds only blanks back to a
 * separator or the start, and EntryEndsAfterKey accepts what follows. The float reader splits the
 * text that GetJointProperty returns.
 */
#include "core/ui3d/JointProperty.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A line feed is also blank, so the scans must test for a separator first or they would run on
// into the neighbouring entry.
bool IsSeparator(char c) {
  return c == ',' || c == '\n';
}

bool SameLetters(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Where the value of the entry whose key ends at `after` starts: just past
// its "=", the end of the key when the entry is a flag (null value), or null
// when the match is only the front of a longer key.
bool EntryEndsAfterKey(const char* after, const char** value) {
  *value = nullptr;
  for (const char* p = after;; ++p) {
    if (*p == '\0' || IsSeparator(*p)) return true;
    if (*p == '=') {
      *value = p + 1;
      return true;
    }
    if (!IsBlank(*p)) return false;
  }
}

// Walks back from the match: "color" inside "highlight_color=1" is refused at the underscore.
bool StartsEntry(const char* text, const char* match) {
  for (const char* p = match; p > text;) {
    const char c = *--p;
    if (IsSeparator(c)) return true;
    if (!IsBlank(c)) return false;
  }
  return true;
}

}  // namespace

bool GetJointProperty(const char* text, const char* key, std::string* out) {
  if (out != nullptr) out->clear();
  if (text == nullptr || key == nullptr) return false;
  const size_t keyLength = std::strlen(key);
  if (keyLength == 0) return false;
  const size_t textLength = std::strlen(text);
  for (size_t start = 0; start + keyLength <= textLength; ++start) {
    const char* match = text + start;
    if (!SameLetters(match, key, keyLength) || !StartsEntry(text, match)) continue;
    const char* value = nullptr;
    if (!EntryEndsAfterKey(match + keyLength, &value)) continue;
    if (out == nullptr || value == nullptr) return true;
    while (IsBlank(*value)) ++value;
    const char* end = value;
    if (*value == '"' || *value == '<') {
      const char close = *value == '"' ? '"' : '>';
      ++value;
      end = std::strchr(value, close);
      if (end == nullptr) end = value + std::strlen(value);
    } else {
      while (*end != '\0' && !IsSeparator(*end)) ++end;
    }
    while (end > value && IsBlank(end[-1])) --end;
    // Trailing blanks are dropped even inside quotes while leading ones stay: a quoted " a "
    // yields " a".
    out->assign(value, size_t(end - value));
    return true;
  }
  return false;
}

bool GetJointPropertyFloats(const char* text, const char* key, float* out, int count, float defaultValue) {
  std::string value;
  const bool found = GetJointProperty(text, key, &value);
  if (out == nullptr) return found;
  int filled = 0;
  if (found) {
    const char* p = value.c_str();
    while (filled < count) {
      // A list must be quoted or angled, as a plain value ends at its first comma: <1,0.5> with
      // count 4 fills two entries and leaves two to the default. Text without a number, such as a
      // flag's empty value, reads as 0, not as the default.
      out[filled++] = static_cast<float>(std::strtod(p, nullptr));
      p = std::strchr(p, ',');
      if (p == nullptr) break;
      ++p;
    }
  }
  for (; filled < count; ++filled) out[filled] = defaultValue;
  return found;
}
