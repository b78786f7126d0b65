#pragma once
// One file or folder the update server lists in its version file, and the
// reader of that file: a 16-byte header (magic, entry count, body size,
// CRC-32 of the body) and one bzip2 stream holding the entries, each a
// backslash-separated name below the install folder ended by a NUL byte,
// then its size (negative for a folder) and its CRC-32.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CVersionEntry {
 public:
  void SetName(const char* name) { m_Name = name != nullptr ? name : ""; }
  const std::string& GetName() const { return m_Name; }
  bool IsFolder() const { return m_Size < 0; }

  std::string m_Name;
  uint32_t m_Crc = 0;
  int32_t m_Size = 0;
};

inline constexpr uint32_t kVersionMagic = 0x9A01B210u;
// A body larger than this is refused before anything is allocated for it.
inline constexpr uint32_t kMaxVersionBody = 256u * 1024u * 1024u;

// True for a name that stays below the install folder wherever it is used:
// not empty, not absolute, no drive colon, no empty, "." or ".." element,
// either separator. A folder's name may end in one separator.
bool IsConfinedEntryName(const std::string& name, bool folder);

// Reads the entries of a whole version file. False (and no entries) for a bad
// magic, a file shorter than its header, a body over the cap, a bzip2 stream
// that fails or ends before the body is filled, a CRC that differs, entries
// that run past the body, or a name that would leave the install folder.
bool ReadVersionFile(const uint8_t* bytes, size_t size, std::vector<std::unique_ptr<CVersionEntry>>& entries);

// The entries of a decompressed body, each within the body's bytes; false
// when the count runs past them or a name is not confined.
bool ParseVersionEntries(const uint8_t* body, std::vector<std::unique_ptr<CVersionEntry>>& entries,
                         int32_t count, uint32_t rawSize);
