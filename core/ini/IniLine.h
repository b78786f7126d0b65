#pragma once
// How one line of an ini-style file is read: shared by the reader and the
// writer, so that a value the writer puts in place is the one the reader
// finds afterwards.

#include <string>
#include <string_view>

namespace ini_line {

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

inline std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Names match without regard to (ASCII) letter case.
inline std::string Folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return out;
}

enum class Kind { Skip, Section, Key };

// A line (without its '\n') is blank or a comment, a "[Section]" header, or
// a key with an optional "=" and value. The name is the section's or the
// key's, trimmed; the value is the raw text after "=" (trimmed).
struct Parsed {
  Kind kind = Kind::Skip;
  std::string_view name;
  std::string_view value;
};

inline Parsed ParseLine(std::string_view raw) {
  Parsed out;
  std::string_view line = Trim(raw);
  if (line.empty() || line.front() == ';') return out;
  if (line.front() == '[') {
    std::string_view name = line.substr(1);
    size_t close = name.find(']');
    if (close != std::string_view::npos) name = name.substr(0, close);
    out.kind = Kind::Section;
    out.name = Trim(name);
    return out;
  }
  size_t equals = line.find('=');
  out.name = Trim(line.substr(0, equals));
  if (out.name.empty()) return out;
  out.kind = Kind::Key;
  out.value = equals == std::string_view::npos ? std::string_view() : Trim(line.substr(equals + 1));
  return out;
}

}  // namespace ini_line
