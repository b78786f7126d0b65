#pragma once
// One sprite of an art set: a list of frames, each a list of rectangles cut
// from the art set's chunk bitmaps, with a position, a current frame and its
// shown flags. It reads its records in place in the art set's image, which
// was checked when it was loaded.

#include <cstdint>

class CArtSet;
class CRenderContext;
struct CSurfaceLock;

class CSprite {
 public:
  CSprite(CArtSet* owner, uint32_t recordOffset);

  int GetFrameCount() const { return m_FrameCount; }
  int GetFrame() const { return m_Frame; }
  // Out-of-range indexes wrap when looping, else stop at the ends.
  void SetFrame(int index);
  // Size of the current frame's first rectangle; 0 without one.
  int GetWidth() const;
  int GetHeight() const;
  // The offset of the current frame's rectangle when it has exactly one.
  int GetOffsetX() const;
  int GetOffsetY() const;
  // Left, top, right, bottom (inclusive) of the current frame at the
  // sprite's position (truncated).
  void GetRect(int32_t rect[4]) const;
  // Draws the current frame into a locked surface (15, 16, 24 or 32 bits)
  // at x, y plus the sprite's position, clipped to the surface, at twice the
  // size when doubled; false when the sprite is hidden or has no frame. Blit
  // mode 1 clears the surface first and gives a 32-bit surface the texels'
  // coverage in its alpha bytes (an image of the frame alone, as the device
  // cursor's).
  bool Draw(CSurfaceLock* surface, int x, int y, bool doubled = false, int blitMode = 0);
  // Draws the current frame through the 3D device; the device draws nothing
  // yet, so this only answers whether there was something to draw.
  bool DrawTextured(CRenderContext* context, int x, int y);

  float m_PosX = 0.0f;
  float m_PosY = 0.0f;
  float m_AnimationTime = 0.0f;
  uint8_t m_Looping = 1;
  uint8_t m_Visible = 1;
  uint8_t m_Playing = 1;

 private:
  const uint8_t* Bytes() const;
  uint32_t Read32(uint32_t offset) const;
  // Offset of the current frame's rectangle i, 0 when there is none.
  uint32_t RectOffset(int i) const;
  int RectCount() const;

  CArtSet* m_Owner = nullptr;
  uint32_t m_Record = 0;
  int m_FrameCount = 0;
  int m_Frame = 0;
  uint32_t m_FrameRecord = 0;  // 0 when the sprite has no frames
};
