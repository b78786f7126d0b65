#pragma once
// A ribbon drawn along a row of points and projected onto the ground: the
// look of fire lines and other trails. Its strips hold one segment record
// per pair of points; a segment shows while its visible byte is set.
//
// Only what the fire lines need stands here: the set-up keeps the points and
// settings and makes one strip whose segments all show, and the
// visible-range operation sets the visible bytes. Drawing the ribbon into the
// ground belongs to the effects code and draws nothing yet.

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"

class CRenderContext;

struct TrailSegment {
  uint8_t visible = 1;
};

struct TrailStrip {
  std::vector<TrailSegment> segments;
};

// How the visible-range operation reads its window.
enum TrailMode : int32_t {
  // The segments inside the window are hidden, the others show.
  kTrailHideWindow = 0,
  // The segments inside the window show, the others are hidden.
  kTrailShowWindow = 1,
};

class CTrail {
 public:
  void Setup(const C3DVector* points, uint32_t count, int32_t texture, float halfWidth,
             const C3DVector& projection, float scale, uint32_t fadeIn, uint32_t fadeOut,
             int32_t textureOffset, int32_t setting1, float setting2, int32_t setting3, float setting4);
  // The window counts points: from = -(the first point inside), to = the
  // points after the last one inside; a segment is inside when both its
  // points are.
  void SetVisibleRange(int32_t mode, uint32_t fadeIn, uint32_t fadeOut, int32_t from, int32_t to);
  void DrawStrip(CRenderContext* context, uint32_t strip) const;

  // True when any segment of any strip shows.
  bool ShowsAnything() const;

  std::vector<TrailStrip>& GetStrips() { return m_Strips; }
  const std::vector<TrailStrip>& GetStrips() const { return m_Strips; }
  const std::vector<C3DVector>& GetPoints() const { return m_Points; }
  int32_t GetTexture() const { return m_Texture; }
  float GetHalfWidth() const { return m_HalfWidth; }
  uint32_t GetFadeIn() const { return m_FadeIn; }
  uint32_t GetFadeOut() const { return m_FadeOut; }
  int32_t GetTextureOffset() const { return m_TextureOffset; }

 private:
  std::vector<C3DVector> m_Points;
  std::vector<TrailStrip> m_Strips;
  int32_t m_Texture = -1;
  float m_HalfWidth = 0.0f;
  uint32_t m_FadeIn = 0;
  uint32_t m_FadeOut = 0;
  int32_t m_TextureOffset = 0;
};
