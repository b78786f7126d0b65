/*
 * Translates an SDL key to a virtual-key code in three steps: letters and digits by symbol, then a
 * table of other symbols, then the physical position. The order matters, because the symbol
 * reflects the user's layout and the position is only a fallback. The sided lookup does the work,
 * and the unsided one folds its result.
 */
#include "platform/input/SdlKeyMap.h"

#include "platform/input/VirtualKeys.h"

namespace plat::input {
namespace {

struct KeyPair {
  SDL_Keycode sym;
  uint8_t vk;
};

// Keys whose SDL symbol does not depend on the layout.
const KeyPair kSymbolKeys[] = {
    {SDLK_BACKSPACE, VK_BACK},
    {SDLK_TAB, VK_TAB},
    {SDLK_RETURN, VK_RETURN},
    {SDLK_RETURN2, VK_RETURN},
    {SDLK_KP_ENTER, VK_RETURN},
    {SDLK_LSHIFT, VK_LSHIFT},
    {SDLK_RSHIFT, VK_RSHIFT},
    {SDLK_LCTRL, VK_LCONTROL},
    {SDLK_RCTRL, VK_RCONTROL},
    {SDLK_LALT, VK_LMENU},
    {SDLK_RALT, VK_RMENU},
    {SDLK_PAUSE, VK_PAUSE},
    {SDLK_CAPSLOCK, VK_CAPITAL},
    {SDLK_ESCAPE, VK_ESCAPE},
    {SDLK_SPACE, VK_SPACE},
    {SDLK_PAGEUP, VK_PRIOR},
    {SDLK_PAGEDOWN, VK_NEXT},
    {SDLK_END, VK_END},
    {SDLK_HOME, VK_HOME},
    {SDLK_LEFT, VK_LEFT},
    {SDLK_UP, VK_UP},
    {SDLK_RIGHT, VK_RIGHT},
    {SDLK_DOWN, VK_DOWN},
    {SDLK_PRINTSCREEN, VK_SNAPSHOT},
    {SDLK_INSERT, VK_INSERT},
    {SDLK_DELETE, VK_DELETE},
    {SDLK_KP_0, VK_NUMPAD0},
    {SDLK_KP_1, VK_NUMPAD0 + 1},
    {SDLK_KP_2, VK_NUMPAD0 + 2},
    {SDLK_KP_3, VK_NUMPAD0 + 3},
    {SDLK_KP_4, VK_NUMPAD0 + 4},
    {SDLK_KP_5, VK_NUMPAD0 + 5},
    {SDLK_KP_6, VK_NUMPAD0 + 6},
    {SDLK_KP_7, VK_NUMPAD0 + 7},
    {SDLK_KP_8, VK_NUMPAD0 + 8},
    {SDLK_KP_9, VK_NUMPAD0 + 9},
    {SDLK_KP_MULTIPLY, VK_MULTIPLY},
    {SDLK_KP_PLUS, VK_ADD},
    {SDLK_KP_COMMA, VK_SEPARATOR},
    {SDLK_KP_MINUS, VK_SUBTRACT},
    {SDLK_KP_PERIOD, VK_DECIMAL},
    {SDLK_KP_DECIMAL, VK_DECIMAL},
    {SDLK_KP_DIVIDE, VK_DIVIDE},
    {SDLK_F1, VK_F1},
    {SDLK_F2, VK_F1 + 1},
    {SDLK_F3, VK_F1 + 2},
    {SDLK_F4, VK_F1 + 3},
    {SDLK_F5, VK_F1 + 4},
    {SDLK_F6, VK_F1 + 5},
    {SDLK_F7, VK_F1 + 6},
    {SDLK_F8, VK_F1 + 7},
    {SDLK_F9, VK_F1 + 8},
    {SDLK_F10, VK_F1 + 9},
    {SDLK_F11, VK_F1 + 10},
    {SDLK_F12, VK_F12},
    {SDLK_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDLK_SCROLLLOCK, VK_SCROLL},
    {SDLK_SEMICOLON, VK_OEM_1},
    {SDLK_EQUALS, VK_OEM_PLUS},
    {SDLK_COMMA, VK_OEM_COMMA},
    {SDLK_MINUS, VK_OEM_MINUS},
    {SDLK_PERIOD, VK_OEM_PERIOD},
    {SDLK_SLASH, VK_OEM_2},
    {SDLK_BACKQUOTE, VK_OEM_3},
    {SDLK_LEFTBRACKET, VK_OEM_4},
    {SDLK_BACKSLASH, VK_OEM_5},
    {SDLK_RIGHTBRACKET, VK_OEM_6},
    {SDLK_QUOTE, VK_OEM_7},
};

// A letter or digit by its position on a US keyboard, for layouts whose
// symbols are not Latin (the game's bindings name keys by those positions).
uint8_t LetterOrDigitFromScancode(SDL_Scancode scan) {
  if (scan >= SDL_SCANCODE_A && scan <= SDL_SCANCODE_Z)
    return static_cast<uint8_t>('A' + (scan - SDL_SCANCODE_A));
  // SDL numbers the digit row 1 to 9 and then 0, so 0 needs its own test below. The third key
  // gives '1' + 2, which is '3'.
  if (scan >= SDL_SCANCODE_1 && scan <= SDL_SCANCODE_9)
    return static_cast<uint8_t>('1' + (scan - SDL_SCANCODE_1));
  if (scan == SDL_SCANCODE_0) return '0';
  return 0;
}

}  // namespace

uint8_t SidedVirtualKeyFromSdl(SDL_Keycode sym, SDL_Scancode scan) {
  // SDL's letter symbols are lowercase ASCII while the virtual-key codes are uppercase, so 'q'
  // becomes 'Q'. On a French layout the key at the US Q position has the symbol 'a' and so gives
  // 'A'.
  if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<uint8_t>('A' + (sym - SDLK_a));
  if (sym >= SDLK_0 && sym <= SDLK_9) return static_cast<uint8_t>('0' + (sym - SDLK_0));
  // The first match wins. Several symbols may share one code, as Return and keypad Enter do, but a
  // symbol listed twice would never reach its second entry.
  for (const KeyPair& key : kSymbolKeys) {
    if (key.sym == sym) return key.vk;
  }
  // Reached when the symbol is unknown to the steps above. A Cyrillic letter on the US A position,
  // for example, gives 'A'; a position that is neither letter nor digit gives 0.
  return LetterOrDigitFromScancode(scan);
}

uint8_t VirtualKeyFromSdl(SDL_Keycode sym, SDL_Scancode scan) {
  // Use this only where the side does not matter: once both Shifts have become VK_SHIFT, releasing
  // one can no longer be told from releasing the other.
  return UnsidedVirtualKey(SidedVirtualKeyFromSdl(sym, scan));
}

}  // namespace plat::input
