#pragma once
// A path object of the level that others can connect to, as far as the
// placement tests reach into it: it sits in the level's octree under query
// mask 0x4000000 and holds the footprint that placements are tested against.
// Its graph and its drawing come with the navigation code.

#include <cstdint>

#include "core/spatial/BoundedObject.h"
#include "units/Footprint.h"

class CConnectable3DPath : public CBoundedObject {
 public:
  static constexpr uint32_t kQueryMask = 0x4000000;

  CConnectable3DPath() { m_Flags |= kQueryMask; }

  CFootprint m_Footprint;
};
