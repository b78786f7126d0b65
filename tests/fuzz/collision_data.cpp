// Feeds arbitrary bytes to the path grid's collision cache reader. The first
// byte picks the grid's size and, with its top bit, whether the rest is the
// whole file or only its records (then headed by the version, the grid's key
// and the records' checksum, so that the records' reader is reached); a cache
// that is taken must hold four masks of exactly that size whose bits can all
// be read, and write back to the bytes it was read from.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/files/ByteFields.h"
#include "core/files/Crc32.h"
#include "units/GameGrid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > UINT32_MAX) return 0;
  CGameGrid grid;
  grid.m_Columns = 1 + (data[0] & 3);
  grid.m_Rows = 1 + ((data[0] >> 2) & 3);
  grid.m_SquareSize = (data[0] & 0x10) != 0 ? 16 : 1;
  std::vector<uint8_t> file(data + 1, data + size);
  if ((data[0] & 0x80) != 0) {
    std::vector<uint8_t> head;
    bytefields::PutU32(head, CPathGrid::kCollisionVersion);
    bytefields::PutU32(head, grid.m_CollisionKey);
    bytefields::PutU32(head, Crc32Update(0, file.data(), int32_t(file.size())));
    file.insert(file.begin(), head.begin(), head.end());
  }
  if (!grid.ReadCollisionData(file.data(), uint32_t(file.size()))) return 0;
  const int32_t width = grid.m_Columns * grid.m_SquareSize, height = grid.m_Rows * grid.m_SquareSize;
  volatile int sum = 0;
  for (const PathBitMask* mask :
       {&grid.m_Unbuildable, &grid.m_Unwalkable, &grid.m_CameraBounds, &grid.m_Obstacles}) {
    if (mask->width != width || mask->height != height) __builtin_trap();
    for (int32_t y = -1; y <= height; ++y)
      for (int32_t x = -1; x <= width; ++x) sum = sum + PathBitMaskTestBit(*mask, x, y, true);
    PathBlock block;
    ExtractBlock(block, *mask, width - 8, height - 8);
  }
  std::vector<uint8_t> image(file.begin(), file.begin() + 12);
  grid.m_Unbuildable.Write(image);
  grid.m_Unwalkable.Write(image);
  grid.m_CameraBounds.Write(image);
  grid.m_Obstacles.Write(image);
  if (image.size() > file.size()) __builtin_trap();
  // Every byte but the record versions (ignored on reading, written as 1)
  // comes back.
  const size_t record = 14 + grid.m_Unbuildable.bytes.size();
  for (size_t i = 0; i < image.size(); ++i) {
    const bool recordVersion = i >= 12 && (i - 12) % record < 4;
    if (!recordVersion && image[i] != file[i]) {
      fprintf(stderr, "at %zu: %d vs %d\n", i, image[i], file[i]);
      __builtin_trap();
    }
  }
  return 0;
}
