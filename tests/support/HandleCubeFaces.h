#pragma once
// Cube-map faces as a fake renderer keeps them in an archive: one 4-byte
// chunk a face (the map's handle), six from the reference's chunk on.

#include <cstdint>

#include "core/files/ChunkFile.h"
#include "core/files/FileUtils.h"

namespace vntest {

inline bool SaveHandleFaces(int32_t entry, const CChunkFileRef& ref) {
  const uint32_t word = uint32_t(entry);
  const void* data[6];
  uint32_t sizes[6], indices[6];
  for (uint32_t f = 0; f < 6; ++f) {
    data[f] = &word;
    sizes[f] = 4;
    indices[f] = uint32_t(ref.GetChunkIndex()) + f;
  }
  return RewriteChunkArchive(ref.GetFileName().c_str(), 6, data, sizes, indices);
}

// True when all six faces are there, four bytes each.
inline bool LoadHandleFaces(const CChunkFileRef& ref) {
  for (int32_t f = 0; f < 6; ++f) {
    CChunkFileRef face;
    face.Set(ref.GetFileName().c_str(), ref.GetChunkIndex() + f);
    uint32_t size = 0;
    uint8_t* bytes = face.Read(&size);
    const bool whole = bytes != nullptr && size == 4;
    if (bytes != nullptr) ReleaseFileBuffer(bytes);
    if (!whole) return false;
  }
  return true;
}

}  // namespace vntest
