// The SDL-to-virtual-key table is a file contract: key bindings are stored by
// these codes. Every key the game can bind is checked here by its number.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/input/Keyboard.h"
#include "platform/input/SdlKeyMap.h"
#include "platform/input/VirtualKeys.h"

namespace {

using namespace plat::input;

// Checks the translation from SDL keys to virtual-key codes, and from those codes to typed
// characters. Each case pairs an SDL symbol and scan code with the expected code, and a loop runs
// the table through the lookup. Further tests cover the split between sided and shared modifier
// codes, and the fallback to the physical key position when the symbol has no code. The last test
// drives ToAscii with a key state array built anew for each case.
struct KeyCase {
  SDL_Keycode sym;
  SDL_Scancode scan;
  int vk;
};

TEST(VirtualKeyMap, LettersAndDigitsAreTheirCapitalCharacters) {
  for (int i = 0; i < 26; ++i) {
    // SDL numbers letter symbols and letter scan codes consecutively, so i = 2 gives SDLK_c with
    // SDL_SCANCODE_C and must yield 'C'.
    const SDL_Keycode sym = SDLK_a + i;
    EXPECT_EQ(VirtualKeyFromSdl(sym, static_cast<SDL_Scancode>(SDL_SCANCODE_A + i)), 'A' + i)
        << char('a' + i);
  }
  for (int i = 0; i < 10; ++i) {
    // The unknown scan code shows that the symbol alone is enough for a digit. SDL's digit scan
    // codes run from 1 to 9 and then 0, so adding i to one would not follow this loop.
    EXPECT_EQ(VirtualKeyFromSdl(SDLK_0 + i, SDL_SCANCODE_UNKNOWN), '0' + i) << i;
  }
}

TEST(VirtualKeyMap, EveryBindableKeyHasItsStoredCode) {
  // The expected codes are written as numbers rather than VK_ names, so a changed constant cannot
  // slip through by changing both sides. Several keys share a code on purpose: both Shift keys
  // give 0x10, and Return and keypad Enter both give 0x0D. A binding therefore cannot tell such
  // keys apart.
  const KeyCase cases[] = {
      {SDLK_F1, SDL_SCANCODE_F1, 0x70},
      {SDLK_F2, SDL_SCANCODE_F2, 0x71},
      {SDLK_F3, SDL_SCANCODE_F3, 0x72},
      {SDLK_F4, SDL_SCANCODE_F4, 0x73},
      {SDLK_F5, SDL_SCANCODE_F5, 0x74},
      {SDLK_F6, SDL_SCANCODE_F6, 0x75},
      {SDLK_F7, SDL_SCANCODE_F7, 0x76},
      {SDLK_F8, SDL_SCANCODE_F8, 0x77},
      {SDLK_F9, SDL_SCANCODE_F9, 0x78},
      {SDLK_F10, SDL_SCANCODE_F10, 0x79},
      {SDLK_F11, SDL_SCANCODE_F11, 0x7A},
      {SDLK_F12, SDL_SCANCODE_F12, 0x7B},
      {SDLK_LEFT, SDL_SCANCODE_LEFT, 0x25},
      {SDLK_UP, SDL_SCANCODE_UP, 0x26},
      {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0x27},
      {SDLK_DOWN, SDL_SCANCODE_DOWN, 0x28},
      {SDLK_INSERT, SDL_SCANCODE_INSERT, 0x2D},
      {SDLK_DELETE, SDL_SCANCODE_DELETE, 0x2E},
      {SDLK_HOME, SDL_SCANCODE_HOME, 0x24},
      {SDLK_END, SDL_SCANCODE_END, 0x23},
      {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0x21},
      {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0x22},
      {SDLK_KP_0, SDL_SCANCODE_KP_0, 0x60},
      {SDLK_KP_1, SDL_SCANCODE_KP_1, 0x61},
      {SDLK_KP_2, SDL_SCANCODE_KP_2, 0x62},
      {SDLK_KP_3, SDL_SCANCODE_KP_3, 0x63},
      {SDLK_KP_4, SDL_SCANCODE_KP_4, 0x64},
      {SDLK_KP_5, SDL_SCANCODE_KP_5, 0x65},
      {SDLK_KP_6, SDL_SCANCODE_KP_6, 0x66},
      {SDLK_KP_7, SDL_SCANCODE_KP_7, 0x67},
      {SDLK_KP_8, SDL_SCANCODE_KP_8, 0x68},
      {SDLK_KP_9, SDL_SCANCODE_KP_9, 0x69},
      {SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, 0x6A},
      {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0x6B},
      {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0x6D},
      {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 0x6E},
      {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 0x6F},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0x0D},
      {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0x10},
      {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0x10},
      {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 0x11},
      {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0x11},
      {SDLK_LALT, SDL_SCANCODE_LALT, 0x12},
      {SDLK_RALT, SDL_SCANCODE_RALT, 0x12},
      {SDLK_SPACE, SDL_SCANCODE_SPACE, 0x20},
      {SDLK_RETURN, SDL_SCANCODE_RETURN, 0x0D},
      {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0x08},
      {SDLK_TAB, SDL_SCANCODE_TAB, 0x09},
      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0x1B},
      {SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, 0x2C},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(VirtualKeyFromSdl(c.sym, c.scan), c.vk) << SDL_GetScancodeName(c.scan);
  }
}

// The sided lookup keeps left and right apart, which key tracking needs to know when the last side
// is released. UnsidedVirtualKey then folds them, as VK_RMENU to VK_MENU, and returns other codes
// such as 'Q' unchanged.
TEST(VirtualKeyMap, SidedModifiersKeepTheirSideOnlyInternally) {
  EXPECT_EQ(SidedVirtualKeyFromSdl(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT), VK_LSHIFT);
  EXPECT_EQ(SidedVirtualKeyFromSdl(SDLK_RCTRL, SDL_SCANCODE_RCTRL), VK_RCONTROL);
  EXPECT_EQ(SidedVirtualKeyFromSdl(SDLK_RALT, SDL_SCANCODE_RALT), VK_RMENU);
  EXPECT_EQ(UnsidedVirtualKey(VK_RMENU), VK_MENU);
  EXPECT_EQ(UnsidedVirtualKey('Q'), 'Q');
}

TEST(VirtualKeyMap, NonLatinLayoutsFallBackToTheUsPosition) {
  // A Cyrillic symbol on the key in the A position, and an unmapped symbol on
  // the 1 key (as French layouts have), still give the codes bindings use.
  EXPECT_EQ(VirtualKeyFromSdl(0x0444, SDL_SCANCODE_A), 'A');
  // The ampersand symbol has no code of its own, so the scan code decides and gives '1'.
  EXPECT_EQ(VirtualKeyFromSdl(SDLK_AMPERSAND, SDL_SCANCODE_1), '1');
  // Neither the symbol nor the position is mapped here, and 0 stands for no key.
  EXPECT_EQ(VirtualKeyFromSdl(SDLK_MUTE, SDL_SCANCODE_MUTE), 0);
}

TEST(TypedCharacters, UsKeyboardGivesExactlyOneCharacterOrNone) {
  // The table covers shifted and plain keys, control characters and keys that type nothing. Shift
  // turns '1' into '!' but leaves the keypad 7 as '7'.
  struct Case {
    int vk;
    bool shift;
    int character;  // 0: none
  } const cases[] = {
      {'A', false, 'a'},
      {'A', true, 'A'},
      {'Z', false, 'z'},
      {'1', false, '1'},
      {'1', true, '!'},
      {'0', true, ')'},
      {'8', true, '*'},
      {VK_SPACE, false, ' '},
      {VK_RETURN, false, '\r'},
      {VK_BACK, false, '\b'},
      {VK_TAB, false, '\t'},
      {VK_ESCAPE, false, 27},
      {VK_NUMPAD0 + 7, true, '7'},
      {VK_MULTIPLY, false, '*'},
      {VK_ADD, false, '+'},
      {VK_SUBTRACT, false, '-'},
      {VK_DECIMAL, false, '.'},
      {VK_DIVIDE, false, '/'},
      {VK_OEM_2, true, '?'},
      {VK_OEM_7, true, '"'},
      {VK_F1, false, 0},
      {VK_F12, true, 0},
      {VK_DELETE, false, 0},
      {VK_SHIFT, true, 0},
      {VK_LEFT, false, 0},
      {VK_SNAPSHOT, false, 0},
  };
  for (const Case& c : cases) {
    uint8_t state[256] = {};
    // The high bit of a state byte marks the key as down; all other keys stay up.
    if (c.shift) state[VK_SHIFT] = 0x80;
    // A filler that no case expects. Keys without a character must yield 0, so the check below
    // fails if ToAscii returns 0 but leaves the output unwritten.
    uint8_t character = 0xEE;
    const int count = ToAscii(static_cast<uint32_t>(c.vk), 0, state, &character);
    // The count is 1 for a character and 0 for none; F1, for instance, must give count 0 and
    // character 0.
    EXPECT_EQ(count, c.character != 0 ? 1 : 0) << c.vk;
    EXPECT_EQ(character, c.character) << c.vk << (c.shift ? " shifted" : "");
  }
}

}  // namespace
