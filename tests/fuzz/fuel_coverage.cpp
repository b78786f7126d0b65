// Fuzz target: the fuel-coverage cache reader. The first byte picks the grid
// the fire expects: either the one the cache's own header names (so that the
// cell copy is reached) or a small fixed grid; and whether the file's last
// four bytes are made its checksum (so that the checks after it are reached).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/files/Crc32.h"
#include "fire/FuelMatrix.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  std::vector<uint8_t> file(data + 1, data + size);
  if ((mode & 2) != 0 && file.size() >= CFuelMatrix::kTrailerSize && file.size() < 0x7FFFFFFF) {
    const size_t body = file.size() - CFuelMatrix::kTrailerSize;
    const uint32_t sum = Crc32Update(0, file.data(), int32_t(body));
    std::memcpy(file.data() + body, &sum, 4);
  }
  const uint8_t* cache = file.data();
  const size_t cacheSize = file.size();

  FuelGridShape shape{4, 3, 0.0f, 0.0f, 2.0f};
  if ((mode & 1) != 0 && cacheSize >= CFuelMatrix::kHeaderSize) {
    uint32_t width, height;
    std::memcpy(&width, cache + 8, 4);
    std::memcpy(&height, cache + 12, 4);
    std::memcpy(&shape.m_OriginX, cache + 16, 4);
    std::memcpy(&shape.m_OriginY, cache + 20, 4);
    std::memcpy(&shape.m_CellSize, cache + 24, 4);
    // A grid the fire could have; larger headers are refused as stale.
    shape.m_Width = width <= 64 ? width : 64;
    shape.m_Height = height <= 64 ? height : 64;
  }

  CFuelMatrix matrix(shape.m_Width, shape.m_Height, shape.m_OriginX, shape.m_OriginY, shape.m_CellSize);
  uint32_t crc = 0;
  if (!matrix.ReadCache(cache, cacheSize, shape, &crc)) return 0;

  // A cache that was taken describes the grid and holds every cell: reading
  // any point is safe and writing it back gives the same bytes.
  volatile uint32_t sum = 0;
  const float probes[] = {-1e30f, -1.0f, 0.0f, 3.5f, 1e30f};
  for (float x : probes) {
    for (float y : probes) {
      sum = sum + matrix.GetCell(x, y, 0).m_Coverage + matrix.GetCell(x, y, 1).m_Top;
    }
  }
  // The inverse cell size is written as computed, and with it the checksum
  // over the header: both may differ from the file's; the written checksum
  // must fit what was written.
  std::vector<uint8_t> written = matrix.Serialize();
  const size_t body = cacheSize - CFuelMatrix::kTrailerSize;
  uint32_t writtenSum;
  std::memcpy(&writtenSum, written.data() + body, 4);
  if (written.size() != cacheSize || std::memcmp(written.data(), cache, 28) != 0 ||
      std::memcmp(written.data() + 32, cache + 32, body - 32) != 0 ||
      writtenSum != Crc32Update(0, written.data(), int32_t(body))) {
    __builtin_trap();
  }
  return 0;
}
