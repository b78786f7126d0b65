#pragma once
// The chunked archive: numbered blobs behind a fixed directory in one file,
// the container of the game's generated caches (terrain, textures, meshes,
// lightmaps, decorations).
//
// Layout, all words unsigned 32-bit little-endian, offsets from the start of
// the file:
//   header   {version (written as 1, never checked), count}
//   count directory entries of 76 bytes {name[64], index, offset, size}
//   the chunks' bytes, entry 0's first, each directly after the previous one
// A chunk is addressed by its position in the directory; a size of 0 marks an
// empty slot.
//
// Reads go through the one-file read cache (FileUtils.h), so looking up the
// directory and reading a chunk of a small archive cost one disk read.

#include <cstdint>
#include <memory>
#include <string>

#pragma pack(push, 1)
struct CChunkFileHeader {
  uint32_t m_Version;
  uint32_t m_Count;
};

struct CChunkFileEntry {
  char m_Name[64];    // NUL-terminated, at most 63 characters; empty when unnamed
  uint32_t m_Index;   // the entry's own position
  uint32_t m_Offset;  // absolute file offset of the chunk's bytes
  uint32_t m_Size;    // 0 for an empty slot
};
#pragma pack(pop)

static_assert(sizeof(CChunkFileHeader) == 8, "archive header is 8 bytes on disk");
static_assert(sizeof(CChunkFileEntry) == 76, "directory entry is 76 bytes on disk");

inline constexpr uint32_t kChunkFileVersion = 1;
inline constexpr uint32_t kChunkNameLength = 63;

// A file name with a chunk index: -1 names the whole file, read and written
// as one blob without any archive structure.
class CChunkFileRef {
 public:
  void Set(const char* fileName, int32_t chunkIndex);

  // The chunk's bytes (or the whole file's), followed by a NUL when they end
  // the file, or null. Give the result back with ReleaseFileBuffer; it may
  // point into the one-file cache and then lasts until the next read through
  // it. A chunk index at or beyond the archive's count, or a directory entry
  // that points outside the file, answers null with a log line.
  uint8_t* Read(uint32_t* outSize = nullptr) const;

  // Writes the bytes as the whole file, or as this chunk of the archive (the
  // whole archive is rewritten). The caller keeps its data.
  void Write(const void* data, uint32_t size) const;

  // The chunk's data offset from its directory entry; 0 for the whole file or
  // when the directory cannot be read.
  uint32_t GetOffset() const;

  // A copy of the chunk's name; null for the whole file or when the directory
  // cannot be read.
  std::unique_ptr<char[]> GetName() const;

  const std::string& GetFileName() const { return m_FileName; }
  int32_t GetChunkIndex() const { return m_ChunkIndex; }
  bool IsSet() const { return m_IsSet; }

 private:
  std::string m_FileName;
  int32_t m_ChunkIndex = -1;
  bool m_IsSet = false;
};

// The archive's count; 0 (with "Bad File Get Size!" in the log) when the file
// is missing or shorter than its header.
uint32_t GetChunkCount(const char* fileName);

// Writes any number of chunks in one rewrite of the archive: every list holds
// one element per chunk (names may be null for none); the indices of one call
// differ. Missing slots in front of a new index become empty slots; old chunks
// that cannot be read in full become empty slots too. The archive is written
// under a temporary name and renamed, so a failure leaves the old one intact.
// False when nothing was written.
bool RewriteChunkArchive(const char* fileName, uint32_t chunkCount, const void* const* data,
                         const uint32_t* sizes, const uint32_t* indices, const char* const* names = nullptr);

// As RewriteChunkArchive, but the archive holds only the given chunks (and
// empty slots in front of them) whatever the file held before: for tools that
// make an archive from nothing, where a missing old file is no load failure.
bool WriteChunkArchive(const char* fileName, uint32_t chunkCount, const void* const* data,
                       const uint32_t* sizes, const uint32_t* indices, const char* const* names = nullptr);
