/*
 * Sets one key in ini text and, through WriteIniString, in a file. The text up to its first NUL is
 * split into line starts, then walked until the wanted section is met and left again. That walk
 * ends in one of three edits: the key's line is replaced, a line is inserted after the section's
 * last non-blank line, or a new section goes to the end of the text. Names and value are checked
 * before the first edit, and WriteIniString edits a copy in memory, so a refusal reaches neither
 * text nor file.
 */
#include "core/ini/IniWriter.h"

#include <string_view>
#include <vector>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "core/ini/IniLine.h"

namespace {

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos || text.find('\0') != std::string_view::npos;
}

// A name that reads back as itself from the line the writer makes.
bool UsableName(const char* name, std::string_view forbidden) {
  if (name == nullptr) return false;
  std::string_view view(name);
  if (view.empty() || view != ini_line::Trim(view) || HasLineBreak(view)) return false;
  if (view.front() == ';' || view.front() == '[') return false;
  return view.find_first_of(forbidden) == std::string_view::npos;
}

}  // namespace

bool SetIniValueInText(std::string& text, const char* section, const char* key, const char* value) {
  if (!UsableName(section, "]") || !UsableName(key, "=")) return false;
  const std::string_view newValue = value != nullptr ? value : "";
  if (HasLineBreak(newValue)) return false;
  const std::string entry = std::string(key) + "=" + std::string(newValue);

  // The reader stops at a NUL byte, so only the text before it is the file's
  // text; whatever follows is kept behind it.
  const size_t nul = text.find('\0');
  const size_t textEnd = nul == std::string::npos ? text.size() : nul;
  const std::string wantedSection = ini_line::Folded(section);
  const std::string wantedKey = ini_line::Folded(key);

  // Line starts within the text, each line running to its '\n' (or the end).
  std::vector<size_t> starts;
  for (size_t at = 0; at < textEnd;) {
    starts.push_back(at);
    const size_t end = text.find('\n', at);
    // A '\n' behind the NUL belongs to the kept tail, so the line before it is the last. A final
    // '\n' adds no empty line: "a\nb\n" gives the starts 0 and 2, and the loop ends at 4.
    if (end == std::string::npos || end >= textEnd) break;
    at = end + 1;
  }
  auto lineEnd = [&](size_t i) {
    const size_t end = text.find('\n', starts[i]);
    return end == std::string::npos || end > textEnd ? textEnd : end;
  };

  bool inSection = false;
  bool found = false;
  size_t insertAfter = 0;  // the section's last line that is not blank
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t end = lineEnd(i);
    const std::string_view raw(text.data() + starts[i], end - starts[i]);
    const ini_line::Parsed line = ini_line::ParseLine(raw);
    if (line.kind == ini_line::Kind::Section) {
      // Any next header ends the search, even one with the same name, so of two equal sections
      // only the first is edited.
      if (inSection) break;
      inSection = ini_line::Folded(line.name) == wantedSection;
      if (inSection) {
        found = true;
        // The header is the first insertion point, so a section without lines gets its key
        // directly below it.
        insertAfter = i;
      }
      continue;
    }
    if (!inSection) continue;
    if (line.kind == ini_line::Kind::Key && ini_line::Folded(line.name) == wantedKey) {
      // The line keeps its own line end ("\r" before the '\n').
      const bool crlf = !raw.empty() && raw.back() == '\r';
      // The key takes the caller's spelling. The edit shifts the text under starts and raw, so
      // neither may be used after it.
      text.replace(starts[i], raw.size(), entry + (crlf ? "\r" : ""));
      return true;
    }
    // Blank lines before the next header stay behind the new key: adding y=2 to A in
    // "[A]\nx=1\n\n[B]" puts it right after x=1. Comment lines do move the insertion point.
    if (!ini_line::Trim(raw).empty()) insertAfter = i;
  }

  if (found) {
    const size_t end = lineEnd(insertAfter);
    if (end < text.size() && text[end] == '\n') {
      text.insert(end + 1, entry + "\r\n");
    } else {
      // The last line has no '\n' of its own, so the break goes in front of the entry.
      text.insert(end, "\r\n" + entry);
    }
    return true;
  }
  std::string block;
  if (textEnd > 0 && text[textEnd - 1] != '\n') block += "\r\n";
  block += "[" + std::string(section) + "]\r\n" + entry + "\r\n";
  text.insert(textEnd, block);
  return true;
}

bool WriteIniString(const char* path, const char* section, const char* key, const char* value) {
  if (path == nullptr) return false;
  std::string text;
  if (FileExists(path)) {
    std::vector<uint8_t> bytes;
    // An existing file that cannot be read is a failure; taking it as empty would replace its
    // contents with this one key.
    if (!ReadWholeFile(path, bytes)) return false;
    text.assign(bytes.begin(), bytes.end());
  }
  if (!SetIniValueInText(text, section, key, value)) {
    DebugPrintf("WriteIniString: '%s' cannot hold the key '%s' of section '%s'.\n", path,
                key != nullptr ? key : "", section != nullptr ? section : "");
    return false;
  }
  return ReplaceFileContents(path, text.data(), static_cast<uint32_t>(text.size()));
}
