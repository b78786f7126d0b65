#include "core/files/ChunkFile.h"

#include <cstring>
#include <vector>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "platform/fs/FileSystem.h"

namespace {

constexpr uint64_t kHeaderSize = sizeof(CChunkFileHeader);
constexpr uint64_t kEntrySize = sizeof(CChunkFileEntry);
// Offsets and sizes are 32-bit words: no archive can be larger.
constexpr uint64_t kMaxArchiveSize = UINT32_MAX;

uint32_t LoadWord(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void StoreWord(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
  bytes[2] = static_cast<uint8_t>(value >> 16);
  bytes[3] = static_cast<uint8_t>(value >> 24);
}

uint64_t DirectoryEnd(uint64_t count) {
  return kHeaderSize + kEntrySize * count;
}

// Decodes one 76-byte directory entry; the name always ends in a NUL, even
// when the file's bytes do not.
CChunkFileEntry DecodeEntry(const uint8_t* bytes) {
  CChunkFileEntry entry;
  std::memcpy(entry.m_Name, bytes, sizeof(entry.m_Name));
  entry.m_Name[kChunkNameLength] = '\0';
  entry.m_Index = LoadWord(bytes + 64);
  entry.m_Offset = LoadWord(bytes + 68);
  entry.m_Size = LoadWord(bytes + 72);
  return entry;
}

void LogBeyondCount(const char* fileName, int32_t index, uint32_t count) {
  DebugPrintf("CChunkFileRef: Chunk %d is beyond the %u chunks of %s!\n", index, count, fileName);
}

void LogDirectoryTooLong(const char* fileName, uint32_t count) {
  DebugPrintf("CChunkFileRef: Directory of %s claims %u chunks, more than the file holds!\n", fileName,
              count);
}

void LogChunkOutside(const char* fileName, int32_t index) {
  DebugPrintf("CChunkFileRef: Chunk %d of %s lies outside the file!\n", index, fileName);
}

// The directory entry of a chunk, read straight from the file without the
// read cache. Checks the index against the count and the count against the
// file's bytes; false (after a log line) when anything does not fit.
bool ReadEntryDirect(const char* fileName, int32_t index, CChunkFileEntry* entry, uint64_t* fileSize) {
  plat::fs::File file;
  if (!file.Open(fileName, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting)) {
    ReportLoadError(fileName);
    return false;
  }
  int64_t size = file.Size();
  uint8_t header[kHeaderSize];
  if (size < static_cast<int64_t>(kHeaderSize) || file.Read(header, sizeof(header)) != sizeof(header)) {
    DebugPrintf("Bad File Get Size! %s, %d\n", fileName, static_cast<int>(kHeaderSize));
    return false;
  }
  uint32_t count = LoadWord(header + 4);
  if (static_cast<uint32_t>(index) >= count) {
    LogBeyondCount(fileName, index, count);
    return false;
  }
  if (DirectoryEnd(count) > static_cast<uint64_t>(size)) {
    LogDirectoryTooLong(fileName, count);
    return false;
  }
  uint8_t bytes[kEntrySize];
  if (!file.Seek(DirectoryEnd(static_cast<uint32_t>(index))) ||
      file.Read(bytes, sizeof(bytes)) != sizeof(bytes)) {
    DebugPrintf("Bad Seek Position! %s, %d\n", fileName,
                static_cast<int>(DirectoryEnd(static_cast<uint32_t>(index))));
    return false;
  }
  *entry = DecodeEntry(bytes);
  *fileSize = static_cast<uint64_t>(size);
  return true;
}

// One slot of the directory while an archive is rebuilt in memory.
struct Slot {
  char name[64] = {};
  uint32_t size = 0;
  const uint8_t* data = nullptr;  // into the old image or the caller's data
};

// Reads the old archive whole (the new image is built in memory anyway) and
// turns its directory into slots. Entries the file does not hold, and chunks
// whose bytes it does not hold in full, become empty slots: carrying a size
// without the bytes behind it would shift every later chunk.
// False only for a file too large to be an archive at all, which is left
// alone rather than overwritten.
bool ReadOldArchive(const char* fileName, std::vector<uint8_t>& image, std::vector<Slot>& slots) {
  plat::fs::File file;
  if (!file.Open(fileName, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting)) {
    ReportLoadError(fileName);
    return true;
  }
  int64_t size = file.Size();
  if (size < static_cast<int64_t>(kHeaderSize)) return true;
  if (static_cast<uint64_t>(size) > kMaxArchiveSize) {
    DebugPrintf("RewriteChunkArchive: %s is too large to be an archive!\n", fileName);
    return false;
  }
  image.resize(static_cast<size_t>(size));
  image.resize(file.Read(image.data(), image.size()));
  if (image.size() < kHeaderSize) return true;

  uint32_t count = LoadWord(image.data() + 4);
  uint64_t held = (image.size() - kHeaderSize) / kEntrySize;
  if (count > held) {
    LogDirectoryTooLong(fileName, count);
    count = static_cast<uint32_t>(held);
  }
  slots.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    CChunkFileEntry entry = DecodeEntry(image.data() + DirectoryEnd(i));
    if (entry.m_Size != 0 && static_cast<uint64_t>(entry.m_Offset) + entry.m_Size > image.size()) {
      DebugPrintf("RewriteChunkArchive: Chunk %u of %s cannot be read in full, left empty!\n", i, fileName);
      continue;
    }
    std::memcpy(slots[i].name, entry.m_Name, sizeof(slots[i].name));
    slots[i].size = entry.m_Size;
    slots[i].data = entry.m_Size != 0 ? image.data() + entry.m_Offset : nullptr;
  }
  return true;
}

}  // namespace

void CChunkFileRef::Set(const char* fileName, int32_t chunkIndex) {
  m_FileName = fileName != nullptr ? fileName : "";
  m_ChunkIndex = chunkIndex;
  m_IsSet = true;
}

uint8_t* CChunkFileRef::Read(uint32_t* outSize) const {
  const char* name = m_FileName.c_str();
  if (m_ChunkIndex == -1) return ReadFileRange(name, outSize, 0, UINT32_MAX);
  if (m_ChunkIndex < 0) {
    LogBeyondCount(name, m_ChunkIndex, 0);
    return nullptr;
  }

  // Header first, then the whole directory: a small archive is cached by the
  // first read, so both and the chunk itself come from one disk read.
  uint32_t got = 0;
  uint8_t* header = ReadFileRange(name, &got, 0, kHeaderSize);
  if (header == nullptr) return nullptr;
  if (got < kHeaderSize) {
    ReleaseFileBuffer(header);
    DebugPrintf("Bad File Get Size! %s, %d\n", name, static_cast<int>(kHeaderSize));
    return nullptr;
  }
  uint32_t count = LoadWord(header + 4);
  ReleaseFileBuffer(header);
  uint32_t index = static_cast<uint32_t>(m_ChunkIndex);
  if (index >= count) {
    LogBeyondCount(name, m_ChunkIndex, count);
    return nullptr;
  }
  uint64_t directoryEnd = DirectoryEnd(count);
  if (directoryEnd > kMaxArchiveSize) {
    LogDirectoryTooLong(name, count);
    return nullptr;
  }
  uint8_t* directory = ReadFileRange(name, &got, 0, static_cast<uint32_t>(directoryEnd));
  if (directory == nullptr) return nullptr;
  if (got < directoryEnd) {
    ReleaseFileBuffer(directory);
    LogDirectoryTooLong(name, count);
    return nullptr;
  }
  CChunkFileEntry entry = DecodeEntry(directory + DirectoryEnd(index));
  ReleaseFileBuffer(directory);

  uint8_t* data = ReadFileRange(name, &got, entry.m_Offset, entry.m_Size);
  if (data == nullptr) {
    LogChunkOutside(name, m_ChunkIndex);
    return nullptr;
  }
  if (got != entry.m_Size) {
    ReleaseFileBuffer(data);
    LogChunkOutside(name, m_ChunkIndex);
    return nullptr;
  }
  if (outSize != nullptr) *outSize = got;
  return data;
}

void CChunkFileRef::Write(const void* data, uint32_t size) const {
  const char* name = m_FileName.c_str();
  if (m_FileName.empty() || data == nullptr) return;
  if (m_ChunkIndex == -1) {
    WriteFileChecked(name, data, size, 0, true, true);
    return;
  }
  if (m_ChunkIndex < 0) {
    LogBeyondCount(name, m_ChunkIndex, 0);
    return;
  }
  uint32_t index = static_cast<uint32_t>(m_ChunkIndex);
  RewriteChunkArchive(name, 1, &data, &size, &index, nullptr);
}

uint32_t CChunkFileRef::GetOffset() const {
  if (m_ChunkIndex < 0) return 0;
  CChunkFileEntry entry;
  uint64_t fileSize = 0;
  if (!ReadEntryDirect(m_FileName.c_str(), m_ChunkIndex, &entry, &fileSize)) return 0;
  if (static_cast<uint64_t>(entry.m_Offset) + entry.m_Size > fileSize) {
    LogChunkOutside(m_FileName.c_str(), m_ChunkIndex);
    return 0;
  }
  return entry.m_Offset;
}

std::unique_ptr<char[]> CChunkFileRef::GetName() const {
  if (m_ChunkIndex < 0) return nullptr;
  CChunkFileEntry entry;
  uint64_t fileSize = 0;
  if (!ReadEntryDirect(m_FileName.c_str(), m_ChunkIndex, &entry, &fileSize)) return nullptr;
  size_t length = std::strlen(entry.m_Name);
  auto copy = std::make_unique<char[]>(length + 1);
  std::memcpy(copy.get(), entry.m_Name, length + 1);
  return copy;
}

uint32_t GetChunkCount(const char* fileName) {
  uint32_t got = 0;
  uint8_t* header = ReadFileRange(fileName, &got, 0, kHeaderSize);
  if (header == nullptr || got < kHeaderSize) {
    ReleaseFileBuffer(header);
    DebugPrintf("Bad File Get Size! %s, %d\n", fileName != nullptr ? fileName : "",
                static_cast<int>(kHeaderSize));
    return 0;
  }
  uint32_t count = LoadWord(header + 4);
  ReleaseFileBuffer(header);

  // A count the file cannot hold would send callers through millions of
  // reads that all fail: it is refused here.
  uint64_t directoryEnd = DirectoryEnd(count);
  if (directoryEnd > kMaxArchiveSize) {
    LogDirectoryTooLong(fileName, count);
    return 0;
  }
  uint8_t* directory = ReadFileRange(fileName, &got, 0, static_cast<uint32_t>(directoryEnd));
  if (directory == nullptr) return 0;
  ReleaseFileBuffer(directory);
  if (got < directoryEnd) {
    LogDirectoryTooLong(fileName, count);
    return 0;
  }
  return count;
}

namespace {

// The rewrite, with or without the chunks of the old archive.
bool WriteArchive(const char* fileName, uint32_t chunkCount, const void* const* data, const uint32_t* sizes,
                  const uint32_t* indices, const char* const* names, bool keepOld) {
  if (fileName == nullptr || fileName[0] == '\0') return false;
  if (chunkCount != 0 && (data == nullptr || sizes == nullptr || indices == nullptr)) {
    DebugPrintf("RewriteChunkArchive: Missing chunk lists for %s!\n", fileName);
    return false;
  }
  // Every new index must leave room for the directory within 32-bit offsets.
  uint64_t maxIndex = (kMaxArchiveSize - kHeaderSize) / kEntrySize - 1;
  for (uint32_t k = 0; k < chunkCount; ++k) {
    if (indices[k] > maxIndex || (data[k] == nullptr && sizes[k] != 0)) {
      DebugPrintf("RewriteChunkArchive: Bad chunk %u (index %u, size %u) for %s!\n", k, indices[k], sizes[k],
                  fileName);
      return false;
    }
  }

  std::vector<uint8_t> oldImage;
  std::vector<Slot> slots;
  if (keepOld && !ReadOldArchive(fileName, oldImage, slots)) return false;

  for (uint32_t k = 0; k < chunkCount; ++k) {
    if (slots.size() <= indices[k]) slots.resize(static_cast<size_t>(indices[k]) + 1);
    Slot& slot = slots[indices[k]];
    slot.size = sizes[k];
    slot.data = static_cast<const uint8_t*>(data[k]);
    if (names != nullptr) {
      std::memset(slot.name, 0, sizeof(slot.name));
      if (names[k] != nullptr) std::strncpy(slot.name, names[k], kChunkNameLength);
    }
  }

  uint64_t total = DirectoryEnd(slots.size());
  for (const Slot& slot : slots) total += slot.size;
  if (total > kMaxArchiveSize) {
    DebugPrintf("RewriteChunkArchive: %s would grow beyond 4 GB!\n", fileName);
    return false;
  }

  std::vector<uint8_t> image(static_cast<size_t>(total), 0);
  StoreWord(image.data(), kChunkFileVersion);
  StoreWord(image.data() + 4, static_cast<uint32_t>(slots.size()));
  uint64_t offset = DirectoryEnd(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    uint8_t* entry = image.data() + DirectoryEnd(i);
    size_t nameLength = strnlen(slots[i].name, kChunkNameLength);
    std::memcpy(entry, slots[i].name, nameLength);
    StoreWord(entry + 64, static_cast<uint32_t>(i));
    StoreWord(entry + 68, static_cast<uint32_t>(offset));
    StoreWord(entry + 72, slots[i].size);
    if (slots[i].size != 0) std::memcpy(image.data() + offset, slots[i].data, slots[i].size);
    offset += slots[i].size;
  }

  char folder[1024];
  GetPathFolder(fileName, folder, sizeof(folder));
  if (!FileExists(folder)) plat::fs::CreateDirectory(folder);
  return ReplaceFileContents(fileName, image.data(), static_cast<uint32_t>(image.size()));
}

}  // namespace

bool RewriteChunkArchive(const char* fileName, uint32_t chunkCount, const void* const* data,
                         const uint32_t* sizes, const uint32_t* indices, const char* const* names) {
  return WriteArchive(fileName, chunkCount, data, sizes, indices, names, true);
}

bool WriteChunkArchive(const char* fileName, uint32_t chunkCount, const void* const* data,
                       const uint32_t* sizes, const uint32_t* indices, const char* const* names) {
  return WriteArchive(fileName, chunkCount, data, sizes, indices, names, false);
}
