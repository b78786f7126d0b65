#pragma once
// A node of the terrain's patch tree, as far as the engine core reaches into
// it: ground probes by x and y. Until the patch tree itself stands, the ground
// is flat at height 0 everywhere.

#include <cstdint>

#include "core/math/3DVector.h"

class CPatchChild {
 public:
  // The ground point under (xy[0], xy[1]) over the patches selected by mask
  // (-1 takes every patch kind); writes and returns out.
  C3DVector& GetGroundPoint(C3DVector& out, const float* xy, int32_t mask) const {
    (void)mask;
    out.Set(xy[0], xy[1], 0.0f);
    return out;
  }

  // The same probe for a plain x and y.
  C3DVector& GetGroundPointXY(C3DVector& out, float x, float y, int32_t mask) const {
    const float xy[2] = {x, y};
    return GetGroundPoint(out, xy, mask);
  }
};
