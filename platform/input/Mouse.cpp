/*
 * Tracks the cursor and turns button, motion and wheel transitions into packed messages for a
 * single sink. Each event stores the position first, then button events update the key table in
 * the keyboard code, and Send runs last, so a sink that asks for the cursor or a button gets the
 * new state. The flags in wParam are read back from that same key table. The state has no lock and
 * belongs to the main thread.
 */
#include "platform/input/Mouse.h"

#include <SDL2/SDL_mouse.h>

#include <algorithm>
#include <utility>

#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"

namespace plat::input {
namespace {

// Main-thread state of the cursor.
struct MouseState {
  int x = 0;
  int y = 0;
  SDL_Window* window = nullptr;
  MouseMessageSink sink;
};

MouseState& State() {
  static MouseState state;
  return state;
}

uint32_t KeyFlags() {
  uint8_t keys[256];
  GetKeyboardState(keys);
  uint32_t flags = 0;
  if (keys[VK_LBUTTON] & 0x80) flags |= MK_LBUTTON;
  if (keys[VK_RBUTTON] & 0x80) flags |= MK_RBUTTON;
  if (keys[VK_MBUTTON] & 0x80) flags |= MK_MBUTTON;
  if (keys[VK_SHIFT] & 0x80) flags |= MK_SHIFT;
  if (keys[VK_CONTROL] & 0x80) flags |= MK_CONTROL;
  return flags;
}

// Coordinates travel as signed 16-bit words, as the message handlers read them.
intptr_t PackPoint(int x, int y) {
  auto clamp16 = [](int v) {
    return static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v, -32768, 32767)));
  };
  // Going through unsigned 16-bit words stops a negative x from spreading its sign into the y
  // half: (-1, 2) packs to 0x0002FFFF.
  return static_cast<intptr_t>(static_cast<uint32_t>(clamp16(x)) | (static_cast<uint32_t>(clamp16(y)) << 16));
}

void Send(uint32_t message, uintptr_t wParam, int x, int y) {
  MouseState& state = State();
  if (!state.sink) return;
  // A copy: the sink may replace itself while it runs.
  MouseMessageSink sink = state.sink;
  sink(MouseMessage{message, wParam, PackPoint(x, y)});
}

}  // namespace

void SetMouseMessageSink(MouseMessageSink sink) {
  State().sink = std::move(sink);
}

void MouseButtonEvent(int button, bool down, int x, int y) {
  uint8_t vk = 0;
  uint32_t message = 0;
  switch (button) {
    case kMouseLeft:
      vk = VK_LBUTTON;
      message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      break;
    case kMouseRight:
      vk = VK_RBUTTON;
      message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      break;
    case kMouseMiddle:
      vk = VK_MBUTTON;
      message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      break;
    default:
      // Returns before the position is stored, so an unknown button leaves the tracked cursor
      // alone too.
      return;
  }
  State().x = x;
  State().y = y;
  // Has to precede KeyFlags: a press then carries its own button's flag and a release does not.
  SetKeyState(vk, down);
  Send(message, KeyFlags(), x, y);
}

void MouseMotionEvent(int x, int y) {
  State().x = x;
  State().y = y;
  Send(WM_MOUSEMOVE, KeyFlags(), x, y);
}

void MouseWheelEvent(int delta, int x, int y) {
  State().x = x;
  State().y = y;
  const int16_t word = static_cast<int16_t>(std::clamp(delta, -32768, 32767));
  // A delta of -120 becomes the word 0xFF88, so wParam is 0xFF880000 when no flag is set.
  const uintptr_t wParam = KeyFlags() | (static_cast<uintptr_t>(static_cast<uint16_t>(word)) << 16);
  Send(WM_MOUSEWHEEL, wParam, x, y);
}

void GetCursorClientPos(int* x, int* y) {
  if (x != nullptr) *x = State().x;
  if (y != nullptr) *y = State().y;
}

void WarpCursorClientPos(int x, int y) {
  State().x = x;
  State().y = y;
  if (State().window != nullptr) SDL_WarpMouseInWindow(State().window, x, y);
}

void SetMouseWindow(SDL_Window* window) {
  State().window = window;
}

void ResetMouse() {
  // Drops the registered window as well, so later warps move only the tracked position until
  // SetMouseWindow is called again.
  State() = MouseState{};
}

}  // namespace plat::input
