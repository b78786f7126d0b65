#pragma once
// The render context between game code and the renderer, as far as the scene
// code needs it before the context itself stands: debug lines, drawn nowhere.

#include <cstdint>

#include "core/math/3DVector.h"

class CRenderContext {
 public:
  // One debug line in world space (colour 0xAARRGGBB).
  void DrawLine3D(const C3DVector& from, const C3DVector& to, uint32_t colour) {
    (void)from, (void)to, (void)colour;
  }
};
