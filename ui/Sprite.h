#pragma once
// One sprite of an art set: a cursor into the art set's image that selects a
// frame, animates through the frames by their durations, moves by a velocity
// and an acceleration, answers size and hit-test questions and draws itself
// into a locked 16-bit surface or, for textured art sets, as textured quads.
// It reads its records in place; the art set checked them when it took the
// image and owns the sprite.

#include <cstdint>

class CArtSet;
class CRenderContext;
struct CSurfaceLock;

class CSprite {
 public:
  // A sprite on the record at that offset of the image; no record (and no
  // frame) for offset 0 or a null image.
  CSprite(uint32_t recordOffset, const uint8_t* imageBase, CArtSet* owner);

  int GetFrameCount() const { return m_FrameCount; }
  int GetFrame() const { return m_Frame; }
  bool HasFrame() const { return m_FrameRecord != 0; }
  // An index past the end selects frame 0 when looping, else the last; a
  // negative one the last when looping, else frame 0.
  void SetFrame(int index);
  void NextFrame() { SetFrame(m_Frame + 1); }
  void PrevFrame() { SetFrame(m_Frame - 1); }
  // Animates by the step times the speed (while playing) and moves by the
  // step alone.
  void Advance(float step);

  // Size of the current frame's first rectangle; 0 without one.
  int GetWidth() const;
  int GetHeight() const;
  // The offset of the current frame's rectangle when it has exactly one.
  int GetOffsetX() const;
  int GetOffsetY() const;
  // Left, top, right, bottom (inclusive) of the current frame at the
  // sprite's position (truncated).
  void GetRect(int32_t rect[4]) const;
  // The bounds of a bounds-mode frame at the sprite's position; false for a
  // per-pixel frame or one without bounds.
  bool GetBounds(int32_t rect[4]) const;
  bool HitTest(float x, float y) const;

  // Draws the current frame into a locked surface at x, y plus the sprite's
  // position, within the clip rectangle (moved by x, y), at twice the size
  // from the same corner when doubled. Blit mode 1 clears the surface first
  // and gives a 32-bit surface the texels' coverage in its alpha bytes. A
  // surface without pixels draws a textured art set through the render
  // context. False when the sprite is hidden or has no frame.
  bool Draw(CSurfaceLock* surface, int x, int y, bool doubled = false, int blitMode = 0);
  bool DrawAtOrigin(CSurfaceLock* surface) { return Draw(surface, 0, 0, false, 0); }
  // Draws the current frame's chunks whole as textured quads.
  bool DrawTextured(CRenderContext* context, int x, int y);

  // Moves the sprite onto a new image of its art set (null: none) and
  // selects its current frame again.
  void Rebind(const uint8_t* imageBase);
  uint32_t GetRecordOffset() const { return m_Record; }
  const uint8_t* GetImageBase() const { return m_Base; }

  float m_AnimationTime = 0.0f;
  float m_Speed = 1.0f;
  float m_PosX = 0.0f;
  float m_PosY = 0.0f;
  float m_VelX = 0.0f;
  float m_VelY = 0.0f;
  float m_AccelX = 0.0f;
  float m_AccelY = 0.0f;
  uint8_t m_Looping = 1;
  uint8_t m_Visible = 1;
  uint8_t m_Playing = 1;
  // Left, top, right, bottom; by default it clips nothing on any screen.
  int32_t m_Clip[4] = {0, 0, 1000000, 1000000};

 private:
  uint32_t Read32(uint64_t offset) const;
  int32_t ReadInt(uint64_t offset) const { return static_cast<int32_t>(Read32(offset)); }
  float Duration() const;
  int RectCount() const;
  // Offset of the current frame's rectangle i, 0 when there is none.
  uint32_t RectOffset(int i) const;

  CArtSet* m_Owner = nullptr;
  const uint8_t* m_Base = nullptr;
  uint32_t m_Record = 0;
  int m_FrameCount = 0;
  int m_Frame = 0;
  uint32_t m_FrameRecord = 0;  // 0 when the sprite has no current frame
};

// Sprites of textured art sets draw through the game world's render context;
// the framework hands it over at start-up.
void SetSpriteRenderContextSource(CRenderContext* (*source)());
CRenderContext* GetSpriteRenderContext();
using SpriteRenderContextSource = CRenderContext* (*)();
SpriteRenderContextSource GetSpriteRenderContextSource();
