/*
 * Keeps one picture in a memory bitmap and copies, stretches, recolours, flips and saves it.
 * Create gives it pixels, and its blits answer 0 until that has succeeded. A blit between equal
 * rectangles is clipped, matched to a row conversion by the two depths and run row by row; unequal
 * rectangles go to the platform's stretch. In a row blit, the colour key and alpha plane matter
 * only when a 24-bit row goes into a 15, 16 or 24-bit target. The plane is indexed by y * width +
 * x without padding, so code that moves pixels has to move it too.
 */
#include "render/device/bitmap/QWGenericDibImpl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"

namespace {

using plat::bitmap::BytesPerPixel;

uint16_t Load16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// COLORREF order of a B, G, R pixel.
uint32_t ColourOf(const uint8_t* p) {
  return p[2] | (p[1] << 8) | (p[0] << 16);
}

// Nothing and Unsupported both make BltFrom answer 0, but Unsupported shows a message box first.
enum class RowOp {
  Nothing,
  Unsupported,
  Copy,
  From565To555,
  From555To565,
  From24To15,
  From24To16,
  From565To24,
  From32To24,
  From24To32,
};

// Selects by target depth, then by source depth. A pair without a loop, such as 15 into 24, falls
// through to Nothing and no pixel is touched.
RowOp ChooseRowOp(int target, int source) {
  switch (target) {
    case 8:
      return source == 32 ? RowOp::Nothing : RowOp::Unsupported;
    case 15:
      if (source == 15) return RowOp::Copy;
      if (source == 16) return RowOp::From565To555;
      if (source == 24) return RowOp::From24To15;
      return RowOp::Nothing;
    case 16:
      if (source == 8) return RowOp::Unsupported;
      if (source == 15) return RowOp::From555To565;
      if (source == 16) return RowOp::Copy;
      if (source == 24) return RowOp::From24To16;
      return RowOp::Nothing;
    case 24:
      if (source == 8) return RowOp::Unsupported;
      if (source == 16) return RowOp::From565To24;
      if (source == 24) return RowOp::Copy;
      if (source == 32) return RowOp::From32To24;
      return RowOp::Nothing;
    case 32:
      return source == 24 ? RowOp::From24To32 : RowOp::Nothing;
    default:
      return RowOp::Nothing;
  }
}

// How a 24-bit source row treats its texels on the way into a target.
struct SourceRow {
  const uint8_t* pixels;
  const uint8_t* alpha;  // null without an alpha plane
  // While set, pixels equal to the key are left out and the alpha plane is not consulted.
  bool keyed;
  uint32_t key;
  bool alphaFlag;  // the source says its alpha plane is in force
  uint32_t keyColour;
};

// 24-bit texel to 5-bit channels written as 5:5:5 or 5:6:5, key pixels
// skipped, alpha-plane texels blended per 5-bit channel.
void Row24To16(uint8_t* t, const SourceRow& s, int count, bool is565) {
  for (int i = 0; i < count; ++i, t += 2) {
    const uint8_t* p = s.pixels + 3 * i;
    if (s.keyed) {
      if (ColourOf(p) == s.key) continue;
    }
    const int r = p[2] >> 3, g8 = p[1], b = p[0] >> 3;
    if (!s.keyed && s.alpha != nullptr) {
      const int a = s.alpha[i] >> 3;
      const uint32_t old = Load16(t);
      const int tr = is565 ? (old >> 11) & 31 : (old >> 10) & 31;
      const int tg = is565 ? ((old >> 5) & 63) >> 1 : (old >> 5) & 31;
      const int tb = old & 31;
      const int nr = BlendTable32[a][r][tr], ng = BlendTable32[a][g8 >> 3][tg], nb = BlendTable32[a][b][tb];
      // Blended green has five bits. In 5:6:5 it is shifted by 6, so the lowest green bit is 0 and
      // 31 is stored as 62 of 63.
      Store16(t, is565 ? (nr << 11) | (ng << 6) | nb : (nr << 10) | (ng << 5) | nb);
      continue;
    }
    // B, G, R of 0x40, 0x80, 0xC0 becomes red 24, green 32, blue 8 in 5:6:5, which is 0xC408, and
    // 24, 16, 8 in 5:5:5, which is 0x6208.
    Store16(t, is565 ? (r << 11) | ((g8 >> 2) << 5) | b : (r << 10) | ((g8 >> 3) << 5) | b);
  }
}

// Tries the key first, then a plain copy if there is no plane, then a blend or a mask at alpha
// 128, as alphaFlag says.
void Row24To24(uint8_t* t, const SourceRow& s, int count) {
  if (s.keyed) {
    for (int i = 0; i < count; ++i) {
      const uint8_t* p = s.pixels + 3 * i;
      if (ColourOf(p) != s.key) std::memcpy(t + 3 * i, p, 3);
    }
    return;
  }
  if (s.alpha == nullptr) {
    std::memcpy(t, s.pixels, static_cast<size_t>(count) * 3);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const uint8_t* p = s.pixels + 3 * i;
    uint8_t* q = t + 3 * i;
    const int a = s.alpha[i];
    // Each product is cut to a whole number separately: at alpha 255, 200 over 100 gives 100 + 199
    // - 99 = 200, but over 0 it gives 199.
    if (s.alphaFlag) {
      for (int c = 0; c < 3; ++c)
        q[c] = static_cast<uint8_t>(std::clamp(q[c] + (p[c] * a) / 256 - (q[c] * a) / 256, 0, 255));
    } else if (a > 127) {
      std::memcpy(q, p, 3);
    } else {
      q[0] = static_cast<uint8_t>(s.keyColour >> 16);
      q[1] = static_cast<uint8_t>(s.keyColour >> 8);
      q[2] = static_cast<uint8_t>(s.keyColour);
    }
  }
}

}  // namespace

// Clears the alpha plane and both flags before allocating, so a failed call leaves no flags that
// describe the previous picture. The colour key is kept, and m_Bits changes even on failure.
bool QWGenericDibImpl::Create(int width, int height, int bitsPerPixel) {
  m_Alpha.clear();
  m_Flags = static_cast<uint16_t>(m_Flags & ~(QW_HAS_PIXELS | QW_HAS_ALPHA));
  m_Bits = bitsPerPixel;
  if (!m_Bitmap.Create(width, height, bitsPerPixel)) return false;
  m_Flags |= QW_HAS_PIXELS | QW_FROM_DIB;
  return true;
}

QWBitmapHandle QWCreateDibSection(int width, int height, int bitsPerPixel) {
  QWInitBlendTables();  // alpha-plane blits blend through them
  auto dib = std::make_shared<QWGenericDibImpl>();
  dib->Create(width, height, bitsPerPixel);
  return QWBitmapHandle(std::move(dib));
}

int QWGenericDibImpl::DrawSpriteInto(QWDib* sprite, const QWRect& src, const QWRect& dst) {
  if (sprite == nullptr || (m_Bits != 15 && m_Bits != 16) || !m_Bitmap.HasPixels()) return 0;
  // The conversion changes the sprite itself, not a copy, so drawing one sprite into targets of
  // both depths converts it again at each switch.
  if (sprite->GetBitDepth() != m_Bits) sprite->SetColourDepth(m_Bits);
  return sprite->DrawInto(m_Bitmap.Pixels(), src, dst, GetWidth(), GetHeight(), GetPitch(), m_Bits, false);
}

// The rectangles include their right and bottom edges. Answers 1 once the rows have run, and 0
// when the pair of depths has no loop or nothing is left after clipping.
int QWGenericDibImpl::BltFrom(QWDib* other, const QWRect& src, const QWRect& dst) {
  if (other == nullptr || other->Kind() != QWKind::Generic || !m_Bitmap.HasPixels()) return 0;
  auto* source = static_cast<QWGenericDibImpl*>(other);
  if (!source->m_Bitmap.HasPixels()) return 0;
  const int sw = source->GetWidth(), sh = source->GetHeight();
  const int tw = GetWidth(), th = GetHeight();
  if (src.right < 0 || src.bottom < 0 || src.left >= sw || src.top >= sh) return 0;
  if (dst.right < 0 || dst.bottom < 0 || dst.left >= tw || dst.top >= th) return 0;
  if (src.Width() != dst.Width() || src.Height() != dst.Height()) {
    // Area excludes its far edges, hence the + 1.
    plat::bitmap::Area to{dst.left, dst.top, dst.right + 1, dst.bottom + 1};
    plat::bitmap::Area from{src.left, src.top, src.right + 1, src.bottom + 1};
    return plat::bitmap::Stretch(GetDC(), to, source->GetDC(), from) ? 1 : 0;
  }
  const RowOp op = ChooseRowOp(m_Bits, source->m_Bits);
  if (op == RowOp::Unsupported) {
    char text[96];
    std::snprintf(text, sizeof(text), "Source Dib = %i Bpp, Dest Dib = %i Bpp.",
                  source->m_Bits == 15 ? 16 : source->m_Bits, m_Bits == 15 ? 16 : m_Bits);
    QWMessageBox(text, "Unsupported blt");
    return 0;
  }
  if (op == RowOp::Nothing) return 0;
  // Clip both rectangles together to both bitmaps.
  int sx = src.left, sy = src.top, dx = dst.left, dy = dst.top;
  int w = src.Width(), h = src.Height();
  // Cutting one rectangle moves the other by the same amount, and the zeroing has to come last
  // because the two steps before it use the old value. With sx -3, dx -5 and w 10, the source cut
  // gives w 7 and dx -2, and the target cut then gives w 5, sx 2 and dx 0.
  if (sx < 0) w += sx, dx -= sx, sx = 0;
  if (sy < 0) h += sy, dy -= sy, sy = 0;
  if (dx < 0) w += dx, sx -= dx, dx = 0;
  if (dy < 0) h += dy, sy -= dy, dy = 0;
  w = std::min({w, sw - sx, tw - dx});
  h = std::min({h, sh - sy, th - dy});
  if (w <= 0 || h <= 0) return 0;
  const int tb = BytesPerPixel(m_Bits), sbpp = BytesPerPixel(source->m_Bits);
  for (int row = 0; row < h; ++row) {
    uint8_t* t = Row(dy + row) + static_cast<ptrdiff_t>(dx) * tb;
    const uint8_t* s = source->Row(sy + row) + static_cast<ptrdiff_t>(sx) * sbpp;
    SourceRow in{s,
                 nullptr,
                 source->m_KeyEnabled,
                 source->m_ColourKey & 0xFFFFFF,
                 (source->m_Flags & QW_HAS_ALPHA) != 0,
                 source->m_ColourKey};
    // The plane has exactly one byte per pixel, so it advances by the source width rather than by
    // the pitch.
    if (!source->m_Alpha.empty()) in.alpha = source->m_Alpha.data() + static_cast<size_t>(sy + row) * sw + sx;
    switch (op) {
      case RowOp::Copy:
        if (m_Bits == 24) {
          Row24To24(t, in, w);
        } else {
          std::memmove(t, s, static_cast<size_t>(w) * tb);
        }
        break;
      case RowOp::From565To555:
        for (int i = 0; i < w; ++i) {
          // Red and green move down one bit, and the mask drops the green bit that would land in
          // blue: 0x07E0 becomes 0x03E0.
          const uint32_t c = Load16(s + 2 * i);
          Store16(t + 2 * i, ((c >> 1) & 0x7FE0) | (c & 31));
        }
        break;
      case RowOp::From555To565:
        for (int i = 0; i < w; ++i) {
          // Green gains a sixth bit that is always 0, so white 0x7FFF becomes 0xFFDF.
          const uint32_t c = Load16(s + 2 * i);
          Store16(t + 2 * i, ((c & 0x7FE0) << 1) | (c & 31));
        }
        break;
      case RowOp::From24To15:
      case RowOp::From24To16:
        Row24To16(t, in, w, op == RowOp::From24To16);
        break;
      case RowOp::From565To24:
        for (int i = 0; i < w; ++i) {
          const uint32_t c = Load16(s + 2 * i);
          t[3 * i] = static_cast<uint8_t>((c & 31) << 3);
          t[3 * i + 1] = static_cast<uint8_t>(((c >> 5) & 63) << 2);
          t[3 * i + 2] = static_cast<uint8_t>(((c >> 11) & 31) << 3);
        }
        break;
      case RowOp::From32To24:
        for (int i = 0; i < w; ++i) std::memcpy(t + 3 * i, s + 4 * i, 3);
        break;
      case RowOp::From24To32:
        // The fourth byte of the target pixel keeps what it had.
        for (int i = 0; i < w; ++i) std::memcpy(t + 4 * i, s + 3 * i, 3);
        break;
      default:
        break;
    }
  }
  return 1;
}

// Averages by area: a target pixel covers a box of fx by fy source pixels, each weighted by the
// part of it inside the box. From 3 to 2 pixels in one row, fx is 1.5 and the first target pixel
// takes all of pixel 0 and half of pixel 1, so 90 and 32 give (90 + 16) / 1.5, stored as 70.
int QWGenericDibImpl::StretchFrom(QWDib* other, const QWRect& src, const QWRect& dst) {
  if (other == nullptr || other->Kind() != QWKind::Generic || m_Bits != 24) return 0;
  auto* source = static_cast<QWGenericDibImpl*>(other);
  if (source->m_Bits != 24 || !source->m_Bitmap.HasPixels() || !m_Bitmap.HasPixels()) return 0;
  const int sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
  // Both regions start at the first pixel; sizes that do not fit would read
  // or write outside the pixels.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return 0;
  if (sw > source->GetWidth() || sh > source->GetHeight() || dw > GetWidth() || dh > GetHeight()) return 0;
  const bool alpha = !source->m_Alpha.empty();
  if (alpha) {
    // Resets the plane of the whole target, so pixels beyond the stretched region end with alpha
    // 0.
    m_Alpha.assign(static_cast<size_t>(GetWidth()) * GetHeight(), 0);
    m_Flags |= QW_HAS_ALPHA;
  }
  const int sourceWidth = source->GetWidth();
  const double fx = static_cast<double>(sw) / dw;
  const double fy = static_cast<double>(sh) / dh;
  if (fx == 1.0 && fy == 1.0) {
    for (int y = 0; y < dh; ++y) {
      std::memcpy(Row(y), source->Row(y), static_cast<size_t>(dw) * 3);
      if (alpha) {
        std::memcpy(&m_Alpha[static_cast<size_t>(y) * GetWidth()],
                    &source->m_Alpha[static_cast<size_t>(y) * sourceWidth], dw);
      }
    }
    return 1;
  }
  const double norm = 1.0 / (fx * fy);
  for (int y = 0; y < dh; ++y) {
    const double y0 = y * fy, y1 = y0 + fy;
    const int j0 = static_cast<int>(y0);
    // The 0.001 keeps a box that ends exactly on a pixel border from taking in the next pixel: an
    // end of 2.0 gives index 1. The min guards the last row against rounding.
    const int j1 = std::min(static_cast<int>(y1 - 0.001), sh - 1);
    uint8_t* out = Row(y);
    for (int x = 0; x < dw; ++x) {
      const double x0 = x * fx, x1 = x0 + fx;
      const int i0 = static_cast<int>(x0);
      const int i1 = std::min(static_cast<int>(x1 - 0.001), sw - 1);
      double sum[4] = {0, 0, 0, 0};
      for (int j = j0; j <= j1; ++j) {
        const double wy = std::min(y1, j + 1.0) - std::max(y0, static_cast<double>(j));
        const uint8_t* in = source->Row(j);
        for (int i = i0; i <= i1; ++i) {
          const double weight = (std::min(x1, i + 1.0) - std::max(x0, static_cast<double>(i))) * wy;
          for (int c = 0; c < 3; ++c) sum[c] += in[3 * i + c] * weight;
          if (alpha) sum[3] += source->m_Alpha[static_cast<size_t>(j) * sourceWidth + i] * weight;
        }
      }
      for (int c = 0; c < 3; ++c) out[3 * x + c] = static_cast<uint8_t>(std::min(sum[c] * norm, 255.0));
      if (alpha)
        m_Alpha[static_cast<size_t>(y) * GetWidth() + x] =
            static_cast<uint8_t>(std::min(sum[3] * norm, 255.0));
    }
  }
  return 1;
}

void QWGenericDibImpl::BltRow() {
  DebugPrintf("QWGenericDibImpl: BltRow() not currently supported, use palettized bitmap\n");
}

int QWGenericDibImpl::BltToDC(const plat::bitmap::DrawTarget& target, int x, int y) {
  if (!m_Bitmap.HasPixels()) return 0;
  return plat::bitmap::Blt(target, x, y, GetWidth(), GetHeight(), GetDC(), 0, 0) ? 1 : 0;
}

int QWGenericDibImpl::StretchToDC(const plat::bitmap::DrawTarget& target, const QWRect& src,
                                  const QWRect& dst) {
  if (!m_Bitmap.HasPixels()) return 0;
  if (src.Width() == dst.Width() && src.Height() == dst.Height())
    return plat::bitmap::Blt(target, dst.left, dst.top, dst.Width(), dst.Height(), GetDC(), src.left, src.top)
               ? 1
               : 0;
  plat::bitmap::Area to{dst.left, dst.top, dst.right + 1, dst.bottom + 1};
  plat::bitmap::Area from{src.left, src.top, src.right + 1, src.bottom + 1};
  return plat::bitmap::Stretch(target, to, GetDC(), from) ? 1 : 0;
}

// Raises each channel's share of 255 to the power gamma, in place, so repeated calls add up. With
// gamma 2, 128 becomes 255 * 0.502 squared, stored as 64.
void QWGenericDibImpl::ApplyGamma(float gamma) {
  if (!m_Bitmap.HasPixels()) return;
  auto channel = [gamma](uint32_t c) {
    // The factor is slightly above 1 / 255, so 255 does not fall to 254 when the fraction is cut;
    // the min calls below cap the overshoot.
    return static_cast<uint32_t>(255.0 * std::pow(c * 0.0039215689, static_cast<double>(gamma)));
  };
  const plat::bitmap::DrawTarget dc = GetDC();
  for (int y = 0; y < GetHeight(); ++y) {
    for (int x = 0; x < GetWidth(); ++x) {
      const uint32_t c = plat::bitmap::ReadColour(dc, x, y);
      if (c == 0) continue;
      const uint32_t r = std::min(channel(c & 0xFF), 255u), g = std::min(channel((c >> 8) & 0xFF), 255u),
                     b = std::min(channel((c >> 16) & 0xFF), 255u);
      plat::bitmap::WriteColour(dc, x, y, r | (g << 8) | (b << 16));
    }
  }
}

// A top byte of 1 turns the key off: 0x01000000 disables it, while 0x00FF00FF keys on 0xFF00FF.
void QWGenericDibImpl::SetColourKey(uint32_t key) {
  m_ColourKey = key;
  m_KeyEnabled = (key >> 24) != 1;
}

// -1 stands for outside, keyed out or fully transparent. Colours from 24-bit pixels have a zero
// top byte, so they cannot be mistaken for it.
int32_t QWGenericDibImpl::GetPixel(int x, int y) {
  if (!m_Bitmap.HasPixels() || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return -1;
  const uint32_t colour = m_Bits == 24 ? ColourOf(Row(y) + 3 * x) : plat::bitmap::ReadColour(GetDC(), x, y);
  if (m_KeyEnabled && colour == (m_ColourKey & 0xFFFFFF)) return -1;
  if (!m_Alpha.empty() && m_Alpha[static_cast<size_t>(y) * GetWidth() + x] == 0) return -1;
  return static_cast<int32_t>(colour);
}

// Coordinates are left to WriteColour. The alpha plane is not changed, so a pixel with alpha 0
// still reads as -1 afterwards.
int QWGenericDibImpl::SetPixel(int x, int y, uint32_t colour) {
  return plat::bitmap::WriteColour(GetDC(), x, y, colour & 0xFFFFFF) ? 1 : 0;
}

// Carries over the pixels, an enabled key and the alpha plane. Answers an empty handle when there
// are no pixels or the new bitmap cannot be made.
QWBitmapHandle QWGenericDibImpl::Clone() {
  auto copy = std::make_shared<QWGenericDibImpl>();
  if (!m_Bitmap.HasPixels() || !copy->Create(GetWidth(), GetHeight(), m_Bits)) return {};
  std::memcpy(copy->GetPixels(), m_Bitmap.Pixels(), m_Bitmap.ByteSize());
  if (m_KeyEnabled) copy->SetColourKey(m_ColourKey);
  if (!m_Alpha.empty()) {
    copy->m_Alpha = m_Alpha;
    // The flag has to go with the plane: Row24To24 blends when it is set and masks when it is not.
    copy->m_Flags |= QW_HAS_ALPHA;
  }
  return QWBitmapHandle(std::move(copy));
}

void QWGenericDibImpl::FlipVertical() {
  if (!m_Bitmap.HasPixels()) return;
  std::vector<uint8_t> swap(GetPitch());
  for (int top = 0, bottom = GetHeight() - 1; top < bottom; ++top, --bottom) {
    std::memcpy(swap.data(), Row(top), GetPitch());
    std::memcpy(Row(top), Row(bottom), GetPitch());
    std::memcpy(Row(bottom), swap.data(), GetPitch());
    if (!m_Alpha.empty()) {
      std::swap_ranges(m_Alpha.begin() + static_cast<ptrdiff_t>(top) * GetWidth(),
                       m_Alpha.begin() + static_cast<ptrdiff_t>(top + 1) * GetWidth(),
                       m_Alpha.begin() + static_cast<ptrdiff_t>(bottom) * GetWidth());
    }
  }
}

void QWGenericDibImpl::FlipHorizontal() {
  if (!m_Bitmap.HasPixels()) return;
  const int bytes = BytesPerPixel(m_Bits);
  for (int y = 0; y < GetHeight(); ++y) {
    uint8_t* row = Row(y);
    for (int l = 0, r = GetWidth() - 1; l < r; ++l, --r) {
      // Swaps whole pixels, since reversing the bytes would also exchange blue and red. Row
      // padding stays at the end.
      std::swap_ranges(row + l * bytes, row + (l + 1) * bytes, row + r * bytes);
    }
    if (!m_Alpha.empty()) {
      auto start = m_Alpha.begin() + static_cast<ptrdiff_t>(y) * GetWidth();
      std::reverse(start, start + GetWidth());
    }
  }
}

int QWGenericDibImpl::SaveToFile(const char* path) {
  if (path == nullptr || !m_Bitmap.HasPixels()) return 0;
  // Rows go bottom row first, as the header's positive height says, so the
  // file reads back the right way up.
  const int bits = m_Bits == 15 ? 16 : m_Bits;
  const uint32_t imageBytes = static_cast<uint32_t>(GetPitch()) * GetHeight();
  std::vector<uint8_t> out;
  // 60 is a 14-byte file header, a 40-byte info header and six more bytes. The size and pixel
  // offset fields below use the same number, so they have to change together. Two rows with a
  // pitch of 8 make 76 bytes.
  out.reserve(60 + imageBytes);
  out.push_back('B');
  out.push_back('M');
  Put32(out, 60 + imageBytes);
  Put32(out, 0);
  Put32(out, 60);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(GetWidth()));
  Put32(out, static_cast<uint32_t>(GetHeight()));
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(bits));
  Put32(out, 0);
  Put32(out, imageBytes);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  out.push_back(40);
  out.push_back(0);
  for (int y = GetHeight() - 1; y >= 0; --y) out.insert(out.end(), Row(y), Row(y) + GetPitch());
  // The answer is 0 either way; a failed write is reported by the writer and
  // leaves the old file as it was.
  ReplaceFileContents(path, out.data(), static_cast<uint32_t>(out.size()));
  return 0;
}

plat::bitmap::DrawTarget QWGenericDibImpl::GetDC() {
  return m_Bitmap.Target();
}
