#include "core/ini/IniCache.h"

#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "core/ini/IniReader.h"
#include "core/resources/ResourceTable.h"
#include "platform/fs/FileSystem.h"

namespace {

// Reads bytes of the image, never past its end; any overrun marks the image
// bad and every later read fails too.
class ImageReader {
 public:
  explicit ImageReader(std::span<const uint8_t> bytes) : m_Bytes(bytes) {}

  bool ReadU32(uint32_t& out) {
    if (!m_Good || m_Bytes.size() - m_At < 4) return Fail();
    out = static_cast<uint32_t>(m_Bytes[m_At]) | static_cast<uint32_t>(m_Bytes[m_At + 1]) << 8 |
          static_cast<uint32_t>(m_Bytes[m_At + 2]) << 16 | static_cast<uint32_t>(m_Bytes[m_At + 3]) << 24;
    m_At += 4;
    return true;
  }

  // A length-prefixed string whose length counts its NUL.
  bool ReadString(std::string& out) {
    uint32_t length = 0;
    if (!ReadU32(length)) return false;
    if (length == 0 || length > m_Bytes.size() - m_At) return Fail();
    const char* text = reinterpret_cast<const char*>(m_Bytes.data() + m_At);
    if (text[length - 1] != '\0') return Fail();
    out.assign(text, std::strlen(text));
    m_At += length;
    return true;
  }

  // Whether count items of at least minSize bytes each can still follow; a
  // count the bytes cannot hold is rejected before any item is read.
  bool CanHold(uint32_t count, size_t minSize) {
    if (!m_Good || count > (m_Bytes.size() - m_At) / minSize) return Fail();
    return true;
  }

  bool AtEnd() const { return m_Good && m_At == m_Bytes.size(); }

 private:
  bool Fail() {
    m_Good = false;
    return false;
  }

  std::span<const uint8_t> m_Bytes;
  size_t m_At = 0;
  bool m_Good = true;
};

// Smallest encodings: a string is 5 bytes (length and NUL), a key 10, a
// section 9 (name and key count), a file 9.
constexpr size_t kMinString = 5;
constexpr size_t kMinKey = 2 * kMinString;
constexpr size_t kMinSection = kMinString + 4;
constexpr size_t kMinFile = kMinString + 4;

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutString(std::vector<uint8_t>& out, const std::string& text) {
  // A NUL inside a name or value would end it on reading: store what a
  // reader will see.
  size_t length = std::strlen(text.c_str());
  PutU32(out, static_cast<uint32_t>(length + 1));
  out.insert(out.end(), text.c_str(), text.c_str() + length + 1);
}

}  // namespace

std::string MakeUpper(const char* text) {
  std::string out = text != nullptr ? text : "";
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return out;
}

void CIniCache::LoadIniFile(const char* path) {
  if (path == nullptr) return;
  CIniFileReader reader;
  reader.Load(path);
  SectionMap sections;
  for (const std::string& sectionName : reader.GetSectionNames()) {
    KeyMap keys;
    for (const std::string& key : reader.GetKeyNames(sectionName.c_str())) {
      keys.emplace(MakeUpper(key.c_str()), reader.GetValue(sectionName.c_str(), key.c_str(), ""));
    }
    sections.emplace(MakeUpper(sectionName.c_str()), std::move(keys));
  }
  m_Files.emplace(MakeUpper(path), std::move(sections));
}

void CIniCache::RemoveFile(const char* path) {
  if (path != nullptr) m_Files.erase(MakeUpper(path));
}

void CIniCache::Clear() {
  m_Files.clear();
}

bool CIniCache::Deserialize(std::span<const uint8_t> bytes) {
  Clear();
  ImageReader in(bytes);
  uint32_t fileCount = 0;
  bool good = in.ReadU32(fileCount) && in.CanHold(fileCount, kMinFile);
  for (uint32_t f = 0; good && f < fileCount; ++f) {
    std::string fileKey;
    uint32_t sectionCount = 0;
    good = in.ReadString(fileKey) && in.ReadU32(sectionCount) && in.CanHold(sectionCount, kMinSection);
    SectionMap& sections = m_Files[fileKey];
    for (uint32_t s = 0; good && s < sectionCount; ++s) {
      std::string sectionKey;
      uint32_t keyCount = 0;
      good = in.ReadString(sectionKey) && in.ReadU32(keyCount) && in.CanHold(keyCount, kMinKey);
      KeyMap& keys = sections[sectionKey];
      for (uint32_t k = 0; good && k < keyCount; ++k) {
        std::string key;
        std::string value;
        good = in.ReadString(key) && in.ReadString(value);
        if (good) keys.emplace(std::move(key), std::move(value));
      }
    }
  }
  // Bytes behind the last file mean the counts do not describe the file.
  if (!good || !in.AtEnd()) {
    Clear();
    return false;
  }
  return true;
}

bool CIniCache::Serialize(std::vector<uint8_t>& image) const {
  image.clear();
  image.push_back(kIniCacheVersion);
  PutU32(image, static_cast<uint32_t>(m_Files.size()));
  for (const auto& [fileKey, sections] : m_Files) {
    PutString(image, fileKey);
    PutU32(image, static_cast<uint32_t>(sections.size()));
    for (const auto& [sectionKey, keys] : sections) {
      PutString(image, sectionKey);
      PutU32(image, static_cast<uint32_t>(keys.size()));
      for (const auto& [key, value] : keys) {
        PutString(image, key);
        PutString(image, value);
      }
      if (image.size() > kIniCacheMaxImage) {
        DebugPrintf("CIniCache: image exceeds %u bytes, not written\n",
                    static_cast<unsigned>(kIniCacheMaxImage));
        image.clear();
        return false;
      }
    }
  }
  return image.size() <= kIniCacheMaxImage;
}

bool CIniCache::Write() const {
  std::vector<uint8_t> image;
  if (!Serialize(image)) return false;
  if (!plat::fs::IsDirectory("data/")) plat::fs::CreateDirectory("data/");
  // ReplaceFileContents writes beside the old file and renames, so a failed
  // write keeps the previous cache; it reports a file it cannot create.
  return ReplaceFileContents(kIniCacheFileName, image.data(), static_cast<uint32_t>(image.size()));
}

bool CIniCache::Load() {
  m_Changed = false;
  m_ReadFromFile = false;
  Clear();

  plat::fs::File file;
  if (!file.Open(kIniCacheFileName, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting)) {
    // No cache yet (a first start) is no fault: it is built below. One that
    // is there but cannot be read is.
    if (plat::fs::Exists(kIniCacheFileName)) ReportLoadError(kIniCacheFileName);
  } else {
    int64_t size = file.Size();
    std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
    size_t got = bytes.empty() ? 0 : file.Read(bytes.data(), bytes.size());
    file.Close();
    bytes.resize(got);
    if (!bytes.empty() && bytes[0] == kIniCacheVersion) {
      if (Deserialize(std::span<const uint8_t>(bytes).subspan(1))) {
        m_ReadFromFile = true;
      } else {
        DebugPrintf("CIniCache: %s is damaged, rebuilding it\n", kIniCacheFileName);
      }
    }
  }
  m_Ready = true;

  if (!m_ReadFromFile) {
    std::vector<std::string> files;
    ScanDirectory("data", "*.ini", files, true);
    for (const std::string& path : files) LoadIniFile(path.c_str());
  } else {
    uint64_t cacheTime = 0;
    plat::fs::GetLastWriteTime(kIniCacheFileName, &cacheTime);
    std::vector<CFindRecord> found;
    ScanDirectoryFindData("data", "*.ini", found, true);
    bool anyNewer = false;
    for (const CFindRecord& record : found) {
      if (record.m_LastWriteTime <= cacheTime) continue;
      RemoveFile(record.m_Path.c_str());
      LoadIniFile(record.m_Path.c_str());
      anyNewer = true;
    }
    if (!anyNewer) return false;
  }
  return Write();
}

CIniCache& GetIniCache() {
  static CIniCache cache;
  return cache;
}

void LoadIniCache() {
  GetIniCache().Load();
}
