/*
 * Routes blits and sprite draws between the bitmap kinds and picks a reader for file bytes by
 * their first bytes. The blit methods turn away an empty target, then hand the work to a virtual
 * method of the target; in BltTo the source's kind decides which. Sprite draws end in DrawInto,
 * which clips once and then has the subclass write row after row. The creating functions build the
 * program-wide blend tables before they make an object, so no sprite exists without them.
 */
#include "render/device/bitmap/QWDib.h"

#include <algorithm>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "platform/dialog/MessageBox.h"
#include "render/device/bitmap/QWCompressedDib.h"
#include "render/device/bitmap/QWFileReaders.h"
#include "render/device/bitmap/QWPalettizedDib.h"

uint8_t BlendTable32[32][32][32];
uint8_t BlendTable3[3][32][32];
uint16_t ScaleTable[32][32];

namespace {

bool g_TablesBuilt = false;

// Has to agree with SpanModeOf for every depth: DrawInto places the row start and checks the pitch
// with this size, while the mode tells the row writers the pixel layout.
int BytesPerPixelOf(int bitDepth) {
  switch (bitDepth) {
    case 8:
      return 1;
    case 24:
      return 3;
    case 32:
      return 4;
    default:
      return 2;  // 15, 16 and every other depth draw as 15 bits
  }
}

QWSpanMode SpanModeOf(int bitDepth, bool clear) {
  switch (bitDepth) {
    case 16:
      return QWSpanMode::Bits16;
    case 24:
      return QWSpanMode::Bits24;
    case 32:
      return clear ? QWSpanMode::Bits32Alpha : QWSpanMode::Bits32;
    default:
      return QWSpanMode::Bits15;
  }
}

// Rounds up for a value of 0 or more and a positive divisor: 3 by 2 gives (3 + 1) / 2 = 2.
int CeilDiv(int value, int by) {
  return (value + by - 1) / by;
}

}  // namespace

void QWInitBlendTables() {
  if (g_TablesBuilt) return;
  for (int a = 0; a < 32; ++a) {
    for (int s = 0; s < 32; ++s) {
      for (int d = 0; d < 32; ++d) {
        // The two products are divided separately, so equal s and d give d back unchanged at every
        // alpha. Alpha 31 is not quite opaque: s = 31 over d = 0 gives 961 / 32 = 30.
        BlendTable32[a][s][d] = static_cast<uint8_t>(std::clamp(d + (s * a) / 32 - (d * a) / 32, 0, 31));
      }
    }
  }
  // Copies whole 32 x 32 slices, so BlendTable32 must be filled by now.
  for (int i = 0; i < 3; ++i) std::memcpy(BlendTable3[i], BlendTable32[8 * (i + 1)], sizeof(BlendTable3[i]));
  for (int l = 0; l < 32; ++l) {
    for (int c = 0; c < 32; ++c) ScaleTable[l][c] = static_cast<uint16_t>((c * l) / 32);
  }
  g_TablesBuilt = true;
}

void QWMessageBox(const char* text, const char* caption) {
  plat::dialog::MessageBox(nullptr, text, caption, plat::dialog::MB_OK);
}

int QWDib::BltTo(QWBitmapHandle target, int x, int y) {
  QWRect src;
  src.Set(0, 0, GetWidth(), GetHeight());
  QWRect dst;
  dst.Set(x, y, x + GetWidth(), y + GetHeight());
  return BltTo(std::move(target), src, dst);
}

// A second dispatch on the target: a generic source is pulled in by BltFrom, a packed one is drawn
// by DrawSpriteInto. A target kind that overrides neither answers 0 from the base class. The
// by-value handle keeps the target alive during the call.
int QWDib::BltTo(QWBitmapHandle target, const QWRect& src, const QWRect& dst) {
  QWDib* other = target.Get();
  if (other == nullptr) return 0;
  switch (m_Kind) {
    case QWKind::Generic:
      return other->BltFrom(this, src, dst);
    default:
      return other->DrawSpriteInto(this, src, dst);
  }
}

int QWDib::StretchTo(QWBitmapHandle target, const QWRect& src, const QWRect& dst) {
  if (target.Get() == nullptr || m_Kind != QWKind::Generic || (m_Flags & QW_HAS_PIXELS) == 0) return 0;
  return target->StretchFrom(this, src, dst);
}

int QWDib::BltToDithered(QWBitmapHandle target, const QWRect& src, const QWRect& dst) {
  if (target.Get() == nullptr || m_Kind != QWKind::Generic || (m_Flags & QW_HAS_PIXELS) == 0) return 0;
  return target->BltFromDithered(this, src, dst);
}

int QWDib::Draw(const plat::bitmap::DrawTarget& target, const QWRect& dst) {
  QWRect src;
  src.Set(0, 0, GetWidth() - 1, GetHeight() - 1);
  return DrawRect(target, src, dst);
}

int QWDib::DrawRect(const plat::bitmap::DrawTarget& target, const QWRect& src, const QWRect& dst) {
  return DrawInto(target.pixels, src, dst, target.width, target.height, target.pitch, target.bitsPerPixel,
                  false);
}

int QWDib::DrawInto(uint8_t* pixels, const QWRect& src, const QWRect& dst, int width, int height, int pitch,
                    int bitDepth, bool clear) {
  // Generic bitmaps have no row writers here; they travel through BltFrom instead.
  if (m_Kind == QWKind::Generic || pixels == nullptr || width <= 0 || height <= 0) return 0;
  const int bytes = BytesPerPixelOf(bitDepth);
  // Also refuses a negative pitch, so rows must run downwards in memory.
  if (pitch < width * bytes) return 0;
  // The halving is an integer division: a source 10 wide counts as doubled for a destination 20 or
  // 21 wide, and both axes must match.
  const bool doubled =
      (dst.right - dst.left + 1) / 2 == src.Width() && (dst.bottom - dst.top + 1) / 2 == src.Height();
  const int scale = doubled ? 2 : 1;
  // Runs ahead of the clipping, so the buffer is zeroed even when nothing of the bitmap is visible
  // and the result is 0. Padding bytes beyond the width stay untouched.
  if (clear) {
    for (int y = 0; y < height; ++y)
      std::memset(pixels + static_cast<ptrdiff_t>(y) * pitch, 0, width * bytes);
  }
  // Both rectangles shrink together: the source to the bitmap, then the
  // destination (texel by texel when doubled) to the buffer. A plain draw
  // covers no more than the destination rectangle either.
  int sl = src.left, st = src.top;
  int sr = src.right, sb = src.bottom;
  if (!doubled) {
    // Uses the unclipped left edge, so it has to come before sl is raised to 0; later, the
    // destination width would be counted from the wrong column.
    sr = std::min(sr, sl + dst.Width() - 1);
    sb = std::min(sb, st + dst.Height() - 1);
  }
  int dl = dst.left, dt = dst.top;
  // Cutting columns off the source's left moves the destination right by as many pixels: sl = -2
  // with dl = 10 becomes sl = 0, dl = 12, or dl = 14 when doubled.
  if (sl < 0) dl -= sl * scale, sl = 0;
  if (st < 0) dt -= st * scale, st = 0;
  sr = std::min(sr, GetWidth() - 1);
  sb = std::min(sb, GetHeight() - 1);
  if (dl < 0) {
    // Only whole texels are skipped. Doubled with dl = -3, k is 2, so sl grows by 2 and dl becomes
    // 1.
    const int k = CeilDiv(-dl, scale);
    sl += k;
    dl += k * scale;
  }
  if (dt < 0) {
    const int k = CeilDiv(-dt, scale);
    st += k;
    dt += k * scale;
  }
  // The division drops a doubled texel that would only half fit: 5 pixels from dl = 0 leave room
  // for 2 texels. A start beyond the buffer gives an empty range, caught below.
  sr = std::min(sr, sl + (width - dl) / scale - 1);
  sb = std::min(sb, st + (height - dt) / scale - 1);
  if (sl > sr || st > sb) return 0;
  const QWSpanMode mode = SpanModeOf(bitDepth, clear);
  uint8_t* row = pixels + static_cast<ptrdiff_t>(bytes) * dl + static_cast<ptrdiff_t>(dt) * pitch;
  const int span = sr - sl + 1;
  for (int v = st; v <= sb; ++v) {
    if (doubled) {
      DrawRowDoubled(row, v, sl, span, pitch, mode);
      row += 2 * static_cast<ptrdiff_t>(pitch);
    } else {
      DrawRow(row, v, sl, span, mode);
      row += pitch;
    }
  }
  return 1;
}

void QWDib::GetBounds(QWRect* rect) const {
  if (rect != nullptr) rect->Set(0, 0, GetWidth() - 1, GetHeight() - 1);
}

bool QWDib::Validate() const {
  if ((m_Flags & (QW_FROM_DIB | QW_FROM_TIFF | QW_PACKED_KIND)) != 0) return true;
  DebugPrintf("Invalid DIB\n");
  return false;
}

QWFileType QWGetFileType(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size < 2) return QWFileType::Unknown;
  if (bytes[0] == 'B' && bytes[1] == 'M') return QWFileType::WindowsBitmap;
  if (bytes[0] == 'Q' && bytes[1] == 'W') return QWFileType::Palettized;
  if ((bytes[0] == 'M' && bytes[1] == 'M') || (bytes[0] == 'I' && bytes[1] == 'I')) return QWFileType::Tiff;
  if (bytes[0] == 'C' && bytes[1] == '2') return QWFileType::Compressed;
  // Targa has no signature at its start, so it is told by an empty id field, no colour map and the
  // image type, and is tried last.
  if (size >= 3 && bytes[0] == 0 && bytes[1] == 0) {
    if (bytes[2] == 2) return QWFileType::Targa;
    if (bytes[2] == 10) return QWFileType::TargaRle;
  }
  return QWFileType::Unknown;
}

QWBitmapHandle QWCreateDibFromFileData(uint8_t* bytes, size_t size) {
  QWInitBlendTables();
  switch (QWGetFileType(bytes, size)) {
    case QWFileType::WindowsBitmap:
      return QWReadWindowsBitmap(bytes, size);
    case QWFileType::Tiff:
      return QWReadTiff(bytes, size);
    case QWFileType::Targa:
    case QWFileType::TargaRle:
      return QWReadTarga(bytes, size);
    case QWFileType::Palettized: {
      QWBitmapHandle handle = CreateBitmapObject();
      // On failure the handle goes out of scope and deletes the half-loaded object.
      if (!handle->LoadFromData(bytes, size)) return {};
      return handle;
    }
    case QWFileType::Compressed: {
      auto sprite = std::make_shared<QWCompressedDib>();
      if (!sprite->Attach(bytes, size)) return {};
      return QWBitmapHandle(std::move(sprite));
    }
    default:
      return {};
  }
}

QWBitmapHandle CreateBitmapObject() {
  QWInitBlendTables();
  return QWBitmapHandle(std::make_shared<QWPalettizedDib>());
}

QWBitmapHandle CreateSpriteObject() {
  QWInitBlendTables();
  return QWBitmapHandle(std::make_shared<QWCompressedDib>());
}
