// Key polling, the keyboard hook's calls and key data, and SDL key events.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"
#include "platform/input/SdlEvents.h"
#include "platform/input/VirtualKeys.h"

namespace {

using namespace plat::input;

// Feeds key presses, repeats and releases to the keyboard layer, directly or as SDL events, and
// checks both what polling reports and what installed hooks receive. A hook call is recorded as
// one of these entries in a shared list, which the test inspects afterwards. The hooks forward
// each call down the chain by their own stored handle, so a test must store the handle before it
// sends a key. The fixture empties the lists and resets the keyboard and mouse before each test.
struct HookCall {
  int code;
  uintptr_t vk;
  uint32_t data;
  int16_t shiftState;  // VK_SHIFT as polled from inside the hook
};

std::vector<HookCall> g_Calls;
std::vector<int> g_Order;
// Each hook passes its own handle when it forwards a call: RecordingHook uses g_Second and
// FirstHook uses g_First. The fixture does not clear them, so a test that installs a hook must
// assign the matching one.
HookHandle g_First = 0;
HookHandle g_Second = 0;

// Polling VK_SHIFT here also clears its pressed-since-last-poll bit, so later checks of Shift in a
// test with this hook look at the down bit 0x8000 alone.
intptr_t RecordingHook(int code, uintptr_t wParam, intptr_t lParam) {
  g_Calls.push_back({code, wParam, static_cast<uint32_t>(lParam), GetAsyncKeyState(VK_SHIFT)});
  return CallNextKeyboardHook(g_Second, code, wParam, lParam);
}

intptr_t FirstHook(int code, uintptr_t wParam, intptr_t lParam) {
  g_Order.push_back(1);
  return CallNextKeyboardHook(g_First, code, wParam, lParam);
}

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKeyboard();
    ResetMouse();
    g_Calls.clear();
    g_Order.clear();
  }
  void TearDown() override { ResetKeyboard(); }
};

// Bits of the key data word: 30 says the key was already down, 31 that it is being released, 29
// that Alt is held.
constexpr uint32_t kPrevious = 1u << 30;
constexpr uint32_t kReleasing = 1u << 31;
constexpr uint32_t kAltContext = 1u << 29;

TEST_F(KeyboardTest, PollReportsDownNowAndPressedSinceTheLastPollOfThatKey) {
  EXPECT_EQ(GetAsyncKeyState('A'), 0);
  KeyEvent('A', true, false);
  // The result is a signed 16-bit value, so with the down bit set it is negative; the cast makes
  // it comparable with 0x8001.
  EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState('A')), 0x8001);
  EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState('A')), 0x8000) << "the poll clears the pressed bit";
  KeyEvent('A', true, true);  // auto-repeat is no new press
  EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState('A')), 0x8000);
  KeyEvent('A', false, false);
  EXPECT_EQ(GetAsyncKeyState('A'), 0);

  // A tap between two polls is still seen once; polling another key does not clear it.
  KeyEvent(VK_SNAPSHOT, true, false);
  KeyEvent(VK_SNAPSHOT, false, false);
  EXPECT_EQ(GetAsyncKeyState('B'), 0);
  EXPECT_EQ(GetAsyncKeyState(VK_SNAPSHOT), 0x0001);
  EXPECT_EQ(GetAsyncKeyState(VK_SNAPSHOT), 0);
  // Codes outside 0 to 255 give 0; -1 and 256 are the nearest ones on either side.
  EXPECT_EQ(GetAsyncKeyState(-1), 0);
  EXPECT_EQ(GetAsyncKeyState(256), 0);
}

TEST_F(KeyboardTest, HookSeesPressRepeatAndReleaseWithKeyData) {
  g_Second = SetKeyboardHook(&RecordingHook);
  ASSERT_NE(g_Second, 0u);

  KeyEvent(VK_LSHIFT, true, false, 0x2A);
  KeyEvent('W', true, false, 0x11);
  KeyEvent('W', true, true, 0x11);
  KeyEvent('W', false, false, 0x11);
  KeyEvent(VK_LMENU, true, false);
  KeyEvent(VK_F1, true, false);

  ASSERT_EQ(g_Calls.size(), 6u);
  EXPECT_EQ(g_Calls[0].vk, VK_SHIFT);
  // The low word is a repeat count of 1 and the scan code starts at bit 16, so 0x2A gives
  // 0x002A0001.
  EXPECT_EQ(g_Calls[0].data, 1u | (0x2Au << 16));
  EXPECT_TRUE(g_Calls[0].shiftState & 0x8000) << "the key is down before its hook runs";
  EXPECT_EQ(g_Calls[1].vk, 'W');
  EXPECT_EQ(g_Calls[1].data, 1u | (0x11u << 16));
  EXPECT_EQ(g_Calls[2].data, 1u | (0x11u << 16) | kPrevious);
  // A release carries both flags, since the key was down until now: 0xC0110001 for scan code 0x11.
  EXPECT_EQ(g_Calls[3].data, 1u | (0x11u << 16) | kPrevious | kReleasing);
  EXPECT_EQ(g_Calls[4].vk, VK_MENU);
  EXPECT_EQ(g_Calls[4].data & kAltContext, kAltContext);
  EXPECT_EQ(g_Calls[5].data & kAltContext, kAltContext) << "a key pressed with Alt held";
  for (const HookCall& call : g_Calls) EXPECT_EQ(call.code, HC_ACTION);
}

TEST_F(KeyboardTest, BothSidesOfAModifierActAsOneKey) {
  g_Second = SetKeyboardHook(&RecordingHook);
  KeyEvent(VK_LSHIFT, true, false);
  KeyEvent(VK_RSHIFT, true, false);
  KeyEvent(VK_LSHIFT, false, false);
  // Shift counts as down while either side is down, so releasing the left one changes only
  // VK_LSHIFT.
  EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000) << "the right side still holds Shift";
  EXPECT_FALSE(GetAsyncKeyState(VK_LSHIFT) & 0x8000);
  KeyEvent(VK_RSHIFT, false, false);
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);

  // One press, the second side as a repeat, nothing for the first release, one release.
  ASSERT_EQ(g_Calls.size(), 3u);
  EXPECT_EQ(g_Calls[0].data & (kPrevious | kReleasing), 0u);
  EXPECT_EQ(g_Calls[1].data & (kPrevious | kReleasing), kPrevious);
  EXPECT_EQ(g_Calls[2].data & (kPrevious | kReleasing), kPrevious | kReleasing);
  for (const HookCall& call : g_Calls) EXPECT_EQ(call.vk, VK_SHIFT);
}

TEST_F(KeyboardTest, HooksChainNewestFirstAndUnhook) {
  g_Second = SetKeyboardHook(&RecordingHook);
  g_First = SetKeyboardHook(&FirstHook);
  // FirstHook was installed last and runs first; RecordingHook sees the key only because FirstHook
  // forwards it.
  KeyEvent('Q', true, false);
  EXPECT_EQ(g_Order.size(), 1u);
  EXPECT_EQ(g_Calls.size(), 1u) << "the newer hook passed the call on";

  EXPECT_TRUE(UnhookKeyboardHook(g_First));
  EXPECT_FALSE(UnhookKeyboardHook(g_First));
  KeyEvent('Q', false, false);
  // With FirstHook gone its list stays at one entry, while RecordingHook still gets the release as
  // its second call.
  EXPECT_EQ(g_Order.size(), 1u);
  EXPECT_EQ(g_Calls.size(), 2u);
  EXPECT_EQ(SetKeyboardHook(nullptr), 0u);
}

TEST_F(KeyboardTest, SdlKeyEventsReachTheHookAsVirtualKeys) {
  g_Second = SetKeyboardHook(&RecordingHook);
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = SDLK_RCTRL;
  event.key.keysym.scancode = SDL_SCANCODE_RCTRL;
  EXPECT_TRUE(HandleSdlEvent(event));
  event.key.keysym.sym = SDLK_KP_PLUS;
  event.key.keysym.scancode = SDL_SCANCODE_KP_PLUS;
  EXPECT_TRUE(HandleSdlEvent(event));
  // SDL marks auto-repeat in this field, and it must arrive at the hook as the previous-state bit.
  event.key.repeat = 1;
  EXPECT_TRUE(HandleSdlEvent(event));
  event.type = SDL_KEYUP;
  event.key.repeat = 0;
  EXPECT_TRUE(HandleSdlEvent(event));

  ASSERT_EQ(g_Calls.size(), 4u);
  EXPECT_EQ(g_Calls[0].vk, VK_CONTROL);
  EXPECT_TRUE(g_Calls[0].data & (1u << 24)) << "right Ctrl is an extended key";
  EXPECT_EQ(g_Calls[1].vk, VK_ADD);
  EXPECT_EQ(g_Calls[2].data & kPrevious, kPrevious);
  EXPECT_EQ(g_Calls[3].data & kReleasing, kReleasing);
  // Only the keypad plus was released, so right Ctrl is still down under both its shared and its
  // sided code.
  EXPECT_TRUE(GetAsyncKeyState(VK_CONTROL) & 0x8000);
  EXPECT_TRUE(GetAsyncKeyState(VK_RCONTROL) & 0x8000);
}

TEST_F(KeyboardTest, LosingFocusReleasesKeysWithoutHookCalls) {
  g_Second = SetKeyboardHook(&RecordingHook);
  KeyEvent('D', true, false);
  MouseButtonEvent(kMouseLeft, true, 5, 5);
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  EXPECT_TRUE(HandleSdlEvent(event));
  EXPECT_FALSE(IsForeground());
  // Only the down bit is masked in, because the press was never polled and its pressed bit may
  // still be set.
  EXPECT_EQ(GetAsyncKeyState('D') & 0x8000, 0);
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0);
  // The one call is the press of D; the forced release adds none.
  EXPECT_EQ(g_Calls.size(), 1u);

  event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  EXPECT_TRUE(HandleSdlEvent(event));
  EXPECT_TRUE(IsForeground());
}

}  // namespace
