#pragma once
// Small image files and pixel buffers for the bitmap library's tests.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "render/device/bitmap/QWDib.h"
#include "render/device/bitmap/QWGenericDibImpl.h"

namespace bmtest {

using Bytes = std::vector<uint8_t>;

inline void Put8(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
}
inline void Put16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Set32(Bytes& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t Get32(const Bytes& in, size_t at) {
  return in[at] | (in[at + 1] << 8) | (in[at + 2] << 16) | (static_cast<uint32_t>(in[at + 3]) << 24);
}

// Appends a row offset table and the rows (each ended with 0).
inline void AppendRows(Bytes& out, const std::vector<Bytes>& rows) {
  const size_t table = out.size();
  out.resize(table + 4 * rows.size(), 0);
  for (size_t y = 0; y < rows.size(); ++y) {
    Set32(out, table + 4 * y, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), rows[y].begin(), rows[y].end());
    out.push_back(0);
  }
}

// A "QW" image: header, palette, and either plain index rows or run-length
// rows given as their code bytes (each ended here with 0).
inline Bytes MakeQW(int width, int height, const std::vector<uint16_t>& palette, int format,
                    const std::vector<Bytes>& rows, bool runLength) {
  Bytes out = {'Q', 'W'};
  Put32(out, 0);
  Put16(out, static_cast<uint32_t>(width));
  Put16(out, static_cast<uint32_t>(height));
  Put8(out, runLength ? 1 : 0);
  Put16(out, static_cast<uint32_t>(palette.size()));
  Put8(out, static_cast<uint32_t>(format));
  Put8(out, 0);
  Put8(out, 0);
  Put8(out, 3);
  out.resize(33, 0);
  for (uint16_t c : palette) Put16(out, c);
  if (!runLength) {
    for (const Bytes& row : rows) out.insert(out.end(), row.begin(), row.end());
  } else {
    AppendRows(out, rows);
  }
  Set32(out, 2, static_cast<uint32_t>(out.size()));
  return out;
}

// A "C2" image with run-length rows given as their run bytes (0 added).
inline Bytes MakeC2(int width, int height, int depth, const std::vector<Bytes>& rows) {
  Bytes out = {'C', '2'};
  Put32(out, 100);
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  Put32(out, static_cast<uint32_t>(depth));
  Put8(out, 1);
  out.resize(55, 0);
  AppendRows(out, rows);
  Set32(out, 6, static_cast<uint32_t>(out.size()));
  return out;
}

// A 24-bit generic bitmap from 0x00RRGGBB texels, with an alpha plane when
// alphas are given.
inline QWBitmapHandle Make24(int width, int height, const std::vector<uint32_t>& rgb,
                             const std::vector<uint8_t>& alpha = {}) {
  QWBitmapHandle handle = QWCreateDibSection(width, height, 24);
  auto* dib = static_cast<QWGenericDibImpl*>(handle.Get());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = rgb[static_cast<size_t>(y) * width + x];
      uint8_t* p = dib->Row(y) + 3 * x;
      p[0] = static_cast<uint8_t>(c);
      p[1] = static_cast<uint8_t>(c >> 8);
      p[2] = static_cast<uint8_t>(c >> 16);
    }
  }
  if (!alpha.empty()) {
    dib->AlphaPlane() = alpha;
    dib->m_Flags |= QW_HAS_ALPHA;
  }
  return handle;
}

// A pixel buffer of one depth, filled with one pixel value.
struct Buffer {
  Buffer(int w, int h, int depth, uint32_t fill = 0) : width(w), height(h), bits(depth) {
    bytes = depth == 24 ? 3 : (depth == 32 ? 4 : 2);
    pitch = w * bytes;
    pixels.resize(static_cast<size_t>(pitch) * h);
    for (int i = 0; i < w * h; ++i) {
      for (int b = 0; b < bytes; ++b)
        pixels[static_cast<size_t>(i) * bytes + b] = static_cast<uint8_t>(fill >> (8 * b));
    }
  }
  uint32_t At(int x, int y) const {
    uint32_t v = 0;
    for (int b = 0; b < bytes; ++b)
      v |= static_cast<uint32_t>(pixels[static_cast<size_t>(y) * pitch + x * bytes + b]) << (8 * b);
    return v;
  }
  int Draw(QWDib* dib, const QWRect& src, const QWRect& dst, bool clear = false) {
    return dib->DrawInto(pixels.data(), src, dst, width, height, pitch, bits, clear);
  }
  int width, height, bits, bytes, pitch;
  std::vector<uint8_t> pixels;
};

inline QWRect Rect(int l, int t, int r, int b) {
  QWRect rect;
  rect.Set(l, t, r, b);
  return rect;
}

}  // namespace bmtest
