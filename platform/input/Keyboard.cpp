/*
 * Keeps one atomic byte per virtual-key code and turns each key transition into a state change
 * followed by a hook call. KeyEvent updates the byte, folds the left and right modifiers into
 * their generic code, packs the key data and calls the front hook, which reaches older hooks
 * through CallNextKeyboardHook. Pollers read the same bytes. The hook list and the handle counter
 * have no lock, so hooks must be installed, removed and called on one thread.
 */
#include "platform/input/Keyboard.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

#include "platform/input/VirtualKeys.h"

namespace plat::input {
namespace {

constexpr uint8_t kDown = 0x80;
constexpr uint8_t kPressedSincePoll = 0x01;

std::array<std::atomic<uint8_t>, 256>& Keys() {
  static std::array<std::atomic<uint8_t>, 256> keys{};
  return keys;
}

std::atomic<bool>& Foreground() {
  static std::atomic<bool> foreground{true};
  return foreground;
}

struct Hook {
  HookHandle handle;
  KeyboardHookProc proc;
};

// Newest first: a key event calls the front, and each hook passes it on.
// Hooks are only touched on the main thread.
std::vector<Hook>& Hooks() {
  static std::vector<Hook> hooks;
  return hooks;
}

HookHandle& LastHandle() {
  static HookHandle last = 0;
  return last;
}

bool IsDown(uint8_t vk) {
  return (Keys()[vk].load() & kDown) != 0;
}

// The pressed bit is set only when the key goes from up to down, so auto-repeat cannot set it
// again after a poll: 0x00 becomes 0x81, a poll leaves 0x80, and a repeat keeps 0x80. A release
// clears only the down bit, so a tap between two polls still reads as 1.
void SetDown(uint8_t vk, bool down) {
  std::atomic<uint8_t>& key = Keys()[vk];
  if (down) {
    uint8_t old = key.fetch_or(kDown);
    if (!(old & kDown)) key.fetch_or(kPressedSincePoll);
  } else {
    key.fetch_and(static_cast<uint8_t>(~kDown));
  }
}

bool BothSidesUp(uint8_t generic) {
  switch (generic) {
    case VK_SHIFT:
      return !IsDown(VK_LSHIFT) && !IsDown(VK_RSHIFT);
    case VK_CONTROL:
      return !IsDown(VK_LCONTROL) && !IsDown(VK_RCONTROL);
    case VK_MENU:
      return !IsDown(VK_LMENU) && !IsDown(VK_RMENU);
    default:
      return true;
  }
}

}  // namespace

int16_t GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  // Reads and clears in one atomic step, so a press from another thread cannot be lost between the
  // two.
  uint8_t old = Keys()[vk].fetch_and(static_cast<uint8_t>(~kPressedSincePoll));
  uint16_t result = 0;
  if (old & kDown) result |= 0x8000;
  if (old & kPressedSincePoll) result |= 0x0001;
  return static_cast<int16_t>(result);
}

void GetKeyboardState(uint8_t state[256]) {
  for (int vk = 0; vk < 256; ++vk) state[vk] = IsDown(static_cast<uint8_t>(vk)) ? 0x80 : 0;
}

int ToAscii(uint32_t vk, uint32_t /*scanCode*/, const uint8_t state[256], uint8_t* character) {
  uint8_t typed = 0;
  if (vk < 256 && state != nullptr)
    typed = UsKeyboardCharacter(static_cast<uint8_t>(vk), (state[VK_SHIFT] & 0x80) != 0);
  if (character != nullptr) *character = typed;
  return typed != 0 ? 1 : 0;
}

HookHandle SetKeyboardHook(KeyboardHookProc proc) {
  if (proc == nullptr) return 0;
  // The first handle is 1, which keeps 0 free for "none". ResetKeyboard does not rewind the
  // counter, so a handle from before a reset cannot match a later hook.
  HookHandle handle = ++LastHandle();
  Hooks().insert(Hooks().begin(), Hook{handle, proc});
  return handle;
}

bool UnhookKeyboardHook(HookHandle hook) {
  auto& hooks = Hooks();
  auto it = std::find_if(hooks.begin(), hooks.end(), [hook](const Hook& h) { return h.handle == hook; });
  if (hook == 0 || it == hooks.end()) return false;
  hooks.erase(it);
  return true;
}

intptr_t CallNextKeyboardHook(HookHandle hook, int code, uintptr_t wParam, intptr_t lParam) {
  const auto& hooks = Hooks();
  auto it = std::find_if(hooks.begin(), hooks.end(), [hook](const Hook& h) { return h.handle == hook; });
  if (it == hooks.end() || ++it == hooks.end()) return 0;
  return it->proc(code, wParam, lParam);
}

void KeyEvent(uint8_t vk, bool down, bool repeat, uint8_t scanCode, bool extended) {
  if (vk == 0) return;
  const uint8_t generic = UnsidedVirtualKey(vk);
  // Must be read before the state changes below, or every press would look like a repeat.
  const bool wasDown = IsDown(generic);

  if (generic != vk) {
    SetDown(vk, down);
    // The sided key is already updated here. With both Shifts held, releasing the left one finds
    // VK_RSHIFT down and keeps VK_SHIFT down.
    SetDown(generic, down || !BothSidesUp(generic));
  } else {
    SetDown(vk, down);
  }

  // Releasing one side of a modifier while the other is held changes nothing
  // the game can see: it still reads the key down, so no release is sent.
  if (!down && IsDown(generic)) return;

  const bool previous = down ? (wasDown || repeat) : true;
  // A first press with scan code 0x1E gives 0x001E0001; its release, with bits 30 and 31 added,
  // gives 0xC01E0001.
  uint32_t data = 1u | (static_cast<uint32_t>(scanCode) << 16);
  if (extended) data |= 1u << 24;
  if (IsDown(VK_MENU)) data |= 1u << 29;
  if (previous) data |= 1u << 30;
  if (!down) data |= 1u << 31;

  if (Hooks().empty()) return;
  Hooks().front().proc(HC_ACTION, generic, static_cast<intptr_t>(data));
}

void ReleaseAllKeys() {
  // Leaves the pressed-since bits alone, unlike ResetKeyboard, which zeroes the whole byte.
  for (auto& key : Keys()) key.fetch_and(static_cast<uint8_t>(~kDown));
}

void SetForeground(bool foreground) {
  Foreground().store(foreground);
  if (!foreground) ReleaseAllKeys();
}

bool IsForeground() {
  return Foreground().load();
}

void SetKeyState(uint8_t vk, bool down) {
  SetDown(vk, down);
}

void ResetKeyboard() {
  for (auto& key : Keys()) key.store(0);
  Hooks().clear();
  Foreground().store(true);
}

}  // namespace plat::input
