#pragma once
// The render context between game code and the renderer, as far as the scene
// code needs it before the context itself stands: debug lines and ground
// quads, drawn nowhere. The stand-in counts what it was given so that callers
// can be checked.

#include <cstdint>

#include "core/math/3DVector.h"

class CRenderContext {
 public:
  // One debug line in world space (colour 0xAARRGGBB).
  void DrawLine3D(const C3DVector& from, const C3DVector& to, uint32_t colour) {
    (void)from, (void)to, (void)colour;
    ++m_LinesDrawn;
  }
  // One quad in world space through four corners in order.
  void DrawQuad(const C3DVector corners[4], uint32_t colour) {
    (void)corners, (void)colour;
    ++m_QuadsDrawn;
  }
  // Draws everything queued so far.
  void Flush() { ++m_Flushes; }
  // The current renderer's depth writes and depth comparison (4 less or
  // equal, 8 always), handed on to the renderer once it stands.
  void EnableBufferWrites(bool depthWrites) { m_DepthWrites = depthWrites; }
  void SetZCompareFunction(uint32_t function) { m_ZCompare = function; }

  uint32_t m_LinesDrawn = 0;
  uint32_t m_QuadsDrawn = 0;
  uint32_t m_Flushes = 0;
  bool m_DepthWrites = true;
  uint32_t m_ZCompare = 4;
};
