#include "ui/Sprite.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include "render/device/SurfaceLock.h"
#include "ui/ArtSet.h"
#include "ui/ArtSetFormat.h"

using namespace artset;

namespace {

struct Rgb {
  uint32_t r, g, b;  // 0..255
};

Rgb Decode(uint16_t c, bool is565) {
  if (is565) return {((c >> 11) & 31u) << 3, ((c >> 5) & 63u) << 2, (c & 31u) << 3};
  return {((c >> 10) & 31u) << 3, ((c >> 5) & 31u) << 3, (c & 31u) << 3};
}

// Writes one texel of colour c (alpha 0..31, 31 opaque) into the target.
void PutTexel(const CSurfaceLock& target, int x, int y, const Rgb& c, uint32_t alpha) {
  uint8_t* row = static_cast<uint8_t*>(target.m_Pixels) + static_cast<ptrdiff_t>(y) * target.m_Pitch;
  if (target.m_BitsPerPixel == 32) {
    // An ARGB target keeps the texel's own colour and carries its coverage
    // in the alpha byte.
    const uint32_t a = alpha >= 31 ? 0xFFu : alpha << 3;
    const uint32_t value = (a << 24) | (c.r << 16) | (c.g << 8) | c.b;
    std::memcpy(row + static_cast<ptrdiff_t>(x) * 4, &value, 4);
    return;
  }
  const bool is565 =
      target.m_GreenMask == 0x7E0 || (target.m_BitsPerPixel == 16 && target.m_GreenMask != 0x3E0);
  uint16_t old;
  std::memcpy(&old, row + static_cast<ptrdiff_t>(x) * 2, 2);
  const Rgb under = Decode(old, is565);
  auto mix = [alpha](uint32_t d, uint32_t s) {
    if (alpha >= 31) return s;
    return std::min<uint32_t>(255, d + (s * alpha) / 32 - (d * alpha) / 32);
  };
  const uint32_t r = mix(under.r, c.r), g = mix(under.g, c.g), b = mix(under.b, c.b);
  const uint16_t value = is565 ? static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
                               : static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
  std::memcpy(row + static_cast<ptrdiff_t>(x) * 2, &value, 2);
}

// Draws the source rectangle src (inclusive, chunk coordinates) of a chunk's
// bitmap with chunk texel (u, v) landing on (u + dx, v + dy), clipped to the
// clip rectangle and the target. Every read is checked against the image.
void DrawChunk(const uint8_t* image, const int32_t src[4], int dx, int dy, const int32_t clip[4],
               const CSurfaceLock& target) {
  const uint32_t imageSize = Get32(image, 6);
  const int width = static_cast<int>(Get32(image, 10));
  const int height = static_cast<int>(Get32(image, 14));
  const bool is565 = Get32(image, 18) == 16;
  const bool rle = image[22] != 0;
  const int left = std::max({src[0], 0, clip[0] - dx, -dx});
  const int right = std::min({src[2], width - 1, clip[2] - dx, target.m_Width - 1 - dx});
  const int top = std::max({src[1], 0, clip[1] - dy, -dy});
  const int bottom = std::min({src[3], height - 1, clip[3] - dy, target.m_Height - 1 - dy});
  if (left > right || top > bottom) return;
  for (int v = top; v <= bottom; ++v) {
    if (!rle) {
      for (int u = left; u <= right; ++u) {
        const uint64_t at = kBitmapHeaderSize + (static_cast<uint64_t>(v) * width + u) * 2;
        PutTexel(target, u + dx, v + dy, Decode(Get16(image, at), is565), 31);
      }
      continue;
    }
    uint64_t at = Get32(image, kBitmapHeaderSize + 4ull * v);
    int u = 0;
    while (u <= right) {
      if (!Fits(imageSize, at, 1) || image[at] == 0) break;
      const uint8_t code = image[at];
      if (!Fits(imageSize, at + 1, 2)) break;
      const int n = Get16(image, at + 1);
      at += 3;
      const uint64_t texelSize = code == 2 ? 3 : (code == 3 ? 2 : 0);
      if (code < 1 || code > 3 || !Fits(imageSize, at, texelSize * n)) break;
      if (code != 1) {
        for (int i = 0; i < n; ++i) {
          const int column = u + i;
          if (column >= left && column <= right) {
            const uint64_t texel = at + texelSize * i;
            const uint32_t alpha = code == 2 ? std::min<uint32_t>(image[texel + 2], 31) : 31;
            if (alpha > 0) PutTexel(target, column + dx, v + dy, Decode(Get16(image, texel), is565), alpha);
          }
        }
      }
      at += texelSize * n;
      u += n;
    }
  }
}

}  // namespace

CSprite::CSprite(CArtSet* owner, uint32_t recordOffset) : m_Owner(owner), m_Record(recordOffset) {
  m_FrameCount = static_cast<int>(Read32(m_Record + 64));
  SetFrame(0);
}

const uint8_t* CSprite::Bytes() const {
  return m_Owner != nullptr && m_Owner->HasImage() ? m_Owner->GetImage().data() : nullptr;
}

uint32_t CSprite::Read32(uint32_t offset) const {
  const uint8_t* bytes = Bytes();
  return bytes != nullptr ? Get32(bytes, offset) : 0;
}

void CSprite::SetFrame(int index) {
  if (m_FrameCount <= 0) {
    m_Frame = 0;
    m_FrameRecord = 0;
    return;
  }
  if (index >= m_FrameCount) index = m_Looping != 0 ? 0 : m_FrameCount - 1;
  if (index < 0) index = m_Looping != 0 ? m_FrameCount - 1 : 0;
  m_Frame = index;
  m_FrameRecord = Read32(m_Record + kSpriteHeaderSize + 4u * static_cast<uint32_t>(index));
}

int CSprite::RectCount() const {
  return m_FrameRecord != 0 ? static_cast<int>(Read32(m_FrameRecord + 20)) : 0;
}

uint32_t CSprite::RectOffset(int i) const {
  if (i < 0 || i >= RectCount()) return 0;
  return Read32(m_FrameRecord + kFrameHeaderSize + 4u * static_cast<uint32_t>(i));
}

int CSprite::GetWidth() const {
  const uint32_t rect = RectOffset(0);
  return rect != 0 ? static_cast<int>(Read32(rect + 8)) - static_cast<int>(Read32(rect)) + 1 : 0;
}

int CSprite::GetHeight() const {
  const uint32_t rect = RectOffset(0);
  return rect != 0 ? static_cast<int>(Read32(rect + 12)) - static_cast<int>(Read32(rect + 4)) + 1 : 0;
}

int CSprite::GetOffsetX() const {
  return RectCount() == 1 ? static_cast<int>(Read32(RectOffset(0) + 16)) : 0;
}

int CSprite::GetOffsetY() const {
  return RectCount() == 1 ? static_cast<int>(Read32(RectOffset(0) + 20)) : 0;
}

void CSprite::GetRect(int32_t rect[4]) const {
  rect[0] = GetOffsetX() + static_cast<int32_t>(m_PosX);
  rect[1] = GetOffsetY() + static_cast<int32_t>(m_PosY);
  rect[2] = rect[0] + GetWidth() - 1;
  rect[3] = rect[1] + GetHeight() - 1;
}

bool CSprite::Draw(CSurfaceLock* surface, int x, int y) {
  if (m_Visible == 0 || m_FrameRecord == 0) return false;
  if (surface == nullptr || surface->m_Pixels == nullptr) {
    if (m_Owner != nullptr && m_Owner->IsTextured()) return DrawTextured(nullptr, x, y);
    return false;
  }
  if (surface->m_BitsPerPixel != 32 && surface->m_BitsPerPixel != 16 && surface->m_BitsPerPixel != 15)
    return true;
  const uint8_t* bytes = Bytes();
  const int32_t clip[4] = {x, y, 1000000 + x, 1000000 + y};
  for (int i = 0; i < RectCount(); ++i) {
    const uint32_t rect = RectOffset(i);
    int32_t src[4];
    for (int k = 0; k < 4; ++k) src[k] = static_cast<int32_t>(Get32(bytes, rect + 4u * k));
    const int dx = static_cast<int32_t>(Get32(bytes, rect + 16)) + static_cast<int>(m_PosX) - src[0] + x;
    const int dy = static_cast<int32_t>(Get32(bytes, rect + 20)) + static_cast<int>(m_PosY) - src[1] + y;
    DrawChunk(bytes + Get32(bytes, rect + 24) + kChunkHeaderSize, src, dx, dy, clip, *surface);
  }
  return true;
}

bool CSprite::DrawTextured(CRenderContext*, int, int) {
  return m_Visible != 0 && m_FrameRecord != 0;
}
