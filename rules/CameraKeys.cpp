/*
 * Pulls a few camera values out of raw challenge text without parsing its structure.
 * ScanCameraKeys searches the whole text afresh for each key, so the keys may stand in any order,
 * and ReadNumber then reads the numbers behind a key by moving a shared position forward. A value
 * that is absent or refused leaves its default in the result.
 */
#include "rules/CameraKeys.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

// The casts matter: std::tolower is undefined for a negative char, which a byte above 127 can be.
// A key also matches inside a longer word.
size_t FindNoCase(std::string_view text, std::string_view key) {
  if (key.size() > text.size()) return std::string_view::npos;
  for (size_t i = 0; i + key.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < key.size() && std::tolower(static_cast<unsigned char>(text[i + k])) ==
                                 std::tolower(static_cast<unsigned char>(key[k])))
      ++k;
    if (k == key.size()) return i;
  }
  return std::string_view::npos;
}

// Reads one number at pos, skipping separators "(,)", blanks, "=" and
// comments from "//" to the line end; false at the end of the text or at
// anything else.
bool ReadNumber(std::string_view text, size_t& pos, float& out) {
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '/') {
      while (pos < text.size() && text[pos] != '\n') ++pos;
    } else if (c == '(' || c == ')' || c == ',' || c == '=' || std::isspace(static_cast<unsigned char>(c))) {
      ++pos;
    } else {
      break;
    }
  }
  if (pos >= text.size()) return false;
  // strtof needs a terminated copy; a number is short.
  size_t end = pos;
  while (end < text.size() && end - pos < 64 &&
         (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-' || text[end] == '+' ||
          text[end] == '.' || text[end] == 'e' || text[end] == 'E'))
    ++end;
  if (end == pos) return false;
  const std::string number(text.substr(pos, end - pos));
  char* stop = nullptr;
  out = std::strtof(number.c_str(), &stop);
  if (stop == number.c_str()) return false;
  // The run collected above may hold more than one number: for "1-2" strtof stops after "1", pos
  // moves by one, and the next call reads "-2".
  pos += size_t(stop - number.c_str());
  return true;
}

// The value after the first occurrence of the key.
bool ReadKeyNumber(std::string_view text, std::string_view key, float& out) {
  size_t pos = FindNoCase(text, key);
  if (pos == std::string_view::npos) return false;
  pos += key.size();
  return ReadNumber(text, pos, out);
}

}  // namespace

CameraKeys ScanCameraKeys(std::string_view text) {
  CameraKeys keys;
  keys.focalPoint.SetIdentity();
  size_t pos = FindNoCase(text, "FocalPoint");
  if (pos != std::string_view::npos) {
    pos += 10;
    float v[12];
    int read = 0;
    while (read < 12 && ReadNumber(text, pos, v[read])) ++read;
    bool finite = true;
    for (int i = 0; i < read; ++i) finite = finite && std::isfinite(v[i]);
    // Fewer than twelve numbers count as absent without a report; twelve with an infinite one
    // among them are named in refused.
    if (read == 12 && !finite) keys.refused = "FocalPoint";
    if (read == 12 && finite) {
      keys.hasFocalPoint = true;
      for (int r = 0; r < 3; ++r) keys.focalPoint.rows[r].Set(v[r * 3], v[r * 3 + 1], v[r * 3 + 2]);
      keys.focalPoint.position.Set(v[9], v[10], v[11]);
    }
  }
  for (auto [key, value] : {std::pair<const char*, float*>{"Zoom", &keys.zoom}, {"Tilt", &keys.tilt}}) {
    if (ReadKeyNumber(text, key, *value) && !std::isfinite(*value)) {
      *value = 0.0f;
      keys.refused += keys.refused.empty() ? key : std::string(", ") + key;
    }
  }
  size_t smooth = FindNoCase(text, "Smooth");
  if (smooth != std::string_view::npos) {
    smooth += 6;
    // Line ends and brackets are not skipped here, unlike in ReadNumber, so the word must follow
    // on the same line. The four-character cut pins the match to this spot: "Smooth = TRUE" sets
    // it, a "true" further on does not.
    while (smooth < text.size() && (text[smooth] == ' ' || text[smooth] == '\t' || text[smooth] == '='))
      ++smooth;
    keys.smooth = FindNoCase(text.substr(smooth, 4), "true") == 0;
  }
  return keys;
}
