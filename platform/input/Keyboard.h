#pragma once
// Keyboard state, key polling and the keyboard hook.
//
// Key transitions arrive on the main thread (from SDL events through
// HandleSdlEvent, or from tests through KeyEvent). Each one updates the key
// state first and then calls the installed keyboard hooks, newest first, so a
// hook that polls the keys sees the key that caused the call already down.
// Nothing here needs a window or a video driver.

#include <cstdint>

namespace plat::input {

// Polled key state: bit 15 when the key is down now, bit 0 when it went down
// since the previous poll of this key (the poll clears it). Mouse buttons are
// polled as VK_LBUTTON, VK_RBUTTON and VK_MBUTTON. Codes above 255 read 0.
int16_t GetAsyncKeyState(int vk);

// True while the key is down (a poll: it clears the pressed-since bit too).
inline bool IsKeyHeld(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

// The state of all 256 codes without touching the pressed-since bits: 0x80 for
// each key that is down.
void GetKeyboardState(uint8_t state[256]);

// The character typed for vk with the Shift state in `state` (as filled by
// GetKeyboardState), on a US keyboard. Returns 1 and stores the character when
// the key types exactly one character, else returns 0 and stores 0.
int ToAscii(uint32_t vk, uint32_t scanCode, const uint8_t state[256], uint8_t* character);

// The hook receives code 0 (the action code), the virtual-key code as wParam,
// and the key data as lParam: bits 0-15 repeat count (1), 16-23 scan code,
// 24 extended key, 29 Alt held, 30 key was down before, 31 key is being
// released.
inline constexpr int HC_ACTION = 0;
using KeyboardHookProc = intptr_t (*)(int code, uintptr_t wParam, intptr_t lParam);
using HookHandle = uintptr_t;  // 0 means none

// Installs a hook for key transitions on the calling (main) thread; 0 when
// proc is null.
HookHandle SetKeyboardHook(KeyboardHookProc proc);
// Removes a hook; false when the handle is unknown.
bool UnhookKeyboardHook(HookHandle hook);
// Passes the call on to the hook installed before `hook`; 0 when there is none.
intptr_t CallNextKeyboardHook(HookHandle hook, int code, uintptr_t wParam, intptr_t lParam);

// One key transition. `vk` may be a sided modifier (VK_LSHIFT ...): the hook and
// the VK_SHIFT/VK_CONTROL/VK_MENU state then combine both sides, so the hook
// sees a release only when the last side goes up. `repeat` marks the
// keyboard's auto-repeat. Codes 0 and above 255 are ignored.
void KeyEvent(uint8_t vk, bool down, bool repeat, uint8_t scanCode = 0, bool extended = false);

// The window lost the keyboard: every key reads up, without hook calls (the
// releases happen in another window, as they would on the desktop).
void ReleaseAllKeys();

// Whether the game window is the foreground window with the keyboard focus.
// Fed by the window events; true until told otherwise.
void SetForeground(bool foreground);
bool IsForeground();

// Sets a key or mouse button's polled state directly, without a hook call
// (the mouse buttons use it).
void SetKeyState(uint8_t vk, bool down);

// Empties every key state and removes every hook (tests start from it).
void ResetKeyboard();

}  // namespace plat::input
