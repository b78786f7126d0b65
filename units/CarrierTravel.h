#pragma once
// The way of a carrier to a point, shared by its pickup and unload orders:
// six states from a base number, start, take-off, go, moving, landing and
// arrived. A parked aircraft takes off first, an aircraft lands at the
// point, a ground carrier just drives there.

#include <cstdint>

#include "core/math/3DVector.h"

class CUnitAction;

enum CarrierTravelStep : int32_t {
  kTravelStart = 0,
  kTravelTakeOff = 1,
  kTravelGo = 2,
  kTravelMoving = 3,
  kTravelLanding = 4,
  kTravelArrived = 5,
};

// One update of the way; state runs from base to base + kTravelArrived.
// arrived: the carrier already stands at the point (tested at the start).
void StepCarrierTravel(CUnitAction& action, int32_t& state, int32_t base, const C3DVector& point,
                       bool arrived, float seconds);
