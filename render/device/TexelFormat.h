#pragma once
// Texel formats of the texture bitmaps: channels described by bit masks inside
// a little-endian texel word of 1 to 4 bytes, and the conversions, resampling
// and box filtering that the bitmaps and the device texture cache use.

#include <cstddef>
#include <cstdint>

// The four channel masks of a texel format, in the order red, green, blue,
// alpha; 0 marks an absent channel.
struct TexelMasks {
  uint32_t red = 0;
  uint32_t green = 0;
  uint32_t blue = 0;
  uint32_t alpha = 0;
};

inline constexpr TexelMasks kStandardArgbMasks{0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u};

// (value & mask) moved so that the mask's highest set bit lands on bit 7;
// 0 for an empty mask.
uint8_t ScaleColorChannel(uint32_t value, uint32_t mask);

// The inverse: an 8-bit channel moved so that bit 7 lands on the mask's
// highest set bit, then masked.
uint32_t PlaceColorChannel(uint8_t value, uint32_t mask);

// Reads a texel of 1 to 4 bytes as a little-endian word (never beyond its
// bytes) and writes one back.
uint32_t ReadTexelWord(const uint8_t* texel, uint32_t bytesPerTexel);
void WriteTexelWord(uint8_t* texel, uint32_t bytesPerTexel, uint32_t word);

// A texel word as 0xAARRGGBB: each channel taken to 8 bits by its mask, alpha
// 255 where the format has no alpha channel.
uint32_t TexelToArgb(uint32_t word, const TexelMasks& masks);

// The red, green and blue bytes of a colour times the factor (truncating,
// clamped to 0..255); alpha unchanged.
uint32_t ScaleColor(uint32_t colour, float factor);

// Nearest-texel resampling of one image to another size (equal sizes copy).
void ResampleNearest(const uint8_t* source, uint8_t* destination, uint32_t sourceWidth, uint32_t sourceHeight,
                     uint32_t destinationWidth, uint32_t destinationHeight, uint32_t bytesPerTexel);

// One mip step: every destination texel is the average of a 2x2 block of
// the source level (width x height texels), per 8-bit channel, rounded down.
void DownsampleLevel(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                     uint32_t bytesPerTexel, const TexelMasks& masks);

// Moves the channels of 32-bit texels from the source to the destination
// masks. A source without an alpha channel gives opaque texels.
void SwizzlePixels32(const uint8_t* source, uint8_t* destination, size_t count, const TexelMasks& from,
                     const TexelMasks& to);

// Converts width x height texels between formats. A 1-byte source with a
// palette looks its indices up (the transparent index and indices beyond the
// palette give 0).
void ConvertPixels(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                   uint32_t sourcePitch, uint32_t destinationPitch, uint32_t sourceBytes,
                   const TexelMasks& sourceMasks, uint32_t destinationBytes,
                   const TexelMasks& destinationMasks, const uint32_t* palette, uint32_t paletteCount,
                   uint32_t transparentIndex);
