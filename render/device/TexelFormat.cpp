/*
 * Converts, scales and resamples texels whose channels are given by bit masks. Most work goes
 * through 8-bit channels: ScaleColorChannel takes a channel out of a texel word and
 * PlaceColorChannel puts it into another format. ConvertPixels picks a shorter path for 32-bit
 * pairs, palettes and 16-bit sources where it can. Callers own the buffers and must size them, as
 * no function here checks a length.
 */
#include "render/device/TexelFormat.h"

#include <bit>
#include <cstring>

namespace {

// An empty mask gives -1, so the callers return before this for a mask of 0.
int HighestBit(uint32_t mask) {
  return 31 - std::countl_zero(mask);
}

// An empty mask gives 0 instead of 32, because shifting a 32-bit word by 32 is undefined.
int LowestBit(uint32_t mask) {
  return mask != 0 ? std::countr_zero(mask) : 0;
}

uint8_t ClampByte(float value) {
  // The negated test also catches NaN, whose conversion to an integer would be undefined.
  if (!(value > 0.0f)) return 0;
  if (value >= 255.0f) return 255;
  return static_cast<uint8_t>(value);
}

}  // namespace

uint8_t ScaleColorChannel(uint32_t value, uint32_t mask) {
  if (mask == 0) return 0;
  // For the mask 0x7E0 the highest bit is 10 and the shift 3, so a full channel gives 0x7E0 >> 3 =
  // 252, not 255. For 0x1F the shift is -3 and the bits move left: 31 gives 248.
  const int shift = HighestBit(mask) - 7;
  const uint32_t bits = value & mask;
  return static_cast<uint8_t>(shift >= 0 ? bits >> shift : bits << -shift);
}

uint32_t PlaceColorChannel(uint8_t value, uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = HighestBit(mask) - 7;
  const uint32_t bits = shift >= 0 ? uint32_t(value) << shift : uint32_t(value) >> -shift;
  // The mask drops the low bits that the format cannot hold: 255 placed in 0xF800 is 0xFF00 after
  // the shift and 0xF800 after the mask.
  return bits & mask;
}

uint32_t ReadTexelWord(const uint8_t* texel, uint32_t bytesPerTexel) {
  // Starting from zero leaves the upper bytes clear for texels shorter than 4 bytes. Copying bytes
  // also works at an unaligned address.
  uint32_t word = 0;
  std::memcpy(&word, texel, bytesPerTexel < 4 ? bytesPerTexel : 4);
  return word;
}

void WriteTexelWord(uint8_t* texel, uint32_t bytesPerTexel, uint32_t word) {
  std::memcpy(texel, &word, bytesPerTexel < 4 ? bytesPerTexel : 4);
}

uint32_t TexelToArgb(uint32_t word, const TexelMasks& masks) {
  const uint32_t a = masks.alpha != 0 ? ScaleColorChannel(word, masks.alpha) : 255u;
  return a << 24 | uint32_t(ScaleColorChannel(word, masks.red)) << 16 |
         uint32_t(ScaleColorChannel(word, masks.green)) << 8 | ScaleColorChannel(word, masks.blue);
}

uint32_t ScaleColor(uint32_t colour, float factor) {
  // With a factor of 2, 0xFF804020 becomes 0xFFFF8040: red reaches 256 and is clamped to 255,
  // green and blue double.
  const uint32_t r = ClampByte(float((colour >> 16) & 255) * factor);
  const uint32_t g = ClampByte(float((colour >> 8) & 255) * factor);
  const uint32_t b = ClampByte(float(colour & 255) * factor);
  return (colour & 0xFF000000u) | r << 16 | g << 8 | b;
}

void ResampleNearest(const uint8_t* source, uint8_t* destination, uint32_t sourceWidth, uint32_t sourceHeight,
                     uint32_t destinationWidth, uint32_t destinationHeight, uint32_t bytesPerTexel) {
  // Rows are taken as tightly packed on both sides, so images of equal size can be copied in one
  // block.
  if (sourceWidth == destinationWidth && sourceHeight == destinationHeight) {
    std::memcpy(destination, source, size_t(sourceWidth) * sourceHeight * bytesPerTexel);
    return;
  }
  for (uint32_t y = 0; y < destinationHeight; ++y) {
    // The 64-bit product cannot overflow, and since y is below the destination height the result
    // stays below the source height. From 3 texels to 5 the source positions are 0, 0, 1, 1, 2.
    const uint32_t sy = uint32_t(uint64_t(y) * sourceHeight / destinationHeight);
    for (uint32_t x = 0; x < destinationWidth; ++x) {
      const uint32_t sx = uint32_t(uint64_t(x) * sourceWidth / destinationWidth);
      std::memcpy(destination + (size_t(y) * destinationWidth + x) * bytesPerTexel,
                  source + (size_t(sy) * sourceWidth + sx) * bytesPerTexel, bytesPerTexel);
    }
  }
}

void DownsampleLevel(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                     uint32_t bytesPerTexel, const TexelMasks& masks) {
  // An odd last column or row is left out, so a width of 5 gives 2 texels. A width or height of 1
  // gives 0 and nothing is written.
  const uint32_t outWidth = width / 2;
  const uint32_t outHeight = height / 2;
  const uint32_t channelMasks[4] = {masks.red, masks.green, masks.blue, masks.alpha};
  for (uint32_t y = 0; y < outHeight; ++y) {
    for (uint32_t x = 0; x < outWidth; ++x) {
      uint32_t words[4];
      const uint32_t sx = 2 * x, sy = 2 * y;
      words[0] = ReadTexelWord(source + (size_t(sy) * width + sx) * bytesPerTexel, bytesPerTexel);
      words[1] = ReadTexelWord(source + (size_t(sy) * width + sx + 1) * bytesPerTexel, bytesPerTexel);
      words[2] = ReadTexelWord(source + (size_t(sy + 1) * width + sx) * bytesPerTexel, bytesPerTexel);
      words[3] = ReadTexelWord(source + (size_t(sy + 1) * width + sx + 1) * bytesPerTexel, bytesPerTexel);
      uint32_t out = 0;
      for (int c = 0; c < 4; ++c) {
        uint32_t sum = 0;
        for (uint32_t w : words) {
          sum += (c == 3 && channelMasks[3] == 0) ? 255u : ScaleColorChannel(w, channelMasks[c]);
        }
        // The sum is at most 1020, so the average fits a byte. Greens of 252, 252, 0 and 0 average
        // to 126, which the mask 0x7E0 stores as 0x3E0.
        out |= PlaceColorChannel(uint8_t(sum / 4), channelMasks[c]);
      }
      WriteTexelWord(destination + (size_t(y) * outWidth + x) * bytesPerTexel, bytesPerTexel, out);
    }
  }
}

void SwizzlePixels32(const uint8_t* source, uint8_t* destination, size_t count, const TexelMasks& from,
                     const TexelMasks& to) {
  // Only the lowest bit of each mask is used and 8 bits are read from there, so the colour
  // channels must be 8 bits wide in both formats.
  const int sr = LowestBit(from.red), sg = LowestBit(from.green), sb = LowestBit(from.blue);
  const int sa = LowestBit(from.alpha);
  const int dr = LowestBit(to.red), dg = LowestBit(to.green), db = LowestBit(to.blue);
  const int da = LowestBit(to.alpha);
  for (size_t i = 0; i < count; ++i) {
    // Each texel is read whole before it is written, so source and destination may be the same
    // buffer.
    const uint32_t w = ReadTexelWord(source + i * 4, 4);
    // Without a source alpha channel the lowest bit of the empty mask would
    // read a colour byte as alpha: such texels are opaque.
    const uint32_t a = from.alpha != 0 ? (w >> sa) & 255u : 255u;
    // The mask removes the alpha when the destination has no alpha channel; otherwise it would
    // land in the lowest byte.
    uint32_t out = (a << da) & to.alpha;
    out |= ((w >> sr) & 255u) << dr;
    out |= ((w >> sg) & 255u) << dg;
    out |= ((w >> sb) & 255u) << db;
    WriteTexelWord(destination + i * 4, 4, out);
  }
}

void ConvertPixels(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                   uint32_t sourcePitch, uint32_t destinationPitch, uint32_t sourceBytes,
                   const TexelMasks& sourceMasks, uint32_t destinationBytes,
                   const TexelMasks& destinationMasks, const uint32_t* palette, uint32_t paletteCount,
                   uint32_t transparentIndex) {
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* in = source + size_t(y) * sourcePitch;
    uint8_t* out = destination + size_t(y) * destinationPitch;
    // Works row by row because either pitch may be larger than the texels of a row.
    if (sourceBytes == 4 && destinationBytes == 4) {
      SwizzlePixels32(in, out, width, sourceMasks, destinationMasks);
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t word = ReadTexelWord(in + size_t(x) * sourceBytes, sourceBytes);
      uint32_t result;
      if (sourceBytes == 1 && palette != nullptr && destinationBytes == 4) {
        // The range test comes before the lookup, so the palette is never read past paletteCount.
        result = (word == transparentIndex || word >= paletteCount) ? 0u : palette[word];
      } else if (sourceBytes == 2 && destinationBytes == 4 && destinationMasks.red == 0xFF0000u &&
                 destinationMasks.green == 0xFF00u && destinationMasks.blue == 0xFFu) {
        // A green mask of 0x3E0 means that red starts at bit 10, otherwise at bit 11. The shifts
        // put each channel at the top of its byte: the 5-6-5 word 0xF800 has r5 31 and gives
        // 0xFFF80000.
        const uint32_t r5 = (word >> (sourceMasks.green == 0x3E0u ? 10 : 11)) & 31u;
        const uint32_t b5 = word & 31u;
        result = sourceMasks.green == 0x3E0u ? (0xFF000000u | r5 << 19 | ((word >> 5) & 31u) << 11 | b5 << 3)
                                             : (0xFF000000u | r5 << 19 | ((word >> 5) & 63u) << 10 | b5 << 3);
      } else {
        // The general path goes through 8 bits per channel. A source without alpha counts as
        // opaque, and a channel that the destination lacks adds nothing.
        const uint8_t a = sourceMasks.alpha != 0 ? ScaleColorChannel(word, sourceMasks.alpha) : 255;
        result = PlaceColorChannel(ScaleColorChannel(word, sourceMasks.red), destinationMasks.red) |
                 PlaceColorChannel(ScaleColorChannel(word, sourceMasks.green), destinationMasks.green) |
                 PlaceColorChannel(ScaleColorChannel(word, sourceMasks.blue), destinationMasks.blue) |
                 PlaceColorChannel(a, destinationMasks.alpha);
      }
      WriteTexelWord(out + size_t(x) * destinationBytes, destinationBytes, result);
    }
  }
}
