/*
 * Turns BMP, Targa, DDS and JPEG file bytes into an Image and back, working on whole files in
 * memory. ReadImage picks a reader from the leading bytes. A reader checks the header, sizes and
 * data length, fills a local Image and moves it to the caller's only at the end, so a rejected
 * file leaves *out as it was. The writers first convert to a format their file type can hold, then
 * append header and rows to a byte vector, which SaveImageFile puts on disk. JPEG goes through
 * libjpeg, whose errors come back by longjmp.
 */
#include "platform/gfx/image/ImageFiles.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/fs/FileSystem.h"
#include "platform/gfx/Formats.h"
#include "platform/gfx/GfxLog.h"

namespace plat::gfx::image {

namespace {

// Built byte by byte, so the result depends neither on the alignment of the pointer nor on the
// byte order of the machine. The caller must have checked that the bytes are there.
uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// The casts come before the shifts because a plain byte promotes to int, where a shift by 24 would
// reach the sign bit.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first, and Put16 puts the low byte first within it. 0x20534444 therefore comes
// out as 44 44 53 20, the letters "DDS ".
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Returns false so that a reader can log the reason and reject the file in one return statement.
bool Fail(const char* kind, const char* why) {
  GfxLog("gfx: %s image rejected: %s\n", kind, why);
  return false;
}

// Zero is refused as well as too large a size, so the readers may compute h - 1 without wrapping
// and need no special case for an empty image.
bool SizeOk(uint32_t width, uint32_t height) {
  return width > 0 && height > 0 && width <= kMaxImageDimension && height <= kMaxImageDimension;
}

// The format with exactly these masks, if the layer has one.
Format FormatFromMasks(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  // Candidates are told apart by bit count and all four masks together. The alpha mask must match
  // too, so 32-bit data with the same colour masks gives A8R8G8B8 or X8R8G8B8 depending on the
  // alpha mask the file supplied.
  static const Format candidates[] = {Format::R8G8B8,   Format::A8R8G8B8, Format::X8R8G8B8, Format::R5G6B5,
                                      Format::X1R5G5B5, Format::A1R5G5B5, Format::A4R4G4B4, Format::R3G3B2,
                                      Format::A8R3G3B2, Format::X4R4G4B4, Format::A8};
  for (Format f : candidates) {
    const FormatInfo i = GetFormatInfo(f);
    if (i.bitsPerPixel == bits && i.redMask == r && i.greenMask == g && i.blueMask == b && i.alphaMask == a)
      return f;
  }
  // Unknown does not mean a bad file: ReadBmp and ReadDds take it as the sign to unpack the texels
  // through MaskedRowToArgb.
  return Format::Unknown;
}

// Number of zero bits below the lowest set bit: 0x7C00 gives 10. An empty mask gives 0.
int LowBit(uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1u) && s < 32) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// Scales the masked field to 0..255, rounding to nearest. With mask 0x7C00 the shift is 10 and max
// is 31, so a field of 16 gives (16 * 255 + 15) / 31 = 132 and a field of 31 gives 255. The early
// return for an empty mask also prevents a division by zero.
uint32_t WidenMasked(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  const int shift = LowBit(mask);
  const uint64_t max = mask >> shift;
  return static_cast<uint32_t>((((v & mask) >> shift) * 255 + max / 2) / max);
}

// Texels of arbitrary masks into A8R8G8B8 (for files whose masks match no
// format of the layer).
void MaskedRowToArgb(const uint8_t* src, uint32_t bytes, uint32_t width, uint32_t r, uint32_t g, uint32_t b,
                     uint32_t a, uint8_t* dst) {
  for (uint32_t x = 0; x < width; ++x) {
    uint32_t v = 0;
    // The texel is assembled low byte first from 1 to 4 bytes, so one loop serves all the depths
    // the callers pass.
    for (uint32_t k = 0; k < bytes; ++k) v |= static_cast<uint32_t>(src[x * bytes + k]) << (8 * k);
    // Without an alpha mask the texel becomes opaque. WidenMasked alone would give 0 here and make
    // the picture fully transparent.
    const uint32_t argb = ((a ? WidenMasked(v, a) : 0xFF) << 24) | (WidenMasked(v, r) << 16) |
                          (WidenMasked(v, g) << 8) | WidenMasked(v, b);
    std::memcpy(dst + x * 4, &argb, 4);
  }
}

// ---------------------------------------------------------------------------
// BMP

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

// Runs the stream of two-byte commands, writing indices into an already allocated P8 image. A
// non-zero first byte is a run; a zero first byte makes the second an escape code or the length of
// a literal run. The result is true only when the end-of-bitmap code is reached.
bool DecodeBmpRle(const uint8_t* data, size_t size, bool rle4, Image* img, bool bottomUp) {
  // Pixels not written by the stream stay index 0.
  uint32_t x = 0, y = 0;  // y counts rows in file order
  size_t p = 0;
  auto put = [&](uint8_t index) {
    // Pixels outside the image are dropped, but x still advances. An overlong run therefore
    // neither writes out of bounds nor spills into the next row.
    if (x < img->width && y < img->height) {
      const uint32_t row = bottomUp ? img->height - 1 - y : y;
      img->Row(row)[x] = index;
    }
    ++x;
  };
  while (p + 2 <= size) {
    const uint8_t count = data[p], value = data[p + 1];
    p += 2;
    if (count > 0) {
      // In 4-bit data a run alternates between the two halves of the value, high half first: count
      // 3 with value 0x5A gives 5, 10, 5.
      for (uint32_t i = 0; i < count; ++i)
        put(rle4 ? static_cast<uint8_t>((i & 1) ? (value & 0xF) : (value >> 4)) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // delta
      if (p + 2 > size) return false;
      // A delta only moves the position. The pixels skipped over keep index 0.
      x += data[p];
      y += data[p + 1];
      p += 2;
    } else {  // absolute run of `value` pixels, padded to 16 bits
      const uint32_t n = value;
      const size_t bytes = rle4 ? (n + 1) / 2 : n;
      if (p + bytes > size) return false;
      for (uint32_t i = 0; i < n; ++i)
        put(rle4 ? static_cast<uint8_t>((i & 1) ? (data[p + i / 2] & 0xF) : (data[p + i / 2] >> 4))
                 : data[p + i]);
      // Literal data is padded to an even length: 5 pixels of 4 bits take 3 bytes and p moves by
      // 4. If the padding byte is missing at the end of the data, p passes size by one and the
      // loop condition ends the decoding.
      p += (bytes + 1) & ~static_cast<size_t>(1);
    }
    // y equal to height is accepted, because an end-of-line code after the last row may come
    // before the end-of-bitmap code. Going further down counts as a broken stream.
    if (y > img->height) break;
  }
  // A stream without its end mark is truncated.
  return false;
}

}  // namespace

bool ReadBmp(const uint8_t* data, size_t size, Image* out) {
  if (!data || !out) return false;
  // 14 bytes of file header plus 12 for the smallest info header. This check also keeps size - 14
  // below from wrapping.
  if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return Fail("BMP", "no bitmap header");
  const uint32_t offBits = Le32(data + 10);
  const uint8_t* ih = data + 14;
  const uint32_t headerSize = Le32(ih);
  // From here on, fields inside headerSize bytes can be read without another length check.
  if (headerSize < 12 || headerSize > size - 14) return Fail("BMP", "bad info header size");
  // 64-bit so that a height of -2147483648 can be negated below without overflow.
  int64_t width, height;
  uint32_t planes, bits, compression = kBiRgb, colorsUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  bool haveMasks = false;
  // The 12-byte header has 16-bit sizes and no compression or colour count, so those keep their
  // defaults. Its palette entries take 3 bytes instead of 4.
  if (headerSize == 12) {
    width = Le16(ih + 4);
    height = static_cast<int16_t>(Le16(ih + 6));
    planes = Le16(ih + 8);
    bits = Le16(ih + 10);
  } else {
    if (headerSize < 40) return Fail("BMP", "bad info header size");
    width = static_cast<int32_t>(Le32(ih + 4));
    height = static_cast<int32_t>(Le32(ih + 8));
    planes = Le16(ih + 12);
    bits = Le16(ih + 14);
    compression = Le32(ih + 16);
    colorsUsed = Le32(ih + 32);
    if (compression == kBiBitfields) {
      // The masks sit at the same offset either way. In a header of 52 bytes or more they are part
      // of it and covered by the header size check; after a shorter one they follow it, hence the
      // separate length check in the other branch.
      if (headerSize >= 52) {
        masks[0] = Le32(ih + 40);
        masks[1] = Le32(ih + 44);
        masks[2] = Le32(ih + 48);
        if (headerSize >= 56) masks[3] = Le32(ih + 52);
      } else {
        if (size < 14 + 40 + 12) return Fail("BMP", "bit fields cut short");
        masks[0] = Le32(ih + 40);
        masks[1] = Le32(ih + 44);
        masks[2] = Le32(ih + 48);
      }
      haveMasks = true;
    } else if (compression == kBiRgb && headerSize >= 56 && bits == 32) {
      // A version 4 or 5 header may carry an alpha mask for plain 32-bit data.
      masks[3] = Le32(ih + 52);
    }
  }
  // A positive height means the file stores the bottom row first and a negative one the top row
  // first. Image rows run from the top, so the sign must be noted before it is removed.
  const bool bottomUp = height > 0;
  if (height < 0) height = -height;
  if (planes != 1 || width <= 0 || !SizeOk(static_cast<uint32_t>(width), static_cast<uint32_t>(height)))
    return Fail("BMP", "bad size");
  const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);

  Image img;
  const size_t paletteAt =
      14 + static_cast<size_t>(headerSize) + (compression == kBiBitfields && headerSize < 52 ? 12 : 0);
  if (bits <= 8) {
    if (bits != 1 && bits != 4 && bits != 8) return Fail("BMP", "bad bit count");
    if (!((compression == kBiRgb) || (compression == kBiRle8 && bits == 8) ||
          (compression == kBiRle4 && bits == 4)))
      return Fail("BMP", "unsupported compression");
    const uint32_t maxColours = 1u << bits;
    // Zero colours used stands for a full palette, and a count too large for the depth is cut to
    // it: a 4-bit file that names 0 or 300 colours gets 16. This also bounds the writes to
    // img.palette.
    const uint32_t count = colorsUsed == 0 || colorsUsed > maxColours ? maxColours : colorsUsed;
    const uint32_t entry = headerSize == 12 ? 3 : 4;
    if (paletteAt > size || static_cast<uint64_t>(count) * entry > size - paletteAt)
      return Fail("BMP", "palette cut short");
    if (offBits >= size) return Fail("BMP", "pixel data outside the file");
    // Checked before Allocate so that a tiny file claiming a huge size fails without the memory
    // being reserved. Run-length data has no length that follows from the size, so DecodeBmpRle
    // checks that as it goes.
    if (compression == kBiRgb && ((static_cast<uint64_t>(w) * bits + 31) / 32) * 4 * h > size - offBits)
      return Fail("BMP", "pixel data cut short");
    if (!img.Allocate(w, h, Format::P8)) return Fail("BMP", "image too large");
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = data + paletteAt + static_cast<size_t>(i) * entry;
      // The file stores blue, green, red. Alpha is set to opaque and a fourth byte, where there is
      // one, is ignored.
      img.palette[i] = PaletteEntry{e[2], e[1], e[0], 0xFF};
    }
    img.paletteCount = count;
    if (offBits >= size) return Fail("BMP", "pixel data outside the file");
    if (compression != kBiRgb) {
      if (!DecodeBmpRle(data + offBits, size - offBits, compression == kBiRle4, &img, bottomUp))
        return Fail("BMP", "run-length data cut short");
    } else {
      // Rows are padded to 4 bytes. At 4 bits per pixel a width of 9 gives (36 + 31) / 32 = 2
      // words, so 8 bytes for 5 bytes of data.
      const uint64_t stride = ((static_cast<uint64_t>(w) * bits + 31) / 32) * 4;
      if (stride * h > size - offBits) return Fail("BMP", "pixel data cut short");
      for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* src = data + offBits + stride * (bottomUp ? h - 1 - y : y);
        uint8_t* dst = img.Row(y);
        for (uint32_t x = 0; x < w; ++x) {
          if (bits == 8) {
            dst[x] = src[x];
          } else if (bits == 4) {
            dst[x] = static_cast<uint8_t>((x & 1) ? (src[x / 2] & 0xF) : (src[x / 2] >> 4));
          } else {
            // The leftmost pixel is in the top bit of the byte, so x = 0 shifts by 7 and x = 7 by
            // 0.
            dst[x] = static_cast<uint8_t>((src[x / 8] >> (7 - (x & 7))) & 1);
          }
        }
      }
    }
    // Afterwards each index is below paletteCount. Run-length images pass through here as well,
    // since DecodeBmpRle stores indices unchecked.
    for (uint32_t y = 0; y < h; ++y)  // indices beyond the palette become 0
      for (uint32_t x = 0; x < w; ++x)
        if (img.Row(y)[x] >= count) img.Row(y)[x] = 0;
    *out = std::move(img);
    return true;
  }

  if (bits != 16 && bits != 24 && bits != 32) return Fail("BMP", "bad bit count");
  if (compression != kBiRgb && !(compression == kBiBitfields && bits != 24))
    return Fail("BMP", "unsupported compression");
  // Plain 16-bit data is 5-5-5 with the top bit unused, and 32-bit data is 8-8-8. An alpha mask
  // picked up from a longer header stays in masks[3] and takes part in the format match.
  if (!haveMasks) {
    if (bits == 16) {
      masks[0] = 0x7C00;
      masks[1] = 0x3E0;
      masks[2] = 0x1F;
    } else {
      masks[0] = 0xFF0000;
      masks[1] = 0xFF00;
      masks[2] = 0xFF;
    }
  }
  if ((masks[0] | masks[1] | masks[2]) == 0) return Fail("BMP", "empty colour masks");
  Format f = bits == 24 ? Format::R8G8B8 : FormatFromMasks(bits, masks[0], masks[1], masks[2], masks[3]);
  // Masks that match no format are unpacked to A8R8G8B8, so the image then has 4 bytes per texel
  // even when the file has 2.
  const bool generic = f == Format::Unknown;
  if (generic) f = Format::A8R8G8B8;
  const uint64_t stride = ((static_cast<uint64_t>(w) * bits + 31) / 32) * 4;
  // The offset is compared first because size - offBits would wrap for an offset beyond the end.
  if (offBits >= size || stride * h > size - offBits) return Fail("BMP", "pixel data cut short");
  if (!img.Allocate(w, h, f)) return Fail("BMP", "image too large");
  const uint32_t bytes = bits / 8;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = data + offBits + stride * (bottomUp ? h - 1 - y : y);
    if (generic)
      MaskedRowToArgb(src, bytes, w, masks[0], masks[1], masks[2], masks[3], img.Row(y));
    else
      std::memcpy(img.Row(y), src, static_cast<size_t>(w) * bytes);
  }
  *out = std::move(img);
  return true;
}

// Palette images stay 8-bit, formats with alpha and the DXT formats become 32-bit, and the rest
// become 24-bit. Returns false before touching *out when the image is empty, cannot be converted
// or would need a file over 2 GiB.
bool WriteBmp(const Image& image, std::vector<uint8_t>* out) {
  if (!out || image.pixels.empty()) return false;
  const FormatInfo info = GetFormatInfo(image.format);
  const bool p8 = image.format == Format::P8;
  const bool alpha = info.alphaMask != 0 || IsCompressedFormat(image.format);
  // Declared at function level because src may point to it until the last row is written.
  Image converted;
  const Image* src = &image;
  const Format target = p8 ? Format::P8 : (alpha ? Format::A8R8G8B8 : Format::R8G8B8);
  if (image.format != target) {
    if (!ConvertImage(image, target, &converted)) return false;
    src = &converted;
  }
  const uint32_t bits = p8 ? 8 : (alpha ? 32 : 24);
  // Alpha needs the longer header, which has room for an alpha mask: 40 basic bytes, 16 of masks,
  // 4 of colour space and 48 of zeros make 108. This number must stay in step with the fields
  // written below, as the pixel offset is derived from it.
  const uint32_t headerSize = alpha ? 108 : 40;
  const uint32_t paletteBytes = p8 ? 1024 : 0;
  const uint64_t stride = ((static_cast<uint64_t>(src->width) * bits + 31) / 32) * 4;
  // For a 5 x 2 image at 24 bits the stride is 16, so the total is 14 + 40 + 0 + 32 = 86 bytes.
  const uint64_t total = 14 + headerSize + paletteBytes + stride * src->height;
  if (total > 0x7FFFFFFF) return false;
  out->clear();
  out->reserve(static_cast<size_t>(total));
  out->push_back('B');
  out->push_back('M');
  Put32(out, static_cast<uint32_t>(total));
  Put32(out, 0);
  Put32(out, 14 + headerSize + paletteBytes);
  Put32(out, headerSize);
  Put32(out, src->width);
  Put32(out, src->height);  // bottom-up
  Put16(out, 1);
  Put16(out, bits);
  Put32(out, alpha ? kBiBitfields : kBiRgb);
  Put32(out, static_cast<uint32_t>(stride * src->height));
  Put32(out, 2835);  // 72 dots per inch
  Put32(out, 2835);
  Put32(out, p8 ? 256 : 0);
  Put32(out, 0);
  if (alpha) {
    Put32(out, 0x00FF0000);
    Put32(out, 0x0000FF00);
    Put32(out, 0x000000FF);
    Put32(out, 0xFF000000);
    Put32(out, 0x73524742);                      // colour space: sRGB
    for (int i = 0; i < 12; ++i) Put32(out, 0);  // end points and gamma
  }
  if (p8) {
    // The whole array is written whatever paletteCount says, which is what the 1024 palette bytes
    // and the colour count of 256 in the header rely on. The fourth byte is written as 0, so
    // palette alpha is not kept.
    for (const PaletteEntry& e : src->palette) {
      out->push_back(e.blue);
      out->push_back(e.green);
      out->push_back(e.red);
      out->push_back(0);
    }
  }
  const size_t rowBytes = static_cast<size_t>(src->width) * (bits / 8);
  // Last row first, as the positive height in the header demands. Testing before decrementing lets
  // the unsigned counter stop after row 0.
  for (uint32_t y = src->height; y-- > 0;) {
    const uint8_t* row = src->Row(y);
    out->insert(out->end(), row, row + rowBytes);
    out->insert(out->end(), static_cast<size_t>(stride - rowBytes), 0);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Targa

bool ReadTga(const uint8_t* data, size_t size, Image* out) {
  if (!data || !out) return false;
  if (size < 18) return Fail("TGA", "header cut short");
  const uint32_t idLength = data[0], mapType = data[1], type = data[2];
  const uint32_t mapFirst = Le16(data + 3), mapLength = Le16(data + 5), mapBits = data[7];
  const uint32_t w = Le16(data + 12), h = Le16(data + 14), bits = data[16], descriptor = data[17];
  // Types 9 to 11 are the run-length forms of 1 to 3, so type 10 gives base 2, true colour. Base 1
  // is colour-mapped and base 3 is grey.
  const bool rle = type >= 9 && type <= 11;
  const uint32_t base = rle ? type - 8 : type;
  if (base < 1 || base > 3 || mapType > 1) return Fail("TGA", "unsupported image type");
  if (!SizeOk(w, h)) return Fail("TGA", "bad size");
  size_t p = 18 + idLength;
  if (p > size) return Fail("TGA", "identifier cut short");

  Image img;
  Format f;
  uint32_t pixelBytes;
  if (base == 1) {
    // The map's end is limited because its entries are stored at mapFirst + i in the 256-entry
    // palette.
    if (mapType != 1 || bits != 8 || mapLength == 0 || mapFirst + mapLength > 256)
      return Fail("TGA", "unsupported colour map");
    if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
      return Fail("TGA", "bad colour map entries");
    f = Format::P8;
    pixelBytes = 1;
  } else if (base == 2) {
    switch (bits) {
      case 15:
      case 16:
        // The low four descriptor bits count the alpha bits. If they are zero the top bit or byte
        // of the pixel is not treated as alpha, and the X format is chosen.
        f = (descriptor & 0xF) ? Format::A1R5G5B5 : Format::X1R5G5B5;
        break;
      case 24:
        f = Format::R8G8B8;
        break;
      case 32:
        f = (descriptor & 0xF) ? Format::A8R8G8B8 : Format::X8R8G8B8;
        break;
      default:
        return Fail("TGA", "bad pixel depth");
    }
    pixelBytes = (bits + 7) / 8;
  } else {
    if (bits != 8) return Fail("TGA", "bad grey depth");
    f = Format::R8G8B8;  // grey expanded to three channels
    pixelBytes = 1;
  }
  // Before any allocation: the data must be able to describe every pixel
  // (a run-length packet of 1 + pixelBytes bytes gives at most 128).
  const uint64_t count = static_cast<uint64_t>(w) * h;
  // A coarse first test: size - p still includes a colour map here, and 128 pixels per byte is
  // more than a packet can give. The exact checks follow once the map has been passed.
  if (rle ? count > static_cast<uint64_t>(size - p) * 128 : count * pixelBytes > size - p)
    return Fail("TGA", "pixel data cut short");
  if (!img.Allocate(w, h, f)) return Fail("TGA", "image too large");
  // A true-colour or grey file may carry a map as well. It is not used then, but p must still move
  // past it to reach the pixels.
  if (mapType == 1) {
    const uint32_t entry = (mapBits + 7) / 8;
    const uint64_t mapBytes = static_cast<uint64_t>(mapLength) * entry;
    if (mapBytes > size - p) return Fail("TGA", "colour map cut short");
    if (base == 1) {
      for (uint32_t i = 0; i < mapLength; ++i) {
        const uint8_t* e = data + p + static_cast<size_t>(i) * entry;
        PaletteEntry& pe = img.palette[mapFirst + i];
        // Entries of 15 and 16 bits both take two bytes and hold 5-5-5 colour. The remaining bit
        // is ignored and the entry made opaque.
        if (entry == 2) {
          const uint16_t v = Le16(e);
          pe = PaletteEntry{static_cast<uint8_t>(WidenMasked(v, 0x7C00)),
                            static_cast<uint8_t>(WidenMasked(v, 0x3E0)),
                            static_cast<uint8_t>(WidenMasked(v, 0x1F)), 0xFF};
        } else {
          pe = PaletteEntry{e[2], e[1], e[0], static_cast<uint8_t>(entry == 4 ? e[3] : 0xFF)};
        }
      }
      // Counted from entry 0, not from mapFirst. A map of 16 entries starting at 32 gives 48, with
      // entries 0 to 31 left zero.
      img.paletteCount = mapFirst + mapLength;
    }
    p += static_cast<size_t>(mapBytes);
  }

  // Pixels in file order into a packed buffer, then placed by orientation.
  std::vector<uint8_t> pixels;
  try {
    pixels.resize(static_cast<size_t>(count * pixelBytes));
  } catch (const std::bad_alloc&) {
    return Fail("TGA", "image too large");
  }
  if (!rle) {
    if (count * pixelBytes > size - p) return Fail("TGA", "pixel data cut short");
    std::memcpy(pixels.data(), data + p, pixels.size());
  } else {
    // Decoding into one flat buffer lets a packet run across the end of a row. done counts pixels,
    // while p counts bytes of the file.
    uint64_t done = 0;
    while (done < count) {
      if (p >= size) return Fail("TGA", "run-length data cut short");
      const uint8_t header = data[p++];
      // The low seven bits hold the length less one, and the top bit tells the two kinds apart:
      // 0x83 repeats the next pixel 4 times, 0x03 is followed by 4 separate pixels.
      const uint64_t n = (header & 0x7F) + 1u;
      // Keeps both copies below inside the pixel buffer, and keeps done from passing count.
      if (n > count - done) return Fail("TGA", "run-length packet beyond the image");
      if (header & 0x80) {
        if (pixelBytes > size - p) return Fail("TGA", "run-length data cut short");
        for (uint64_t i = 0; i < n; ++i)
          std::memcpy(pixels.data() + (done + i) * pixelBytes, data + p, pixelBytes);
        p += pixelBytes;
      } else {
        if (n * pixelBytes > size - p) return Fail("TGA", "run-length data cut short");
        std::memcpy(pixels.data() + done * pixelBytes, data + p, static_cast<size_t>(n * pixelBytes));
        p += static_cast<size_t>(n * pixelBytes);
      }
      done += n;
    }
  }
  const bool topDown = (descriptor & 0x20) != 0;
  const bool rightToLeft = (descriptor & 0x10) != 0;
  for (uint32_t y = 0; y < h; ++y) {
    // Without the top-down bit the first row in the file is the bottom one, so image row 0 is
    // taken from file row h - 1.
    const uint8_t* src = pixels.data() + static_cast<size_t>(topDown ? y : h - 1 - y) * w * pixelBytes;
    uint8_t* dst = img.Row(y);
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* s = src + static_cast<size_t>(rightToLeft ? w - 1 - x : x) * pixelBytes;
      if (base == 3) {
        dst[x * 3] = dst[x * 3 + 1] = dst[x * 3 + 2] = s[0];
      } else {
        std::memcpy(dst + static_cast<size_t>(x) * pixelBytes, s, pixelBytes);
        // As in ReadBmp, an index outside the palette becomes 0.
        if (base == 1 && s[0] >= img.paletteCount) dst[x] = 0;
      }
    }
  }
  *out = std::move(img);
  return true;
}

// Chooses the stored format as WriteBmp does, but writes uncompressed rows from the top without
// padding.
bool WriteTga(const Image& image, std::vector<uint8_t>* out) {
  if (!out || image.pixels.empty()) return false;
  const FormatInfo info = GetFormatInfo(image.format);
  const bool p8 = image.format == Format::P8;
  const bool alpha = info.alphaMask != 0 || IsCompressedFormat(image.format);
  const Format target = p8 ? Format::P8 : (alpha ? Format::A8R8G8B8 : Format::R8G8B8);
  Image converted;
  const Image* src = &image;
  if (image.format != target) {
    if (!ConvertImage(image, target, &converted)) return false;
    src = &converted;
  }
  // The header has only 16 bits for width and height, and Put16 would silently drop the higher
  // bits.
  if (src->width > 0xFFFF || src->height > 0xFFFF) return false;
  out->clear();
  out->push_back(0);           // no identifier
  out->push_back(p8 ? 1 : 0);  // colour map
  out->push_back(p8 ? 1 : 2);  // colour-mapped or true-colour, uncompressed
  Put16(out, 0);
  Put16(out, p8 ? 256 : 0);
  // Map entries of 32 bits have room for the flags byte, so palette alpha survives a write and a
  // ReadTga.
  out->push_back(p8 ? 32 : 0);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, src->width);
  Put16(out, src->height);
  out->push_back(static_cast<uint8_t>(p8 ? 8 : (alpha ? 32 : 24)));
  // 0x20 tells readers that the top row comes first. The 8 is the number of alpha bits, which
  // makes ReadTga choose A8R8G8B8 instead of X8R8G8B8.
  out->push_back(static_cast<uint8_t>(0x20 | (alpha ? 8 : 0)));  // top-down rows
  if (p8) {
    for (const PaletteEntry& e : src->palette) {
      out->push_back(e.blue);
      out->push_back(e.green);
      out->push_back(e.red);
      out->push_back(e.flags);
    }
  }
  const size_t rowBytes = static_cast<size_t>(src->width) * BytesPerPixel(src->format);
  for (uint32_t y = 0; y < src->height; ++y) out->insert(out->end(), src->Row(y), src->Row(y) + rowBytes);
  return true;
}

// ---------------------------------------------------------------------------
// DDS

namespace {
constexpr uint32_t kDdsMagic = 0x20534444;  // "DDS "
constexpr uint32_t kDdpfAlphaPixels = 0x1, kDdpfFourCC = 0x4, kDdpfPalette8 = 0x20, kDdpfRgb = 0x40,
                   kDdpfLuminance = 0x20000;
}  // namespace

bool ReadDds(const uint8_t* data, size_t size, Image* out) {
  if (!data || !out) return false;
  // 128 is the 4-byte magic plus the 124-byte header. Offsets below count from the start of the
  // file, so they include the magic.
  if (size < 128 || Le32(data) != kDdsMagic || Le32(data + 4) != 124) return Fail("DDS", "no DDS header");
  const uint32_t h = Le32(data + 12), w = Le32(data + 16);
  const uint8_t* pf = data + 76;
  if (Le32(pf) != 32) return Fail("DDS", "bad pixel format size");
  const uint32_t pfFlags = Le32(pf + 4), fourCC = Le32(pf + 8), bits = Le32(pf + 12);
  const uint32_t rMask = Le32(pf + 16), gMask = Le32(pf + 20), bMask = Le32(pf + 24);
  // The mask field counts only when the flag is set; otherwise the image is taken as having no
  // alpha.
  const uint32_t aMask = (pfFlags & kDdpfAlphaPixels) ? Le32(pf + 28) : 0;
  if (!SizeOk(w, h)) return Fail("DDS", "bad size");
  size_t p = 128;
  Image img;
  if (pfFlags & kDdpfFourCC) {
    Format f = Format::Unknown;
    if (fourCC == ToU32(Format::DXT1))
      f = Format::DXT1;
    else if (fourCC == ToU32(Format::DXT3))
      f = Format::DXT3;
    else if (IsColorFormat(static_cast<Format>(fourCC)) && !IsCompressedFormat(static_cast<Format>(fourCC)) &&
             fourCC != ToU32(Format::P8))
      f = static_cast<Format>(fourCC);  // some writers store the format number here
    if (f == Format::Unknown) return Fail("DDS", "unsupported compressed format");
    // The copy below takes pixels.size() bytes, so it depends on ImageBytes and Allocate agreeing
    // on the packed size.
    if (ImageBytes(f, w, h) > size - p) return Fail("DDS", "pixel data cut short");
    if (!img.Allocate(w, h, f)) return Fail("DDS", "image too large");
    std::memcpy(img.pixels.data(), data + p, img.pixels.size());
    *out = std::move(img);
    return true;
  }
  if (pfFlags & kDdpfPalette8) {
    if (bits != 8) return Fail("DDS", "bad palette depth");
    // The palette is tested first so that size - p - 1024 cannot wrap.
    if (1024 > size - p || static_cast<uint64_t>(w) * h > size - p - 1024)
      return Fail("DDS", "data cut short");
    if (!img.Allocate(w, h, Format::P8)) return Fail("DDS", "image too large");
    for (uint32_t i = 0; i < 256; ++i) {
      const uint8_t* e = data + p + i * 4;  // stored red, green, blue, flags
      img.palette[i] = PaletteEntry{e[0], e[1], e[2], e[3]};
    }
    img.paletteCount = 256;
    p += 1024;
    if (img.pixels.size() > size - p) return Fail("DDS", "pixel data cut short");
    std::memcpy(img.pixels.data(), data + p, img.pixels.size());
    *out = std::move(img);
    return true;
  }
  if (!(pfFlags & (kDdpfRgb | kDdpfLuminance)) || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
    return Fail("DDS", "unsupported pixel format");
  // Luminance files describe their one channel in the red mask. They skip the format match and go
  // through MaskedRowToArgb with that mask for red, green and blue, which gives grey.
  const bool luminance = (pfFlags & kDdpfLuminance) && !(pfFlags & kDdpfRgb);
  Format f = luminance ? Format::Unknown : FormatFromMasks(bits, rMask, gMask, bMask, aMask);
  const bool generic = f == Format::Unknown;
  if (generic) f = Format::A8R8G8B8;
  // Alpha counts here, unlike in ReadBmp, so a file with only an alpha mask is not refused.
  if (generic && !luminance && (rMask | gMask | bMask | aMask) == 0) return Fail("DDS", "empty colour masks");
  const uint32_t bytes = bits / 8;
  const uint64_t rowBytes = static_cast<uint64_t>(w) * bytes;
  // Rows are packed unless the header names a wider pitch.
  const uint32_t headerFlags = Le32(data + 8), headerPitch = Le32(data + 20);
  // A pitch narrower than the row is ignored, since rows would then overlap. With w = 3 at 24 bits
  // a row has 9 bytes; a header pitch of 12 gives a stride of 12.
  const uint64_t stride = (headerFlags & 0x8) && headerPitch > rowBytes ? headerPitch : rowBytes;
  // The last row need not be followed by padding: two such rows need 12 + 9 = 21 bytes, not 24.
  if (stride * (h - 1) + rowBytes > size - p) return Fail("DDS", "pixel data cut short");
  if (!img.Allocate(w, h, f)) return Fail("DDS", "image too large");
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = data + p + stride * y;
    if (luminance)
      MaskedRowToArgb(src, bytes, w, rMask, rMask, rMask, aMask, img.Row(y));
    else if (generic)
      MaskedRowToArgb(src, bytes, w, rMask, gMask, bMask, aMask, img.Row(y));
    else
      std::memcpy(img.Row(y), src, static_cast<size_t>(rowBytes));
  }
  *out = std::move(img);
  return true;
}

// Stores the texels in their own format, described by masks or by the DXT code, so unlike the
// other writers it converts only P8, which becomes A8R8G8B8. Depth formats and formats without a
// bit size are refused before *out is cleared.
bool WriteDds(const Image& image, std::vector<uint8_t>* out) {
  if (!out || image.pixels.empty()) return false;
  Image converted;
  const Image* src = &image;
  if (image.format == Format::P8) {
    if (!ConvertImage(image, Format::A8R8G8B8, &converted)) return false;
    src = &converted;
  }
  const FormatInfo info = GetFormatInfo(src->format);
  if (info.bitsPerPixel == 0 || info.depth) return false;
  const bool compressed = info.compressed;
  out->clear();
  Put32(out, kDdsMagic);
  // The fields must add up to this: 7 up to the mip levels, 11 reserved, 8 for the pixel format
  // and 5 for the caps make 31 fields of 4 bytes.
  Put32(out, 124);
  Put32(out, 0x1 | 0x2 | 0x4 | 0x1000 | (compressed ? 0x80000 : 0x8));  // caps, height, width, format, size
  Put32(out, src->height);
  Put32(out, src->width);
  // The same field holds the size of all the data for compressed images and the bytes per row for
  // others. The flag written above says which.
  Put32(out, compressed ? static_cast<uint32_t>(src->pixels.size()) : src->pitch);
  Put32(out, 0);  // depth
  Put32(out, 0);  // mip levels
  for (int i = 0; i < 11; ++i) Put32(out, 0);
  Put32(out, 32);
  if (compressed) {
    Put32(out, kDdpfFourCC);
    Put32(out, ToU32(src->format));
    for (int i = 0; i < 5; ++i) Put32(out, 0);
  } else {
    // Without the alpha flag ReadDds would ignore the alpha mask written below.
    Put32(out, kDdpfRgb | (info.alphaMask ? kDdpfAlphaPixels : 0));
    Put32(out, 0);
    Put32(out, info.bitsPerPixel);
    Put32(out, info.redMask);
    Put32(out, info.greenMask);
    Put32(out, info.blueMask);
    Put32(out, info.alphaMask);
  }
  Put32(out, 0x1000);  // caps: texture
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  const size_t rowBytes = RowPitch(src->format, src->width);
  // For DXT formats a row is a row of 4x4 blocks, so the loop runs over RowCount and not over the
  // height.
  for (uint32_t y = 0; y < RowCount(src->format, src->height); ++y)
    out->insert(out->end(), src->Row(y), src->Row(y) + rowBytes);
  return true;
}

// ---------------------------------------------------------------------------
// JPEG through libjpeg

namespace {

// mgr must stay the first member: libjpeg hands back only a pointer to it, and JpegErrorExit casts
// that to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires its error handler not to return. The text is formatted first, while the
// decoder's state still exists, and then control goes back to the setjmp in DecodeJpeg or
// EncodeJpeg.
[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

// Corrupt or truncated data shows up as warnings; a picture made of guesses
// is no picture, so warnings fail the read too.
void JpegEmitMessage(j_common_ptr info, int level) {
  // Negative levels are warnings; zero and above are trace messages, which are ignored.
  if (level < 0) JpegErrorExit(info);
}

// Replaces the default handler, which prints to stderr.
void JpegQuiet(j_common_ptr) {}

// Everything the decoder touches after setjmp lives outside the frame
// that longjmp unwinds, so no destructor is skipped.
bool DecodeJpeg(const uint8_t* data, size_t size, Image* img, JpegError* err, jpeg_decompress_struct* cinfo) {
  cinfo->err = jpeg_std_error(&err->mgr);
  // The handlers are set after jpeg_std_error because that call fills the struct with the
  // defaults.
  err->mgr.error_exit = JpegErrorExit;
  err->mgr.emit_message = JpegEmitMessage;
  err->mgr.output_message = JpegQuiet;
  err->message[0] = 0;
  // Set before jpeg_create_decompress, as that call can already report an error. A longjmp makes
  // setjmp return a second time with 1, and the branch then frees what the decoder holds.
  if (setjmp(err->jump)) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_create_decompress(cinfo);
  // A header may claim a progressive image far larger than its data; the
  // decoder's own buffers are bounded so such a file fails instead.
  cinfo->mem->max_memory_to_use = 512L * 1024 * 1024;
  jpeg_mem_src(cinfo, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
  // Tested between reading the header and starting the decoder, which is when its large working
  // buffers are allocated. The message is filled in by hand because libjpeg raised no error.
  if (!SizeOk(cinfo->image_width, cinfo->image_height)) {
    std::snprintf(err->message, sizeof err->message, "bad size");
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  // Must come after jpeg_read_header, which sets a default of its own, and before the start, which
  // sets up the colour conversion.
  cinfo->out_color_space = JCS_RGB;
  jpeg_start_decompress(cinfo);
  if (cinfo->output_components != 3 ||
      !img->Allocate(cinfo->output_width, cinfo->output_height, Format::R8G8B8)) {
    std::snprintf(err->message, sizeof err->message, "unexpected channels or size");
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  while (cinfo->output_scanline < cinfo->output_height) {
    // Rows are decoded straight into the image. jpeg_read_scanlines advances output_scanline,
    // which is what ends the loop.
    JSAMPROW row = img->Row(cinfo->output_scanline);
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  // Reads on to the end of the JPEG data, so a warning raised here still fails the image.
  jpeg_finish_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);
  return true;
}

// Takes tightly packed rows of red, green, blue. The warning handler stays the default one, so
// here only errors abort. On success the buffer holds memory allocated by libjpeg, which the
// caller must release with free.
bool EncodeJpeg(const uint8_t* rgb, uint32_t width, uint32_t height, int quality, unsigned char** buffer,
                unsigned long* bytes, JpegError* err, jpeg_compress_struct* cinfo) {
  cinfo->err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = JpegErrorExit;
  err->mgr.output_message = JpegQuiet;
  if (setjmp(err->jump)) {
    jpeg_destroy_compress(cinfo);
    return false;
  }
  jpeg_create_compress(cinfo);
  jpeg_mem_dest(cinfo, buffer, bytes);
  cinfo->image_width = width;
  cinfo->image_height = height;
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that has to be set first. The quality in
  // turn must follow, or the defaults would overwrite it.
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(cinfo->next_scanline) * width * 3);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  jpeg_destroy_compress(cinfo);
  return true;
}

}  // namespace

// Owns the image, the error record and the decoder struct, so that they outlive the DecodeJpeg
// frame a longjmp returns to.
bool ReadJpeg(const uint8_t* data, size_t size, Image* out) {
  if (!data || !out) return false;
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return Fail("JPEG", "no start-of-image mark");
  Image img;
  JpegError err;
  jpeg_decompress_struct cinfo;
  if (!DecodeJpeg(data, size, &img, &err, &cinfo)) {
    GfxLog("gfx: JPEG image rejected: %s\n", err.message);
    return false;
  }
  // libjpeg delivers red first, so the outer two bytes are swapped in place.
  for (uint32_t y = 0; y < img.height; ++y) {  // R8G8B8 keeps blue first in memory
    uint8_t* d = img.Row(y);
    for (uint32_t x = 0; x < img.width; ++x) std::swap(d[x * 3], d[x * 3 + 2]);
  }
  *out = std::move(img);
  return true;
}

bool WriteJpeg(const Image& image, int quality, std::vector<uint8_t>* out) {
  if (!out || image.pixels.empty()) return false;
  Image converted;
  if (!ConvertImage(image, Format::R8G8B8, &converted)) return false;
  // A separate buffer without row padding, because EncodeJpeg steps by width * 3. The copy also
  // puts red first; alpha is already lost in the conversion to R8G8B8.
  std::vector<uint8_t> rgb(static_cast<size_t>(converted.width) * converted.height * 3);
  for (uint32_t y = 0; y < converted.height; ++y) {
    const uint8_t* s = converted.Row(y);
    uint8_t* d = rgb.data() + static_cast<size_t>(y) * converted.width * 3;
    for (uint32_t x = 0; x < converted.width; ++x) {
      d[x * 3] = s[x * 3 + 2];
      d[x * 3 + 1] = s[x * 3 + 1];
      d[x * 3 + 2] = s[x * 3];
    }
  }
  // The null pointer tells jpeg_mem_dest to allocate the buffer itself.
  unsigned char* buffer = nullptr;
  unsigned long bytes = 0;
  JpegError err;
  jpeg_compress_struct cinfo;
  // Out-of-range qualities are clamped, so 120 becomes 100 and -5 becomes 0.
  const int q = quality < 0 ? 0 : (quality > 100 ? 100 : quality);
  const bool ok = EncodeJpeg(rgb.data(), converted.width, converted.height, q, &buffer, &bytes, &err, &cinfo);
  if (ok && buffer) out->assign(buffer, buffer + bytes);
  std::free(buffer);
  if (!ok) GfxLog("gfx: JPEG encoding failed\n");
  return ok;
}

// ---------------------------------------------------------------------------

FileFormat DetectFileFormat(const uint8_t* data, size_t size) {
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return FileFormat::Bmp;
  if (size >= 4 && Le32(data) == kDdsMagic) return FileFormat::Dds;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return FileFormat::Jpg;
  if (size >= 8 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G')
    return FileFormat::Png;
  return FileFormat::Tga;
}

bool ReadImage(const uint8_t* data, size_t size, Image* out, FileFormat* format) {
  if (!data || !out) return false;
  const FileFormat f = DetectFileFormat(data, size);
  // Set before decoding, so the caller learns the detected format even when the read fails.
  if (format) *format = f;
  switch (f) {
    case FileFormat::Bmp:
      return ReadBmp(data, size, out);
    case FileFormat::Dds:
      return ReadDds(data, size, out);
    case FileFormat::Jpg:
      return ReadJpeg(data, size, out);
    case FileFormat::Tga:
      return ReadTga(data, size, out);
    case FileFormat::Png:
      return Fail("PNG", "format not supported");
  }
  return false;
}

// Encodes completely in memory before the file system is touched, so an image that cannot be
// encoded leaves a file already at that path alone. PNG has no writer and ends as a failed
// encoding.
bool SaveImageFile(std::string_view path, FileFormat format, const Image& image) {
  std::vector<uint8_t> bytes;
  bool ok = false;
  switch (format) {
    case FileFormat::Bmp:
      ok = WriteBmp(image, &bytes);
      break;
    case FileFormat::Tga:
      ok = WriteTga(image, &bytes);
      break;
    case FileFormat::Dds:
      ok = WriteDds(image, &bytes);
      break;
    case FileFormat::Jpg:
      ok = WriteJpeg(image, 90, &bytes);
      break;
    case FileFormat::Png:
      ok = false;
      break;
  }
  if (!ok) {
    // The view need not end in a zero byte, so its length is passed along with the pointer.
    GfxLog("gfx: image could not be encoded for '%.*s'\n", static_cast<int>(path.size()), path.data());
    return false;
  }
  const std::string target(path);
  if (!plat::fs::WriteFileAtomically(target, bytes.data(), bytes.size())) {
    GfxLog("gfx: cannot write '%s'\n", target.c_str());
    return false;
  }
  return true;
}

}  // namespace plat::gfx::image
