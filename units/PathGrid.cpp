#include "units/PathGrid.h"

#include <cstddef>

void PathBitMask::Resize(int32_t w, int32_t h) {
  width = w > 0 ? w : 0;
  height = h > 0 ? h : 0;
  bytesPerRow = (width + 7) / 8;
  bytes.assign(size_t(bytesPerRow) * size_t(height), 0);
}

void PathBitMask::SetBit(int32_t x, int32_t y, bool on) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  const size_t at = size_t(y) * size_t(bytesPerRow) + size_t(x / 8);
  if (at >= bytes.size()) return;
  const uint8_t bit = uint8_t(1u << (x % 8));
  bytes[at] = on ? uint8_t(bytes[at] | bit) : uint8_t(bytes[at] & ~bit);
}

bool PathBitMaskTestBit(const PathBitMask& mask, int32_t x, int32_t y, bool outside) {
  if (x < 0 || y < 0 || x >= mask.width || y >= mask.height || mask.bytesPerRow < 0) return outside;
  const size_t at = size_t(y) * size_t(mask.bytesPerRow) + size_t(x / 8);
  if (at >= mask.bytes.size()) return outside;
  return (mask.bytes[at] >> (x % 8)) & 1;
}
