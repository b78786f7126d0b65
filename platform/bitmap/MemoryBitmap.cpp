/*
 * Makes zeroed pixel buffers and moves pixels between buffers of different depths. Conversions go
 * through one common colour, 0x00BBGGRR: ReadAt widens a stored pixel to it and WriteAt narrows it
 * to the layout of the target. At, ReadAt and WriteAt check no bounds, so the public functions
 * test or clip coordinates before calling them. A DrawTarget only points at the pixels, so one
 * taken from a MemoryBitmap is stale after its next Create or Release.
 */
#include "platform/bitmap/MemoryBitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace plat::bitmap {

bool MemoryBitmap::Create(int width, int height, int bitsPerPixel) {
  Release();
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  if (bitsPerPixel != 8 && bitsPerPixel != 15 && bitsPerPixel != 16 && bitsPerPixel != 24 &&
      bitsPerPixel != 32)
    return false;
  // At most 0x8000 * 4 = 131072, so neither this product nor the rounding below can overflow an
  // int.
  const int rowBytes = width * BytesPerPixel(bitsPerPixel);
  // Rounds up to a multiple of 4: a 24-bit row 5 pixels wide takes 15 bytes and gets a pitch of
  // 16.
  const int pitch = (rowBytes + 3) & ~3;
  try {
    // The product is taken in size_t because the largest bitmap, 131072 * 32768 bytes, does not
    // fit an int.
    m_Pixels.assign(static_cast<size_t>(pitch) * static_cast<size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    m_Pixels.clear();
    return false;
  }
  // Set only once the pixels exist, so a failed Create leaves the zeros from Release.
  m_Width = width;
  m_Height = height;
  m_Pitch = pitch;
  m_BitsPerPixel = bitsPerPixel;
  return true;
}

void MemoryBitmap::Release() {
  m_Pixels.clear();
  // clear() alone would keep the capacity allocated.
  m_Pixels.shrink_to_fit();
  m_Width = m_Height = m_Pitch = m_BitsPerPixel = 0;
}

DrawTarget MemoryBitmap::Target() {
  return {Pixels(), m_Width, m_Height, m_Pitch, m_BitsPerPixel};
}

namespace {

bool Inside(const DrawTarget& t, int x, int y) {
  return t.pixels != nullptr && x >= 0 && y >= 0 && x < t.width && y < t.height;
}

uint8_t* At(const DrawTarget& t, int x, int y) {
  return t.pixels + static_cast<ptrdiff_t>(y) * t.pitch +
         static_cast<ptrdiff_t>(x) * BytesPerPixel(t.bitsPerPixel);
}

uint32_t Pack(uint32_t r, uint32_t g, uint32_t b) {
  return r | (g << 8) | (b << 16);
}

// Shifting leaves the low bits zero, so a full 5-bit channel reads as 248 and a full 6-bit one as
// 252, not 255.
uint32_t ReadAt(const DrawTarget& t, const uint8_t* p) {
  switch (t.bitsPerPixel) {
    case 8:
      return Pack(p[0], p[0], p[0]);
    case 15: {
      const uint32_t c = p[0] | (p[1] << 8);
      return Pack(((c >> 10) & 31) << 3, ((c >> 5) & 31) << 3, (c & 31) << 3);
    }
    case 16: {
      const uint32_t c = p[0] | (p[1] << 8);
      return Pack(((c >> 11) & 31) << 3, ((c >> 5) & 63) << 2, (c & 31) << 3);
    }
    case 24:
    case 32:
      return Pack(p[2], p[1], p[0]);
    default:
      return 0;
  }
}

// The grey weights add up to 100, so white stays 255, while pure red gives 255 * 30 / 100 = 76.
// The fourth byte of a 32-bit pixel is left as it was.
void WriteAt(const DrawTarget& t, uint8_t* p, uint32_t colour) {
  const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  switch (t.bitsPerPixel) {
    case 8:
      p[0] = static_cast<uint8_t>((r * 30 + g * 59 + b * 11) / 100);
      break;
    case 15: {
      const uint32_t c = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
      p[0] = static_cast<uint8_t>(c);
      p[1] = static_cast<uint8_t>(c >> 8);
      break;
    }
    case 16: {
      const uint32_t c = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
      p[0] = static_cast<uint8_t>(c);
      p[1] = static_cast<uint8_t>(c >> 8);
      break;
    }
    case 24:
    case 32:
      p[0] = static_cast<uint8_t>(b);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(r);
      break;
    default:
      break;
  }
}

// Depths below 8 come to 0 bytes per pixel and are refused here.
bool Valid(const DrawTarget& t) {
  return t.pixels != nullptr && t.width > 0 && t.height > 0 && BytesPerPixel(t.bitsPerPixel) > 0;
}

}  // namespace

uint32_t ReadColour(const DrawTarget& target, int x, int y) {
  return Inside(target, x, y) ? ReadAt(target, At(target, x, y)) : 0;
}

bool WriteColour(const DrawTarget& target, int x, int y, uint32_t colour) {
  if (!Inside(target, x, y)) return false;
  WriteAt(target, At(target, x, y), colour);
  return true;
}

// A negative start on one side shortens the block and moves the other side by the same amount: sx
// = -3, x = 5, w = 10 becomes sx = 0, x = 8, w = 7.
bool Blt(const DrawTarget& target, int x, int y, int w, int h, const DrawTarget& source, int sx, int sy) {
  if (!Valid(target) || !Valid(source)) return false;
  // Clip the block to both buffers, moving both corners together.
  if (sx < 0) w += sx, x -= sx, sx = 0;
  if (sy < 0) h += sy, y -= sy, sy = 0;
  if (x < 0) w += x, sx -= x, x = 0;
  if (y < 0) h += y, sy -= y, y = 0;
  // The far edges only shorten the block; a start beyond either buffer makes the size zero or
  // negative, caught below.
  w = std::min({w, target.width - x, source.width - sx});
  h = std::min({h, target.height - y, source.height - sy});
  if (w <= 0 || h <= 0) return false;
  const bool same = target.bitsPerPixel == source.bitsPerPixel;
  for (int row = 0; row < h; ++row) {
    uint8_t* to = At(target, x, y + row);
    const uint8_t* from = At(source, sx, sy + row);
    if (same) {
      // Equal depths copy raw bytes, so the fourth byte of a 32-bit pixel comes along, unlike in
      // the converting loop.
      std::memmove(to, from, static_cast<size_t>(w) * BytesPerPixel(target.bitsPerPixel));
      continue;
    }
    for (int column = 0; column < w; ++column) {
      WriteAt(target, to + column * BytesPerPixel(target.bitsPerPixel),
              ReadAt(source, from + column * BytesPerPixel(source.bitsPerPixel)));
    }
  }
  return true;
}

bool Stretch(const DrawTarget& target, const Area& to, const DrawTarget& source, const Area& from) {
  if (!Valid(target) || !Valid(source)) return false;
  const int dw = to.right - to.left, dh = to.bottom - to.top;
  const int sw = from.right - from.left, sh = from.bottom - from.top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return false;
  for (int y = std::max(to.top, 0); y < std::min(to.bottom, target.height); ++y) {
    // Offsets count from the unclipped edge of the area, so clipping does not shift the picture.
    // Stretching 2 rows to 4 reads rows 0, 0, 1, 1; shrinking 4 to 2 reads 0 and 2. The product is
    // 64-bit so large areas cannot overflow it.
    const int v = from.top + static_cast<int>(static_cast<int64_t>(y - to.top) * sh / dh);
    for (int x = std::max(to.left, 0); x < std::min(to.right, target.width); ++x) {
      const int u = from.left + static_cast<int>(static_cast<int64_t>(x - to.left) * sw / dw);
      // The source area may reach past its buffer; target pixels that map there keep their old
      // colour.
      if (!Inside(source, u, v)) continue;
      WriteAt(target, At(target, x, y), ReadAt(source, At(source, u, v)));
    }
  }
  return true;
}

}  // namespace plat::bitmap
