#pragma once
// The input event record of the whole game. Control ids are the indexes of
// the settings' key-binding actions: positive on press, negated on release;
// 0 for a typed character; or a raw mouse code.

#include <cstdint>

namespace InputFlags {
inline constexpr uint32_t Shift = 0x01;
inline constexpr uint32_t Ctrl = 0x02;
inline constexpr uint32_t Alt = 0x04;
inline constexpr uint32_t Handled = 0x20;
inline constexpr uint32_t Release = 0x40;
}  // namespace InputFlags

struct UIInputEvent {
  void* m_Reference = nullptr;
  int32_t m_Control = 0;
  int32_t m_X = 0;
  int32_t m_Y = 0;
  float m_Value = 0.0f;
  uint32_t m_Flags = 0;
};
