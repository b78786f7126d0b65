#pragma once
// What the terrain keeps of the objects that draw into its ground texture:
// the patches hold them in lists. Only the part the fire reaches stands here
// (a polymorphic handle whose run-time type tells a burnable apart); drawing
// and bounds arrive with the ground-drawing code.

#include "core/math/3DVector.h"

class CGroundDrawInterface {
 public:
  virtual ~CGroundDrawInterface() = default;

  // The object's position on the ground.
  virtual C3DVector GetGroundPosition() const { return {}; }
};
