/*
 * Allocates images and converts pixels between colour formats, with A8R8G8B8 as the common middle
 * step. ConvertImage allocates the target and calls ConvertPixels, which copies rows when nothing
 * would change and otherwise runs Decode into a temporary buffer and Encode out of it. Those two
 * handle DXT data block by block and the rest texel by texel through ReadTexel, WriteTexel or a
 * palette search. Failures, including lack of memory, come back as false.
 */
#include "platform/gfx/image/Image.h"

#include <cstring>
#include <new>

#include "platform/gfx/Formats.h"
#include "platform/gfx/image/Dxt.h"

namespace plat::gfx::image {

namespace {

constexpr uint64_t kMaxImageBytes = 1ull << 30;

// Low byte first on any host. Bytes the format does not have stay zero, so a 3-byte texel leaves
// the top 8 bits clear.
uint32_t ReadRaw(const uint8_t* p, uint32_t bytes) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

void WriteRaw(uint8_t* p, uint32_t bytes, uint32_t v) {
  for (uint32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Position of the lowest set bit: 0xF800 gives 11. The test for zero ends the loop on an empty
// mask, which gives 0.
int LowBit(uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1u)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// A channel of a packed value widened to 8 bits (rounded, which equals bit
// replication for the widths in use).
uint32_t Widen(uint32_t value, uint32_t mask) {
  // An empty mask means the format lacks this channel; it would also make max zero and the
  // division below fail.
  if (!mask) return 0;
  const int shift = LowBit(mask);
  const uint32_t max = mask >> shift;
  const uint32_t v = (value & mask) >> shift;
  // Adding half of max rounds to nearest: a 5-bit 16 gives (16 * 255 + 15) / 31 = 132.
  return static_cast<uint32_t>((static_cast<uint64_t>(v) * 255 + max / 2) / max);
}

// Reverse of Widen for a channel in 0..255. With the mask 0xF800, 200 becomes (200 * 31 + 127) /
// 255 = 24, stored as 24 << 11 = 0xC000. A channel the format lacks adds no bits.
uint32_t Narrow(uint32_t channel, uint32_t mask) {
  if (!mask) return 0;
  const int shift = LowBit(mask);
  const uint32_t max = mask >> shift;
  const uint32_t v = static_cast<uint32_t>((static_cast<uint64_t>(channel) * max + 127) / 255);
  return (v << shift) & mask;
}

}  // namespace

bool Image::Allocate(uint32_t w, uint32_t h, Format f) {
  // Multiplied in 64 bits, so a huge size cannot wrap around and slip under the limit.
  const uint64_t bytes = static_cast<uint64_t>(RowPitch(f, w)) * RowCount(f, h);
  if (w == 0 || h == 0 || RowPitch(f, w) == 0 || bytes > kMaxImageBytes) return false;
  try {
    // Fills the whole buffer with zeros, also when the image held pixels before.
    pixels.assign(static_cast<size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Size, format and pitch change only once the buffer exists, so a failed call leaves these four
  // as they were.
  width = w;
  height = h;
  format = f;
  pitch = RowPitch(f, w);
  return true;
}

// Gives one texel as A8R8G8B8. For P8 the flags byte of the palette entry serves as alpha, and
// without a palette the result is opaque black.
uint32_t ReadTexel(Format format, const uint8_t* texel, const PaletteEntry* palette) {
  if (format == Format::P8) {
    if (!palette) return 0xFF000000u;
    const PaletteEntry& e = palette[*texel];
    return (static_cast<uint32_t>(e.flags) << 24) | (static_cast<uint32_t>(e.red) << 16) |
           (static_cast<uint32_t>(e.green) << 8) | e.blue;
  }
  const FormatInfo info = GetFormatInfo(format);
  const uint32_t bytes = info.bitsPerPixel / 8;
  // Compressed and depth formats have no single colour texel to read; they give 0, which is
  // transparent black.
  if (bytes == 0 || info.compressed || info.depth) return 0;
  const uint32_t v = ReadRaw(texel, bytes);
  // A format without alpha bits reads as opaque, not as 0, which Widen would return for the empty
  // mask.
  const uint32_t a = info.alphaMask ? Widen(v, info.alphaMask) : 0xFF;
  return (a << 24) | (Widen(v, info.redMask) << 16) | (Widen(v, info.greenMask) << 8) |
         Widen(v, info.blueMask);
}

// Leaves the texel untouched for compressed, depth and palettized formats; Encode handles DXT and
// P8 on its own paths. Bits outside the four masks are written as zero.
void WriteTexel(Format format, uint8_t* texel, uint32_t argb) {
  const FormatInfo info = GetFormatInfo(format);
  const uint32_t bytes = info.bitsPerPixel / 8;
  if (bytes == 0 || info.compressed || info.depth || info.palettized) return;
  const uint32_t v = Narrow(argb >> 24, info.alphaMask) | Narrow((argb >> 16) & 0xFF, info.redMask) |
                     Narrow((argb >> 8) & 0xFF, info.greenMask) | Narrow(argb & 0xFF, info.blueMask);
  WriteRaw(texel, bytes, v);
}

// Smallest squared distance, with alpha counting as much as each colour. Ties keep the lowest
// index, and a count of 0 gives index 0. The largest sum, 4 * 255 * 255 = 260100, fits easily in
// an int.
uint8_t NearestPaletteIndex(const PaletteEntry* palette, uint32_t count, uint32_t argb) {
  const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF, a = argb >> 24;
  uint32_t best = 0;
  int bestD = 0x7FFFFFFF;
  for (uint32_t i = 0; i < count && i < kPaletteEntryCount; ++i) {
    const int dr = palette[i].red - r, dg = palette[i].green - g, db = palette[i].blue - b,
              da = palette[i].flags - a;
    const int d = dr * dr + dg * dg + db * db + da * da;
    if (d < bestD) {
      bestD = d;
      best = i;
      // An exact match cannot be beaten, so the search ends early.
      if (d == 0) break;
    }
  }
  return static_cast<uint8_t>(best);
}

namespace {

// Decodes a rectangle of any colour format into A8R8G8B8 values.
bool Decode(Format format, const uint8_t* src, uint32_t pitch, const PaletteEntry* palette, uint32_t width,
            uint32_t height, uint32_t* out) {
  if (format == Format::DXT1 || format == Format::DXT3) {
    const uint32_t blockBytes = format == Format::DXT1 ? 8 : 16;
    uint32_t texels[16];
    // Sizes round up to whole blocks: a width of 5 gives (5 + 3) / 4 = 2 blocks. Here pitch is the
    // distance between rows of blocks, not rows of texels.
    for (uint32_t by = 0; by < (height + 3) / 4; ++by) {
      const uint8_t* row = src + static_cast<size_t>(by) * pitch;
      for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
        const uint8_t* block = row + static_cast<size_t>(bx) * blockBytes;
        if (format == Format::DXT1)
          DecodeDxt1Block(block, texels);
        else
          DecodeDxt3Block(block, texels);
        for (uint32_t i = 0; i < 16; ++i) {
          const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
          // The output holds exactly width * height texels, so the part of an edge block outside
          // the image must be dropped. Written anyway, a texel past the right edge would land in
          // the next row.
          if (x < width && y < height) out[static_cast<size_t>(y) * width + x] = texels[i];
        }
      }
    }
    return true;
  }
  const FormatInfo info = GetFormatInfo(format);
  // A palettized source without a palette is refused here, before ReadTexel could turn it into
  // black.
  if (info.bitsPerPixel == 0 || info.depth || (info.palettized && !palette)) return false;
  const uint32_t bytes = info.bitsPerPixel / 8;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = src + static_cast<size_t>(y) * pitch;
    for (uint32_t x = 0; x < width; ++x)
      out[static_cast<size_t>(y) * width + x] = ReadTexel(format, row + x * bytes, palette);
  }
  return true;
}

bool Encode(Format format, uint8_t* dst, uint32_t pitch, const PaletteEntry* palette, uint32_t width,
            uint32_t height, const uint32_t* in) {
  if (format == Format::DXT1 || format == Format::DXT3) {
    const uint32_t blockBytes = format == Format::DXT1 ? 8 : 16;
    uint32_t texels[16];
    for (uint32_t by = 0; by < (height + 3) / 4; ++by) {
      uint8_t* row = dst + static_cast<size_t>(by) * pitch;
      for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
        for (uint32_t i = 0; i < 16; ++i) {
          // Texels beyond the edge repeat the last ones inside, so they do
          // not pull the end points away from the real colours.
          uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
          // With a width of 5, columns 5, 6 and 7 of the second block all read column 4. This
          // needs a width and height of at least 1, which ConvertPixels checks.
          if (x >= width) x = width - 1;
          if (y >= height) y = height - 1;
          texels[i] = in[static_cast<size_t>(y) * width + x];
        }
        uint8_t* block = row + static_cast<size_t>(bx) * blockBytes;
        if (format == Format::DXT1)
          EncodeDxt1Block(texels, block);
        else
          EncodeDxt3Block(texels, block);
      }
    }
    return true;
  }
  const FormatInfo info = GetFormatInfo(format);
  if (info.bitsPerPixel == 0 || info.depth) return false;
  const uint32_t bytes = info.bitsPerPixel / 8;
  if (info.palettized) {
    // Nothing has been written yet at this point, so a missing palette leaves the destination
    // unchanged.
    if (!palette) return false;
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* row = dst + static_cast<size_t>(y) * pitch;
      for (uint32_t x = 0; x < width; ++x)
        row[x] = NearestPaletteIndex(palette, kPaletteEntryCount, in[static_cast<size_t>(y) * width + x]);
    }
    return true;
  }
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = dst + static_cast<size_t>(y) * pitch;
    for (uint32_t x = 0; x < width; ++x)
      WriteTexel(format, row + x * bytes, in[static_cast<size_t>(y) * width + x]);
  }
  return true;
}

}  // namespace

// Each pitch belongs to its own side and may be larger than the row needs; bytes between rows are
// not touched. The caller must supply buffers large enough for the stored rows of both formats,
// since no buffer size is passed in to check.
bool ConvertPixels(Format dstFormat, uint8_t* dst, uint32_t dstPitch, const PaletteEntry* dstPalette,
                   Format srcFormat, const uint8_t* src, uint32_t srcPitch, const PaletteEntry* srcPalette,
                   uint32_t width, uint32_t height) {
  if (!dst || !src || width == 0 || height == 0) return false;
  if (!IsColorFormat(srcFormat) || !IsColorFormat(dstFormat)) return false;
  // Equal formats are copied as they are, which spares DXT data a second lossy compression. P8
  // indices keep their meaning only under the same palette, so two differing palettes take the
  // long way; if either is missing, the indices are copied.
  if (dstFormat == srcFormat &&
      (srcFormat != Format::P8 || !dstPalette || !srcPalette ||
       std::memcmp(dstPalette, srcPalette, sizeof(PaletteEntry) * kPaletteEntryCount) == 0)) {
    const uint32_t rowBytes = RowPitch(srcFormat, width);
    for (uint32_t y = 0; y < RowCount(srcFormat, height); ++y)
      std::memmove(dst + static_cast<size_t>(y) * dstPitch, src + static_cast<size_t>(y) * srcPitch,
                   rowBytes);
    return true;
  }
  std::vector<uint32_t> argb;
  try {
    // Four bytes per texel for the whole rectangle, whatever the two formats are.
    argb.resize(static_cast<size_t>(width) * height);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return Decode(srcFormat, src, srcPitch, srcPalette, width, height, argb.data()) &&
         Encode(dstFormat, dst, dstPitch, dstPalette, width, height, argb.data());
}

// Builds the result in a local image and moves it to *out at the very end, so a failed conversion
// leaves *out unchanged. Source and target must be different objects.
bool ConvertImage(const Image& source, Format format, Image* out) {
  if (!out || &source == out) return false;
  Image result;
  if (!result.Allocate(source.width, source.height, format)) return false;
  const PaletteEntry* dstPalette = nullptr;
  if (format == Format::P8) {
    // No palette is made up from colours, so P8 can only come from P8. The source's palette is
    // taken over, and ConvertPixels then sees two equal palettes and copies the indices.
    if (source.format != Format::P8) return false;
    result.palette = source.palette;
    result.paletteCount = source.paletteCount;
    dstPalette = result.palette.data();
  }
  if (!ConvertPixels(format, result.pixels.data(), result.pitch, dstPalette, source.format,
                     source.pixels.data(), source.pitch, source.palette.data(), source.width, source.height))
    return false;
  *out = std::move(result);
  return true;
}

}  // namespace plat::gfx::image
