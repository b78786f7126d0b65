#pragma once
// The pixel writers that the palettized and compressed kinds draw their rows
// with, one set per target layout. Source colours are 16-bit in the object's
// own layout (15: 5:5:5, 16: 5:6:5); alphas and shadow levels are 0..31.
// Blends and shadows work on 5-bit channels through the blend tables.

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "render/device/bitmap/QWDib.h"

namespace qwspan {

inline void Channels(uint32_t c, int depth, int* r, int* g, int* b) {
  if (depth == 16) {
    *r = (c >> 11) & 31;
    *g = (c >> 6) & 31;  // the 6-bit green taken as 5 bits
  } else {
    *r = (c >> 10) & 31;
    *g = (c >> 5) & 31;
  }
  *b = c & 31;
}

inline uint32_t Expand(uint32_t c, int depth) {
  int r, g, b;
  if (depth == 16) {
    r = (c >> 11) & 31;
    b = c & 31;
    return (r << 19) | ((((c >> 5) & 63) << 2) << 8) | (b << 3);
  }
  Channels(c, depth, &r, &g, &b);
  return (r << 19) | (g << 11) | (b << 3);
}

inline uint16_t ToDepth(uint32_t c, int from, int to) {
  if (from == to) return static_cast<uint16_t>(c);
  if (to == 15) return static_cast<uint16_t>(((c >> 1) & 0x7FE0) | (c & 31));
  return static_cast<uint16_t>(((c & 0x7FE0) << 1) | (c & 31));
}

inline uint32_t Load16(const uint8_t* p) {
  return p[0] | (p[1] << 8);
}
inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

template <QWSpanMode M>
constexpr int kBytes = M == QWSpanMode::Bits24
                           ? 3
                           : (M == QWSpanMode::Bits32 || M == QWSpanMode::Bits32Alpha ? 4 : 2);

// Target channels as 5 bits, and back.
template <QWSpanMode M>
inline void ReadTarget(const uint8_t* t, int* r, int* g, int* b) {
  if constexpr (M == QWSpanMode::Bits15 || M == QWSpanMode::Bits16) {
    Channels(Load16(t), M == QWSpanMode::Bits16 ? 16 : 15, r, g, b);
  } else {
    *b = t[0] >> 3;
    *g = t[1] >> 3;
    *r = t[2] >> 3;
  }
}
template <QWSpanMode M>
inline void WriteTarget(uint8_t* t, int r, int g, int b) {
  if constexpr (M == QWSpanMode::Bits16) {
    Store16(t, (r << 11) | (g << 6) | b);
  } else if constexpr (M == QWSpanMode::Bits15) {
    Store16(t, (r << 10) | (g << 5) | b);
  } else {
    t[0] = static_cast<uint8_t>(b << 3);
    t[1] = static_cast<uint8_t>(g << 3);
    t[2] = static_cast<uint8_t>(r << 3);
  }
}

template <QWSpanMode M>
inline void Opaque(uint8_t* t, uint32_t c, int depth) {
  if constexpr (M == QWSpanMode::Bits15) {
    Store16(t, ToDepth(c, depth, 15));
  } else if constexpr (M == QWSpanMode::Bits16) {
    Store16(t, ToDepth(c, depth, 16));
  } else {
    const uint32_t rgb = Expand(c, depth);
    t[0] = static_cast<uint8_t>(rgb);
    t[1] = static_cast<uint8_t>(rgb >> 8);
    t[2] = static_cast<uint8_t>(rgb >> 16);
    if constexpr (M == QWSpanMode::Bits32Alpha) t[3] = 0xFF;
  }
}

template <QWSpanMode M>
inline void Blend(uint8_t* t, uint32_t c, int depth, int alpha) {
  if constexpr (M == QWSpanMode::Bits32Alpha) {
    const uint32_t rgb = Expand(c, depth);
    t[0] = static_cast<uint8_t>(rgb);
    t[1] = static_cast<uint8_t>(rgb >> 8);
    t[2] = static_cast<uint8_t>(rgb >> 16);
    t[3] = static_cast<uint8_t>(alpha << 3);
  } else {
    int sr, sg, sb, tr, tg, tb;
    Channels(c, depth, &sr, &sg, &sb);
    ReadTarget<M>(t, &tr, &tg, &tb);
    WriteTarget<M>(t, BlendTable32[alpha][sr][tr], BlendTable32[alpha][sg][tg], BlendTable32[alpha][sb][tb]);
  }
}

template <QWSpanMode M>
inline void Shadow(uint8_t* t, int level) {
  if constexpr (M == QWSpanMode::Bits32Alpha) {
    t[0] = t[1] = t[2] = 0;
    t[3] = static_cast<uint8_t>(level << 3);
  } else {
    int r, g, b;
    ReadTarget<M>(t, &r, &g, &b);
    WriteTarget<M>(t, ScaleTable[level][r], ScaleTable[level][g], ScaleTable[level][b]);
  }
}

// Calls f with the mode as a compile-time constant, so that a row writer is
// instantiated once per target layout.
template <typename F>
inline void WithMode(QWSpanMode mode, F&& f) {
  switch (mode) {
    case QWSpanMode::Bits15:
      return f(std::integral_constant<QWSpanMode, QWSpanMode::Bits15>{});
    case QWSpanMode::Bits16:
      return f(std::integral_constant<QWSpanMode, QWSpanMode::Bits16>{});
    case QWSpanMode::Bits24:
      return f(std::integral_constant<QWSpanMode, QWSpanMode::Bits24>{});
    case QWSpanMode::Bits32:
      return f(std::integral_constant<QWSpanMode, QWSpanMode::Bits32>{});
    case QWSpanMode::Bits32Alpha:
      return f(std::integral_constant<QWSpanMode, QWSpanMode::Bits32Alpha>{});
  }
}

// A 16-bit colour with each channel c raised to top x (c / top)^gamma (top
// 31, or 63 for the green of 5:6:5).
inline uint16_t GammaColour(uint32_t c, int depth, float gamma) {
  const auto level = [gamma](uint32_t value, int top) {
    return static_cast<uint32_t>(top *
                                 std::pow(static_cast<double>(value) / top, static_cast<double>(gamma)));
  };
  if (depth == 16)
    return static_cast<uint16_t>((level((c >> 11) & 31, 31) << 11) | (level((c >> 5) & 63, 63) << 5) |
                                 level(c & 31, 31));
  return static_cast<uint16_t>((level((c >> 10) & 31, 31) << 10) | (level((c >> 5) & 31, 31) << 5) |
                               level(c & 31, 31));
}

}  // namespace qwspan
