/*
 * Stores flags for ground cells as packed bits, saves and restores them as records, and turns 16 x
 * 16 cut-outs into connected regions. ExtractBlock copies cells out of a mask through the bounded
 * bit test, and SplitBlockIntoRegions floods the free cells of that block and appends one record
 * for each region. The meaning of a bit can flip on the way: the caller chooses whether set bits
 * block in the source block, but in a region's mask a clear bit is always a member.
 */
#include "units/PathBitMask.h"

#include <algorithm>
#include <cstring>

#include "core/files/ByteFields.h"

const int32_t kNeighbourOffsets[8][2] = {{0, 1}, {0, -1}, {1, 0},  {-1, 0},
                                         {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// The old content goes before the sizes are checked, so a refused size leaves an empty mask that
// ignores writes. A row is rounded up to whole bytes: width 17 takes 3 bytes.
bool PathBitMask::Create(int32_t w, int32_t h) {
  bytes.clear();
  width = height = bytesPerRow = 0;
  if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) return false;
  width = w;
  height = h;
  bytesPerRow = (width + 7) / 8;
  bytes.assign(size_t(bytesPerRow) * size_t(height), 0);
  return true;
}

void PathBitMask::Fill(bool value) {
  std::fill(bytes.begin(), bytes.end(), value ? 0xFF : 0x00);
}

void PathBitMask::SetBit(int32_t x, int32_t y, bool on) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  const size_t at = size_t(y) * size_t(bytesPerRow) + size_t(x / 8);
  if (at >= bytes.size()) return;
  const uint8_t bit = uint8_t(1u << (x % 8));
  bytes[at] = on ? uint8_t(bytes[at] | bit) : uint8_t(bytes[at] & ~bit);
}

bool PathBitMask::TestBitClamped(int32_t x, int32_t y) const {
  if (width <= 0 || height <= 0) return false;
  x = std::clamp(x, 0, width - 1);
  y = std::clamp(y, 0, height - 1);
  return PathBitMaskTestBit(*this, x, y, false);
}

// The bounds test comes first because a negative x would give a negative remainder and a wrong
// shift. With 3 bytes per row, cell (10, 2) is bit 2 of byte 2 * 3 + 1 = 7.
bool PathBitMaskTestBit(const PathBitMask& mask, int32_t x, int32_t y, bool outside) {
  if (x < 0 || y < 0 || x >= mask.width || y >= mask.height || mask.bytesPerRow < 0) return outside;
  const size_t at = size_t(y) * size_t(mask.bytesPerRow) + size_t(x / 8);
  if (at >= mask.bytes.size()) return outside;
  return (mask.bytes[at] >> (x % 8)) & 1;
}

void PathBitMask::Write(std::vector<uint8_t>& out) const {
  bytefields::PutU32(out, 1);
  const uint16_t sizes[2] = {uint16_t(width), uint16_t(height)};
  const uint8_t* s = reinterpret_cast<const uint8_t*>(sizes);
  out.insert(out.end(), s, s + 4);
  bytefields::PutU32(out, uint32_t(bytes.size()));
  const uint16_t perRow = uint16_t(bytesPerRow);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&perRow);
  out.insert(out.end(), p, p + 2);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

bool PathBitMask::Read(const uint8_t* data, uint32_t size, uint32_t* at, int32_t expectWidth,
                       int32_t expectHeight) {
  // The offset is compared with the size before the subtraction, which could wrap otherwise. 14 is
  // the record's fixed part: 4 + 2 + 2 + 4 + 2 bytes.
  if (data == nullptr || at == nullptr || *at > size || size - *at < 14) return false;
  const uint8_t* p = data + *at;
  uint16_t w = 0, h = 0, perRow = 0;
  std::memcpy(&w, p + 4, 2);
  std::memcpy(&h, p + 6, 2);
  const uint32_t byteSize = bytefields::U32(p + 8);
  std::memcpy(&perRow, p + 12, 2);
  if (int32_t(w) != expectWidth || int32_t(h) != expectHeight) return false;
  if (perRow != (uint32_t(w) + 7) / 8 || byteSize != uint32_t(perRow) * h) return false;
  if (size - *at - 14 < byteSize) return false;
  width = w;
  height = h;
  bytesPerRow = perRow;
  bytes.assign(p + 14, p + 14 + byteSize);
  *at += 14 + byteSize;
  return true;
}

void PathBlock::Fill(bool value) {
  for (uint16_t& row : rows) row = value ? 0xFFFF : 0;
}

bool PathBlock::Test(int32_t x, int32_t y) const {
  x = std::clamp(x, 0, 15);
  y = std::clamp(y, 0, 15);
  return (rows[y] >> x) & 1;
}

void PathBlock::Set(int32_t x, int32_t y, bool value) {
  if (x < 0 || y < 0 || x > 15 || y > 15) return;
  rows[y] = value ? uint16_t(rows[y] | (1u << x)) : uint16_t(rows[y] & ~(1u << x));
}

// One mixed row is enough for 2: it is neither 0 nor 0xFFFF and so sets both flags.
int32_t PathBlock::Classify() const {
  bool anySet = false, anyClear = false;
  for (uint16_t row : rows) {
    anySet = anySet || row != 0;
    anyClear = anyClear || row != 0xFFFF;
  }
  return anySet && anyClear ? 2 : (anySet ? 1 : 0);
}

void ExtractBlock(PathBlock& block, const PathBitMask& mask, int32_t x, int32_t y) {
  // Whole aligned bytes are copied; anything beyond the mask is blocked.
  for (int32_t i = 0; i < 16; ++i) {
    uint16_t row = 0;
    for (int32_t bit = 0; bit < 16; ++bit) {
      if (PathBitMaskTestBit(mask, x + bit, y + i, true)) row = uint16_t(row | (1u << bit));
    }
    block.rows[i] = row;
  }
}

void SplitBlockIntoRegions(const PathBlock& block, std::vector<RegionRecord>& out, bool eightConnected,
                           bool setBitsBlock) {
  const bool freeValue = !setBitsBlock;
  const int32_t kind = block.Classify();
  // All free: one region, seeded in the middle.
  if ((freeValue && kind == 1) || (!freeValue && kind == 0)) {
    RegionRecord record;
    // Clear bits mark members here, so the empty mask claims all 256 cells.
    record.mask.Fill(false);
    record.seed = PackCell(7, 7);
    out.push_back(record);
    return;
  }
  if ((freeValue && kind == 0) || (!freeValue && kind == 1)) return;

  // used: true for a blocked cell or one already taken by a region.
  bool used[16][16];
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) used[y][x] = block.Test(x, y) != freeValue;
  const int32_t neighbours = eightConnected ? 8 : 4;
  // 256 entries are enough for both arrays, since a cell is marked used when it is pushed and so
  // enters the stack only once per block.
  uint32_t stack[256];
  uint32_t order[256];
  for (int32_t start = 0; start < 256; ++start) {
    const int32_t sx = start % 16, sy = start / 16;
    if (used[sy][sx]) continue;
    RegionRecord record;
    record.mask.Fill(true);
    int32_t top = 0, count = 0;
    used[sy][sx] = true;
    stack[top++] = PackCell(sx, sy);
    while (top > 0) {
      const uint32_t cell = stack[--top];
      order[count++] = cell;
      const int32_t cx = CellColumn(cell), cy = CellRow(cell);
      for (int32_t n = 0; n < neighbours; ++n) {
        const int32_t nx = cx + kNeighbourOffsets[n][0], ny = cy + kNeighbourOffsets[n][1];
        if (nx < 0 || ny < 0 || nx > 15 || ny > 15 || used[ny][nx]) continue;
        used[ny][nx] = true;
        stack[top++] = PackCell(nx, ny);
      }
    }
    int32_t sumX = 0, sumY = 0;
    for (int32_t i = 0; i < count; ++i) {
      record.mask.Set(CellColumn(order[i]), CellRow(order[i]), false);
      sumX += CellColumn(order[i]);
      sumY += CellRow(order[i]);
    }
    const int32_t meanX = sumX / count, meanY = sumY / count;
    // A bent region may not contain its own mean cell. For the U of (0,0), (0,1), (0,2), (1,2),
    // (2,2), (2,1), (2,0) the mean is 7 / 7 = 1 and 8 / 7 = 1, and (1,1) is not a member, so the
    // cell visited halfway, order[3], becomes the seed.
    record.seed = record.mask.Test(meanX, meanY) ? order[count / 2] : PackCell(meanX, meanY);
    out.push_back(record);
  }
}
