#pragma once
// Mouse messages and the cursor.
//
// Mouse transitions (from SDL events or from tests) update the cursor
// position and the polled button state, then become mouse messages handed to
// the message sink (the window layer routes them to the window procedure).
// Positions are client coordinates of the game window, in pixels; the wheel
// reports 120 per notch. Nothing here needs a window or a video driver: the
// cursor is tracked from the events, and a warp moves the real cursor only
// when a window has been registered.

#include <cstdint>
#include <functional>

struct SDL_Window;

namespace plat::input {

// Message numbers and key-state flags of mouse messages.
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
inline constexpr uint32_t WM_MOUSEWHEEL = 0x020A;

inline constexpr uint32_t MK_LBUTTON = 0x0001;
inline constexpr uint32_t MK_RBUTTON = 0x0002;
inline constexpr uint32_t MK_SHIFT = 0x0004;
inline constexpr uint32_t MK_CONTROL = 0x0008;
inline constexpr uint32_t MK_MBUTTON = 0x0010;

inline constexpr int WHEEL_DELTA = 120;

// wParam: key-state flags in the low word; for WM_MOUSEWHEEL the signed wheel
// delta in the high word. lParam: x in the low word, y in the high word, both
// signed 16-bit client coordinates.
struct MouseMessage {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

inline int16_t LowWord(uintptr_t value) {
  return static_cast<int16_t>(value & 0xFFFF);
}
inline int16_t HighWord(uintptr_t value) {
  return static_cast<int16_t>((value >> 16) & 0xFFFF);
}

// Where mouse messages go; an empty function drops them. Called on the main
// thread, after the cursor and button state are updated.
using MouseMessageSink = std::function<void(const MouseMessage& message)>;
void SetMouseMessageSink(MouseMessageSink sink);

// Mouse buttons: 1 left, 2 right, 3 middle.
inline constexpr int kMouseLeft = 1;
inline constexpr int kMouseRight = 2;
inline constexpr int kMouseMiddle = 3;

// One transition each; they make WM_*BUTTONDOWN/UP, WM_MOUSEMOVE and
// WM_MOUSEWHEEL. `delta` is in wheel units (WHEEL_DELTA per notch, positive
// away from the user). Buttons other than 1 to 3 are ignored.
void MouseButtonEvent(int button, bool down, int x, int y);
void MouseMotionEvent(int x, int y);
void MouseWheelEvent(int delta, int x, int y);

// The cursor in client coordinates.
void GetCursorClientPos(int* x, int* y);
// Moves the cursor to a client point: the tracked position at once, and the
// system cursor when a window is registered.
void WarpCursorClientPos(int x, int y);

// The window whose client area the coordinates refer to (null: none, as in
// headless runs). The window layer registers it after creating the window.
void SetMouseWindow(SDL_Window* window);

// Forgets the cursor position, the buttons and the sink (tests start from it).
void ResetMouse();

}  // namespace plat::input
