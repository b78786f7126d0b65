#pragma once
// The path grid as far as the placement tests read it: its origin and its two
// bit masks (the footprints of the level's collision data, and the cells of
// trees and other decorations). The grid's own building and path finding come
// with the navigation code.

#include <cstdint>
#include <vector>

// One bit per unit cell: row y, byte x / 8, bit x mod 8, low bit first.
struct PathBitMask {
  std::vector<uint8_t> bytes;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerRow = 0;

  // An empty mask of the given size.
  void Resize(int32_t w, int32_t h);
  void SetBit(int32_t x, int32_t y, bool on);
};

// The bit (x, y); outside answers for a cell beyond the mask (or one its
// bytes do not reach).
bool PathBitMaskTestBit(const PathBitMask& mask, int32_t x, int32_t y, bool outside);

class CPathGrid {
 public:
  // World position of the corner of mask cell (0, 0).
  float m_OriginX = 0.0f;
  float m_OriginY = 0.0f;
  PathBitMask m_FootprintMask;
  PathBitMask m_DecorationMask;
};
