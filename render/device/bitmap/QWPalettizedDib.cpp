/*
 * Builds, loads, draws and saves pictures of 8-bit palette indices kept as one block: header,
 * 16-bit palette, then plain rows or a table of row offsets followed by run-length codes.
 * LoadFromData and BltFrom both send a block through CheckImage, which sets the size, depth and
 * palette fields; drawing relies on it for rows that stay inside the block. m_Colours is the
 * working palette, and WritePaletteBack copies it into the block. s_SmallPalette is shared by all
 * objects: a 15-colour conversion fills it and later 240-colour conversions place it before their
 * own colours, so the order of conversions matters.
 */
#include "render/device/bitmap/QWPalettizedDib.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "render/device/bitmap/QWByteCoder.h"
#include "render/device/bitmap/QWGenericDibImpl.h"
#include "render/device/bitmap/QWSpanWriters.h"

using namespace qwspan;

uint16_t QWPalettizedDib::s_SmallPalette[16] = {0x7FFF, 0x7FFF, 0x7FFF};

namespace {

// Sides are stored in 16 bits and read back signed, so 32767 is the largest that stays positive.
constexpr int kMaxSide = 0x7FFF;

uint32_t LE32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
int16_t LE16s(const uint8_t* p) {
  return static_cast<int16_t>(p[0] | (p[1] << 8));
}
void Set32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Bytes of a code's data and its texel count, for the codes of a row.
struct Code {
  int code = 0;
  int count = 0;
  const uint8_t* data = nullptr;
  int size = 0;  // bytes of data
};

// Reads the code at p (inside the image's end); false at the row's end or on
// a code that runs outside the image.
bool ReadCode(const uint8_t* p, const uint8_t* end, Code* c) {
  if (p >= end || *p == 0) return false;
  const int code = *p;
  // Short form: the low six bits are the count. 0x85 0x07 is five texels of index 7; 0xC3 is
  // followed by three indices. A count of 0 still passes the code byte, so loops over a row always
  // advance.
  if ((code & 0x80) != 0) {
    c->code = (code & 0x40) != 0 ? 0xC0 : 0x80;
    c->count = code & 63;
    c->data = p + 1;
    c->size = c->code == 0x80 ? 1 : c->count;
  } else {
    if (code > 5 || end - p < 3) return false;
    c->code = code;
    c->count = p[1] | (p[2] << 8);
    c->data = p + 3;
    // Code 2 has an index and a level per texel, code 5 one level for the run, code 1 nothing, and
    // codes 3 and 4 one byte per texel. Code 2 with a count of 10 thus has 20 bytes.
    c->size = code == 2 ? 2 * c->count : (code == 5 ? 1 : (code == 1 ? 0 : c->count));
  }
  return c->size <= end - c->data;
}

int Distance(uint32_t a, uint32_t b, int depth) {
  int ar, ag, ab, br, bg, bb;
  if (depth == 16) {
    ar = (a >> 11) & 31, ag = (a >> 5) & 63, ab = a & 31;
    br = (b >> 11) & 31, bg = (b >> 5) & 63, bb = b & 31;
  } else {
    ar = (a >> 10) & 31, ag = (a >> 5) & 31, ab = a & 31;
    br = (b >> 10) & 31, bg = (b >> 5) & 31, bb = b & 31;
  }
  return (ar - br) * (ar - br) + (ag - bg) * (ag - bg) + (ab - bb) * (ab - bb);
}

}  // namespace

// Takes a plain block in place, or unpacks a compressed one into a buffer of its own. In place,
// the caller's bytes must outlive the object unless SetOwnsData is called, and palette changes are
// written into them.
bool QWPalettizedDib::LoadFromData(uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size < kHeaderSize || bytes[0] != 'Q' || bytes[1] != 'W') return false;
  const uint32_t stated = LE32(bytes + 2);
  const int palette = LE16s(bytes + 11);
  if (palette < 0 || palette > 256) return false;
  const uint32_t body = kHeaderSize + 2u * static_cast<uint32_t>(palette);
  if (size < body || stated < body) return false;
  if (bytes[14] != 1) {
    if (stated > size) return false;
    if (!CheckImage(bytes, stated)) return false;
    m_Image = bytes;
    m_Flags |= QW_HAS_PIXELS | QW_PACKED_KIND;
    return true;
  }
  // A compressed body: header and palette as they are, then u32 bit count
  // and the stream. The stated size must be one the stream and the
  // dimensions can give before a buffer of that size is made.
  if (size < body + 4ull) return false;
  const uint32_t bits = LE32(bytes + body);
  const uint64_t streamBytes = (static_cast<uint64_t>(bits) + 7) / 8;
  if (streamBytes > size - body - 4) return false;
  const int width = LE16s(bytes + 6), height = LE16s(bytes + 8);
  if (width <= 0 || height <= 0) return false;
  // The costliest coding is one blended texel per code: code byte, two count bytes, index and
  // level make 5. A 10 by 2 picture may thus take 8 + 2 * 51 = 110 bytes with codes, or 20 as
  // plain rows.
  const uint64_t rowsMax = bytes[10] != 0 ? 4ull * height + static_cast<uint64_t>(height) * (5ull * width + 1)
                                          : static_cast<uint64_t>(width) * height;
  const uint64_t wanted = stated - body;
  if (wanted > rowsMax || wanted > 19ull * bits + 1) return false;
  std::vector<uint8_t> image(static_cast<size_t>(stated) + 512, 0);
  std::memcpy(image.data(), bytes, body);
  const size_t written = qwcoder::DecompressBytes(bytes + body + 4, static_cast<size_t>(streamBytes), bits,
                                                  image.data() + body, wanted);
  if (written != wanted) {
    DebugPrintf("QWPalettizedDib: the compressed body ends before the stated size.\n");
    return false;
  }
  // The block is unpacked now, and a later plain save must not mark it as compressed.
  image[14] = 0;
  // Checked before the object takes it, so a damaged body leaves the present image in place.
  if (!CheckImage(image.data(), stated)) return false;
  TakeOwned(std::move(image));
  m_Flags |= QW_HAS_PIXELS | QW_PACKED_KIND;
  return true;
}

// Tests that header, palette and rows fit in size, and only then sets the fields; a failed check
// changes nothing in the object.
bool QWPalettizedDib::CheckImage(uint8_t* image, size_t size) {
  const int width = LE16s(image + 6), height = LE16s(image + 8);
  const int palette = LE16s(image + 11);
  const int format = image[13];
  if (width <= 0 || height <= 0 || palette < 0 || palette > 256) return false;
  if (format != 0 && format != 15 && format != 16) return false;
  const uint64_t body = kHeaderSize + 2ull * palette;
  const bool runLength = image[10] != 0;
  if (!runLength) {
    if (body + static_cast<uint64_t>(width) * height > size) return false;
  } else {
    const uint64_t rows = body + 4ull * height;
    if (rows > size) return false;
    // Every row's codes lie inside the image and its texels inside the width.
    const uint8_t* end = image + size;
    for (int y = 0; y < height; ++y) {
      // Offsets count from the start of the block. One below rows would point into the header,
      // palette or table.
      const uint32_t at = LE32(image + body + 4ull * y);
      if (at < rows || at >= size) return false;
      const uint8_t* p = image + at;
      int64_t x = 0;
      Code c;
      while (ReadCode(p, end, &c)) {
        x += c.count;
        if (x > width) return false;
        p = c.data + c.size;
      }
      // The row ends on its 0 byte or on a code it does not know; one that
      // runs outside the image is damage.
      if (p >= end || (*p != 0 && (*p <= 5 || (*p & 0x80) != 0))) return false;
    }
  }
  m_Size = static_cast<uint32_t>(size);
  m_Width = width;
  m_Height = height;
  m_PaletteCount = palette;
  m_Depth = format == 16 ? 16 : 15;
  m_RunLength = runLength;
  m_Body = static_cast<uint32_t>(body);
  // Entries past the palette are set to 0, so an index beyond it finds a defined colour.
  std::fill(std::begin(m_Colours), std::end(m_Colours), 0);
  for (int i = 0; i < palette; ++i) m_Colours[i] = static_cast<uint16_t>(Load16(image + kHeaderSize + 2 * i));
  return true;
}

// Stores the depth byte along with the colours, since a reload reads the entries according to it.
void QWPalettizedDib::WritePaletteBack() {
  if (m_Image == nullptr) return;
  for (int i = 0; i < m_PaletteCount; ++i) Store16(m_Image + kHeaderSize + 2 * i, m_Colours[i]);
  m_Image[13] = static_cast<uint8_t>(m_Depth);
}

// M fixes the target's pixel size and writers at compile time; Doubled turns each texel into a 2
// by 2 block. No clipping is done here: row, left and count must lie inside the picture, and the
// target must have room.
template <QWSpanMode M, bool Doubled>
void QWPalettizedDib::DrawRowAs(uint8_t* target, int row, int left, int count, int pitch) const {
  constexpr int kStep = kBytes<M> * (Doubled ? 2 : 1);
  const int depth = m_Depth;
  const uint16_t* colours = m_Colours;
  // For a doubled texel the right neighbour and the two pixels one pitch below are written as
  // well, so the next target row must exist.
  const auto put = [&](uint8_t* p, auto&& write) {
    write(p);
    if constexpr (Doubled) {
      write(p + kBytes<M>);
      write(p + pitch);
      write(p + pitch + kBytes<M>);
    }
  };
  const int end = left + count;
  if (!m_RunLength) {
    const uint8_t* indices = m_Image + m_Body + static_cast<size_t>(row) * m_Width;
    for (int x = left; x < end; ++x) {
      put(target + static_cast<ptrdiff_t>(x - left) * kStep,
          [&](uint8_t* q) { Opaque<M>(q, colours[indices[x]], depth); });
    }
    return;
  }
  const uint8_t* imageEnd = m_Image + m_Size;
  const uint8_t* p = m_Image + LE32(m_Image + m_Body + 4ull * row);
  int x = 0;
  Code c;
  while (x < end && ReadCode(p, imageEnd, &c)) {
    // The part of the run inside the window. With left 4 and count 6, a run of five starting at x
    // 2 covers 2 to 6 and is drawn from 4 to 6, its first drawn texel being k = 2.
    const int from = std::max(x, left), to = std::min(x + c.count, end);
    for (int i = from; i < to; ++i) {
      uint8_t* q = target + static_cast<ptrdiff_t>(i - left) * kStep;
      const int k = i - x;
      switch (c.code) {
        case 0x80:
          put(q, [&](uint8_t* t) { Opaque<M>(t, colours[c.data[0]], depth); });
          break;
        case 0xC0:
        case 3:
          put(q, [&](uint8_t* t) { Opaque<M>(t, colours[c.data[k]], depth); });
          break;
        case 2:
          put(q, [&](uint8_t* t) {
            Blend<M>(t, colours[c.data[2 * k]], depth, std::min<int>(c.data[2 * k + 1], 31));
          });
          break;
        case 4:
          put(q, [&](uint8_t* t) { Shadow<M>(t, std::min<int>(c.data[k], 31)); });
          break;
        case 5:
          put(q, [&](uint8_t* t) { Shadow<M>(t, std::min<int>(c.data[0], 31)); });
          break;
        default:
          break;
      }
    }
    p = c.data + c.size;
    x += c.count;
  }
}

void QWPalettizedDib::DrawRow(uint8_t* target, int row, int left, int count, QWSpanMode mode) {
  WithMode(mode, [&](auto m) { DrawRowAs<decltype(m)::value, false>(target, row, left, count, 0); });
}

void QWPalettizedDib::DrawRowDoubled(uint8_t* target, int row, int left, int count, int pitch,
                                     QWSpanMode mode) {
  WithMode(mode, [&](auto m) { DrawRowAs<decltype(m)::value, true>(target, row, left, count, pitch); });
}

// The order matters: the colours are converted while m_Depth still holds the old depth, and
// written back after it holds the new one. Indices are not touched.
int QWPalettizedDib::SetColourDepth(int depth) {
  if (depth != 15 && depth != 16) return 0;
  if (depth == m_Depth) return 1;
  for (int i = 0; i < 256; ++i) m_Colours[i] = ToDepth(m_Colours[i], m_Depth, depth);
  m_Depth = depth;
  WritePaletteBack();
  return 1;
}

void QWPalettizedDib::ApplyGamma(float gamma) {
  for (int i = 0; i < m_PaletteCount; ++i) m_Colours[i] = GammaColour(m_Colours[i], m_Depth, gamma);
  WritePaletteBack();
}

// In a run-length image the codes are walked up to the run holding x. The answer is a palette
// colour in the current depth, not a 24-bit value; transparent texels and places after the row's
// last code give -1.
int32_t QWPalettizedDib::GetPixel(int x, int y) {
  if (m_Image == nullptr || x < 0 || y < 0 || x >= m_Width || y >= m_Height) return -1;
  if (!m_RunLength) return 768;
  const uint8_t* end = m_Image + m_Size;
  const uint8_t* p = m_Image + LE32(m_Image + m_Body + 4ull * y);
  int at = 0;
  Code c;
  while (ReadCode(p, end, &c)) {
    if (x < at + c.count) {
      const int k = x - at;
      switch (c.code) {
        case 0x80:
          return m_Colours[c.data[0]];
        case 0xC0:
        case 3:
          return m_Colours[c.data[k]];
        case 2:
          return m_Colours[c.data[2 * k]];
        case 4:
        case 5:
          return 0;  // a shadow texel: black over the target
        default:
          return -1;
      }
    }
    at += c.count;
    p = c.data + c.size;
  }
  return -1;
}

// Reads the corners stored at bytes 17 to 32, both edges included. Without an image, right and
// bottom lie before left and top, which marks an empty rectangle.
void QWPalettizedDib::GetBounds(QWRect* rect) const {
  if (rect == nullptr) return;
  if (m_Image == nullptr) {
    rect->Set(0, 0, -1, -1);
    return;
  }
  rect->Set(static_cast<int32_t>(LE32(m_Image + 17)), static_cast<int32_t>(LE32(m_Image + 21)),
            static_cast<int32_t>(LE32(m_Image + 25)), static_cast<int32_t>(LE32(m_Image + 29)));
}

uint16_t QWPalettizedDib::Reduce(const uint8_t* bgr, int x, int y) const {
  int r = bgr[2], g = bgr[1], b = bgr[0];
  // Dithers in a checkerboard: on every other texel a set bit 2 is added again and carries into
  // the kept bits. A red of 12 becomes 16 there and gives step 2, while its neighbours give step
  // 1, so the area averages 1.5, which is 12 / 8.
  if ((m_Flags & QW_DITHER) != 0 && ((x + y) & 1) == 0) {
    r = std::min(255, r + (r & 4));
    g = std::min(255, g + (g & 4));
    b = std::min(255, b + (b & 4));
  }
  if (m_Depth == 16) return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
  return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

// Counts the reduced colours, then removes colours until maxColours are left; the survivors come
// out most frequent first. maxColours must be at least 1, because the last colour has no nearest
// to merge into. An entirely transparent source gives an empty palette.
void QWPalettizedDib::QuantisePalette(QWGenericDibImpl* source, int maxColours,
                                      std::vector<uint16_t>* palette) const {
  std::vector<uint32_t> histogram(65536, 0);
  const std::vector<uint8_t>& alpha = source->AlphaPlane();
  const int width = source->GetWidth();
  for (int y = 0; y < source->GetHeight(); ++y) {
    for (int x = 0; x < width; ++x) {
      if (!alpha.empty() && (alpha[static_cast<size_t>(y) * width + x] >> 3) == 0) continue;
      ++histogram[Reduce(source->Row(y) + 3 * x, x, y)];
    }
  }
  struct Entry {
    uint16_t colour;
    uint32_t count;
    int nearest = -1;  // index into the list
    uint64_t cost = 0;
  };
  std::vector<Entry> list;
  for (uint32_t c = 0; c < 65536; ++c) {
    if (histogram[c] != 0) list.push_back({static_cast<uint16_t>(c), histogram[c]});
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const Entry& a, const Entry& b) { return a.count > b.count; });
  if (static_cast<int>(list.size()) > maxColours) {
    // Merge the cheapest colour into its nearest until the palette fits;
    // only colours whose nearest went away look again.
    std::vector<bool> alive(list.size(), true);
    std::vector<bool> stale(list.size(), true);
    size_t remaining = list.size();
    while (static_cast<int>(remaining) > maxColours) {
      for (size_t i = 0; i < list.size(); ++i) {
        if (!alive[i] || !stale[i]) continue;
        int best = -1, bestDistance = 0;
        for (size_t j = 0; j < list.size(); ++j) {
          if (j == i || !alive[j]) continue;
          const int d = Distance(list[i].colour, list[j].colour, m_Depth);
          if (best < 0 || d < bestDistance) best = static_cast<int>(j), bestDistance = d;
        }
        list[i].nearest = best;
        // Cost weighs rarity against distance: 3 texels at distance 4 cost 12 and go before 2
        // texels at distance 9, which cost 18.
        list[i].cost = static_cast<uint64_t>(list[i].count) * bestDistance;
        stale[i] = false;
      }
      size_t cheapest = list.size();
      for (size_t i = 0; i < list.size(); ++i) {
        if (alive[i] && (cheapest == list.size() || list[i].cost <= list[cheapest].cost)) cheapest = i;
      }
      alive[cheapest] = false;
      --remaining;
      const int into = list[cheapest].nearest;
      list[into].count += list[cheapest].count;
      list[into].cost = static_cast<uint64_t>(list[into].count) *
                        Distance(list[into].colour, list[list[into].nearest].colour, m_Depth);
      // Removing a colour brings no other colour closer, so a nearest that is still there stays
      // correct.
      for (size_t i = 0; i < list.size(); ++i) {
        if (alive[i] && list[i].nearest == static_cast<int>(cheapest)) stale[i] = true;
      }
      if (list[into].nearest == static_cast<int>(cheapest)) stale[into] = true;
    }
    std::vector<Entry> kept;
    for (size_t i = 0; i < list.size(); ++i) {
      if (alive[i]) kept.push_back(list[i]);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Entry& a, const Entry& b) { return a.count > b.count; });
    list = std::move(kept);
  }
  palette->clear();
  for (const Entry& e : list) palette->push_back(e.colour);
}

// The flag stays set, so later calls of BltFrom on this object dither too.
int QWPalettizedDib::BltFromDithered(QWDib* source, const QWRect& src, const QWRect& dst) {
  m_Flags |= QW_DITHER;
  return BltFrom(source, src, dst);
}

// Converts the whole 24-bit source and replaces this object's image with the result; the
// rectangles are ignored. The steps are palette, index per texel, plain or coded rows, check, and
// bounds.
int QWPalettizedDib::BltFrom(QWDib* other, const QWRect&, const QWRect&) {
  if (other == nullptr || other->Kind() != QWKind::Generic || other->GetBitDepth() != 24) return 0;
  auto* source = static_cast<QWGenericDibImpl*>(other);
  const int width = source->GetWidth(), height = source->GetHeight();
  if ((source->m_Flags & QW_HAS_PIXELS) == 0 || width > kMaxSide || height > kMaxSide) return 0;
  int maxColours = 255;
  if (m_RequestedPalette > 0) {
    maxColours = std::min(m_RequestedPalette, 256);
  } else if ((m_Flags & QW_PALETTE_240) != 0) {
    maxColours = 240;
  } else if ((m_Flags & QW_PALETTE_15) != 0) {
    maxColours = 15;
  }
  std::vector<uint16_t> palette;
  QuantisePalette(source, maxColours, &palette);
  if ((m_Flags & QW_PALETTE_15) != 0 && m_RequestedPalette <= 0) {
    // Entry 0 is black, the colours follow from 1, and the rest is filler. The first 16 entries
    // then become the shared ones.
    std::vector<uint16_t> full(256, 0x7FE0);
    full[0] = 0;
    for (size_t i = 0; i < 15; ++i) full[1 + i] = i < palette.size() ? palette[i] : 0;
    std::copy(full.begin(), full.begin() + 16, s_SmallPalette);
    palette = std::move(full);
  } else if ((m_Flags & QW_PALETTE_240) != 0 && m_RequestedPalette <= 0) {
    std::vector<uint16_t> full(256, 0);
    // The shared 16 come first and the picture's own colours start at 16, so only 240 of them fit.
    std::copy(std::begin(s_SmallPalette), std::end(s_SmallPalette), full.begin());
    for (size_t i = 0; i < 240 && i < palette.size(); ++i) full[16 + i] = palette[i];
    palette = std::move(full);
  }
  // Indices: transparent texels 0, others their colour's entry or the
  // nearest (ties: the lower index), looked up once per colour.
  std::vector<int> lookup(65536, -1);
  // Runs backwards so that of two equal entries the lower index is written last and wins.
  for (size_t i = palette.size(); i-- > 0;) lookup[palette[i]] = static_cast<int>(i);
  const auto indexOf = [&](uint16_t colour) {
    if (lookup[colour] >= 0) return lookup[colour];
    // Searches the whole palette, since merged colours are no longer in it by value, and stores
    // the answer for the next texel of that colour.
    int best = 0, bestDistance = -1;
    for (size_t i = 0; i < palette.size(); ++i) {
      const int d = Distance(colour, palette[i], m_Depth);
      if (bestDistance < 0 || d < bestDistance) best = static_cast<int>(i), bestDistance = d;
    }
    lookup[colour] = best;
    return best;
  };
  const std::vector<uint8_t>& alpha = source->AlphaPlane();
  std::vector<uint8_t> indices(static_cast<size_t>(width) * height, 0);
  std::vector<uint8_t> levels(indices.size(), 31);  // alpha as 5 bits
  std::vector<uint8_t> black(indices.size(), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      const uint8_t* bgr = source->Row(y) + 3 * x;
      if (!alpha.empty()) levels[i] = alpha[i] >> 3;
      black[i] = bgr[0] == 0 && bgr[1] == 0 && bgr[2] == 0;
      if (levels[i] == 0) continue;
      // x and y must be those used for the histogram, or dithering would give colours the palette
      // was not made from.
      indices[i] = static_cast<uint8_t>(palette.empty() ? 0 : indexOf(Reduce(bgr, x, y)));
    }
  }
  bool runLength = !alpha.empty() || source->HasColourKey();
  if (!runLength && width >= 16) {
    // Counts the positions where four equal indices begin, so a run of 10 counts 7 times. Codes
    // are used when this count exceeds a quarter of the texels: above 1024 for 64 by 64.
    size_t fours = 0;
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = indices.data() + static_cast<size_t>(y) * width;
      for (int x = 0; x + 3 < width; ++x)
        fours += row[x] == row[x + 1] && row[x] == row[x + 2] && row[x] == row[x + 3];
    }
    runLength = fours > indices.size() / 4;
  }
  const int count = static_cast<int>(palette.size());
  std::vector<uint8_t> out = {'Q', 'W', 0, 0, 0, 0};
  Put16(out, static_cast<uint32_t>(width));
  Put16(out, static_cast<uint32_t>(height));
  out.push_back(runLength ? 1 : 0);
  Put16(out, static_cast<uint32_t>(count));
  out.push_back(static_cast<uint8_t>(m_Depth));
  out.push_back(0);
  out.push_back(0);
  out.push_back(3);
  out.resize(kHeaderSize, 0);
  for (uint16_t c : palette) Put16(out, c);
  if (!runLength) {
    out.insert(out.end(), indices.begin(), indices.end());
  } else {
    const size_t table = out.size();
    out.resize(table + 4ull * height, 0);
    const bool keyOnly = alpha.empty();
    for (int y = 0; y < height; ++y) {
      // The address is taken anew for each row because appending codes may have moved the buffer.
      Set32(out.data() + table + 4ull * y, static_cast<uint32_t>(out.size()));
      const size_t base = static_cast<size_t>(y) * width;
      // Classes 1, 2 and 4 are also the codes written; opaque texels use the short forms instead
      // of code 3.
      const auto cls = [&](int x) {
        const int a = levels[base + x];
        if (keyOnly || a == 31) return 3;  // opaque
        if (a == 0) return 1;
        return black[base + x] ? 4 : 2;
      };
      int x = 0;
      int lastShadowLevel = -1;  // level of a code-5 run just written
      while (x < width) {
        const int kind = cls(x);
        if (kind == 3) {
          // Five equal opaque texels make a repeat; shorter ones stay in the literal run. Indices
          // 7 7 7 7 7 7 3 come out as 0x86 7, 0xC1 3 and the closing 0.
          const auto startsRepeat = [&](int at) {
            if (width - at < 5) return false;
            for (int k = 1; k < 5; ++k) {
              if (cls(at + k) != 3 || indices[base + at + k] != indices[base + at]) return false;
            }
            return true;
          };
          int n = 1;
          if (startsRepeat(x)) {
            while (x + n < width && n < 63 && cls(x + n) == 3 && indices[base + x + n] == indices[base + x])
              ++n;
            out.push_back(static_cast<uint8_t>(0x80 + n));
            out.push_back(indices[base + x]);
          } else {
            while (x + n < width && n < 63 && cls(x + n) == 3 && !startsRepeat(x + n)) ++n;
            out.push_back(static_cast<uint8_t>(0xC0 + n));
            out.insert(out.end(), indices.begin() + static_cast<ptrdiff_t>(base + x),
                       indices.begin() + static_cast<ptrdiff_t>(base + x + n));
          }
          x += n;
          lastShadowLevel = -1;
          continue;
        }
        int n = 1;
        // Long form with a 16-bit count, low byte first: three transparent texels are 1, 3, 0.
        if (kind == 1 || kind == 2) {
          while (x + n < width && n < 0xFFFF && cls(x + n) == kind) ++n;
          out.push_back(static_cast<uint8_t>(kind));
          Put16(out, static_cast<uint32_t>(n));
          for (int k = 0; kind == 2 && k < n; ++k) {
            out.push_back(indices[base + x + k]);
            out.push_back(levels[base + x + k]);
          }
          x += n;
          lastShadowLevel = -1;
          continue;
        }
        // Shadow: a black texel partly covering what lies under it darkens
        // it to (32 - alpha) / 32. Equal levels in a row share one code 5.
        const int level = 32 - levels[base + x];
        const auto levelAt = [&](int at) { return cls(at) == 4 ? 32 - levels[base + at] : -1; };
        const auto startsConstant = [&](int at) {
          return width - at >= 4 && levelAt(at) >= 0 && levelAt(at + 1) == levelAt(at) &&
                 levelAt(at + 2) == levelAt(at) && levelAt(at + 3) == levelAt(at);
        };
        if (lastShadowLevel == level || startsConstant(x)) {
          while (x + n < width && n < 0xFFFF && levelAt(x + n) == level) ++n;
          out.push_back(5);
          Put16(out, static_cast<uint32_t>(n));
          out.push_back(static_cast<uint8_t>(level));
          lastShadowLevel = level;
        } else {
          while (x + n < width && n < 0xFFFF && cls(x + n) == 4 && !startsConstant(x + n)) ++n;
          out.push_back(4);
          Put16(out, static_cast<uint32_t>(n));
          for (int k = 0; k < n; ++k) out.push_back(static_cast<uint8_t>(32 - levels[base + x + k]));
          lastShadowLevel = -1;
        }
        x += n;
      }
      // Ends the row for ReadCode; without it a reader would run on into the next row's codes.
      out.push_back(0);
    }
  }
  Set32(out.data() + 2, static_cast<uint32_t>(out.size()));
  const uint16_t keep = m_Flags & (QW_DITHER | QW_PALETTE_15 | QW_PALETTE_240 | QW_COMPRESS);
  m_Flags = keep;
  // Also sets the size, depth, palette and body fields that drawing uses. It has to come before
  // the move, while out still holds the bytes.
  if (!CheckImage(out.data(), out.size())) return 0;
  TakeOwned(std::move(out));
  m_Flags |= QW_HAS_PIXELS | QW_PACKED_KIND;
  // Bounds of the texels that are not transparent.
  int left = m_Width, top = m_Height, right = -1, bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (levels[static_cast<size_t>(y) * width + x] == 0) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  // Written through m_Image, so only after TakeOwned. An entirely transparent picture gets left =
  // width, top = height, and -1 for right and bottom.
  Set32(m_Image + 17, static_cast<uint32_t>(left));
  Set32(m_Image + 21, static_cast<uint32_t>(top));
  Set32(m_Image + 25, static_cast<uint32_t>(right));
  Set32(m_Image + 29, static_cast<uint32_t>(bottom));
  return 1;
}

std::vector<uint8_t> QWPalettizedDib::Serialise() {
  if (m_Image == nullptr) return {};
  // PaletteToRGB sets this byte to 15, so the real depth is put back before the block leaves.
  m_Image[13] = static_cast<uint8_t>(m_Depth);
  if ((m_Flags & QW_COMPRESS) == 0) return std::vector<uint8_t>(m_Image, m_Image + m_Size);
  uint32_t bits = 0;
  // Only the part after the palette is packed; the header keeps the unpacked size, which
  // LoadFromData needs for its buffer.
  const std::vector<uint8_t> stream = qwcoder::CompressBytes(m_Image + m_Body, m_Size - m_Body, &bits);
  std::vector<uint8_t> out(m_Image, m_Image + m_Body);
  out[14] = 1;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

int QWPalettizedDib::SaveToFile(const char* path) {
  if (path == nullptr || m_Image == nullptr) return 0;
  const std::vector<uint8_t> bytes = Serialise();
  if (!ReplaceFileContents(path, bytes.data(), static_cast<uint32_t>(bytes.size()))) {
    QWMessageBox("Failed To Write File", path);
    return 0;
  }
  return 1;
}

// Call with null to learn the size, then with a buffer at least that large. Each call builds the
// bytes anew, compression included.
int QWPalettizedDib::SaveToMemory(uint8_t* buffer) {
  if (m_Image == nullptr) return 0;
  const std::vector<uint8_t> bytes = Serialise();
  if (buffer != nullptr) std::memcpy(buffer, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

// Writes the bare indices in files of 128 rows, without header or palette. The first character of
// path is replaced by the strip's digit: a height of 300 gives 0, 1 and 2 with 128, 128 and 44
// rows. A failed write answers 0 and leaves earlier strips on disk.
int QWPalettizedDib::SaveStrips(const char* path) {
  if (path == nullptr || path[0] == '\0' || m_Image == nullptr || m_RunLength) return 0;
  const int rowBytes = std::max(m_Width, 512);
  int written = 0;
  for (int strip = 0; strip * 128 < m_Height; ++strip) {
    std::string name = path;
    name[0] = static_cast<char>('0' + strip);
    const int rows = std::min(128, m_Height - strip * 128);
    std::vector<uint8_t> bytes(static_cast<size_t>(rows) * rowBytes, 0);
    for (int r = 0; r < rows; ++r) {
      std::memcpy(bytes.data() + static_cast<size_t>(r) * rowBytes,
                  m_Image + m_Body + static_cast<size_t>(strip * 128 + r) * m_Width, m_Width);
    }
    if (!ReplaceFileContents(name.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()))) return 0;
    ++written;
  }
  return written;
}

// Like SaveStrips, but all in one file: rows narrower than 512 are padded with 0, so 300 by 200
// gives 102400 bytes.
int QWPalettizedDib::SaveRows(const char* path) {
  if (path == nullptr || m_Image == nullptr || m_RunLength) return 0;
  const int rowBytes = std::max(m_Width, 512);
  std::vector<uint8_t> bytes(static_cast<size_t>(m_Height) * rowBytes, 0);
  for (int r = 0; r < m_Height; ++r) {
    std::memcpy(bytes.data() + static_cast<size_t>(r) * rowBytes,
                m_Image + m_Body + static_cast<size_t>(r) * m_Width, m_Width);
  }
  return ReplaceFileContents(path, bytes.data(), static_cast<uint32_t>(bytes.size())) ? 1 : 0;
}

// Points texels of one colour at another palette entry and answers how many. The palette stays as
// it is, and only the first entry with that colour is looked for.
int QWPalettizedDib::ReplaceColour(uint32_t colour, int index) {
  if (m_Image == nullptr || m_RunLength) return 0;
  const uint8_t bgr[3] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                          static_cast<uint8_t>(colour)};
  const uint16_t wanted =
      m_Depth == 16 ? static_cast<uint16_t>(((bgr[2] >> 3) << 11) | ((bgr[1] >> 2) << 5) | (bgr[0] >> 3))
                    : static_cast<uint16_t>(((bgr[2] >> 3) << 10) | ((bgr[1] >> 3) << 5) | (bgr[0] >> 3));
  int entry = -1;
  for (int i = 0; i < m_PaletteCount && entry < 0; ++i) {
    if (m_Colours[i] == wanted) entry = i;
  }
  if (entry < 0) return 0;
  int changed = 0;
  uint8_t* texels = m_Image + m_Body;
  for (size_t i = 0; i < static_cast<size_t>(m_Width) * m_Height; ++i) {
    if (texels[i] == entry) {
      texels[i] = static_cast<uint8_t>(index);
      ++changed;
    }
  }
  return changed;
}

void QWPalettizedDib::PaletteToRGB(uint8_t* buffer) {
  if (buffer == nullptr) return;
  std::memset(buffer, 0, 768);
  for (int i = 0; i < m_PaletteCount; ++i) {
    int r, g, b;
    Channels(m_Colours[i], m_Depth, &r, &g, &b);
    // Repeating the top bits at the bottom spreads 0 to 31 over 0 to 255: 31 becomes 255 and 16
    // becomes 132.
    buffer[3 * i] = static_cast<uint8_t>((r << 3) | (r >> 2));
    buffer[3 * i + 1] = static_cast<uint8_t>((g << 3) | (g >> 2));
    buffer[3 * i + 2] = static_cast<uint8_t>((b << 3) | (b >> 2));
  }
  if (m_Image != nullptr) m_Image[13] = 15;
}

int QWPalettizedDib::SavePalette(const char* path) {
  if (path == nullptr) return 0;
  uint8_t bytes[768];
  // Kept aside because PaletteToRGB overwrites the byte.
  const uint8_t format = m_Image != nullptr ? m_Image[13] : 0;
  PaletteToRGB(bytes);
  if (m_Image != nullptr) m_Image[13] = format;
  return ReplaceFileContents(path, bytes, sizeof(bytes)) ? 1 : 0;
}

// Maps two indices to two colours in one lookup: entry 0x0102 has colour 1 in the upper half and
// colour 2 in the lower. It is a copy, so it must be built again after a depth or gamma change.
std::vector<uint32_t> QWPalettizedDib::BuildPairTable() const {
  std::vector<uint32_t> table(256 * 256);
  for (int i = 0; i < 256; ++i) {
    for (int j = 0; j < 256; ++j)
      table[i * 256 + j] = (static_cast<uint32_t>(m_Colours[i]) << 16) | m_Colours[j];
  }
  return table;
}
