/*
 * Turns Windows bitmap, Targa and TIFF bytes into generic bitmaps with their own copy of the
 * pixels. Each reader checks the header, proves with Fits that the pixel data lies inside the
 * input, and only then creates the bitmap and copies rows, so the raw copy loops need no checks.
 * Run-length Targa data is first expanded into a temporary buffer. A refused file gives an empty
 * handle. The TIFF byte order and the Targa packet state are program-wide, so two reads must not
 * overlap.
 */
#include "render/device/bitmap/QWFileReaders.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/diag/DebugLog.h"
#include "render/device/bitmap/QWGenericDibImpl.h"

namespace {

constexpr int kMaxSide = plat::bitmap::MemoryBitmap::kMaxSide;

uint16_t LE16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t LE32(const uint8_t* p) {
  // The top byte is widened to unsigned first, since shifting it as an int could run into the sign
  // bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Subtracts instead of adding, so a huge offset or length can't wrap around; the first test keeps
// the subtraction from going below zero. With size 100, offset 90 and length 20 fail because 20 >
// 10.
bool Fits(size_t size, uint64_t offset, uint64_t length) {
  return offset <= size && length <= size - offset;
}

// Byte order of the TIFF file being read; program-wide like the reader.
bool g_TiffBigEndian = false;

uint16_t Tiff16(const uint8_t* p) {
  return g_TiffBigEndian ? static_cast<uint16_t>((p[0] << 8) | p[1]) : LE16(p);
}
uint32_t Tiff32(const uint8_t* p) {
  return g_TiffBigEndian ? (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3] : LE32(p);
}

// The run-length Targa decoder's pending packet, kept across rows (packets
// may run over a row's end); program-wide like the reader.
struct TargaRun {
  // Pixels the current packet still owes; 0 makes the decoder read a new packet header.
  int remaining = 0;
  bool repeat = false;
};
TargaRun g_TargaRun;

// Expands run-length packets into exactly count pixels; false when the
// packets end first.
bool ExpandTarga(const uint8_t* in, size_t size, size_t at, int bytesPerPixel, uint8_t* out, uint64_t count) {
  // The last packet of an earlier image may have held more pixels than were wanted; without the
  // reset they would leak into this one.
  g_TargaRun = {};
  uint64_t written = 0;
  const uint8_t* pixel = nullptr;
  while (written < count) {
    if (g_TargaRun.remaining == 0) {
      if (!Fits(size, at, 1)) return false;
      const uint8_t head = in[at++];
      // The top bit marks a repeat, the low seven bits hold the count less one: 0x83 is one pixel
      // repeated 4 times, 0x03 is 4 separate pixels.
      g_TargaRun.repeat = (head & 0x80) != 0;
      g_TargaRun.remaining = (head & 0x7F) + 1;
      if (g_TargaRun.repeat) {
        if (!Fits(size, at, bytesPerPixel)) return false;
        // A repeated pixel is read once here and the pointer kept; a literal packet moves it on
        // for every pixel below.
        pixel = in + at;
        at += bytesPerPixel;
      }
    }
    if (!g_TargaRun.repeat) {
      if (!Fits(size, at, bytesPerPixel)) return false;
      pixel = in + at;
      at += bytesPerPixel;
    }
    std::memcpy(out + written * bytesPerPixel, pixel, bytesPerPixel);
    ++written;
    --g_TargaRun.remaining;
  }
  return true;
}

}  // namespace

QWBitmapHandle QWReadWindowsBitmap(const uint8_t* bytes, size_t size) {
  // 14 bytes of file header and the 40 of the smallest info header accepted, so the fixed fields
  // below can be read unchecked.
  if (size < 54) return {};
  const uint32_t pixelOffset = LE32(bytes + 10);
  const uint32_t infoSize = LE32(bytes + 14);
  const int32_t width = static_cast<int32_t>(LE32(bytes + 18));
  const int32_t height = static_cast<int32_t>(LE32(bytes + 22));
  const int bits = LE16(bytes + 28);
  const uint32_t compression = LE32(bytes + 30);
  if (infoSize < 40 || !Fits(size, 14, infoSize)) return {};
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return {};
  // Run-length and JPEG-packed bodies are not pixels; channel masks of 16-
  // and 32-bit files are taken as the plain layouts.
  if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32))) return {};
  // The lower limit on height comes before the negation below, which would overflow for the
  // smallest 32-bit value.
  if (width <= 0 || height == 0 || width > kMaxSide || height > kMaxSide || height < -kMaxSide) return {};
  const int rows = height < 0 ? -height : height;
  // Stored rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes but lie 16 apart. Only
  // the 15 are copied, while the file position advances by 16.
  const uint64_t filePitch = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
  if (!Fits(size, pixelOffset, filePitch * rows)) return {};
  auto dib = std::make_shared<QWGenericDibImpl>();
  if (!dib->Create(width, rows, bits)) return {};
  const size_t rowBytes = static_cast<size_t>(width) * (bits / 8);
  for (int r = 0; r < rows; ++r) {
    // A positive height stores the bottom row first.
    const int y = height > 0 ? rows - 1 - r : r;
    std::memcpy(dib->Row(y), bytes + pixelOffset + filePitch * r, rowBytes);
  }
  return QWBitmapHandle(std::move(dib));
}

QWBitmapHandle QWReadTarga(const uint8_t* bytes, size_t size) {
  if (size < 18) return {};
  const uint8_t type = bytes[2];
  const int width = LE16(bytes + 12);
  const int height = LE16(bytes + 14);
  const int depth = bytes[16];
  if (bytes[1] != 0 || (type != 2 && type != 10)) return {};  // colour-mapped images are refused
  if (depth != 24 && depth != 32) return {};
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return {};
  // The id field, up to 255 bytes long, stands between the header and the pixels.
  const size_t start = 18 + static_cast<size_t>(bytes[0]);
  const int bytesPerPixel = depth / 8;
  const uint64_t count = static_cast<uint64_t>(width) * height;
  std::vector<uint8_t> expanded;
  const uint8_t* pixels = nullptr;
  if (type == 2) {
    if (!Fits(size, start, count * bytesPerPixel)) return {};
    pixels = bytes + start;
  } else {
    // A packet header and one pixel give at most 128 pixels: a file too short
    // for the stated size is refused before the buffer is made.
    if (start > size || count > 128 * static_cast<uint64_t>(size - start)) return {};
    expanded.resize(count * bytesPerPixel);
    if (!ExpandTarga(bytes, size, start, bytesPerPixel, expanded.data(), count)) {
      DebugPrintf("QWCreateDibFromFileData: the Targa's packets end before its pixels.\n");
      return {};
    }
    pixels = expanded.data();
  }
  auto dib = std::make_shared<QWGenericDibImpl>();
  if (!dib->Create(width, height, 24)) return {};
  // Colour and alpha are kept apart: the bitmap is 24-bit in either case, and the fourth byte goes
  // to a plane of width x height bytes without row padding.
  if (depth == 32) dib->AlphaPlane().assign(count, 0);
  for (int r = 0; r < height; ++r) {
    // The first stored row is taken as the bottom one, while the bitmap's rows count from the top.
    const int y = height - 1 - r;
    const uint8_t* in = pixels + static_cast<size_t>(r) * width * bytesPerPixel;
    uint8_t* out = dib->Row(y);
    for (int x = 0; x < width; ++x) {
      std::memcpy(out + 3 * x, in + bytesPerPixel * x, 3);
      if (depth == 32) dib->AlphaPlane()[static_cast<size_t>(y) * width + x] = in[bytesPerPixel * x + 3];
    }
  }
  dib->m_Flags |= QW_FROM_TARGA;
  if (depth == 32) dib->m_Flags |= QW_HAS_ALPHA;
  return QWBitmapHandle(std::move(dib));
}

QWBitmapHandle QWReadTiff(const uint8_t* bytes, size_t size) {
  if (size < 8) return {};
  // Must be set before the first Tiff16 or Tiff32 call, as both read through it.
  g_TiffBigEndian = bytes[0] == 'M';
  const uint32_t ifd = Tiff32(bytes + 4);
  if (!Fits(size, ifd, 2)) return {};
  const uint32_t entries = Tiff16(bytes + ifd);
  // The sum is made in 64 bits, so an offset near the 32-bit limit can't wrap and pass. Once it
  // holds, each 12-byte entry can be read unchecked.
  if (!Fits(size, ifd + 2ull, 12ull * entries)) return {};
  uint32_t width = 0, height = 0, compression = 1, samples = 3, rowsPerStrip = 0;
  uint32_t stripCount = 0, stripType = 0, stripValue = 0;
  for (uint32_t e = 0; e < entries; ++e) {
    const uint8_t* entry = bytes + ifd + 2 + 12 * e;
    const uint16_t tag = Tiff16(entry);
    const uint16_t type = Tiff16(entry + 2);
    const uint32_t count = Tiff32(entry + 4);
    // A 16-bit value fills only the first two bytes of its field. In a big-endian file 00 03 00 00
    // is 3, but would read as 196608 in 32 bits.
    const uint32_t value = type == 3 ? Tiff16(entry + 8) : Tiff32(entry + 8);
    switch (tag) {
      case 256:
        width = value;
        break;
      case 257:
        height = value;
        break;
      case 259:
        compression = value;
        break;
      case 273:
        // The strip offsets are an array, so its position in the file is kept rather than a value.
        // Two 16-bit offsets take 4 bytes and stand in the entry; three take 6, and the entry then
        // points to them.
        stripCount = count;
        stripType = type;
        // Values that fit into the entry's four bytes stand there.
        stripValue = (type == 3 ? 2ull : 4ull) * count <= 4 ? ifd + 2 + 12 * e + 8 : Tiff32(entry + 8);
        break;
      case 277:
        samples = value;
        break;
      case 278:
        rowsPerStrip = value;
        break;
      default:
        break;
    }
  }
  if (compression != 1) {
    QWMessageBox("Compressed Files Not Supproted", "QWCreateDibFromFileData");
    return {};
  }
  if (width == 0 || height == 0 || width > static_cast<uint32_t>(kMaxSide) ||
      height > static_cast<uint32_t>(kMaxSide) || stripCount == 0 || (stripType != 3 && stripType != 4))
    return {};
  // A missing or oversized row count means a single strip. The cap also keeps the rounding-up
  // below from wrapping when a file states 0xFFFFFFFF.
  if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
  // Rounds up, as the last strip may be short: 100 rows at 32 per strip give 4 strips, the last
  // with 4 rows.
  const uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
  if (stripCount < strips) return {};
  const uint32_t texelBytes = samples == 3 ? 3 : 4;
  const uint64_t rowBytes = static_cast<uint64_t>(width) * texelBytes;
  const uint32_t entrySize = stripType == 3 ? 2 : 4;
  if (!Fits(size, stripValue, static_cast<uint64_t>(entrySize) * strips)) return {};
  std::vector<uint32_t> offsets(strips);
  for (uint32_t s = 0; s < strips; ++s) {
    const uint8_t* at = bytes + stripValue + static_cast<size_t>(entrySize) * s;
    offsets[s] = entrySize == 2 ? Tiff16(at) : Tiff32(at);
    // The last strip is checked for the rows it really holds; a full strip's length would refuse
    // good files.
    const uint32_t rows = std::min(rowsPerStrip, height - s * rowsPerStrip);
    if (!Fits(size, offsets[s], rowBytes * rows)) return {};
  }
  auto dib = std::make_shared<QWGenericDibImpl>();
  if (!dib->Create(static_cast<int>(width), static_cast<int>(height), 24)) return {};
  if (texelBytes == 4) dib->AlphaPlane().assign(static_cast<size_t>(width) * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    // Strips need not follow each other in the file, so each row is found through its own strip:
    // row 70 at 32 rows per strip is row 6 of strip 2.
    const uint32_t s = y / rowsPerStrip;
    const uint8_t* in = bytes + offsets[s] + rowBytes * (y - s * rowsPerStrip);
    uint8_t* out = dib->Row(static_cast<int>(y));
    for (uint32_t x = 0; x < width; ++x) {
      // TIFF stores red first, the bitmap blue first, so the outer two bytes change places.
      out[3 * x] = in[texelBytes * x + 2];
      out[3 * x + 1] = in[texelBytes * x + 1];
      out[3 * x + 2] = in[texelBytes * x];
      if (texelBytes == 4) dib->AlphaPlane()[static_cast<size_t>(y) * width + x] = in[4 * x + 3];
    }
  }
  dib->m_Flags |= QW_FROM_TIFF;
  if (texelBytes == 4) dib->m_Flags |= QW_HAS_ALPHA;
  return QWBitmapHandle(std::move(dib));
}
