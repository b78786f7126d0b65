#pragma once
// The entry of SDL's input events into the input layer. The window layer
// passes every event it pumps (on the main thread); keys, mouse, focus and
// joystick events update the input state and reach the keyboard hooks and the
// mouse message sink.

union SDL_Event;

namespace plat::input {

// True when the event was an input event and has been handled.
bool HandleSdlEvent(const SDL_Event& event);

}  // namespace plat::input
