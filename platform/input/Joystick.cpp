/*
 * Keeps a fixed table of joystick slots that callers poll by index. StartJoysticks brings up SDL
 * and opens the devices already present; later HandleSdlJoystickEvent passes plug, axis and button
 * events to the same functions that tests can call directly. Those functions find a slot by its
 * device id and update its reading under one mutex. SDL joysticks are opened and closed outside
 * that mutex.
 */
#include "platform/input/Joystick.h"

#include <SDL2/SDL.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/debug/Debug.h"
#include "platform/input/JoystickSdl.h"

namespace plat::input {
namespace {

constexpr uint32_t kAxisMax = 65535;
// Readings are unsigned, so SDL's signed range is shifted up by this amount to put rest in the
// middle of 0 to 65535.
constexpr uint32_t kAxisCentre = 32768;

// A slot is free or taken by its used flag alone; assigning Slot{} frees it and clears the old
// caps and reading.
struct Slot {
  bool used = false;
  int32_t device = -1;
  SDL_Joystick* sdl = nullptr;  // null for joysticks attached by tests
  JoystickCaps caps;
  JoystickReading reading;
};

struct Joysticks {
  std::mutex lock;  // the slots are read by the joystick timer's thread
  std::array<Slot, kJoystickSlots> slots;
  bool sdlStarted = false;
  bool available = false;  // StartJoysticks has found a way to report joysticks
};

// Built on first use, which C++ guarantees to happen once even when threads race for it.
Joysticks& State() {
  static Joysticks state;
  return state;
}

// The caller must hold the lock, and the pointer is good only while it does, since a detach can
// clear the slot.
Slot* FindDevice(Joysticks& state, int32_t device) {
  for (Slot& slot : state.slots) {
    if (slot.used && slot.device == device) return &slot;
  }
  return nullptr;
}

// Fixes the axis order as X, Y, Z, R, U, V. Callers write through the result without a null test,
// so they must first keep the axis below NumAxes.
uint32_t* AxisField(JoystickReading& reading, uint32_t axis) {
  switch (axis) {
    case 0:
      return &reading.Xpos;
    case 1:
      return &reading.Ypos;
    case 2:
      return &reading.Zpos;
    case 3:
      return &reading.Rpos;
    case 4:
      return &reading.Upos;
    case 5:
      return &reading.Vpos;
    default:
      return nullptr;
  }
}

// Unset, empty and "0" mean no; any other text means yes, even "false".
bool Headless() {
  const char* value = std::getenv("VN_HEADLESS");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// Opens SDL's joystick of a device index into a free slot (main thread).
void OpenSdlJoystick(int deviceIndex) {
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  {
    // Released again before JoystickAttached is called, which takes the same non-recursive mutex.
    // The lookup matters because SDL can announce a device that StartJoysticks has already opened.
    std::lock_guard<std::mutex> guard(State().lock);
    if (id < 0 || FindDevice(State(), id) != nullptr) return;
  }
  SDL_Joystick* joystick = SDL_JoystickOpen(deviceIndex);
  if (joystick == nullptr) {
    plat::debug::OutputDebugString("Joystick: could not open a joystick device.\n");
    return;
  }
  const int axes = SDL_JoystickNumAxes(joystick);
  const int buttons = SDL_JoystickNumButtons(joystick);
  // SDL reports errors as negative counts; they become 0 instead of wrapping to huge unsigned
  // values.
  const int slot = JoystickAttached(id, axes > 0 ? static_cast<uint32_t>(axes) : 0,
                                    buttons > 0 ? static_cast<uint32_t>(buttons) : 0);
  // The table is full or already has the device. Nothing else holds the handle, so it is closed
  // here.
  if (slot < 0) {
    SDL_JoystickClose(joystick);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(State().lock);
    State().slots[slot].sdl = joystick;
  }
  // SDL events report changes, so the current state is fed in once; otherwise a lever at rest off
  // centre would read as centred until moved. Axes and buttons beyond the stored counts are
  // dropped by the event functions.
  for (int axis = 0; axis < axes; ++axis)
    JoystickAxisEvent(id, static_cast<uint32_t>(axis), SDL_JoystickGetAxis(joystick, axis));
  for (int button = 0; button < buttons; ++button)
    JoystickButtonEvent(id, static_cast<uint32_t>(button), SDL_JoystickGetButton(joystick, button) != 0);
}

}  // namespace

uint32_t JoyGetNumDevs() {
  std::lock_guard<std::mutex> guard(State().lock);
  // Counts slots, not attached joysticks: callers try each index and get false from JoyGetPosEx
  // for the empty ones.
  return State().available ? kJoystickSlots : 0;
}

bool JoyGetPosEx(uint32_t id, JoystickReading* reading) {
  if (id >= kJoystickSlots || reading == nullptr) return false;
  std::lock_guard<std::mutex> guard(State().lock);
  // Copied whole under the lock, so axes and buttons belong to the same moment.
  const Slot& slot = State().slots[id];
  if (!slot.used) return false;
  *reading = slot.reading;
  return true;
}

bool JoyGetDevCaps(uint32_t id, JoystickCaps* caps) {
  if (caps == nullptr) return false;
  *caps = JoystickCaps{};
  // Unlike JoyGetPosEx, which leaves its output alone on failure, this has already cleared the
  // caps by now.
  if (id >= kJoystickSlots) return false;
  std::lock_guard<std::mutex> guard(State().lock);
  const Slot& slot = State().slots[id];
  if (!slot.used) return false;
  *caps = slot.caps;
  return true;
}

void StartJoysticks() {
  // Once SDL runs, a repeated call does nothing. After a failed start the flag is still false, so
  // a later call tries again.
  if (State().sdlStarted) return;
  if (Headless()) {
    // Only tests attach joysticks here.
    std::lock_guard<std::mutex> guard(State().lock);
    State().available = true;
    return;
  }
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    plat::debug::OutputDebugString("Joystick: SDL joystick support is not available.\n");
    return;
  }
  State().sdlStarted = true;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    State().available = true;
  }
  const int count = SDL_NumJoysticks();
  for (int index = 0; index < count; ++index) OpenSdlJoystick(index);
}

// Takes the lowest free slot and returns its index, or -1 when the device is already known or no
// slot is free. A slot freed by a detach is thus used again by the next joystick.
int JoystickAttached(int32_t device, uint32_t numAxes, uint32_t numButtons) {
  std::lock_guard<std::mutex> guard(State().lock);
  if (FindDevice(State(), device) != nullptr) return -1;
  for (uint32_t index = 0; index < kJoystickSlots; ++index) {
    Slot& slot = State().slots[index];
    if (slot.used) continue;
    slot = Slot{};
    slot.used = true;
    slot.device = device;
    JoystickCaps& caps = slot.caps;
    caps.NumAxes = numAxes < kJoystickMaxAxes ? numAxes : kJoystickMaxAxes;
    caps.NumButtons = numButtons < kJoystickMaxButtons ? numButtons : kJoystickMaxButtons;
    // Pairs each axis number with its range fields, in the same order as AxisField, so one loop
    // can fill them. Axes beyond NumAxes keep their initial values.
    uint32_t* ranges[kJoystickMaxAxes][2] = {{&caps.Xmin, &caps.Xmax}, {&caps.Ymin, &caps.Ymax},
                                             {&caps.Zmin, &caps.Zmax}, {&caps.Rmin, &caps.Rmax},
                                             {&caps.Umin, &caps.Umax}, {&caps.Vmin, &caps.Vmax}};
    for (uint32_t axis = 0; axis < caps.NumAxes; ++axis) {
      *ranges[axis][0] = 0;
      *ranges[axis][1] = kAxisMax;
      *AxisField(slot.reading, axis) = kAxisCentre;
    }
    const uint32_t axisFlags[kJoystickMaxAxes] = {0,           0, JOYCAPS_HASZ, JOYCAPS_HASR, JOYCAPS_HASU,
                                                  JOYCAPS_HASV};
    // Starts at 2 because X and Y have no flag: a joystick with four axes gets JOYCAPS_HASZ and
    // JOYCAPS_HASR.
    for (uint32_t axis = 2; axis < caps.NumAxes; ++axis) caps.Caps |= axisFlags[axis];
    return static_cast<int>(index);
  }
  return -1;
}

void JoystickDetached(int32_t device) {
  SDL_Joystick* sdl = nullptr;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    Slot* slot = FindDevice(State(), device);
    if (slot == nullptr) return;
    // The handle is taken out before the slot is cleared, as it would be lost otherwise, and
    // closed once the lock is released.
    sdl = slot->sdl;
    *slot = Slot{};
  }
  if (sdl != nullptr) SDL_JoystickClose(sdl);
}

// Adding 32768 maps -32768 to 0, 0 to 32768 and 32767 to 65535. Widening to 32 bits first keeps
// the sum from overflowing.
void JoystickAxisEvent(int32_t device, uint32_t axis, int16_t value) {
  std::lock_guard<std::mutex> guard(State().lock);
  Slot* slot = FindDevice(State(), device);
  if (slot == nullptr || axis >= slot->caps.NumAxes) return;
  *AxisField(slot->reading, axis) = static_cast<uint32_t>(static_cast<int32_t>(value) + 32768);
}

void JoystickButtonEvent(int32_t device, uint32_t button, bool down) {
  std::lock_guard<std::mutex> guard(State().lock);
  Slot* slot = FindDevice(State(), device);
  if (slot == nullptr || button >= slot->caps.NumButtons) return;
  // Relies on kJoystickMaxButtons being at most 32, as the shift would otherwise leave the mask.
  const uint32_t bit = 1u << button;
  slot->reading.Buttons = down ? (slot->reading.Buttons | bit) : (slot->reading.Buttons & ~bit);
  // The number of buttons held down, not the number of the last one: with buttons 0 and 3 held,
  // Buttons is 9 and this is 2.
  slot->reading.ButtonNumber = static_cast<uint32_t>(std::popcount(slot->reading.Buttons));
}

void ResetJoysticks() {
  std::array<SDL_Joystick*, kJoystickSlots> open{};
  {
    std::lock_guard<std::mutex> guard(State().lock);
    // SDL itself stays up, so joysticks remain available if it was started; in headless mode this
    // becomes false until StartJoysticks runs again.
    State().available = State().sdlStarted;
    for (uint32_t index = 0; index < kJoystickSlots; ++index) {
      open[index] = State().slots[index].sdl;
      State().slots[index] = Slot{};
    }
  }
  for (SDL_Joystick* sdl : open) {
    if (sdl != nullptr) SDL_JoystickClose(sdl);
  }
}

namespace detail {

// True means the event was a joystick event, even if it changed nothing, for example because its
// device has no slot.
bool HandleSdlJoystickEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_JOYDEVICEADDED:
      // For this event SDL's which is a device index; for the others it is the instance id that
      // the slots are keyed by.
      if (State().sdlStarted) OpenSdlJoystick(event.jdevice.which);
      return true;
    case SDL_JOYDEVICEREMOVED:
      JoystickDetached(event.jdevice.which);
      return true;
    case SDL_JOYAXISMOTION:
      JoystickAxisEvent(event.jaxis.which, event.jaxis.axis, event.jaxis.value);
      return true;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      JoystickButtonEvent(event.jbutton.which, event.jbutton.button, event.jbutton.state == SDL_PRESSED);
      return true;
    default:
      return false;
  }
}

}  // namespace detail
}  // namespace plat::input
