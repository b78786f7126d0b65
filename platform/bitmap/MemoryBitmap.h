#pragma once
// Bitmaps in system memory, rows top first, each row's pitch rounded up to 4
// bytes, and the drawing targets the 2D image code blits into: another memory
// bitmap or any pixel buffer of 8, 15 (5:5:5 in 16 bits), 16 (5:6:5), 24
// (B, G, R) or 32 (B, G, R, X) bits. Colours cross this layer in the order
// 0x00BBGGRR, the order the image code has always used for single pixels.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::bitmap {

// A pixel buffer to draw into; the buffer belongs to whoever made the record.
struct DrawTarget {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
  int bitsPerPixel = 0;  // 15 is a 16-bit 5:5:5 buffer
};

// Left, top, right, bottom; right and bottom exclusive here.
struct Area {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

inline int BytesPerPixel(int bitsPerPixel) {
  return bitsPerPixel == 15 ? 2 : bitsPerPixel / 8;
}

class MemoryBitmap {
 public:
  // Largest side accepted; larger requests fail instead of asking for
  // gigabytes on the word of a damaged file.
  static constexpr int kMaxSide = 0x8000;

  // Zeroed pixels; false (and no pixels) for a size or depth that cannot be
  // made.
  bool Create(int width, int height, int bitsPerPixel);
  void Release();

  bool HasPixels() const { return !m_Pixels.empty(); }
  uint8_t* Pixels() { return m_Pixels.empty() ? nullptr : m_Pixels.data(); }
  const uint8_t* Pixels() const { return m_Pixels.empty() ? nullptr : m_Pixels.data(); }
  uint8_t* Row(int y) { return m_Pixels.data() + static_cast<size_t>(y) * m_Pitch; }
  int Width() const { return m_Width; }
  int Height() const { return m_Height; }
  int Pitch() const { return m_Pitch; }
  int BitsPerPixel() const { return m_BitsPerPixel; }
  size_t ByteSize() const { return m_Pixels.size(); }
  DrawTarget Target();

 private:
  std::vector<uint8_t> m_Pixels;
  int m_Width = 0;
  int m_Height = 0;
  int m_Pitch = 0;
  int m_BitsPerPixel = 0;
};

// One pixel as 0x00BBGGRR (5- and 6-bit channels widened by shifting, an
// 8-bit pixel read as grey); 0 outside the target.
uint32_t ReadColour(const DrawTarget& target, int x, int y);
// Writes 0x00BBGGRR into one pixel in the target's layout; false outside.
bool WriteColour(const DrawTarget& target, int x, int y, uint32_t colour);

// Copies a w x h block from the source at (sx, sy) to the target at (x, y),
// converting between layouts, clipped to both; false when nothing was copied.
bool Blt(const DrawTarget& target, int x, int y, int w, int h, const DrawTarget& source, int sx, int sy);
// Nearest-pixel stretch of the source area onto the target area, clipped to
// the target; false when either area is empty.
bool Stretch(const DrawTarget& target, const Area& to, const DrawTarget& source, const Area& from);

}  // namespace plat::bitmap
