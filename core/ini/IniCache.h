#pragma once
// The snapshot of every "*.ini" file under "data" (sections, keys and values)
// kept in "data/inicache.bin". Start-up loads it, re-reads the ini files that
// changed since it was written (or every ini file when there is no usable
// snapshot) and writes it back when anything was read.
//
// File names, section names and key names are stored in capitals; values
// keep their letter case. "data/inicache.bin", little-endian:
//   u8 version 1; u32 file count; per file in key order: string file key,
//   u32 section count; per section: string name, u32 key count; per key:
//   string key, string value.
// A string is a u32 length that counts a terminating NUL, then the bytes.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

inline constexpr const char* kIniCacheFileName = "data/inicache.bin";
inline constexpr uint8_t kIniCacheVersion = 1;
// The largest image the cache writes.
inline constexpr size_t kIniCacheMaxImage = 20000000;

class CIniCache {
 public:
  using KeyMap = std::map<std::string, std::string>;
  using SectionMap = std::map<std::string, KeyMap>;
  using FileMap = std::map<std::string, SectionMap>;

  // Reads one ini file into the maps under its capitalised path; an entry
  // already there is kept (remove it first to replace it).
  void LoadIniFile(const char* path);
  void RemoveFile(const char* path);
  void Clear();

  // The maps from the bytes after the version byte. False for bytes that do
  // not hold a whole, consistent image; the maps are then empty.
  bool Deserialize(std::span<const uint8_t> bytes);
  // The whole image, version byte included. False (image empty) when it
  // would exceed kIniCacheMaxImage.
  bool Serialize(std::vector<uint8_t>& image) const;

  // The start-up refresh (see above), in the current directory. True when
  // the cache file was written.
  bool Load();

  const FileMap& GetFiles() const { return m_Files; }
  bool IsReady() const { return m_Ready; }
  bool WasReadFromFile() const { return m_ReadFromFile; }

 private:
  bool Write() const;

  bool m_Ready = false;
  bool m_Changed = false;
  bool m_ReadFromFile = false;
  FileMap m_Files;
};

// A capitalised copy: a-z become A-Z, nothing else changes.
std::string MakeUpper(const char* text);

// The process-wide cache.
CIniCache& GetIniCache();
// Start-up: loads and refreshes the process-wide cache.
void LoadIniCache();
