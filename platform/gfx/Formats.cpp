/*
 * Describes pixel formats and derives the memory layout of images from them. GetFormatInfo is the
 * central table; the colour and depth tests and the size functions read it, apart from the
 * block-compressed check, which names its two formats directly. ImageBytes multiplies RowPitch by
 * RowCount, so a zero from an unknown format or an overflow carries through to the total.
 */
#include "platform/gfx/Formats.h"

namespace plat::gfx {

FormatInfo GetFormatInfo(Format format) {
  FormatInfo i;
  auto colour = [&](uint32_t bits, uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    i.bitsPerPixel = bits;
    i.alphaMask = a;
    i.redMask = r;
    i.greenMask = g;
    i.blueMask = b;
  };
  // The depth and stencil bits may add up to less than `bits`: D24X4S4 uses 28 of its 32.
  auto depth = [&](uint32_t bits, uint32_t depthBits, uint32_t stencilBits) {
    i.bitsPerPixel = bits;
    i.depth = true;
    i.depthBits = depthBits;
    i.stencilBits = stencilBits;
  };
  switch (format) {
    case Format::R8G8B8:
      colour(24, 0, 0xFF0000, 0xFF00, 0xFF);
      break;
    case Format::A8R8G8B8:
      colour(32, 0xFF000000u, 0xFF0000, 0xFF00, 0xFF);
      break;
    case Format::X8R8G8B8:
      colour(32, 0, 0xFF0000, 0xFF00, 0xFF);
      break;
    case Format::R5G6B5:
      colour(16, 0, 0xF800, 0x7E0, 0x1F);
      break;
    case Format::X1R5G5B5:
      colour(16, 0, 0x7C00, 0x3E0, 0x1F);
      break;
    case Format::A1R5G5B5:
      colour(16, 0x8000, 0x7C00, 0x3E0, 0x1F);
      break;
    case Format::A4R4G4B4:
      colour(16, 0xF000, 0xF00, 0xF0, 0xF);
      break;
    case Format::R3G3B2:
      colour(8, 0, 0xE0, 0x1C, 0x3);
      break;
    case Format::A8:
      colour(8, 0xFF, 0, 0, 0);
      break;
    case Format::A8R3G3B2:
      colour(16, 0xFF00, 0xE0, 0x1C, 0x3);
      break;
    case Format::X4R4G4B4:
      colour(16, 0, 0xF00, 0xF0, 0xF);
      break;
    case Format::P8:
      i.bitsPerPixel = 8;
      i.palettized = true;
      break;
    case Format::DXT1:
      i.bitsPerPixel = 4;
      i.compressed = true;
      break;
    case Format::DXT3:
      i.bitsPerPixel = 8;
      i.compressed = true;
      break;
    case Format::D16Lockable:
      depth(16, 16, 0);
      break;
    case Format::D16:
      depth(16, 16, 0);
      break;
    case Format::D15S1:
      depth(16, 15, 1);
      break;
    case Format::D32:
      depth(32, 32, 0);
      break;
    case Format::D24S8:
      depth(32, 24, 8);
      break;
    case Format::D24X8:
      depth(32, 24, 0);
      break;
    case Format::D24X4S4:
      depth(32, 24, 4);
      break;
    // Unlisted formats keep the defaults of FormatInfo; the callers below take zero bits per pixel
    // as unknown.
    default:
      break;
  }
  return i;
}

bool IsColorFormat(Format format) {
  const FormatInfo i = GetFormatInfo(format);
  // P8 and the DXT formats pass as colour too, although they set no channel masks.
  return i.bitsPerPixel != 0 && !i.depth;
}

bool IsDepthFormat(Format format) {
  return GetFormatInfo(format).depth;
}

bool IsCompressedFormat(Format format) {
  return format == Format::DXT1 || format == Format::DXT3;
}

uint32_t BytesPerPixel(Format format) {
  const FormatInfo i = GetFormatInfo(format);
  // A compressed texel has no byte address of its own, so the answer is 0 rather than a rounded
  // figure.
  return i.compressed ? 0 : i.bitsPerPixel / 8;
}

uint32_t RowPitch(Format format, uint32_t width) {
  const FormatInfo i = GetFormatInfo(format);
  if (i.bitsPerPixel == 0) return 0;
  uint64_t pitch;
  if (i.compressed) {
    // A partly covered block still takes full space: a DXT1 row 10 texels wide needs 3 blocks, or
    // 24 bytes. The sum is done in 64 bits so that a huge width cannot wrap.
    const uint64_t blocks = (static_cast<uint64_t>(width) + 3) / 4;
    pitch = blocks * (format == Format::DXT1 ? 8 : 16);
  } else {
    pitch = static_cast<uint64_t>(width) * (i.bitsPerPixel / 8);
  }
  return pitch > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(pitch);
}

uint32_t RowCount(Format format, uint32_t height) {
  // Counts rows of blocks for compressed formats, to match RowPitch: a height of 10 gives 3.
  return IsCompressedFormat(format) ? (height + 3) / 4 : height;
}

uint32_t ImageBytes(Format format, uint32_t width, uint32_t height) {
  const uint64_t bytes = static_cast<uint64_t>(RowPitch(format, width)) * RowCount(format, height);
  return bytes > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(bytes);
}

uint32_t FullMipLevels(uint32_t width, uint32_t height) {
  uint32_t size = width > height ? width : height;
  uint32_t levels = 1;
  // Follows the longer side, since the shorter one stays at 1 once it gets there. 256 by 64 gives
  // 9 levels, and a size of 0 still gives 1.
  while (size > 1) {
    size >>= 1;
    ++levels;
  }
  return levels;
}

}  // namespace plat::gfx
