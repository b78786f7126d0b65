/*
 * Holds a trail's points and one strip of segments, and works out which segments show. Setup
 * rebuilds the strip, so SetVisibleRange has to follow it to take effect.
 */
#include "units/Trail.h"

void CTrail::Setup(const C3DVector* points, uint32_t count, int32_t texture, float halfWidth,
                   const C3DVector& projection, float scale, uint32_t fadeIn, uint32_t fadeOut,
                   int32_t textureOffset, int32_t setting1, float setting2, int32_t setting3,
                   float setting4) {
  (void)projection, (void)scale, (void)setting1, (void)setting2, (void)setting3, (void)setting4;
  m_Points.assign(points, points + count);
  m_Texture = texture;
  m_HalfWidth = halfWidth;
  m_FadeIn = fadeIn;
  m_FadeOut = fadeOut;
  m_TextureOffset = textureOffset;
  m_Strips.assign(1, TrailStrip{});
  // 5 points give 4 segments; the test keeps a count of 0 from wrapping around.
  m_Strips[0].segments.assign(count > 1 ? count - 1 : 0, TrailSegment{});
}

void CTrail::SetVisibleRange(int32_t mode, uint32_t fadeIn, uint32_t fadeOut, int32_t from, int32_t to) {
  m_FadeIn = fadeIn;
  m_FadeOut = fadeOut;
  const int64_t count = int64_t(m_Points.size());
  // With 10 points, from = -3 and to = 2, first is 3 and last is 7, so segments 3 to 6 are inside.
  // Signed 64-bit values let an oversized window come out empty.
  const int64_t first = -int64_t(from);
  const int64_t last = count - 1 - int64_t(to);
  for (TrailStrip& strip : m_Strips) {
    for (size_t j = 0; j < strip.segments.size(); ++j) {
      const bool inside = int64_t(j) >= first && int64_t(j) + 1 <= last;
      strip.segments[j].visible = uint8_t(mode == kTrailHideWindow ? !inside : inside);
    }
  }
}

void CTrail::DrawStrip(CRenderContext* context, uint32_t strip) const {
  (void)context, (void)strip;
}

bool CTrail::ShowsAnything() const {
  for (const TrailStrip& strip : m_Strips)
    for (const TrailSegment& segment : strip.segments)
      if (segment.visible != 0) return true;
  return false;
}
