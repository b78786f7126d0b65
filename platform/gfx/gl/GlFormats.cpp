/*
 * Converts texels between the device's packed layouts and plain R, G, B, A bytes, singly or a
 * whole level at a time. The level functions step through rows by pitch and through texels by the
 * format's byte size, handing each texel to the single-texel switch; only A8R8G8B8 decoding has a
 * loop of its own. Channels narrower than 8 bits are widened with Expand when read and narrowed
 * with Reduce when written. Nothing is kept between calls, and the caller supplies buffers large
 * enough for the full level.
 */
#include "platform/gfx/gl/GlFormats.h"

#include <cstring>

namespace plat::gfx::gl {

namespace {
// Assembled from single bytes, low byte first, so neither the alignment of p nor the host's byte
// order matters.
inline uint16_t Load16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

uint32_t BytesPerTexel(uint32_t format) {
  switch (format) {
    case fmt::kA8R8G8B8:
    case fmt::kX8R8G8B8:
      return 4;
    case fmt::kR8G8B8:
      return 3;
    case fmt::kR5G6B5:
    case fmt::kX1R5G5B5:
    case fmt::kA1R5G5B5:
    case fmt::kA4R4G4B4:
    case fmt::kA8R3G3B2:
    case fmt::kX4R4G4B4:
    case fmt::kA8P8:
    case fmt::kA8L8:
      return 2;
    // One byte is the size of R3G3B2, A8, P8, L8 and A4L4; the DXT and depth formats have no case
    // of their own here.
    default:
      return 1;
  }
}
}  // namespace

void DecodeTexel(uint32_t format, const uint8_t* s, const uint8_t* palette, uint8_t c[4]) {
  switch (format) {
    case fmt::kA8R8G8B8:
      // Format names list channels from the high bits down, so in little-endian memory blue comes
      // first and alpha last.
      c[0] = s[2];
      c[1] = s[1];
      c[2] = s[0];
      c[3] = s[3];
      return;
    case fmt::kX8R8G8B8:
      c[0] = s[2];
      c[1] = s[1];
      c[2] = s[0];
      c[3] = 255;
      return;
    case fmt::kR8G8B8:
      c[0] = s[2];
      c[1] = s[1];
      c[2] = s[0];
      c[3] = 255;
      return;
    case fmt::kR5G6B5: {
      const uint16_t v = Load16(s);
      // For example 0x8410 holds red 16, green 32 and blue 16, which expand to 132, 130 and 132.
      c[0] = Expand(v >> 11, 5);
      c[1] = Expand((v >> 5) & 63, 6);
      c[2] = Expand(v & 31, 5);
      c[3] = 255;
      return;
    }
    case fmt::kX1R5G5B5:
    case fmt::kA1R5G5B5: {
      const uint16_t v = Load16(s);
      c[0] = Expand((v >> 10) & 31, 5);
      c[1] = Expand((v >> 5) & 31, 5);
      c[2] = Expand(v & 31, 5);
      // X1 ignores the top bit and is opaque; A1 knows only fully opaque or fully transparent.
      c[3] = (format == fmt::kX1R5G5B5 || (v & 0x8000)) ? 255 : 0;
      return;
    }
    case fmt::kA4R4G4B4:
    case fmt::kX4R4G4B4: {
      const uint16_t v = Load16(s);
      c[0] = Expand((v >> 8) & 15, 4);
      c[1] = Expand((v >> 4) & 15, 4);
      c[2] = Expand(v & 15, 4);
      c[3] = format == fmt::kX4R4G4B4 ? 255 : Expand(v >> 12, 4);
      return;
    }
    case fmt::kR3G3B2:
    case fmt::kA8R3G3B2: {
      const uint8_t v = s[0];
      c[0] = Expand(v >> 5, 3);
      c[1] = Expand((v >> 2) & 7, 3);
      c[2] = Expand(v & 3, 2);
      // The colour sits in the low byte, so both formats share the code above and only A8R3G3B2
      // reads a second byte.
      c[3] = format == fmt::kA8R3G3B2 ? s[1] : 255;
      return;
    }
    case fmt::kA8:
      c[0] = 0;
      c[1] = 0;
      c[2] = 0;
      c[3] = s[0];
      return;
    case fmt::kL8:
      c[0] = c[1] = c[2] = s[0];
      c[3] = 255;
      return;
    case fmt::kA8L8:
      c[0] = c[1] = c[2] = s[0];
      c[3] = s[1];
      return;
    case fmt::kA4L4:
      c[0] = c[1] = c[2] = Expand(s[0] & 15, 4);
      c[3] = Expand(s[0] >> 4, 4);
      return;
    case fmt::kP8:
    case fmt::kA8P8: {
      if (palette) {
        // Entries are four bytes each: index 5 reads bytes 20 to 23, and for P8 the fourth one
        // becomes alpha.
        const uint8_t* e = palette + s[0] * 4;
        c[0] = e[0];
        c[1] = e[1];
        c[2] = e[2];
        c[3] = e[3];
      } else {
        c[0] = c[1] = c[2] = 0;
        c[3] = 255;
      }
      // A8P8 carries its own alpha, which replaces the palette's, or the 255 set when there is no
      // palette.
      if (format == fmt::kA8P8) c[3] = s[1];
      return;
    }
    default:
      c[0] = c[1] = c[2] = 0;
      c[3] = 255;
      return;
  }
}

void EncodeTexel(uint32_t format, const uint8_t c[4], uint8_t* d) {
  switch (format) {
    case fmt::kA8R8G8B8:
    case fmt::kX8R8G8B8:
      d[0] = c[2];
      d[1] = c[1];
      d[2] = c[0];
      d[3] = format == fmt::kA8R8G8B8 ? c[3] : 255;
      return;
    case fmt::kR8G8B8:
      d[0] = c[2];
      d[1] = c[1];
      d[2] = c[0];
      return;
    case fmt::kR5G6B5:
      // Narrowing loses precision: red 200 is stored as 24 and decodes to 197.
      Store16(d, (Reduce(c[0], 5) << 11) | (Reduce(c[1], 6) << 5) | Reduce(c[2], 5));
      return;
    case fmt::kX1R5G5B5:
    case fmt::kA1R5G5B5:
      // One bit of alpha remains: 128 and above set it, 127 and below clear it.
      Store16(d, (Reduce(c[0], 5) << 10) | (Reduce(c[1], 5) << 5) | Reduce(c[2], 5) |
                     ((format == fmt::kX1R5G5B5 || c[3] >= 128) ? 0x8000u : 0u));
      return;
    case fmt::kA4R4G4B4:
    case fmt::kX4R4G4B4:
      Store16(d, ((format == fmt::kX4R4G4B4 ? 15u : Reduce(c[3], 4)) << 12) | (Reduce(c[0], 4) << 8) |
                     (Reduce(c[1], 4) << 4) | Reduce(c[2], 4));
      return;
    case fmt::kR3G3B2:
    case fmt::kA8R3G3B2:
      d[0] = static_cast<uint8_t>((Reduce(c[0], 3) << 5) | (Reduce(c[1], 3) << 2) | Reduce(c[2], 2));
      if (format == fmt::kA8R3G3B2) d[1] = c[3];
      return;
    case fmt::kA8:
      d[0] = c[3];
      return;
    case fmt::kL8:
      // Red alone supplies the luminance. Decoding writes the same value to all three channels, so
      // decoded texels survive the way back.
      d[0] = c[0];
      return;
    case fmt::kA8L8:
      d[0] = c[0];
      d[1] = c[3];
      return;
    case fmt::kA4L4:
      d[0] = static_cast<uint8_t>((Reduce(c[3], 4) << 4) | Reduce(c[0], 4));
      return;
    default:
      return;
  }
}

void DecodeLevel(uint32_t format, const uint8_t* src, uint32_t pitch, uint32_t width, uint32_t height,
                 const uint8_t* palette, uint8_t* rgba) {
  const uint32_t bpp = BytesPerTexel(format);
  for (uint32_t y = 0; y < height; ++y) {
    // Widened to size_t before multiplying, so that large levels do not wrap at 32 bits.
    const uint8_t* row = src + static_cast<size_t>(y) * pitch;
    uint8_t* out = rgba + static_cast<size_t>(y) * width * 4;
    // Gives the same bytes as DecodeTexel, without a call and a switch for each texel.
    if (format == fmt::kA8R8G8B8) {
      for (uint32_t x = 0; x < width; ++x) {
        out[x * 4 + 0] = row[x * 4 + 2];
        out[x * 4 + 1] = row[x * 4 + 1];
        out[x * 4 + 2] = row[x * 4 + 0];
        out[x * 4 + 3] = row[x * 4 + 3];
      }
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) DecodeTexel(format, row + x * bpp, palette, out + x * 4);
  }
}

void EncodeLevel(uint32_t format, const uint8_t* rgba, uint32_t width, uint32_t height, uint8_t* dst,
                 uint32_t pitch) {
  const uint32_t bpp = BytesPerTexel(format);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* in = rgba + static_cast<size_t>(y) * width * 4;
    uint8_t* row = dst + static_cast<size_t>(y) * pitch;
    // Bytes between the last texel and the next row stay untouched: three R5G6B5 texels at pitch 8
    // write 6 bytes and leave 2.
    for (uint32_t x = 0; x < width; ++x) EncodeTexel(format, in + x * 4, row + x * bpp);
  }
}

}  // namespace plat::gfx::gl
