#pragma once
// Joysticks: two slots filled from SDL joysticks in the order they appear.
//
// SDL's joystick events arrive on the main thread (HandleSdlEvent) and update
// a snapshot of each slot under the layer's own lock; the readers
// (JoyGetPosEx, JoyGetDevCaps) may run on any thread, the joystick timer's
// included. Axes read 0..65535 with the centre at 32768; up to 32 buttons.
// Headless runs never start SDL's joystick subsystem; tests attach and move
// joysticks through the same entry points the SDL events use.

#include <cstdint>

namespace plat::input {

inline constexpr uint32_t JOYSTICKID1 = 0;
inline constexpr uint32_t JOYSTICKID2 = 1;
inline constexpr uint32_t kJoystickSlots = 2;
inline constexpr uint32_t kJoystickMaxButtons = 32;
inline constexpr uint32_t kJoystickMaxAxes = 6;

// Capability flags: which axes beyond X and Y exist.
inline constexpr uint32_t JOYCAPS_HASZ = 0x0001;
inline constexpr uint32_t JOYCAPS_HASR = 0x0002;
inline constexpr uint32_t JOYCAPS_HASU = 0x0004;
inline constexpr uint32_t JOYCAPS_HASV = 0x0008;

// One reading: the six axis positions (X, Y, Z, R, U, V) and a bit per button.
struct JoystickReading {
  uint32_t Xpos = 0;
  uint32_t Ypos = 0;
  uint32_t Zpos = 0;
  uint32_t Rpos = 0;
  uint32_t Upos = 0;
  uint32_t Vpos = 0;
  uint32_t Buttons = 0;
  uint32_t ButtonNumber = 0;  // how many buttons are down
};

// What a joystick has: the range of each axis, the axis flags and the number
// of buttons.
struct JoystickCaps {
  uint32_t Xmin = 0, Xmax = 0;
  uint32_t Ymin = 0, Ymax = 0;
  uint32_t Zmin = 0, Zmax = 0;
  uint32_t Rmin = 0, Rmax = 0;
  uint32_t Umin = 0, Umax = 0;
  uint32_t Vmin = 0, Vmax = 0;
  uint32_t NumButtons = 0;
  uint32_t NumAxes = 0;
  uint32_t Caps = 0;
};

// How many joysticks the layer can report: the two slots once StartJoysticks
// has run (SDL's joystick support, or the test path of headless runs), 0
// before that or when SDL has no joystick support. Attached or not.
uint32_t JoyGetNumDevs();
// The current reading of a slot; false when no joystick is in it.
bool JoyGetPosEx(uint32_t id, JoystickReading* reading);
// The capabilities of a slot; false (and zeroed caps) when no joystick is in it.
bool JoyGetDevCaps(uint32_t id, JoystickCaps* caps);

// Starts SDL's joystick subsystem and opens the joysticks attached now (at
// most two), unless VN_HEADLESS is set. Called on the main thread before the
// first query; later calls do nothing.
void StartJoysticks();

// The entry points of joystick events (SDL's, or a test's). Attaching fills
// the first free slot and returns it (-1 when both are taken); `device` is
// the caller's name for the joystick. Axis values are SDL's -32768..32767;
// axes beyond the sixth and buttons beyond the 32nd are ignored.
int JoystickAttached(int32_t device, uint32_t numAxes, uint32_t numButtons);
void JoystickDetached(int32_t device);
void JoystickAxisEvent(int32_t device, uint32_t axis, int16_t value);
void JoystickButtonEvent(int32_t device, uint32_t button, bool down);

// Detaches everything (tests start from it).
void ResetJoysticks();

}  // namespace plat::input
