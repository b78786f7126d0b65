#pragma once
// A textured ribbon of constant width laid along a row of points and
// projected onto the meshes under it, so that it follows the ground and
// whatever it crosses: the look of fire lines and other trails. The ribbon
// is built a segment at a time, each segment a quad between the previous and
// the new cross-section projected into mesh layers the trail owns. Later
// only the alpha of its ends changes as the visible part of its line does.

#include <cstdint>
#include <deque>
#include <vector>

#include "core/math/3DVector.h"
#include "render/scene/MeshLayer.h"

class COrientation;
class CSpacialHeirarchy;
class CTexture;

// Objects a trail is projected onto.
inline constexpr uint32_t kTrailReceiverMask = kMeshLayerReceiverMask;

class CTrail {
 public:
  CTrail() = default;
  ~CTrail();
  CTrail(const CTrail&) = delete;
  CTrail& operator=(const CTrail&) = delete;

  // The hierarchy segments are projected into (the level's octree).
  void SetOctree(CSpacialHeirarchy* octree) { m_pOctree = octree; }

  // Lays the ribbon along all of the points (nothing for fewer than 2):
  // width w either side, projected along up within depth of the points,
  // ends faded as SetEndFades says, the texture repeating every
  // 2 w lengthScale of path length from vOffset.
  void Build(const C3DVector* points, uint32_t count, CTexture* texture, float w, const float up[3],
             float depth, int32_t fadeInCount, int32_t fadeOutCount, int32_t startOffset, int32_t endOffset,
             float maxAlpha, float vOffset, float lengthScale);
  // Adds the cross-section at the frame's position across the direction and
  // the segment from the previous one (a new run starts when not visible or
  // when the segment would be degenerate or folded).
  void AddPoint(float step, bool visible, const COrientation& frame, const C3DVector& direction);
  // Alpha along the trail: ramps over fadeInCount points from startOffset
  // points before this trail's start, down over fadeOutCount points before
  // endOffset points past its end, at most maxAlpha.
  void SetEndFades(float maxAlpha, int32_t fadeInCount, int32_t fadeOutCount, int32_t startOffset,
                   int32_t endOffset);

  // The end-fade alpha (0..1) at point t of the trail, as last set.
  float GetPointAlpha(float t) const;
  // True when some point of the trail shows (alpha above 0).
  bool ShowsAnything() const;

  const MeshLayerList& GetLayers() const { return m_Layers; }
  uint32_t GetCounter() const { return m_Counter; }
  uint32_t GetPointCount() const { return m_MaxSegments + 1; }
  CTexture* GetTexture() const { return m_pTexture; }

 private:
  float EndFade(float t) const;
  void ApplySegmentFades();

  CSpacialHeirarchy* m_pOctree = nullptr;
  C3DVector m_Up;
  std::vector<C3DVector> m_Brush;
  uint32_t m_MaxSegments = 0;
  CTexture* m_pTexture = nullptr;
  float m_Depth = 0.0f;
  MeshLayerList m_Layers;
  std::deque<float> m_SegmentFades;
  int32_t m_Run = -1;
  uint32_t m_Counter = 0;
  C3DVector m_LastB, m_LastA;
  // The end fades last set.
  float m_MaxAlpha = 0.0f;
  int32_t m_FadeIn = 0, m_FadeOut = 0, m_StartOffset = 0, m_EndOffset = 0;
  bool m_Built = false;
};
