#pragma once
// A periodic timer whose callback runs on a thread of its own (the joystick
// sampler reads the joysticks with it).

#include <cstdint>

namespace plat::input {

using TimerCallback = void (*)(uint32_t timerId, uintptr_t user);

// Starts a timer that calls `callback` every `periodMs` milliseconds (at
// least 1) on its own thread, first one period from now. `resolutionMs` is
// the accepted lateness and only a hint. Returns the timer's id, 0 on failure.
uint32_t TimeSetEvent(uint32_t periodMs, uint32_t resolutionMs, TimerCallback callback, uintptr_t user);

// Stops a timer. Unless called from the timer's own callback, it returns only
// after a running callback has finished, so the callback's data can then be
// freed. False for an unknown id.
bool TimeKillEvent(uint32_t timerId);

// How many timers run now (tests check that none is left behind).
uint32_t RunningTimerCount();

}  // namespace plat::input
