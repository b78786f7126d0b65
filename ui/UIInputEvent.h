#pragma once
// The input event record of the whole game, and the batch of events that one
// keystroke, mouse message, mouse poll or joystick transition produces.

#include <cstddef>
#include <cstdint>
#include <vector>

// Modifier and state flags of an event.
inline constexpr uint8_t kInputShift = 0x01;
inline constexpr uint8_t kInputCtrl = 0x02;
inline constexpr uint8_t kInputAlt = 0x04;
inline constexpr uint8_t kInputHandled = 0x20;  // set by the world's dispatch, never by a producer
inline constexpr uint8_t kInputRelease = 0x40;

// Raw mouse event codes, in the control field of events that the user
// interfaces read directly. Each "up" is the negation of its "down".
inline constexpr int32_t kRawMouseLeftDown = 0x7FFFFFFF;
inline constexpr int32_t kRawMouseLeftUp = -0x7FFFFFFF;  // 0x80000001
inline constexpr int32_t kRawMouseRightDown = 0x7FFFFFFE;
inline constexpr int32_t kRawMouseRightUp = -0x7FFFFFFE;  // 0x80000002
inline constexpr int32_t kRawMouseMiddleDown = 0x7FFFFFFD;
inline constexpr int32_t kRawMouseMiddleUp = -0x7FFFFFFD;  // 0x80000003
inline constexpr int32_t kRawMouseWheel = 0x7FFFFFFC;
inline constexpr int32_t kRawMouseMove = 0x7FFFFFFB;
inline constexpr int32_t kRawMouseDrag = -0x7FFFFFFB;  // 0x80000005: a move with the left button held

// The mouse button a raw button event is about.
enum class UIMouseButton : uint8_t { kNone = 0, kLeft = 1, kRight = 2, kMiddle = 3 };

// Each field holds one thing: the pointer only in x and y, the key only in
// keyCode and character, the wheel only in wheel.
struct UIInputEvent {
  void* reference = nullptr;  // null from every producer; consumers use it
  // Bound control id (negated on release), 0 for a typed character, or a raw
  // mouse code.
  int32_t control = 0;
  // The pointer in client pixels: raw mouse events and the controls bound
  // to the mouse; 0 otherwise.
  float x = 0.0f;
  float y = 0.0f;
  float value = 1.0f;  // the control's strength: 1.0, or how far an axis is deflected
  uint8_t flags = 0;
  // The button of a raw press or release.
  UIMouseButton button = UIMouseButton::kNone;
  // The typed-character event's virtual-key code and character (0 when the
  // key gives no single character).
  int32_t keyCode = 0;
  int32_t character = 0;
  // The raw wheel event's signed notch count.
  float wheel = 0.0f;
};

using InputEventBatch = std::vector<UIInputEvent>;

// The source record an event may point at carries a handled byte at its
// fifth byte: a layer that takes the event sets it, and every later reader
// treats the event as handled.
inline constexpr size_t kInputSourceHandledByte = 4;

// Marks the event taken: its flag and, when it has one, its source's byte.
inline void MarkInputHandled(UIInputEvent& event) {
  event.flags |= kInputHandled;
  if (event.reference != nullptr) static_cast<uint8_t*>(event.reference)[kInputSourceHandledByte] = 1;
}

// Taken by a reader before: the flag, or the source's handled byte.
inline bool IsInputHandled(const UIInputEvent& event) {
  return (event.flags & kInputHandled) != 0 ||
         (event.reference != nullptr && static_cast<const uint8_t*>(event.reference)[kInputSourceHandledByte] != 0);
}
