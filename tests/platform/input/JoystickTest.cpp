// Joystick slots and the periodic timer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/input/Joystick.h"
#include "platform/input/MultimediaTimer.h"

namespace {

using namespace plat::input;

// Exercises the joystick slots and the periodic timer through their public calls. The joystick
// tests attach a made-up device by its id, feed raw axis and button events for that id, then read
// the state back by slot number through the polling calls. The fixture resets and restarts the
// slots around each test, so ids and slots do not carry over. The timer test stands apart from the
// fixture and shares one atomic counter with its callback.
class JoystickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 keeps a value that the environment already holds.
    setenv("VN_HEADLESS", "1", 0);
    ResetJoysticks();
    StartJoysticks();
  }
  void TearDown() override { ResetJoysticks(); }
};

TEST_F(JoystickTest, AxesSpanTheFullRangeAndCapabilitiesFollowTheAxisCount) {
  ASSERT_EQ(JoystickAttached(77, 4, 40), 0);
  JoystickCaps caps;
  ASSERT_TRUE(JoyGetDevCaps(JOYSTICKID1, &caps));
  EXPECT_EQ(caps.Xmin, 0u);
  EXPECT_EQ(caps.Xmax, 65535u);
  EXPECT_EQ(caps.Rmax, 65535u);
  EXPECT_EQ(caps.Umax, 0u) << "no fifth axis";
  EXPECT_EQ(caps.Caps, JOYCAPS_HASZ | JOYCAPS_HASR);
  // The device was attached with 40 buttons, so this checks the cap and not the count passed in.
  EXPECT_EQ(caps.NumButtons, 32u) << "at most 32 buttons";

  JoystickReading reading;
  ASSERT_TRUE(JoyGetPosEx(JOYSTICKID1, &reading));
  EXPECT_EQ(reading.Xpos, 32768u) << "at rest until the first axis event";

  // Raw signed values are shifted by 32768: -32768 reads as 0, 0 as 32768 and 32767 as 65535.
  JoystickAxisEvent(77, 0, -32768);
  JoystickAxisEvent(77, 1, 32767);
  JoystickAxisEvent(77, 3, 0);
  JoystickAxisEvent(77, 5, 100);  // an axis the joystick lacks
  JoystickButtonEvent(77, 0, true);
  JoystickButtonEvent(77, 31, true);
  JoystickButtonEvent(77, 32, true);  // beyond the 32 buttons
  ASSERT_TRUE(JoyGetPosEx(JOYSTICKID1, &reading));
  EXPECT_EQ(reading.Xpos, 0u);
  EXPECT_EQ(reading.Ypos, 65535u);
  EXPECT_EQ(reading.Rpos, 32768u);
  EXPECT_EQ(reading.Vpos, 0u);
  // Bits 0 and 31 are set; button 32 leaves no trace in the mask or in the count of two below.
  EXPECT_EQ(reading.Buttons, 0x80000001u);
  EXPECT_EQ(reading.ButtonNumber, 2u);
  JoystickButtonEvent(77, 0, false);
  ASSERT_TRUE(JoyGetPosEx(JOYSTICKID1, &reading));
  EXPECT_EQ(reading.Buttons, 0x80000000u);
}

TEST_F(JoystickTest, TwoSlotsFillInOrderAndEmptyOnDetach) {
  EXPECT_EQ(JoyGetNumDevs(), 2u);
  JoystickReading reading;
  EXPECT_FALSE(JoyGetPosEx(JOYSTICKID1, &reading));
  EXPECT_EQ(JoystickAttached(5, 2, 4), 0);
  EXPECT_EQ(JoystickAttached(6, 2, 4), 1);
  EXPECT_EQ(JoystickAttached(7, 2, 4), -1) << "only two slots";
  EXPECT_EQ(JoystickAttached(6, 2, 4), -1) << "already attached";
  JoystickDetached(5);
  EXPECT_FALSE(JoyGetPosEx(JOYSTICKID1, &reading));
  EXPECT_TRUE(JoyGetPosEx(JOYSTICKID2, &reading));
  JoystickCaps caps;
  EXPECT_FALSE(JoyGetDevCaps(JOYSTICKID1, &caps));
  EXPECT_EQ(caps.Xmax, 0u);
  EXPECT_FALSE(JoyGetPosEx(2, &reading));
  EXPECT_EQ(JoystickAttached(8, 2, 4), 0) << "a free slot is reused";
}

// Atomic because the timer thread adds to it while the test thread reads it.
std::atomic<int> g_Ticks{0};
void CountTick(uint32_t, uintptr_t user) {
  g_Ticks += static_cast<int>(user);
}

TEST(MultimediaTimer, RunsPeriodicallyOnItsOwnThreadUntilKilled) {
  g_Ticks = 0;
  const uint32_t id = TimeSetEvent(5, 1, &CountTick, 1);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(RunningTimerCount(), 1u);
  // Waits at most 400 x 5 ms, about two seconds, and stops early at three ticks, so a slow machine
  // does not fail the test.
  for (int i = 0; i < 400 && g_Ticks < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(g_Ticks.load(), 3);
  EXPECT_TRUE(TimeKillEvent(id));
  // Read only after the kill has returned; the 30 ms that follow would fit six periods of 5 ms if
  // the timer still ran.
  const int after = g_Ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(g_Ticks.load(), after) << "no call after the kill returned";
  EXPECT_FALSE(TimeKillEvent(id));
  EXPECT_EQ(RunningTimerCount(), 0u);
  EXPECT_EQ(TimeSetEvent(5, 1, nullptr, 0), 0u);
}

}  // namespace
