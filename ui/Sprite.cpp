#include "ui/Sprite.h"

#include <algorithm>

#include "render/device/SurfaceLock.h"
#include "render/device/bitmap/QWDib.h"
#include "ui/ArtSet.h"
#include "ui/ArtSetFormat.h"

using namespace artset;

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

bool CSprite::Draw(CSurfaceLock* surface, int x, int y, bool doubled, int blitMode) {
  if (m_Visible == 0 || m_FrameRecord == 0) return false;
  if (surface == nullptr || surface->m_Pixels == nullptr) {
    if (m_Owner != nullptr && m_Owner->IsTextured()) return DrawTextured(nullptr, x, y);
    return false;
  }
  const uint8_t* bytes = Bytes();
  const int depth = surface->m_BitsPerPixel;
  const int32_t clip[4] = {x, y, 1000000 + x, 1000000 + y};
  for (int i = 0; i < RectCount(); ++i) {
    const uint32_t rect = RectOffset(i);
    QWDib* chunk = m_Owner->GetChunkBitmap(Get32(bytes, rect + 24));
    if (chunk == nullptr) continue;
    QWRect src;
    src.Set(static_cast<int32_t>(Get32(bytes, rect)), static_cast<int32_t>(Get32(bytes, rect + 4)),
            static_cast<int32_t>(Get32(bytes, rect + 8)), static_cast<int32_t>(Get32(bytes, rect + 12)));
    const int dx = static_cast<int32_t>(Get32(bytes, rect + 16)) + static_cast<int>(m_PosX) - src.left + x;
    const int dy = static_cast<int32_t>(Get32(bytes, rect + 20)) - src.top + static_cast<int>(m_PosY) + y;
    QWRect dst;
    dst.Set(std::max(src.left + dx, clip[0]), std::max(src.top + dy, clip[1]),
            std::min(src.right + dx, clip[2]), std::min(src.bottom + dy, clip[3]));
    if (dst.left > dst.right || dst.top > dst.bottom) continue;
    src.Set(dst.left - dx, dst.top - dy, dst.right - dx, dst.bottom - dy);
    if (doubled) {
      dst.right = 2 * dst.right - dst.left + 1;
      dst.bottom = 2 * dst.bottom - dst.top + 1;
    }
    if (depth == 15 || depth == 16) chunk->SetColourDepth(depth);
    chunk->DrawInto(static_cast<uint8_t*>(surface->m_Pixels), src, dst, surface->m_Width, surface->m_Height,
                    surface->m_Pitch, depth, blitMode != 0);
  }
  return true;
}

bool CSprite::DrawTextured(CRenderContext*, int, int) {
  return m_Visible != 0 && m_FrameRecord != 0;
}
