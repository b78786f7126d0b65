/*
 * Moves a carrier one step further on its way with each call. The state belongs to the calling
 * order and is offset by base, so each order keeps its own numbering.
 */
#include "units/CarrierTravel.h"

#include "units/NavInterface.h"
#include "units/UnitAction.h"
#include "units/VNUnit.h"

void StepCarrierTravel(CUnitAction& action, int32_t& state, int32_t base, const C3DVector& point,
                       bool arrived, float seconds) {
  CVNUnit* unit = action.GetUnit();
  CNavInterface* nav = unit != nullptr ? unit->GetNavInterface() : nullptr;
  if (nav == nullptr) return;
  auto reach = [&] {
    action.Play("idle");
    state = base + kTravelArrived;
  };
  switch (state - base) {
    case kTravelStart:
      if (arrived) {
        reach();
      } else if (!unit->IsAircraft() || nav->GetAltitude() != 0.0f) {
        state = base + kTravelGo;
      } else {
        // When the animation cannot be played there is no end to wait for, so the step is skipped;
        // landing below does the same.
        state = base + (action.Play("takeoff") ? kTravelTakeOff : kTravelGo);
      }
      break;
    case kTravelTakeOff:
      if (action.AnimationFinished()) state = base + kTravelGo;
      break;
    case kTravelGo: {
      C3DVector target = point;
      nav->MoveTo(target, 1.0f, 0.0f, 0);
      nav->SetAltitude(0.0f);
      action.Play("move");
      state = base + kTravelMoving;
      break;
    }
    case kTravelMoving:
      if (!nav->Update(seconds)) break;
      if (unit->IsAircraft() && action.Play("land")) {
        state = base + kTravelLanding;
      } else {
        reach();
      }
      break;
    case kTravelLanding:
      if (action.AnimationFinished()) reach();
      break;
    default:
      break;
  }
}
