// Joystick axis thresholds and transitions through the timer pass and the poll.

#include <cmath>

#include "InputFixture.h"
#include "framework/input/Win32JoystickSampler.h"
#include "platform/input/MultimediaTimer.h"

namespace {

using namespace plat::input;

// Gives six axes a maximum of 65535 and leaves their minima at the defaults of JoystickCaps. The
// flags say which optional axes exist, so a test can take one away without touching its range.
JoystickCaps FullRangeCaps(uint32_t flags) {
  JoystickCaps caps;
  caps.Xmax = caps.Ymax = caps.Zmax = caps.Rmax = caps.Umax = caps.Vmax = 65535;
  caps.Caps = flags;
  return caps;
}

// Axis codes come in pairs from 33, the odd one toward the axis minimum and the even one toward
// its maximum: 33 and 34 for X, 35 and 36 for Y. The expected values fit (distance from the middle
// - 0.004) / 0.496, capped at 0.99: at 0.752 that is 0.248 / 0.496 = 0.5, and at 0.9 it is 0.396 /
// 0.496 = 0.79839. Codes outside the axes, such as 0, 32 and 45, read 0.
TEST(JoystickAxisValue, ThresholdsAndLimitsOfEachDirection) {
  const JoystickCaps caps = FullRangeCaps(JOYCAPS_HASZ);
  JoystickCaps empty = caps;
  empty.Xmin = empty.Xmax = 100;  // an axis that reports no range
  JoystickCaps reversed = caps;
  reversed.Ymin = 65535;
  reversed.Ymax = 0;
  const struct {
    uint32_t code;
    double fraction;  // position as a fraction of the full range
    const JoystickCaps* caps;
    float value;
  } cases[] = {
      {33, 0.5, &caps, 0.0f},     {34, 0.5, &caps, 0.0f},    // at rest
      {34, 0.752, &caps, 0.5f},   {33, 0.248, &caps, 0.5f},  // the switching point
      {34, 1.0, &caps, 0.99f},    {33, 0.0, &caps, 0.99f},   // the ends
      {34, 0.0, &caps, 0.0f},     {33, 1.0, &caps, 0.0f},    // the other direction
      {36, 0.9, &caps, 0.79839f}, {37, 0.0, &caps, 0.99f},   // Y, and Z which exists
      {39, 0.0, &caps, 0.0f},     {44, 1.0, &caps, 0.0f},    // R and V do not
      {33, 0.0, &empty, 0.0f},    {34, 1.0, &empty, 0.0f},   // no range: no deflection
      {35, 0.0, &reversed, 0.0f}, {36, 1.0, &reversed, 0.0f}, {32, 1.0, &caps, 0.0f},
      {45, 1.0, &caps, 0.0f},     {0, 1.0, &caps, 0.0f},
  };
  for (const auto& c : cases) {
    JoystickReading reading;
    // At 0.5 this rounds 32767.5 up to 32768, half a count off the true middle, and both X
    // directions must still read 0. The six axes get the same position, so the result depends on
    // the code and the caps alone.
    const uint32_t position = static_cast<uint32_t>(std::lround(c.fraction * 65535));
    reading.Xpos = reading.Ypos = reading.Zpos = reading.Rpos = reading.Upos = reading.Vpos = position;
    const float value = JoystickAxisValue(c.code, reading, *c.caps);
    // With a minimum equal to the maximum, a plain division by the range would give infinity or
    // NaN.
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_NEAR(value, c.value, 1e-3) << "code " << c.code << " at " << c.fraction;
  }
}

class JoystickSamplerTest : public InputManTest {
 protected:
  static constexpr int32_t kDevice = 11;
  // The tests call this before Start, so the joystick is already there when the manager makes its
  // samplers.
  void Attach() { ASSERT_EQ(JoystickAttached(kDevice, 2, 8), 0); }
  // One pass of the 20 ms timer, then the tick's poll; the tick's events.
  std::vector<UIInputEvent> TimerPassAndPoll() {
    // Calling the timer callback directly takes a reading at a known point, so the test need not
    // wait for the timer. It comes before Update so that the poll sees the new reading.
    JoystickTimerProc(0, 0);
    m_Input->Update(0.02f);
    return TakeEvents();
  }
};

TEST_F(JoystickSamplerTest, AxisPassingItsThresholdPressesAndReleasesItsControl) {
  Attach();
  m_Environment.Bind(5, 4, 34);  // X toward its maximum
  m_Environment.Bind(6, 4, 1);   // button 0
  m_Environment.Bind(6, 1, 0x20);
  Start();
  EXPECT_NE(GetJoystickTimerId(), 0u);

  EXPECT_TRUE(TimerPassAndPoll().empty()) << "a joystick at rest changes nothing";

  // By the fit above, 0.683 of the range gives 0.179 / 0.496, about 0.36. The control value shows
  // that much already, while the press waits for one half.
  JoystickAxisEvent(kDevice, 0, 12000);  // about 68 % of the range: deflection below one half
  EXPECT_TRUE(TimerPassAndPoll().empty());
  EXPECT_GT(m_Input->GetControlValue(5), 0.0f);
  EXPECT_LT(m_Input->GetControlValue(5), 0.5f);

  // The press event has the value 1 although the deflection is 0.99: the amount is read through
  // GetControlValue, not from the event.
  JoystickAxisEvent(kDevice, 0, 32767);
  EXPECT_EQ(Shapes(TimerPassAndPoll()), (std::vector<EventShape>{{5, 0, 0, 1, 0}}));
  EXPECT_NEAR(m_Input->GetControlValue(5), 0.99f, 1e-6);

  JoystickAxisEvent(kDevice, 0, 0);
  JoystickButtonEvent(kDevice, 0, true);
  EXPECT_EQ(Shapes(TimerPassAndPoll()), (std::vector<EventShape>{{6, 0, 0, 1, 0}, {-5, 0, 0, 1, 0x40}}))
      << "buttons are compared before axes";
  EXPECT_EQ(m_Input->GetControlValue(6), 1.0f) << "the button alone, the space bar is up";
  EXPECT_EQ(m_Input->GetControlValue(5), 0.0f);

  JoystickButtonEvent(kDevice, 0, false);
  EXPECT_EQ(Shapes(TimerPassAndPoll()), (std::vector<EventShape>{{-6, 0, 0, 1, 0x40}}));
}

TEST_F(JoystickSamplerTest, UnpluggedJoystickLetsGoOfWhatItHeld) {
  Attach();
  m_Environment.Bind(3, 4, 2);   // button 1
  m_Environment.Bind(4, 4, 35);  // Y toward its minimum
  Start();
  JoystickButtonEvent(kDevice, 1, true);
  JoystickAxisEvent(kDevice, 1, -32768);
  EXPECT_EQ(Shapes(TimerPassAndPoll()), (std::vector<EventShape>{{3, 0, 0, 1, 0}, {4, 0, 0, 1, 0}}));

  // The test sends no button-up or axis event here, so the releases must come from the loss of the
  // device itself. The empty pass at the end shows that they are given once.
  JoystickDetached(kDevice);
  EXPECT_EQ(Shapes(TimerPassAndPoll()), (std::vector<EventShape>{{-3, 0, 0, 1, 0x40}, {-4, 0, 0, 1, 0x40}}));
  EXPECT_EQ(m_Input->GetControlValue(3), 0.0f);
  EXPECT_EQ(m_Input->GetControlValue(4), 0.0f);
  EXPECT_TRUE(TimerPassAndPoll().empty());
}

TEST_F(JoystickSamplerTest, WithoutJoysticksNoTimerRunsAndEveryCodeReadsZero) {
  m_Environment.Bind(2, 4, 33);
  Start();
  EXPECT_FALSE(IsAnyJoystickPresent());
  EXPECT_EQ(GetJoystickTimerId(), 0u);
  EXPECT_EQ(RunningTimerCount(), 0u);
  // Both joystick slots have a sampler even with no device attached, and it answers 0 for buttons
  // and axes alike.
  for (uint32_t slot : {4u, 5u}) {
    CDeviceSampler* sampler = m_Input->GetSampler(slot);
    ASSERT_NE(sampler, nullptr);
    for (uint32_t code : {0u, 1u, 32u, 33u, 34u, 44u}) EXPECT_EQ(sampler->GetValue(code), 0.0f) << code;
  }
  EXPECT_EQ(m_Input->GetControlValue(2), 0.0f);
  EXPECT_TRUE(TimerPassAndPoll().empty());
}

TEST_F(JoystickSamplerTest, AtRestBeforeTheFirstReadingAndTimerStopsWithTheManager) {
  Attach();
  // Both codes point toward an axis minimum, where a position of 0 counts as a deflection of 0.99,
  // so a reading not yet filled in would show up here.
  m_Environment.Bind(2, 4, 33);
  m_Environment.Bind(3, 4, 35);
  Start();
  EXPECT_EQ(RunningTimerCount(), 1u);
  auto* sampler = static_cast<CWin32JoystickSampler*>(m_Input->GetSampler(4));
  ASSERT_NE(sampler, nullptr);
  EXPECT_TRUE(sampler->IsPresent());
  EXPECT_FALSE(static_cast<CWin32JoystickSampler*>(m_Input->GetSampler(5))->IsPresent());
  // Whether or not the timer has run yet, no axis reads as deflected.
  EXPECT_EQ(m_Input->GetControlValue(2), 0.0f);
  EXPECT_EQ(m_Input->GetControlValue(3), 0.0f);
  EXPECT_EQ(sampler->GetValue(0), 0.0f);
  // The timer must end with the manager, or its callback would go on running after the samplers
  // are gone.
  m_Input.reset();
  EXPECT_EQ(RunningTimerCount(), 0u);
  EXPECT_EQ(GetJoystickTimerId(), 0u);
}

}  // namespace
