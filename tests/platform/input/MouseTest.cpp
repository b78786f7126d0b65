// SDL mouse events become mouse messages in client coordinates.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"
#include "platform/input/SdlEvents.h"
#include "platform/input/VirtualKeys.h"

namespace {

using namespace plat::input;

// Sends hand-built SDL mouse events through the event handler and checks the window-style messages
// that come out. A sink installed by the fixture collects the messages in order, and the tests
// unpack their flags, wheel delta and packed coordinates. Button and key state is shared with the
// keyboard layer, so both are reset around each test. The tracked cursor position is checked too,
// as wheel messages depend on it.
class MouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKeyboard();
    ResetMouse();
    // The sink captures the fixture by pointer, so it must not be called once the fixture is
    // destroyed.
    SetMouseMessageSink([this](const MouseMessage& message) { m_Messages.push_back(message); });
  }
  void TearDown() override {
    ResetMouse();
    ResetKeyboard();
  }
  std::vector<MouseMessage> m_Messages;
};

// The event is zeroed first, so fields not set here, such as the window id, are 0.
SDL_Event Button(uint32_t type, uint8_t button, int x, int y) {
  SDL_Event event{};
  event.type = type;
  event.button.button = button;
  event.button.x = x;
  event.button.y = y;
  return event;
}

SDL_Event Wheel(int notches, uint32_t direction) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.y = notches;
  event.wheel.direction = direction;
  return event;
}

TEST_F(MouseTest, ButtonsAndMotionGiveMessagesWithKeyFlagsAndClientPoints) {
  KeyEvent(VK_LCONTROL, true, false);
  ASSERT_TRUE(HandleSdlEvent(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 120, 45)));
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = -3;  // dragged out past the left edge
  motion.motion.y = 700;
  ASSERT_TRUE(HandleSdlEvent(motion));
  ASSERT_TRUE(HandleSdlEvent(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, -3, 700)));
  ASSERT_TRUE(HandleSdlEvent(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 2)));
  ASSERT_TRUE(HandleSdlEvent(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 1, 2)));
  ASSERT_TRUE(HandleSdlEvent(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 2)));

  // Flags show the state after the event: the left-button release no longer has MK_LBUTTON. The
  // middle release without a press still gives a message, and MK_RBUTTON stays because the right
  // button was never let go.
  struct Expected {
    uint32_t message;
    uint32_t flags;
    int x, y;
  } const expected[] = {
      {WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 120, 45},
      {WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, -3, 700},
      {WM_LBUTTONUP, MK_CONTROL, -3, 700},
      {WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, 1, 2},
      {WM_MBUTTONUP, MK_RBUTTON | MK_CONTROL, 1, 2},
  };
  ASSERT_EQ(m_Messages.size(), std::size(expected)) << "extra buttons send nothing";
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(m_Messages[i].message, expected[i].message) << i;
    EXPECT_EQ(m_Messages[i].wParam, expected[i].flags) << i;
    // The words must come back signed: x = -3 is packed as 0xFFFD and has to be read as -3, not
    // 65533.
    EXPECT_EQ(LowWord(static_cast<uintptr_t>(m_Messages[i].lParam)), expected[i].x) << i;
    EXPECT_EQ(HighWord(static_cast<uintptr_t>(m_Messages[i].lParam)), expected[i].y) << i;
  }
  int x = 0, y = 0;
  GetCursorClientPos(&x, &y);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 2);
  EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState(VK_LBUTTON)), 0x0001)
      << "pressed and released since the last poll";
  // Pressed since the last poll and still held, so both bits are set.
  EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState(VK_RBUTTON)), 0x8001);
}

TEST_F(MouseTest, WheelNotchesAre120EachAtTheCursor) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 30;
  motion.motion.y = 40;
  HandleSdlEvent(motion);
  // Drops the motion's own message; it was sent only to place the cursor at (30, 40).
  m_Messages.clear();

  // Delta is notches times 120, negated when flipped: 2 flipped gives -240. 1000 notches would be
  // 120000, which does not fit the signed high word, so it is held at 32767.
  const struct {
    int notches;
    uint32_t direction;
    int delta;
  } cases[] = {{1, SDL_MOUSEWHEEL_NORMAL, 120},
               {3, SDL_MOUSEWHEEL_NORMAL, 360},
               {-2, SDL_MOUSEWHEEL_NORMAL, -240},
               {2, SDL_MOUSEWHEEL_FLIPPED, -240},
               {1000, SDL_MOUSEWHEEL_NORMAL, 32767}};
  for (const auto& c : cases) {
    m_Messages.clear();
    ASSERT_TRUE(HandleSdlEvent(Wheel(c.notches, c.direction)));
    ASSERT_EQ(m_Messages.size(), 1u);
    EXPECT_EQ(m_Messages[0].message, WM_MOUSEWHEEL);
    EXPECT_EQ(HighWord(m_Messages[0].wParam), c.delta) << c.notches;
    // The wheel event sets no position, so this point can only come from the earlier motion.
    EXPECT_EQ(LowWord(static_cast<uintptr_t>(m_Messages[0].lParam)), 30);
    EXPECT_EQ(HighWord(static_cast<uintptr_t>(m_Messages[0].lParam)), 40);
  }
}

TEST_F(MouseTest, WarpMovesTheTrackedCursorWithoutAWindow) {
  WarpCursorClientPos(400, 300);
  int x = 0, y = 0;
  GetCursorClientPos(&x, &y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
  // A warp updates the position without sending a move message to the sink.
  EXPECT_TRUE(m_Messages.empty());
}

}  // namespace
