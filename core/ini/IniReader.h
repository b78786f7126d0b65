#pragma once
// Reader of ini-style files: "[Section]" lines and "key = value" lines below
// them. It answers the three questions the game asks of an ini file, with the
// answers the classic profile-string services give:
// - all section names, in file order;
// - all key names of a section, in file order;
// - the value of a key, or a default when the section or key is absent.
// Section and key names match without regard to letter case; of two equal
// keys in a section the first wins, and of two equal sections the first is
// the one asked about. Values lose the blanks around them and one pair of
// enclosing quotes, and are cut to 2,047 characters. Lines starting with ";"
// are comments; a line without "=" is a key with an empty value.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

inline constexpr size_t kIniMaxValueLength = 2047;

class CIniFileReader {
 public:
  CIniFileReader() = default;

  // Reads the file; false (and no sections) when it cannot be read.
  bool Load(const char* path);
  // Takes the text of a file.
  void Parse(std::string_view text);

  const std::vector<std::string>& GetSectionNames() const { return m_SectionNames; }
  // Empty when there is no such section.
  std::vector<std::string> GetKeyNames(const char* section) const;
  std::string GetValue(const char* section, const char* key, const char* defaultValue) const;

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    // Keys in file order, first spelling only, and where each one's first
    // entry lies (keyed by the capitalised name).
    std::vector<std::string> keys;
    std::vector<Entry> entries;
    std::unordered_map<std::string, size_t> firstEntry;
  };

  const Section* FindSection(const char* name) const;

  std::vector<Section> m_Sections;
  std::vector<std::string> m_SectionNames;
  // The first section of each capitalised name.
  std::unordered_map<std::string, size_t> m_FirstSection;
};

// One-shot forms that read the file on each call.
std::vector<std::string> GetIniSectionNames(const char* path);
std::vector<std::string> GetIniKeyNames(const char* path, const char* section);
std::string GetIniString(const char* path, const char* section, const char* key, const char* defaultValue);
