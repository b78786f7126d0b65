#pragma once
// Translation of SDL keys to the game's virtual-key codes.

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include <cstdint>

namespace plat::input {

// The code the game sees for an SDL key: both sides of Shift, Ctrl and Alt give
// VK_SHIFT, VK_CONTROL and VK_MENU. Letters and digits come from the key symbol
// (as the layout labels them); when the symbol is not a Latin letter or digit
// the physical position on a US keyboard decides. 0 for keys the game has no
// code for.
uint8_t VirtualKeyFromSdl(SDL_Keycode sym, SDL_Scancode scan);

// As VirtualKeyFromSdl, but Shift, Ctrl and Alt keep their side (VK_LSHIFT ...),
// so that releasing one side while the other is held is told apart.
uint8_t SidedVirtualKeyFromSdl(SDL_Keycode sym, SDL_Scancode scan);

}  // namespace plat::input
