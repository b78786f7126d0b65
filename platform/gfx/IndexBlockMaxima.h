#pragma once
// The largest index of each block of 256 indices of an index buffer. A draw
// must not reach beyond the vertices bound, and checking every index of every
// draw costs more than the rest of the draw; with the block maxima a draw
// compares one number per 256 indices and reads indices only in a block
// whose maximum is too large (where its range may end inside the block).
// One maximum for the whole buffer would not do: sources append to shared
// buffers, and a draw of small meshes would be refused for a large one.

#include <cstdint>
#include <vector>

namespace plat::gfx {

class IndexBlockMaxima {
 public:
  static constexpr uint32_t kBlockIndices = 256;

  // For a buffer of `bytes` bytes of indices of `indexSize` (2 or 4) bytes,
  // all zero.
  void Reset(uint32_t bytes, uint32_t indexSize);
  // After bytes [byteOffset, byteOffset + byteCount) of `data` (the whole
  // buffer) changed: recomputes the blocks they touch.
  void Update(const uint8_t* data, uint32_t byteOffset, uint32_t byteCount);
  // Whether every index of [first, first + count) is below `limit`; the
  // first index that is not goes to *bad. The range lies inside the buffer.
  bool AllBelow(const uint8_t* data, uint32_t first, uint32_t count, uint64_t limit, uint32_t* bad) const;

  static uint32_t Read(const uint8_t* data, uint32_t index, uint32_t indexSize);

 private:
  std::vector<uint32_t> m_Max;
  uint32_t m_IndexSize = 2;
  uint32_t m_Count = 0;  // whole indices in the buffer
};

}  // namespace plat::gfx
