/*
 * Turns the text of an ini file into sections held in memory and answers lookups by name in any
 * ASCII letter case. Load reads the file and hands it to Parse, which fills a list of sections
 * plus maps from folded names to positions; the getters go through those maps. The free functions
 * at the end load and parse the file again on every call.
 */
#include "core/ini/IniReader.h"

#include "core/ini/IniLine.h"
#include "platform/fs/FileSystem.h"

using ini_line::Folded;

// Empties the reader first, so after a failed load the getters find nothing and GetValue gives the
// default.
bool CIniFileReader::Load(const char* path) {
  Parse(std::string_view());
  if (path == nullptr) return false;
  plat::fs::File file;
  if (!file.Open(path, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting)) return false;
  int64_t size = file.Size();
  if (size < 0) return false;
  std::string text(static_cast<size_t>(size), '\0');
  // Cut to the bytes really read, as the read may come up short.
  text.resize(size != 0 ? file.Read(text.data(), text.size()) : 0);
  Parse(text);
  return true;
}

void CIniFileReader::Parse(std::string_view text) {
  m_Sections.clear();
  m_SectionNames.clear();
  m_FirstSection.clear();
  // Text after a NUL byte is not part of a text file.
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);

  Section* current = nullptr;
  while (!text.empty()) {
    size_t end = text.find('\n');
    const ini_line::Parsed line = ini_line::ParseLine(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.kind == ini_line::Kind::Section) {
      // A repeated header gets a section of its own, but m_FirstSection keeps the first, so keys
      // under the repeat are not found by name.
      m_Sections.push_back({std::string(line.name), {}, {}, {}});
      current = &m_Sections.back();
      if (m_FirstSection.emplace(Folded(line.name), m_Sections.size() - 1).second)
        m_SectionNames.emplace_back(line.name);
      continue;
    }
    // Keys before the first header belong to no section and are dropped.
    if (current == nullptr || line.kind != ini_line::Kind::Key) continue;

    std::string_view key = line.name;
    std::string_view value = line.value;
    // One matching pair of quotes is removed, so "a b" in quotes keeps its inner edge spaces; a
    // lone quote stays.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    if (value.size() > kIniMaxValueLength) value = value.substr(0, kIniMaxValueLength);
    // The index is taken before the push below, so it is that of the new entry. For a repeated key
    // the first value wins.
    if (current->firstEntry.emplace(Folded(key), current->entries.size()).second)
      current->keys.emplace_back(key);
    current->entries.push_back({std::string(key), std::string(value)});
  }
}

// The pointer goes into m_Sections and is good only until the next Parse.
const CIniFileReader::Section* CIniFileReader::FindSection(const char* name) const {
  if (name == nullptr) return nullptr;
  auto found = m_FirstSection.find(Folded(name));
  return found != m_FirstSection.end() ? &m_Sections[found->second] : nullptr;
}

std::vector<std::string> CIniFileReader::GetKeyNames(const char* sectionName) const {
  const Section* section = FindSection(sectionName);
  return section != nullptr ? section->keys : std::vector<std::string>();
}

std::string CIniFileReader::GetValue(const char* sectionName, const char* key,
                                     const char* defaultValue) const {
  const Section* section = FindSection(sectionName);
  if (section != nullptr && key != nullptr) {
    auto found = section->firstEntry.find(Folded(key));
    if (found != section->firstEntry.end()) return section->entries[found->second].value;
  }
  std::string fallback = defaultValue != nullptr ? defaultValue : "";
  if (fallback.size() > kIniMaxValueLength) fallback.resize(kIniMaxValueLength);
  return fallback;
}

std::vector<std::string> GetIniSectionNames(const char* path) {
  CIniFileReader reader;
  reader.Load(path);
  return reader.GetSectionNames();
}

std::vector<std::string> GetIniKeyNames(const char* path, const char* section) {
  CIniFileReader reader;
  reader.Load(path);
  return reader.GetKeyNames(section);
}

std::string GetIniString(const char* path, const char* section, const char* key, const char* defaultValue) {
  CIniFileReader reader;
  reader.Load(path);
  return reader.GetValue(section, key, defaultValue);
}
