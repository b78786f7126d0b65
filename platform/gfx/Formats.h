#pragma once
// What the layer knows of each format: sizes, channel masks, block layout.
// Shared by both back ends and by the image code.

#include <cstddef>
#include <cstdint>

#include "platform/gfx/Types.h"

namespace plat::gfx {

struct FormatInfo {
  uint32_t bitsPerPixel = 0;  // 4 for DXT1, 8 for DXT3, 0 for unknown formats
  uint32_t alphaMask = 0;
  uint32_t redMask = 0;
  uint32_t greenMask = 0;
  uint32_t blueMask = 0;
  bool compressed = false;  // 4x4 blocks (DXT1: 8 bytes, DXT3: 16 bytes)
  bool depth = false;
  bool palettized = false;
  uint32_t depthBits = 0;
  uint32_t stencilBits = 0;
};

// Unknown or unsupported formats give an all-zero record.
FormatInfo GetFormatInfo(Format format);

// True for the formats textures, image surfaces and render targets may have
// (the colour formats above, P8, DXT1, DXT3).
bool IsColorFormat(Format format);
bool IsDepthFormat(Format format);
bool IsCompressedFormat(Format format);

// Bytes per texel of uncompressed formats (0 for compressed or unknown).
uint32_t BytesPerPixel(Format format);

// Bytes per row of a width (per row of blocks for DXT) and the bytes of a
// whole width x height image, with rows packed. 0 for unknown formats or
// sizes that overflow 32 bits.
uint32_t RowPitch(Format format, uint32_t width);
uint32_t ImageBytes(Format format, uint32_t width, uint32_t height);

// Number of rows in memory (rows of blocks for DXT).
uint32_t RowCount(Format format, uint32_t height);

// Levels of a full mip chain for a size (down to 1 by 1).
uint32_t FullMipLevels(uint32_t width, uint32_t height);

// Size of level `level` of a size (at least 1).
inline uint32_t MipSize(uint32_t size, uint32_t level) {
  const uint32_t s = level >= 32 ? 0 : size >> level;
  return s ? s : 1;
}

}  // namespace plat::gfx
