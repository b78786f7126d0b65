// Keys through the keyboard hook into the input manager's queue.

#include "InputFixture.h"
#include "framework/input/Win32KeyboardSampler.h"
#include "platform/input/VirtualKeys.h"

namespace {

using plat::input::KeyEvent;
namespace vk = plat::input;

TEST_F(InputManTest, KeyBoundToTwoActionsGivesCharacterThenBothPressesInActionOrder) {
  m_Environment.Bind(7, 1, 'W');
  m_Environment.Bind(3, 1, 'W');
  m_Environment.Bind(5, 2, 'W');  // the second keyboard column has no sampler
  m_Environment.Bind(4, 1, 'S');
  Start();

  KeyEvent('W', true, false);
  std::vector<UIInputEvent> press = TakeEvents();
  EXPECT_EQ(Shapes(press),
            (std::vector<EventShape>{{0, 0, 0, 1.0f, 0, 'W', 'w'}, {3, 0, 0, 1.0f, 0}, {7, 0, 0, 1.0f, 0}}));
  for (const UIInputEvent& event : press) EXPECT_EQ(event.reference, nullptr);

  KeyEvent('W', true, true);
  KeyEvent('W', true, true);
  EXPECT_EQ(Shapes(TakeEvents()),
            (std::vector<EventShape>{{0, 0, 0, 1.0f, 0, 'W', 'w'}, {0, 0, 0, 1.0f, 0, 'W', 'w'}}))
      << "auto-repeat types again but presses no control";

  KeyEvent('W', false, false);
  EXPECT_EQ(Shapes(TakeEvents()), (std::vector<EventShape>{{-3, 0, 0, 1.0f, 0x40}, {-7, 0, 0, 1.0f, 0x40}}));
}

TEST_F(InputManTest, TypedCharactersCarryTheModifiersHeld) {
  m_Environment.Bind(2, 1, vk::VK_F1);
  Start();
  struct Case {
    uint8_t modifier;  // sided key held during the press, 0 for none
    uint8_t key;
    int32_t character;
    uint8_t flags;
  } const cases[] = {
      {0, 'A', 'a', 0},
      {vk::VK_LSHIFT, 'A', 'A', 0x01},
      {vk::VK_RSHIFT, '1', '!', 0x01},
      {vk::VK_LCONTROL, 'A', 'a', 0x02},
      {vk::VK_LMENU, vk::VK_F1, 0, 0x04},
      {0, vk::VK_OEM_2, '/', 0},
      {0, vk::VK_NUMPAD0 + 3, '3', 0},
  };
  for (const Case& c : cases) {
    if (c.modifier != 0) KeyEvent(c.modifier, true, false);
    m_Input->ClearEvents();
    KeyEvent(c.key, true, false);
    std::vector<UIInputEvent> events = TakeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(Shape(events[0]), (EventShape{0, 0, 0, 1.0f, c.flags, c.key, c.character})) << int(c.key);
    for (const UIInputEvent& event : events)
      EXPECT_EQ(event.flags & 0x07, c.flags) << "bound events carry them too";
    KeyEvent(c.key, false, false);
    if (c.modifier != 0) KeyEvent(c.modifier, false, false);
    m_Input->ClearEvents();
  }

  // A modifier's own press types nothing and already counts itself as held.
  KeyEvent(vk::VK_LSHIFT, true, false);
  EXPECT_EQ(Shapes(TakeEvents()), (std::vector<EventShape>{{0, 0, 0, 1.0f, 0x01, vk::VK_SHIFT, 0}}));
}

TEST_F(InputManTest, UnboundKeyReleaseQueuesNothingAndEventsStayUntilCleared) {
  Start();
  KeyEvent('X', true, false);
  KeyEvent('X', false, false);
  std::vector<UIInputEvent> first;
  std::vector<UIInputEvent> second;
  m_Input->GetEvents(first);
  m_Input->GetEvents(second);
  EXPECT_EQ(Shapes(first), (std::vector<EventShape>{{0, 0, 0, 1.0f, 0, 'X', 'x'}}));
  EXPECT_EQ(Shapes(second), Shapes(first)) << "reading the queue leaves it as it is";
  m_Input->ClearEvents();
  EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(InputManTest, ControlValueIsTheLargestOverTheBoundDevices) {
  m_Environment.Bind(2, 1, vk::VK_SPACE);
  m_Environment.Bind(2, 3, 1);  // and the left mouse button
  Start();
  EXPECT_EQ(m_Input->GetControlValue(2), 0.0f);
  KeyEvent(vk::VK_SPACE, true, false);
  EXPECT_EQ(m_Input->GetControlValue(2), 1.0f);
  KeyEvent(vk::VK_SPACE, false, false);
  plat::input::MouseButtonEvent(plat::input::kMouseLeft, true, 3, 3);
  EXPECT_EQ(m_Input->GetControlValue(2), 1.0f);
  plat::input::MouseButtonEvent(plat::input::kMouseLeft, false, 3, 3);
  EXPECT_EQ(m_Input->GetControlValue(2), 0.0f);
  // Controls outside the settings' table read 0 instead of past its end.
  EXPECT_EQ(m_Input->GetControlValue(3), 0.0f);
  EXPECT_EQ(m_Input->GetControlValue(100000), 0.0f);
  EXPECT_EQ(m_Input->GetControlValue(-2), 0.0f);
}

TEST_F(InputManTest, DestroyingTheManagerRemovesTheHookAndTheSingleton) {
  Start();
  EXPECT_EQ(GetInputMan(), m_Input.get());
  auto* keyboard = static_cast<CWin32KeyboardSampler*>(m_Input->GetSampler(1));
  ASSERT_NE(keyboard, nullptr);
  EXPECT_NE(keyboard->GetHook(), 0u);
  m_Input.reset();
  EXPECT_EQ(GetInputMan(), nullptr);
  EXPECT_EQ(GetMouseSampler(), nullptr);
  KeyEvent('A', true, false);  // no hook left to call
  plat::input::MouseButtonEvent(plat::input::kMouseLeft, true, 1, 1);
  EXPECT_FALSE(plat::input::UnhookKeyboardHook(1));
}

}  // namespace

// A press and its release that arrive between two ticks are a click: the
// tick sees the press (and whatever came before the release), the next tick
// the release and all after it, in order. Moves and the wheel's own pairs
// are not held back.
TEST_F(InputManTest, APressAndItsReleaseInOneTickReachTwoTicks) {
  m_Environment.Bind(58, 1, 'D');
  Start();
  auto controls = [](const std::vector<UIInputEvent>& events) {
    std::vector<int32_t> out;
    for (const UIInputEvent& event : events) out.push_back(event.control);
    return out;
  };

  KeyEvent('D', true, false);
  KeyEvent('D', false, false);
  KeyEvent('D', true, false);
  EXPECT_EQ(controls(TakeEvents()), (std::vector<int32_t>{0, 58}));
  EXPECT_EQ(controls(TakeEvents()), (std::vector<int32_t>{-58, 0, 58})) << "the release, then the next press";
  EXPECT_TRUE(TakeEvents().empty());

  plat::input::MouseMotionEvent(10, 20);
  plat::input::MouseButtonEvent(plat::input::kMouseLeft, true, 10, 20);
  plat::input::MouseWheelEvent(1, 10, 20);
  plat::input::MouseButtonEvent(plat::input::kMouseLeft, false, 10, 20);
  EXPECT_EQ(controls(TakeEvents()), (std::vector<int32_t>{kRawMouseMove, kRawMouseLeftDown, kRawMouseWheel}));
  EXPECT_EQ(controls(TakeEvents()), (std::vector<int32_t>{kRawMouseLeftUp}));

  // A release whose press came in an earlier tick goes out at once.
  plat::input::MouseButtonEvent(plat::input::kMouseRight, true, 10, 20);
  EXPECT_EQ(controls(TakeEvents()), (std::vector<int32_t>{kRawMouseRightDown}));
  plat::input::MouseButtonEvent(plat::input::kMouseRight, false, 10, 20);
  KeyEvent('D', false, false);
  EXPECT_EQ(controls(TakeEvents()), (std::vector<int32_t>{kRawMouseRightUp, -58}));
}
