#pragma once
// An image in memory in one of the device formats, as the file readers
// produce it and the writers take it, with the conversions between formats.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/Types.h"

namespace plat::gfx::image {

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  Format format = Format::Unknown;
  uint32_t pitch = 0;           // bytes per row (per row of blocks for DXT)
  std::vector<uint8_t> pixels;  // RowCount(format, height) rows of pitch bytes
  // For P8 images: the colours (flags = alpha), and how many entries the
  // file defined.
  std::array<PaletteEntry, kPaletteEntryCount> palette{};
  uint32_t paletteCount = 0;

  // Sizes the image for a format with packed rows; false for an unknown
  // format or a size too large to hold (more than 1 GiB).
  bool Allocate(uint32_t w, uint32_t h, Format f);
  uint8_t* Row(uint32_t y) { return pixels.data() + static_cast<size_t>(y) * pitch; }
  const uint8_t* Row(uint32_t y) const { return pixels.data() + static_cast<size_t>(y) * pitch; }
};

// 32-bit A8R8G8B8 value of one texel of an uncompressed format (P8 through
// the palette, whose flags byte is the alpha: the readers set it to 0xFF).
// Channels are widened with rounding; formats without alpha give 0xFF.
uint32_t ReadTexel(Format format, const uint8_t* texel, const PaletteEntry* palette);
// Stores an A8R8G8B8 value in an uncompressed non-palette format (channels
// rounded to the nearest representable value).
void WriteTexel(Format format, uint8_t* texel, uint32_t argb);

// Index of the palette entry nearest to a colour (alpha ignored).
uint8_t NearestPaletteIndex(const PaletteEntry* palette, uint32_t count, uint32_t argb);

// Converts width x height texels between any two of the colour formats
// (including P8 and DXT1/DXT3). Rectangles of DXT images must start on 4x4
// block boundaries; width and height need not be multiples of 4. P8
// sources need srcPalette; P8 destinations need dstPalette (the nearest
// entry is chosen). False for unsupported formats.
bool ConvertPixels(Format dstFormat, uint8_t* dst, uint32_t dstPitch, const PaletteEntry* dstPalette,
                   Format srcFormat, const uint8_t* src, uint32_t srcPitch, const PaletteEntry* srcPalette,
                   uint32_t width, uint32_t height);

// The whole image converted to another format; false when the conversion is
// not supported. A P8 destination keeps the source palette (a P8 source) or
// gets none (entries all zero) and stays P8 only from a P8 source.
bool ConvertImage(const Image& source, Format format, Image* out);

}  // namespace plat::gfx::image
