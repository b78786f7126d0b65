#pragma once
// Virtual-key codes: the numbers the game binds keys by. They are stored in
// "settings.dat", so every value here is part of the file format and must
// never change. SDL keys are translated to these codes in SdlKeyMap.h.

#include <cstdint>

namespace plat::input {

// Mouse buttons, polled like keys.
inline constexpr uint8_t VK_LBUTTON = 0x01;
inline constexpr uint8_t VK_RBUTTON = 0x02;
inline constexpr uint8_t VK_MBUTTON = 0x04;

inline constexpr uint8_t VK_BACK = 0x08;
inline constexpr uint8_t VK_TAB = 0x09;
inline constexpr uint8_t VK_RETURN = 0x0D;
inline constexpr uint8_t VK_SHIFT = 0x10;
inline constexpr uint8_t VK_CONTROL = 0x11;
inline constexpr uint8_t VK_MENU = 0x12;  // Alt
inline constexpr uint8_t VK_PAUSE = 0x13;
inline constexpr uint8_t VK_CAPITAL = 0x14;
inline constexpr uint8_t VK_ESCAPE = 0x1B;
inline constexpr uint8_t VK_SPACE = 0x20;
inline constexpr uint8_t VK_PRIOR = 0x21;  // Page Up
inline constexpr uint8_t VK_NEXT = 0x22;   // Page Down
inline constexpr uint8_t VK_END = 0x23;
inline constexpr uint8_t VK_HOME = 0x24;
inline constexpr uint8_t VK_LEFT = 0x25;
inline constexpr uint8_t VK_UP = 0x26;
inline constexpr uint8_t VK_RIGHT = 0x27;
inline constexpr uint8_t VK_DOWN = 0x28;
inline constexpr uint8_t VK_SNAPSHOT = 0x2C;  // Print Screen
inline constexpr uint8_t VK_INSERT = 0x2D;
inline constexpr uint8_t VK_DELETE = 0x2E;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A: the characters themselves.
inline constexpr uint8_t VK_NUMPAD0 = 0x60;  // ... VK_NUMPAD9 = 0x69
inline constexpr uint8_t VK_MULTIPLY = 0x6A;
inline constexpr uint8_t VK_ADD = 0x6B;
inline constexpr uint8_t VK_SEPARATOR = 0x6C;
inline constexpr uint8_t VK_SUBTRACT = 0x6D;
inline constexpr uint8_t VK_DECIMAL = 0x6E;
inline constexpr uint8_t VK_DIVIDE = 0x6F;
inline constexpr uint8_t VK_F1 = 0x70;  // ... VK_F12 = 0x7B
inline constexpr uint8_t VK_F12 = 0x7B;
inline constexpr uint8_t VK_NUMLOCK = 0x90;
inline constexpr uint8_t VK_SCROLL = 0x91;
// The sided modifiers; the game sees both sides as VK_SHIFT, VK_CONTROL, VK_MENU.
inline constexpr uint8_t VK_LSHIFT = 0xA0;
inline constexpr uint8_t VK_RSHIFT = 0xA1;
inline constexpr uint8_t VK_LCONTROL = 0xA2;
inline constexpr uint8_t VK_RCONTROL = 0xA3;
inline constexpr uint8_t VK_LMENU = 0xA4;
inline constexpr uint8_t VK_RMENU = 0xA5;
// Punctuation of a US keyboard.
inline constexpr uint8_t VK_OEM_1 = 0xBA;  // ;:
inline constexpr uint8_t VK_OEM_PLUS = 0xBB;
inline constexpr uint8_t VK_OEM_COMMA = 0xBC;
inline constexpr uint8_t VK_OEM_MINUS = 0xBD;
inline constexpr uint8_t VK_OEM_PERIOD = 0xBE;
inline constexpr uint8_t VK_OEM_2 = 0xBF;  // /?
inline constexpr uint8_t VK_OEM_3 = 0xC0;  // `~
inline constexpr uint8_t VK_OEM_4 = 0xDB;  // [{
inline constexpr uint8_t VK_OEM_5 = 0xDC;  // \|
inline constexpr uint8_t VK_OEM_6 = 0xDD;  // ]}
inline constexpr uint8_t VK_OEM_7 = 0xDE;  // '"

// The side-less code of a sided modifier; any other code unchanged.
uint8_t UnsidedVirtualKey(uint8_t vk);

// The character a US keyboard types for the code, with or without Shift; 0 when
// the key types no single character.
uint8_t UsKeyboardCharacter(uint8_t vk, bool shift);

}  // namespace plat::input
