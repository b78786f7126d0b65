#pragma once
// A walk of an action through the unit's navigation. A unit that already
// stands within 2.0 of the goal counts as arrived at once (the navigation
// then changes nothing), and so does a walk that cannot be routed: the
// action goes on with its next step where the unit stands.

#include <cstdint>

#include "core/math/3DVector.h"

class CVNUnit;

class CActionWalk {
 public:
  // False when the navigation could not route the walk.
  bool Start(CVNUnit* unit, const C3DVector& point, float speedScale, float altitude = 0.0f,
             int32_t flag = 0);
  bool Finished(CVNUnit* unit, float seconds);

 private:
  bool m_Arrived = false;
};

// Whether the unit's current animation sequence has a name beginning with
// the prefix (any case).
bool SequenceBeginsWith(const CVNUnit* unit, const char* prefix);
