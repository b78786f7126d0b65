#pragma once
// The SDL side of the joystick slots, for the event translation only.

union SDL_Event;

namespace plat::input::detail {

// Handles SDL's joystick events (device added and removed, axis, button);
// false for every other event.
bool HandleSdlJoystickEvent(const SDL_Event& event);

}  // namespace plat::input::detail
