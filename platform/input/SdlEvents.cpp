/*
 * Sorts SDL events by type and passes each to the keyboard, mouse or joystick code in that code's
 * own terms. Keys become sided virtual-key codes, buttons become numbers 1 to 3, and wheel notches
 * become wheel units. The result tells the caller whether the event was consumed, even when the
 * key or button in it was ignored.
 */
#include "platform/input/SdlEvents.h"

#include <SDL2/SDL.h>

#include "platform/input/JoystickSdl.h"
#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"
#include "platform/input/SdlKeyMap.h"

namespace plat::input {
namespace {

int MouseButtonOf(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return kMouseLeft;
    case SDL_BUTTON_RIGHT:
      return kMouseRight;
    case SDL_BUTTON_MIDDLE:
      return kMouseMiddle;
    default:
      // Matches no button number, so MouseButtonEvent drops the event.
      return 0;
  }
}

// Decides bit 24 of the hook's key data, which tells the right Ctrl and Alt from the left ones and
// the keypad Enter from the main one.
bool IsExtendedKey(SDL_Scancode scan) {
  switch (scan) {
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_KP_DIVIDE:
    case SDL_SCANCODE_PRINTSCREEN:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool HandleSdlEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Keysym& key = event.key.keysym;
      // The side must survive here, because KeyEvent needs it to notice that the other side is
      // still held. An unmapped key gives 0, which KeyEvent ignores.
      const uint8_t vk = SidedVirtualKeyFromSdl(key.sym, key.scancode);
      // SDL's scan codes are not the keyboard's, so only their low byte is
      // passed on; nothing in the game reads it.
      KeyEvent(vk, event.type == SDL_KEYDOWN, event.key.repeat != 0,
               static_cast<uint8_t>(key.scancode & 0xFF), IsExtendedKey(key.scancode));
      return true;
    }
    case SDL_MOUSEMOTION:
      MouseMotionEvent(event.motion.x, event.motion.y);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      MouseButtonEvent(MouseButtonOf(event.button.button), event.type == SDL_MOUSEBUTTONDOWN, event.button.x,
                       event.button.y);
      return true;
    case SDL_MOUSEWHEEL: {
      int notches = event.wheel.y;
      // Undoes the flipped direction, so positive still means away from the user: a flipped y of
      // -1 becomes 1 notch and a delta of 120.
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      int x = 0;
      int y = 0;
      // The wheel message uses the tracked cursor, as left by the last mouse event or warp.
      GetCursorClientPos(&x, &y);
      MouseWheelEvent(notches * WHEEL_DELTA, x, y);
      return true;
    }
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        SetForeground(true);
        return true;
      }
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Also releases every key, since their key-up events may go to another window.
        SetForeground(false);
        return true;
      }
      return false;
    default:
      return detail::HandleSdlJoystickEvent(event);
  }
}

}  // namespace plat::input
