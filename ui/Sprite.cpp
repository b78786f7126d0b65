/*
 * Reads frames, rectangles and chunk ids straight out of an art set image, addressing every record
 * by its byte offset from the image base. SetFrame turns a frame index into m_FrameRecord, and
 * size, bounds, hit-test and drawing code all start from that offset, with 0 meaning there is
 * nothing to show. Each rectangle names a chunk, which the owning art set supplies as a bitmap for
 * Draw and HitTest or as texture tiles for DrawTextured. Because only offsets are kept, Rebind can
 * swap the image under a sprite without losing its place.
 */
#include "ui/Sprite.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/device/SurfaceLock.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/device/bitmap/QWDib.h"
#include "render/scene/RenderContext.h"
#include "ui/ArtSet.h"
#include "ui/ArtSetFormat.h"

using namespace artset;

namespace {

// Holds a function instead of a context, so each textured draw asks for the current one. While it
// is null, GetSpriteRenderContext returns null, which DrawTextured accepts.
CRenderContext* (*g_RenderContextSource)() = nullptr;

// A position's whole part, truncated toward zero and held to the 32-bit
// range (NaN counts as 0).
int64_t Trunc(float value) {
  if (!(value == value)) return 0;
  // As a float this constant rounds up to 2^31, so the test catches each value too large for
  // int32_t.
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int64_t>(value);
}

bool FitsInt32(int64_t v) {
  return v >= INT32_MIN && v <= INT32_MAX;
}

}  // namespace

void SetSpriteRenderContextSource(CRenderContext* (*source)()) {
  g_RenderContextSource = source;
}

SpriteRenderContextSource GetSpriteRenderContextSource() {
  return g_RenderContextSource;
}

CRenderContext* GetSpriteRenderContext() {
  return g_RenderContextSource != nullptr ? g_RenderContextSource() : nullptr;
}

CSprite::CSprite(uint32_t recordOffset, const uint8_t* imageBase, CArtSet* owner)
    : m_Owner(owner), m_Base(imageBase), m_Record(recordOffset) {
  // Dropping the offset here is final: a sprite built on a null image gets no frames from a later
  // Rebind either. Rebind with null, by contrast, keeps m_Record and m_Frame, so the next image
  // resumes the same frame.
  if (m_Base == nullptr) m_Record = 0;
  m_FrameCount = m_Record != 0 ? ReadInt(uint64_t{m_Record} + 64) : 0;
  SetFrame(0);
}

uint32_t CSprite::Read32(uint64_t offset) const {
  return Get32(m_Base, offset);
}

void CSprite::Rebind(const uint8_t* imageBase) {
  m_Base = imageBase;
  if (m_Base == nullptr) {
    m_FrameCount = 0;
    m_FrameRecord = 0;
    return;
  }
  // The new image may hold fewer frames, so the count is read before SetFrame checks the old index
  // against it. Frame 7 of a record that now has 4 becomes 0 when looping, else 3.
  m_FrameCount = m_Record != 0 ? ReadInt(uint64_t{m_Record} + 64) : 0;
  SetFrame(m_Frame);
}

void CSprite::SetFrame(int index) {
  if (m_Base == nullptr || m_Record == 0 || m_FrameCount <= 0) {
    m_FrameRecord = 0;
    return;
  }
  // This is no modulo: with 5 frames, index 7 gives 0 when looping, not 2. The count is positive
  // here, so the index ends up within the table.
  if (index >= m_FrameCount) index = m_Looping != 0 ? 0 : m_FrameCount - 1;
  if (index < 0) index = m_Looping != 0 ? m_FrameCount - 1 : 0;
  m_Frame = index;
  // The header is followed by a table of 32-bit offsets, so frame 3 is read 12 bytes into it. The
  // value found counts from the image base, not from the sprite's record.
  m_FrameRecord = Read32(uint64_t{m_Record} + kSpriteHeaderSize + 4ull * uint32_t(index));
}

float CSprite::Duration() const {
  const uint32_t bits = Read32(uint64_t{m_FrameRecord} + 16);
  float duration;
  std::memcpy(&duration, &bits, 4);
  return duration;
}

// A sprite that is not playing stands still as well, since the early return also skips the
// movement. One without a frame still moves.
void CSprite::Advance(float step) {
  if (m_Playing == 0) return;
  if (m_FrameRecord != 0) {
    m_AnimationTime += step * m_Speed;
    // A frame without a positive duration, or a time too large for the
    // duration to make a difference, holds the frame instead of looping
    // forever.
    while (m_AnimationTime > Duration()) {
      const float duration = Duration();
      if (!(duration > 0.0f) || m_AnimationTime - duration == m_AnimationTime) break;
      m_AnimationTime -= duration;
      NextFrame();
    }
    // A negative step or speed takes the time below zero. The current frame's duration is added
    // before stepping back, so -1 with a duration of 2 becomes 1.
    while (m_AnimationTime < 0.0f) {
      const float duration = Duration();
      if (!(duration > 0.0f) || m_AnimationTime + duration == m_AnimationTime) break;
      m_AnimationTime += duration;
      PrevFrame();
    }
  }
  // Position moves by the velocity from before this step: with step 1, velocity 2 and acceleration
  // 3 it moves 2, and the velocity becomes 5 for the next call.
  m_PosX += step * m_VelX;
  m_PosY += step * m_VelY;
  m_VelX += step * m_AccelX;
  m_VelY += step * m_AccelY;
}

int CSprite::RectCount() const {
  return m_FrameRecord != 0 ? ReadInt(uint64_t{m_FrameRecord} + 20) : 0;
}

uint32_t CSprite::RectOffset(int i) const {
  if (i < 0 || i >= RectCount()) return 0;
  return Read32(uint64_t{m_FrameRecord} + kFrameHeaderSize + 4ull * uint32_t(i));
}

int CSprite::GetWidth() const {
  const uint32_t rect = RectOffset(0);
  // Edges are inclusive, hence the added 1: 10 to 19 is 10 wide.
  return rect != 0 ? ReadInt(uint64_t{rect} + 8) - ReadInt(rect) + 1 : 0;
}

int CSprite::GetHeight() const {
  const uint32_t rect = RectOffset(0);
  return rect != 0 ? ReadInt(uint64_t{rect} + 12) - ReadInt(uint64_t{rect} + 4) + 1 : 0;
}

int CSprite::GetOffsetX() const {
  return RectCount() == 1 ? ReadInt(uint64_t{RectOffset(0)} + 16) : 0;
}

int CSprite::GetOffsetY() const {
  return RectCount() == 1 ? ReadInt(uint64_t{RectOffset(0)} + 20) : 0;
}

void CSprite::GetRect(int32_t rect[4]) const {
  rect[0] = int32_t(GetOffsetX() + Trunc(m_PosX));
  rect[1] = int32_t(GetOffsetY() + Trunc(m_PosY));
  // Without a rectangle the width is 0, which puts the right edge one left of the left edge: an
  // empty rectangle.
  rect[2] = rect[0] + GetWidth() - 1;
  rect[3] = rect[1] + GetHeight() - 1;
}

bool CSprite::GetBounds(int32_t rect[4]) const {
  // The word at 24 picks the frame's mode: zero means stored bounds, anything else a test of the
  // pixels. In bounds mode a left edge of -1 marks missing bounds, so it cannot serve as a real
  // edge.
  if (m_FrameRecord == 0 || ReadInt(uint64_t{m_FrameRecord} + 24) != 0) return false;
  const int32_t left = ReadInt(m_FrameRecord);
  if (left == -1) return false;
  const int64_t px = Trunc(m_PosX), py = Trunc(m_PosY);
  rect[0] = int32_t(left + px);
  rect[1] = int32_t(ReadInt(uint64_t{m_FrameRecord} + 4) + py);
  rect[2] = int32_t(ReadInt(uint64_t{m_FrameRecord} + 8) + px);
  rect[3] = int32_t(ReadInt(uint64_t{m_FrameRecord} + 12) + py);
  return true;
}

bool CSprite::HitTest(float x, float y) const {
  if (m_FrameRecord == 0) return false;
  if (ReadInt(uint64_t{m_FrameRecord} + 24) == 0) {
    const int64_t left = ReadInt(m_FrameRecord);
    if (left == -1) return false;
    const int64_t px = Trunc(m_PosX), py = Trunc(m_PosY);
    return left + px <= x && x <= ReadInt(uint64_t{m_FrameRecord} + 8) + px &&
           ReadInt(uint64_t{m_FrameRecord} + 4) + py <= y && y <= ReadInt(uint64_t{m_FrameRecord} + 12) + py;
  }
  // Per-pixel mode tries the rectangles in order and stops at the first chunk pixel that is not
  // -1. A chunk the art set cannot supply is passed over.
  for (int i = 0; i < RectCount(); ++i) {
    const uint32_t rect = RectOffset(i);
    QWDib* chunk = m_Owner != nullptr ? m_Owner->GetChunkBitmap(Read32(uint64_t{rect} + 24)) : nullptr;
    if (chunk == nullptr) continue;
    // The point addresses the chunk's bitmap directly.
    const int64_t u = Trunc(x - m_PosX - float(ReadInt(uint64_t{rect} + 16)));
    const int64_t v = Trunc(y - m_PosY - float(ReadInt(uint64_t{rect} + 20)));
    if (!FitsInt32(u) || !FitsInt32(v)) continue;
    if (chunk->GetPixel(int(u), int(v)) != -1) return true;
  }
  return false;
}

bool CSprite::Draw(CSurfaceLock* surface, int x, int y, bool doubled, int blitMode) {
  if (m_Visible == 0 || m_FrameRecord == 0) return false;
  if (surface == nullptr || surface->m_Pixels == nullptr) {
    // The clip rectangle, doubling and blit mode are not passed on, so they have no effect on this
    // path.
    if (m_Owner != nullptr && m_Owner->IsTextured()) return DrawTextured(GetSpriteRenderContext(), x, y);
    return false;
  }
  const int depth = surface->m_BitsPerPixel;
  const int64_t px = Trunc(m_PosX), py = Trunc(m_PosY);
  for (int i = 0; i < RectCount(); ++i) {
    const uint32_t rect = RectOffset(i);
    QWDib* chunk = m_Owner != nullptr ? m_Owner->GetChunkBitmap(Read32(uint64_t{rect} + 24)) : nullptr;
    if (chunk == nullptr) continue;
    const int64_t left = ReadInt(rect), top = ReadInt(uint64_t{rect} + 4);
    const int64_t right = ReadInt(uint64_t{rect} + 8), bottom = ReadInt(uint64_t{rect} + 12);
    // dx and dy shift chunk coordinates to surface coordinates. With left 10, offset 5, position
    // 100 and x 0, dx is 95 and chunk column 10 lands on 105.
    const int64_t dx = ReadInt(uint64_t{rect} + 16) + px - left + x;
    const int64_t dy = ReadInt(uint64_t{rect} + 20) - top + py + y;
    const int64_t l = std::max<int64_t>(left + dx, int64_t{m_Clip[0]} + x);
    const int64_t t = std::max<int64_t>(top + dy, int64_t{m_Clip[1]} + y);
    const int64_t r = std::min<int64_t>(right + dx, int64_t{m_Clip[2]} + x);
    const int64_t b = std::min<int64_t>(bottom + dy, int64_t{m_Clip[3]} + y);
    if (l > r || t > b) continue;
    QWRect src, dst;
    // Clipping was done on the surface, so subtracting the shift finds the matching chunk part.
    // With dx 95, a left edge clipped to 108 reads from column 13.
    src.Set(int32_t(l - dx), int32_t(t - dy), int32_t(r - dx), int32_t(b - dy));
    int64_t dr = r, db = b;
    if (doubled) {
      // Doubles an inclusive span from the same corner: 10 to 14 is 5 pixels and becomes 10 to 19,
      // which is 10.
      dr = 2 * r - l + 1;
      db = 2 * b - t + 1;
    }
    // Nothing this far out can reach a surface.
    if (!FitsInt32(l) || !FitsInt32(t) || !FitsInt32(dr) || !FitsInt32(db)) continue;
    dst.Set(int32_t(l), int32_t(t), int32_t(dr), int32_t(db));
    if (depth == 15 || depth == 16) chunk->SetColourDepth(depth);
    chunk->DrawInto(static_cast<uint8_t*>(surface->m_Pixels), src, dst, surface->m_Width, surface->m_Height,
                    surface->m_Pitch, depth, blitMode != 0);
  }
  // True means visible with a frame, even if every rectangle was clipped away or had no chunk.
  return true;
}

bool CSprite::DrawTextured(CRenderContext* context, int x, int y) {
  if (m_Visible == 0 || m_FrameRecord == 0 || m_Owner == nullptr) return false;
  // Runs before the context check, so a call with a null context still prepares the textures and
  // reports success.
  m_Owner->PrepareTextures();
  if (context == nullptr) return true;
  for (int i = 0; i < RectCount(); ++i) {
    const uint32_t rect = RectOffset(i);
    const std::vector<ChunkTile>* tiles = m_Owner->GetChunkTiles(m_Owner->FindChunkIndex(Read32(uint64_t{rect} + 24)));
    if (tiles == nullptr) continue;
    // Unlike Draw, this keeps the fraction of the position: offset 5, x 0 and position 100.25 give
    // 104.75 after the half-pixel shift.
    const float ox = float(ReadInt(uint64_t{rect} + 16)) + float(x) + m_PosX - 0.5f;
    const float oy = float(ReadInt(uint64_t{rect} + 20)) + float(y) + m_PosY - 0.5f;
    for (const ChunkTile& tile : *tiles) {
      const CTextureBitmap* bitmap = tile.texture->GetBitmap();
      if (bitmap == nullptr || tile.shownLeft >= tile.shownRight) continue;
      const auto w = int32_t(bitmap->GetDesc().m_Width), h = int32_t(bitmap->GetDesc().m_Height);
      // Only the part of the tile whose texels have alpha, and a texel more
      // on each side, which a filtered sample between texels reaches: the
      // clear texels around draw nothing (the tiles' alpha test drops them).
      const int32_t left = std::max(tile.shownLeft - 1, 0), right = std::min(tile.shownRight + 1, w);
      const int32_t top = std::max(tile.shownTop - 1, 0), bottom = std::min(tile.shownBottom + 1, h);
      const float X = float(tile.x) + ox, Y = float(tile.y) + oy;
      // The same edges set the quad and its texture coordinates, so one texel covers one pixel. In
      // a tile 64 wide showing 10 to 20, the quad spans 9 to 21 and u runs from 9/64 to 21/64.
      const float uv[4] = {float(left) / float(w), float(top) / float(h), float(right) / float(w),
                           float(bottom) / float(h)};
      context->DrawSpritePart(X + float(left), Y + float(top), X + float(right), Y + float(bottom), uv,
                              float(std::max(w, h)), tile.texture.get(), 0xFFFFFFFFu);
    }
  }
  return true;
}
