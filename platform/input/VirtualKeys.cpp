/*
 * Two stateless lookups on virtual-key codes: one folds left and right modifiers into a single
 * code, the other gives the ASCII character of a key on a US layout. Neither calls the other.
 */
#include "platform/input/VirtualKeys.h"

namespace plat::input {

uint8_t UnsidedVirtualKey(uint8_t vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
    default:
      return vk;
  }
}

uint8_t UsKeyboardCharacter(uint8_t vk, bool shift) {
  // Letter codes equal the capitals, so Shift returns the code itself; without it 'A' (65) becomes
  // 'a' (97).
  if (vk >= 'A' && vk <= 'Z') return shift ? vk : static_cast<uint8_t>(vk - 'A' + 'a');
  if (vk >= '0' && vk <= '9') {
    // Indexed by the digit's value, so the string must start with the character above 0: '2' picks
    // index 2, '@'.
    static const char kShiftedDigits[] = ")!@#$%^&*(";
    return shift ? static_cast<uint8_t>(kShiftedDigits[vk - '0']) : vk;
  }
  // The numeric pad types digits whatever the Shift state: it is read with
  // Num Lock on, which is how the game's players use it.
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return static_cast<uint8_t>('0' + vk - VK_NUMPAD0);

  struct Pair {
    uint8_t vk;
    char plain;
    char shifted;
  };
  static const Pair kKeys[] = {
      {VK_SPACE, ' ', ' '},     {VK_RETURN, '\r', '\r'},  {VK_BACK, '\b', '\b'},     {VK_TAB, '\t', '\t'},
      {VK_ESCAPE, 27, 27},      {VK_MULTIPLY, '*', '*'},  {VK_ADD, '+', '+'},        {VK_SUBTRACT, '-', '-'},
      {VK_DECIMAL, '.', '.'},   {VK_DIVIDE, '/', '/'},    {VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'},
      {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
      {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},     {VK_OEM_5, '\\', '|'},     {VK_OEM_6, ']', '}'},
      {VK_OEM_7, '\'', '"'},
  };
  for (const Pair& key : kKeys) {
    if (key.vk == vk) return static_cast<uint8_t>(shift ? key.shifted : key.plain);
  }
  // Arrows, function keys, modifiers and mouse buttons end up here.
  return 0;
}

}  // namespace plat::input
