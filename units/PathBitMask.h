#pragma once
// Bit masks of the path grid, one bit per ground cell of one world unit, and
// the 16 x 16 blocks that a grid square cuts out of them.
//
// Cell (x, y) is bit x mod 8 (lowest first) of byte y * bytesPerRow + x / 8.

#include <cstdint>
#include <cstdio>
#include <vector>

struct PathBitMask {
  std::vector<uint8_t> bytes;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerRow = 0;

  // Frees the old bits and makes width x height cells (cleared). False and no
  // bits when a side is not positive or exceeds the stored 16-bit sizes.
  bool Create(int32_t w, int32_t h);
  void Fill(bool value);
  void SetBit(int32_t x, int32_t y) { SetBit(x, y, true); }
  // Cells outside the mask are ignored.
  void SetBit(int32_t x, int32_t y, bool on);
  // The cell nearest to (x, y) inside the mask; false for an empty mask.
  bool TestBitClamped(int32_t x, int32_t y) const;
  uint32_t GetSize() const { return uint32_t(bytes.size()); }

  // The record of "CollisionData.dat": u32 record version 1, u16 width, u16
  // height, u32 byte size, u16 bytes per row, the bits.
  void Write(std::vector<uint8_t>& out) const;
  // Reads one record at *at of data[0, size). The sizes must agree with each
  // other (bytes per row = (width + 7) / 8, size = bytes per row x height)
  // and with the expected width and height, and every byte must be there;
  // else false and the mask is left as it was.
  bool Read(const uint8_t* data, uint32_t size, uint32_t* at, int32_t expectWidth, int32_t expectHeight);
};

// The bit (x, y); outside answers for a cell beyond the mask (or one its
// bytes do not reach).
bool PathBitMaskTestBit(const PathBitMask& mask, int32_t x, int32_t y, bool outside);

// One grid square's 16 x 16 cells: bit x (lowest first) of row y is cell
// (x, y).
struct PathBlock {
  uint16_t rows[16] = {};

  void Fill(bool value);
  // x and y are clamped to 0..15.
  bool Test(int32_t x, int32_t y) const;
  void Set(int32_t x, int32_t y, bool value);
  // 0 all clear, 1 all set, 2 mixed.
  int32_t Classify() const;
};

// The 16 x 16 cells from (x, y) of the mask. Cells outside the mask count as
// blocked (set), so a square at the grid's edge never reads past its bits.
void ExtractBlock(PathBlock& block, const PathBitMask& mask, int32_t x, int32_t y);

// A connected region of a block: clear bits mark its cells; the seed cell is
// packed as row * 65536 + column.
struct RegionRecord {
  PathBlock mask;
  uint32_t seed = 0;
};

inline uint32_t PackCell(int32_t column, int32_t row) {
  return uint32_t(row) * 65536u + uint32_t(column);
}
inline int32_t CellColumn(uint32_t cell) {
  return int32_t(cell & 0xFFFFu);
}
inline int32_t CellRow(uint32_t cell) {
  return int32_t(cell >> 16);
}

// Cuts the free cells of the block (clear ones when set bits block) into
// connected regions, first free cell in row-major order first.
void SplitBlockIntoRegions(const PathBlock& block, std::vector<RegionRecord>& out, bool eightConnected,
                           bool setBitsBlock);

// (column, row) offsets: the first four are the 4-neighbours, all eight the
// 8-neighbours.
extern const int32_t kNeighbourOffsets[8][2];
