/*
 * Holds a 15- or 16-bit image in one block of bytes: a header, then either plain rows of texels or
 * a table of row offsets followed by run-length rows. Attach checks such a block and points the
 * object at it, and drawing, reading, recolouring and measuring then walk the rows through
 * ForEachTexel, which relies on those checks and makes none itself. BltFrom builds a new block
 * from a generic bitmap and puts it through the same Attach. Colour changes are written straight
 * into the block, so they show in whatever memory was attached.
 */
#include "render/device/bitmap/QWCompressedDib.h"

#include <algorithm>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "render/device/bitmap/QWGenericDibImpl.h"
#include "render/device/bitmap/QWSpanWriters.h"

using namespace qwspan;

namespace {

uint32_t LE32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Set32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Bytes per texel in a run: code 2 stores a colour and an alpha byte, code 3 a colour alone, and
// code 1 is a transparent gap without data.
int TexelBytes(int code) {
  return code == 2 ? 3 : (code == 3 ? 2 : 0);
}

}  // namespace

// Borrows the bytes without copying them, so they must outlive the object unless it is given
// ownership. Members are set only after the last check, so a refused block leaves the object as it
// was.
bool QWCompressedDib::Attach(uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size < kHeaderSize || bytes[0] != 'C' || bytes[1] != '2') return false;
  const uint32_t imageSize = LE32(bytes + 6);
  const int32_t width = static_cast<int32_t>(LE32(bytes + 10));
  const int32_t height = static_cast<int32_t>(LE32(bytes + 14));
  const uint32_t depth = LE32(bytes + 18);
  const bool runLength = bytes[22] != 0;
  constexpr int kMaxSide = plat::bitmap::MemoryBitmap::kMaxSide;
  if (imageSize < kHeaderSize || imageSize > size) return false;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  if (depth != 15 && depth != 16) return false;
  // The least the body can take: two bytes a texel for a plain image, or just the offset table for
  // a run-length one, whose runs are checked row by row below.
  const uint64_t body = runLength ? 4ull * height : 2ull * width * height;
  if (body > imageSize - kHeaderSize) return false;
  if (runLength) {
    // Every row's runs lie inside the image and inside the width, and the
    // row ends with its 0 byte.
    const uint32_t rowsStart = kHeaderSize + 4u * static_cast<uint32_t>(height);
    for (int y = 0; y < height; ++y) {
      uint64_t at = LE32(bytes + kHeaderSize + 4 * y);
      // A row may not start inside the header or the offset table.
      if (at < rowsStart) return false;
      int64_t x = 0;
      while (true) {
        if (at >= imageSize) return false;
        const uint8_t code = bytes[at];
        if (code == 0) break;
        if (code > 3 || at + 3 > imageSize) return false;
        const uint32_t n = bytes[at + 1] | (bytes[at + 2] << 8);
        // The offset is 64 bits wide, so a long run cannot wrap it past the size check. Even a run
        // of 0 texels moves on by 3 bytes, so the loop ends.
        at += 3 + static_cast<uint64_t>(TexelBytes(code)) * n;
        x += n;
        if (x > width || at > imageSize) return false;
      }
    }
  }
  m_Image = bytes;
  m_Size = imageSize;
  m_Width = width;
  m_Height = height;
  m_Depth = static_cast<int>(depth);
  m_RunLength = runLength;
  m_Flags |= QW_HAS_PIXELS | QW_PACKED_KIND;
  return true;
}

// Calls visit(code, x, texel) for the stored texels of columns left to left + count - 1 and passes
// over transparent ones; plain images report code 3. The row must exist and the columns lie inside
// the image. With a gap of 10, then 20 opaque texels, left 5 and count 10 visit columns 10 to 14,
// the first at data offset 0.
template <typename Visit>
void QWCompressedDib::ForEachTexel(int row, int left, int count, Visit&& visit) const {
  const int end = left + count;
  if (!m_RunLength) {
    const uint8_t* texels = m_Image + kHeaderSize + 2 * (static_cast<size_t>(row) * m_Width);
    for (int x = left; x < end; ++x) visit(3, x, texels + 2 * x);
    return;
  }
  const uint8_t* at = m_Image + LE32(m_Image + kHeaderSize + 4 * row);
  int x = 0;
  while (x < end && *at != 0) {
    const int code = at[0];
    const int n = at[1] | (at[2] << 8);
    const int size = TexelBytes(code);
    const uint8_t* data = at + 3;
    if (code != 1) {
      for (int i = std::max(x, left); i < std::min(x + n, end); ++i) visit(code, i, data + size * (i - x));
    }
    at = data + size * n;
    x += n;
  }
}

// Column left lands at target itself. Doubled paints each texel as a 2 x 2 block, using pitch as
// the byte distance to the next target row; without it pitch is unused.
template <QWSpanMode M, bool Doubled>
void QWCompressedDib::DrawRowAs(uint8_t* target, int row, int left, int count, int pitch) const {
  constexpr int kStep = kBytes<M> * (Doubled ? 2 : 1);
  const int depth = m_Depth;
  ForEachTexel(row, left, count, [&](int code, int x, const uint8_t* texel) {
    uint8_t* p = target + static_cast<ptrdiff_t>(x - left) * kStep;
    const uint32_t colour = Load16(texel);
    const auto put = [&](uint8_t* q) {
      if (code == 3) {
        Opaque<M>(q, colour, depth);
      } else {
        // The alpha byte comes from the block and may hold more than the 5-bit maximum.
        Blend<M>(q, colour, depth, std::min<int>(texel[2], 31));
      }
    };
    put(p);
    if constexpr (Doubled) {
      put(p + kBytes<M>);
      put(p + pitch);
      put(p + pitch + kBytes<M>);
    }
  });
}

// WithMode turns the run-time mode into a compile-time one, so the choice is made once a row and
// not for each texel. Nothing is clipped here.
void QWCompressedDib::DrawRow(uint8_t* target, int row, int left, int count, QWSpanMode mode) {
  WithMode(mode, [&](auto m) { DrawRowAs<decltype(m)::value, false>(target, row, left, count, 0); });
}

void QWCompressedDib::DrawRowDoubled(uint8_t* target, int row, int left, int count, int pitch,
                                     QWSpanMode mode) {
  WithMode(mode, [&](auto m) { DrawRowAs<decltype(m)::value, true>(target, row, left, count, pitch); });
}

// Fill out before the call: transparent texels leave their entries alone, and alpha texels blend
// over what is already there, in the image's own colour depth.
void QWCompressedDib::ReadRow(int row, int left, int count, uint16_t* out) const {
  if (m_Image == nullptr || row < 0 || row >= m_Height || out == nullptr) return;
  left = std::max(left, 0);
  count = std::min(count, m_Width - left);
  if (count <= 0) return;
  ForEachTexel(row, left, count, [&](int code, int x, const uint8_t* texel) {
    uint8_t* p = reinterpret_cast<uint8_t*>(out + (x - left));
    if (code == 3) {
      Store16(p, Load16(texel));
    } else if (m_Depth == 16) {
      Blend<QWSpanMode::Bits16>(p, Load16(texel), m_Depth, std::min<int>(texel[2], 31));
    } else {
      Blend<QWSpanMode::Bits15>(p, Load16(texel), m_Depth, std::min<int>(texel[2], 31));
    }
  });
}

// The answer stays -1 for a transparent texel, because ForEachTexel does not visit it. Code 3
// counts as kOpaqueTexel only in a run-length image.
int32_t QWCompressedDib::GetPixel(int x, int y) {
  if (m_Image == nullptr || x < 0 || y < 0 || x >= m_Width || y >= m_Height) return -1;
  int32_t answer = -1;
  ForEachTexel(y, x, 1, [&](int code, int, const uint8_t*) {
    answer = code == 3 && m_RunLength ? kOpaqueTexel : kAlphaTexel;
  });
  return answer;
}

void QWCompressedDib::GetBounds(QWRect* rect) const {
  if (rect == nullptr) return;
  if (m_Image == nullptr) {
    rect->Set(0, 0, -1, -1);
    return;
  }
  rect->Set(static_cast<int32_t>(LE32(m_Image + 23)), static_cast<int32_t>(LE32(m_Image + 27)),
            static_cast<int32_t>(LE32(m_Image + 31)), static_cast<int32_t>(LE32(m_Image + 35)));
}

// Rewrites the colours in place; gaps have none and alpha bytes stay as they are. The header's
// depth has to follow, or a saved or cloned image would be read with the wrong layout.
int QWCompressedDib::SetColourDepth(int depth) {
  if ((depth != 15 && depth != 16) || m_Image == nullptr) return 0;
  // Converting to the layout the colours already have would garble them.
  if (depth == m_Depth) return 1;
  const auto convert = [&](uint8_t* p) { Store16(p, ToDepth(Load16(p), m_Depth, depth)); };
  if (!m_RunLength) {
    for (size_t i = 0; i < static_cast<size_t>(m_Width) * m_Height; ++i)
      convert(m_Image + kHeaderSize + 2 * i);
  } else {
    for (int y = 0; y < m_Height; ++y) {
      ForEachTexel(y, 0, m_Width,
                   [&](int, int, const uint8_t* texel) { convert(const_cast<uint8_t*>(texel)); });
    }
  }
  m_Depth = depth;
  Set32(m_Image + 18, static_cast<uint32_t>(depth));
  return 1;
}

// Works on the colours as they now stand, so repeated calls add up.
void QWCompressedDib::ApplyGamma(float gamma) {
  if (m_Image == nullptr) return;
  for (int y = 0; y < m_Height; ++y) {
    ForEachTexel(y, 0, m_Width, [&](int, int, const uint8_t* texel) {
      Store16(const_cast<uint8_t*>(texel), GammaColour(Load16(texel), m_Depth, gamma));
    });
  }
}

// Stores the inclusive box around the texels that are not transparent. A plain 10 x 5 image gives
// 0, 0, 9, 4; an image of gaps alone gives width, height, -1, -1.
void QWCompressedDib::WriteBounds() {
  int left = m_Width, top = m_Height, right = -1, bottom = -1;
  for (int y = 0; y < m_Height; ++y) {
    ForEachTexel(y, 0, m_Width, [&](int, int x, const uint8_t*) {
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    });
  }
  Set32(m_Image + 23, static_cast<uint32_t>(left));
  Set32(m_Image + 27, static_cast<uint32_t>(top));
  Set32(m_Image + 31, static_cast<uint32_t>(right));
  Set32(m_Image + 35, static_cast<uint32_t>(bottom));
}

int QWCompressedDib::SaveToFile(const char* path) {
  if (path == nullptr || m_Image == nullptr) return 0;
  WriteBounds();
  // m_Size is the size from the header, so spare bytes after the image are not saved.
  return ReplaceFileContents(path, m_Image, m_Size) ? 1 : 0;
}

QWBitmapHandle QWCompressedDib::Clone() {
  if (m_Image == nullptr) return {};
  auto copy = std::make_shared<QWCompressedDib>();
  // The copy gets its own bytes and is attached to those, so it does not depend on the source's
  // memory.
  copy->m_Owned.assign(m_Image, m_Image + m_Size);
  if (!copy->Attach(copy->m_Owned.data(), copy->m_Owned.size())) return {};
  copy->m_Flags |= QW_OWNS_DATA;
  return QWBitmapHandle(std::move(copy));
}

// Converts the whole source; both rectangles are ignored. A source with an alpha plane or a colour
// key becomes run-length, any other becomes plain rows.
int QWCompressedDib::BltFrom(QWDib* other, const QWRect&, const QWRect&) {
  if (other == nullptr || other->Kind() != QWKind::Generic) return 0;
  auto* source = static_cast<QWGenericDibImpl*>(other);
  const int bits = source->GetBitDepth();
  const int width = source->GetWidth(), height = source->GetHeight();
  if (bits == 8 || (source->m_Flags & QW_HAS_PIXELS) == 0 || width <= 0 || height <= 0) return 0;
  const std::vector<uint8_t>& alpha = source->AlphaPlane();
  const bool runLength = !alpha.empty() || source->HasColourKey();
  // Run-length rows are made from 24-bit texels only.
  if (runLength && bits != 24) return 0;
  std::vector<uint8_t> out = {'C', '2'};
  Put32(out, kVersion);
  // Holds the place of the image size, which is filled in once the rows are written.
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  // The stored colours are 5:6:5 whatever the source's depth.
  Put32(out, 16);
  out.push_back(runLength ? 1 : 0);
  out.resize(kHeaderSize, 0);
  // Takes bytes in the order blue, green, red: 0, 0, 255 becomes 0xF800.
  const auto to565 = [](const uint8_t* p) {
    return static_cast<uint32_t>(((p[2] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[0] >> 3));
  };
  if (!runLength) {
    out.reserve(kHeaderSize + 2ull * width * height);
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = source->Row(y);
      for (int x = 0; x < width; ++x) {
        if (bits == 15) {
          Put16(out, ToDepth(Load16(row + 2 * x), 15, 16));
        } else if (bits == 16) {
          Put16(out, Load16(row + 2 * x));
        } else {
          Put16(out, to565(row + (bits / 8) * x));
        }
      }
    }
  } else {
    const uint32_t key = source->GetColourKey() & 0xFFFFFF;
    // Gives the run code of a texel. An alpha plane takes precedence over the colour key: 255 is
    // opaque, below 8 is a gap because it would shift down to 0, and 8 to 254 are stored as 1 to
    // 31. The key has red in its low byte.
    const auto classOf = [&](int x, int y) {
      if (!alpha.empty()) {
        const int a = alpha[static_cast<size_t>(y) * width + x];
        return a > 254 ? 3 : (a < 8 ? 1 : 2);
      }
      const uint8_t* p = source->Row(y) + 3 * x;
      return static_cast<uint32_t>(p[2] | (p[1] << 8) | (p[0] << 16)) == key ? 1 : 3;
    };
    const size_t table = out.size();
    out.resize(table + 4ull * height, 0);
    for (int y = 0; y < height; ++y) {
      // Offsets count from the start of the image. The address is taken afresh for each row
      // because growing the vector can move its bytes.
      Set32(out.data() + table + 4 * y, static_cast<uint32_t>(out.size()));
      // Trailing gaps are left out, as the 0 byte ends the row; a fully transparent row is that
      // byte alone.
      int end = width;
      while (end > 0 && classOf(end - 1, y) == 1) --end;
      for (int x = 0; x < end;) {
        const int code = classOf(x, y);
        // The count is stored in 16 bits, so a longer run is split.
        int n = 1;
        while (x + n < end && n < 0xFFFF && classOf(x + n, y) == code) ++n;
        out.push_back(static_cast<uint8_t>(code));
        Put16(out, static_cast<uint32_t>(n));
        for (int i = x; code != 1 && i < x + n; ++i) {
          Put16(out, to565(source->Row(y) + 3 * i));
          if (code == 2) out.push_back(static_cast<uint8_t>(alpha[static_cast<size_t>(y) * width + i] >> 3));
        }
        x += n;
      }
      out.push_back(0);
    }
  }
  Set32(out.data() + 6, static_cast<uint32_t>(out.size()));
  std::vector<uint8_t> image = std::move(out);
  // Attach only adds flags, so those of the former image must be cleared first.
  m_Flags = 0;
  if (!Attach(image.data(), image.size())) return 0;
  TakeOwned(std::move(image));
  WriteBounds();
  return 1;
}
