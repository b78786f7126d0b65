// Mouse messages, wheel notches, motion controls and the cursor queries.

#include "InputFixture.h"
#include "core/params/ParamHooks.h"
#include "platform/input/VirtualKeys.h"

namespace {

using namespace plat::input;

// Follows one left-button drag from press to the first move after the release. For the bound
// controls a negative number with flag 0x40 is a release. Raw moves have 0x40 set under either
// sign, so the flag cannot be read that way for them.
TEST_F(InputManTest, ButtonsAndMovesGiveRawEventsThenBoundControls) {
  m_Environment.Bind(4, 3, 1);  // left button
  m_Environment.Bind(6, 3, 3);  // left drag
  Start();
  KeyEvent(VK_LSHIFT, true, false);
  // Shift's own press queues a typed event, which would otherwise come first in the next
  // comparison.
  m_Input->ClearEvents();

  MouseButtonEvent(kMouseLeft, true, 10, 20);
  EXPECT_EQ(Shapes(TakeEvents()), (std::vector<EventShape>{{0x7FFFFFFF, 10, 20, 1, 0x01, 0, 0, UIMouseButton::kLeft}, {4, 10, 20, 1, 0}}))
      << "the raw event carries the modifiers, the bound one does not";
  // IsControlActive takes a mouse code, not an action: 1 is the left button, which is bound to
  // action 4.
  EXPECT_TRUE(m_Input->IsControlActive(1));

  // The drag control is pressed by the first move made with the button held, not by the button
  // itself.
  MouseMotionEvent(15, 25);
  EXPECT_EQ(Shapes(TakeEvents()),
            (std::vector<EventShape>{{-0x7FFFFFFB, 15, 25, 1, 0x41}, {6, 15, 25, 1, 0}}));

  MouseButtonEvent(kMouseLeft, false, 15, 25);
  EXPECT_EQ(Shapes(TakeEvents()),
            (std::vector<EventShape>{{-0x7FFFFFFF, 15, 25, 1, 0x41, 0, 0, UIMouseButton::kLeft}, {-4, 15, 25, 1, 0x40}}));
  EXPECT_FALSE(m_Input->IsControlActive(1));

  // Letting go of the button released action 4 alone; the drag, action 6, is released by the next
  // move.
  MouseMotionEvent(-5, 30);
  EXPECT_EQ(Shapes(TakeEvents()),
            (std::vector<EventShape>{{0x7FFFFFFB, -5, 30, 1, 0x41}, {-6, -5, 30, 1, 0x40}}));

  MouseButtonEvent(kMouseRight, true, 1, 2);
  MouseButtonEvent(kMouseMiddle, true, 1, 2);
  MouseButtonEvent(kMouseMiddle, false, 1, 2);
  EXPECT_EQ(Shapes(TakeEvents()),
            (std::vector<EventShape>{{0x7FFFFFFE, 1, 2, 1, 0x01, 0, 0, UIMouseButton::kRight},
                                     {0x7FFFFFFD, 1, 2, 1, 0x01, 0, 0, UIMouseButton::kMiddle}}));
  // The middle button's release came with its press: it waits a tick.
  EXPECT_EQ(Shapes(TakeEvents()),
            (std::vector<EventShape>{{-0x7FFFFFFD, 1, 2, 1, 0x41, 0, 0, UIMouseButton::kMiddle}}));
  EXPECT_TRUE(m_Input->IsControlActive(2));
  EXPECT_FALSE(m_Input->IsControlActive(4));
}

TEST_F(InputManTest, WheelNotchesGiveOneRawEventAndAPressReleasePairPerNotch) {
  m_Environment.Bind(1, 3, 5);  // wheel forward
  m_Environment.Bind(2, 3, 6);  // wheel backward
  Start();
  MouseMotionEvent(40, 50);
  m_Input->ClearEvents();

  // Notches are the delta divided by 120, cut toward zero: 250 gives 2 and -119 gives 0. Nothing
  // is carried over between messages: with the remainders of 60 and -119 kept, 250 would become
  // 191 and give a single notch.
  const struct {
    int delta;
    float notches;
    int control;
    int pairs;
  } cases[] = {{360, 3, 1, 3}, {-240, -2, 2, 2}, {120, 1, 1, 1},
               {60, 0, 0, 0},  {-119, 0, 0, 0},  {250, 2, 1, 2}};
  for (const auto& c : cases) {
    MouseWheelEvent(c.delta, 40, 50);
    // The raw event comes even when the delta is under one notch, with a wheel value of 0 and no
    // pairs after it.
    std::vector<EventShape> expected = {{0x7FFFFFFC, 40, 50, 1, 0, 0, 0, UIMouseButton::kNone, c.notches}};
    for (int i = 0; i < c.pairs; ++i) {
      expected.push_back({c.control, 40, 50, 1, 0});
      expected.push_back({-c.control, 40, 50, 1, 0x40});
    }
    // The pairs arrive in a single take: a wheel release is not held back for the next tick as a
    // button's is.
    EXPECT_EQ(Shapes(TakeEvents()), expected) << "delta " << c.delta;
  }
  EXPECT_FALSE(m_Input->IsControlActive(5)) << "the wheel has no held state";
}

class MotionTest : public InputManTest {
 protected:
  void SetUp() override {
    // The base SetUp comes first because it resets the platform mouse and installs the
    // environment; the bindings come before Start, which copies them into the manager.
    InputManTest::SetUp();
    for (uint32_t code = 7; code <= 10; ++code) m_Environment.Bind(code, 3, code);  // action = code
    Start();
  }
  // Moves the cursor by (dx, dy) within one tick and runs the tick's update.
  std::vector<UIInputEvent> MoveAndPoll(int dx, int dy) {
    int x = 0, y = 0;
    GetCursorClientPos(&x, &y);
    MouseMotionEvent(x + dx, y + dy);
    // This must stand before Update, since the motion controls under test are queued by Update and
    // would be cleared too.
    m_Input->ClearEvents();  // the raw move events are not what is tested here
    m_Input->Update(0.033f);
    return TakeEvents();
  }
};

TEST_F(MotionTest, ShownCursorMovesTheViewOnlyWhileDraggingAndTheOtherWay) {
  EXPECT_TRUE(MoveAndPoll(150, 0).empty());
  // Starting from 1 shows that GetMoveAxes really writes the zeros.
  float ax = 1, ay = 1;
  m_Input->GetMoveAxes(ax, ay);
  EXPECT_EQ(ax, 0.0f);
  EXPECT_EQ(ay, 0.0f);

  MouseButtonEvent(kMouseLeft, true, 150, 0);
  m_Input->ClearEvents();
  // Moving right by 150 presses 7, the control toward negative x, because a drag with the cursor
  // shown turns the view the other way.
  EXPECT_EQ(Shapes(MoveAndPoll(150, 0)), (std::vector<EventShape>{{7, 0, 0, 1, 0}}));
  m_Input->GetMoveAxes(ax, ay);
  EXPECT_EQ(ax, -1.0f) << "full deflection toward negative x";
  EXPECT_EQ(ay, 0.0f);

  // Motion counts for one tick only, so a tick without movement releases the control.
  EXPECT_EQ(Shapes(MoveAndPoll(0, 0)), (std::vector<EventShape>{{-7, 0, 0, 1, 0x40}}));
}

TEST_F(MotionTest, HiddenCursorUsesMotionAsIsWithSensitivityAndInversion) {
  m_Environment.cursorShown = false;
  // The values fit a full-deflection range of 100 * (2 - |sensitivity|) pixels: 100 at 1.0 and 150
  // at 0.5, where 75 pixels give one half. At 2.5 the range is used up, and a single pixel gives
  // full deflection.
  const struct {
    float sensitivityY;
    int dy;
    int control;  // motion control pressed
    float axisY;  // GetMoveAxes y: up the screen positive
  } cases[] = {
      {1.0f, 100, 10, -1.0f},  // down the screen
      {-1.0f, 100, 9, 1.0f},   // inverted: codes 9 and 10 swap
      {1.0f, -50, 9, 0.5f},    // half deflection
      {0.5f, 75, 10, -0.5f},   // range 150 pixels
      {1.0f, 10, 0, -0.1f},    // below the 0.2 threshold: no press
      {2.5f, 1, 10, -1.0f},    // no range left: any movement is full deflection
  };
  for (const auto& c : cases) {
    m_Input->SetMouseSensitivityY(c.sensitivityY);
    std::vector<EventShape> expected;
    if (c.control != 0) expected.push_back({c.control, 0, 0, 1, 0});
    EXPECT_EQ(Shapes(MoveAndPoll(0, c.dy)), expected) << c.sensitivityY << " " << c.dy;
    float ax = 0, ay = 0;
    m_Input->GetMoveAxes(ax, ay);
    EXPECT_FLOAT_EQ(ay, c.axisY) << c.sensitivityY << " " << c.dy;
    // A motion control reads its own direction and 0 for the opposite one. The 10-pixel case
    // therefore reads 0.1 on control 10 although no press was queued.
    EXPECT_EQ(m_Input->GetControlValue(c.control != 0 ? c.control : 10),
              std::max(0.0f, c.control == 9 ? ay : -ay));
    // Without this, a control still held from one case would add its release, or hide a new press,
    // in the next.
    MoveAndPoll(0, 0);  // back to rest
  }
  m_Input->SetMouseSensitivityX(0.5f);
  MoveAndPoll(-150, 0);
  float ax = 0, ay = 0;
  m_Input->GetMoveAxes(ax, ay);
  EXPECT_EQ(ax, -1.0f);
}

TEST_F(InputManTest, ClipRectangleHoldsTheFloatCursorButNotTheRealOne) {
  Start();
  const float minimum[2] = {0.25f, 0.25f};
  const float maximum[2] = {0.75f, 0.75f};
  m_Input->SetMouseClipRect(minimum, maximum);

  // On the 800 by 600 screen the rectangle runs from (200, 150) to (600, 450). The float cursor
  // moves by the real cursor's steps and is then clamped, so each row depends on the one before:
  // from (900, 700) to (500, 400) is -400, -300, which takes (600, 450) to (200, 150), and the
  // next step of 120, 100 gives (320, 250).
  const struct {
    int x, y;
    float clippedX, clippedY;
  } moves[] = {{100, 100, 200, 150}, {900, 700, 600, 450}, {500, 400, 200, 150}, {620, 500, 320, 250}};
  for (const auto& m : moves) {
    MouseMotionEvent(m.x, m.y);
    m_Input->UpdateMousePosition();
    const float* position = m_Input->GetMousePositionF();
    EXPECT_EQ(position[0], m.clippedX) << m.x;
    EXPECT_EQ(position[1], m.clippedY) << m.y;
  }

  MouseMotionEvent(790, 20);
  int32_t x = 0, y = 0;
  m_Input->GetMousePosition(x, y);
  EXPECT_EQ(x, 790) << "outside re-centre mode the real cursor is reported";
  EXPECT_EQ(y, 20);
  // The float cursor has taken over the real position, past the rectangle's edge at 600; adding
  // the step of 170 to 320 would have given 490.
  EXPECT_EQ(m_Input->GetMousePositionF()[0], 790.0f);

  float nx = 0, ny = 0;
  MouseMotionEvent(200, 450);
  m_Input->GetMousePositionNormalized(nx, ny);
  EXPECT_EQ(nx, 0.25f);
  EXPECT_EQ(ny, 0.75f);
}

TEST_F(InputManTest, ScreenToViewAndNormalisingUseTheScreenSize) {
  Start();
  float vx = 1, vy = 1;
  // Both axes are divided by the same length, which keeps the proportions: (0 - 300) / 400 = -0.75
  // at the top edge. The results fit half the larger side as that length.
  m_Input->ScreenToView(vx, vy, 400, 300);
  EXPECT_EQ(vx, 0.0f);
  EXPECT_EQ(vy, 0.0f);
  m_Input->ScreenToView(vx, vy, 0, 0);
  EXPECT_EQ(vx, -1.0f);
  EXPECT_EQ(vy, -0.75f);
  m_Input->ScreenToView(vx, vy, 800, 600);
  EXPECT_EQ(vx, 1.0f);
  EXPECT_EQ(vy, 0.75f);

  // Either side 0 leaves nothing to normalise by; the view needs both.
  m_Environment.width = 0;
  MouseMotionEvent(10, 10);
  m_Input->GetMousePositionNormalized(vx, vy);
  EXPECT_EQ(vx, 0.0f);
  EXPECT_EQ(vy, 0.0f);
  // With a width of 0 the larger side is the height, so x is (300 - 0) / 300 = 1 and y is 0. Once
  // the height is 0 as well, both results are 0.
  m_Input->ScreenToView(vx, vy, 300, 300);
  EXPECT_EQ(vx, 1.0f);
  EXPECT_EQ(vy, 0.0f);
  m_Environment.height = 0;
  m_Input->ScreenToView(vx, vy, 10, 10);
  EXPECT_EQ(vx, 0.0f);
  EXPECT_EQ(vy, 0.0f);
}

TEST_F(InputManTest, RecentreModeWarpsToTheMiddleAndReportsTheFloatCursor) {
  Start();
  m_Input->SetMouseRecenter(true);
  // Starting in the middle means that the warp itself adds no step to the movement measured below.
  MouseMotionEvent(400, 300);
  m_Input->UpdateMousePosition();
  // The position is copied because GetMousePositionF returns a pointer, and the comparison needs
  // the values from before the next move.
  const float start[2] = {m_Input->GetMousePositionF()[0], m_Input->GetMousePositionF()[1]};

  MouseMotionEvent(430, 280);
  int32_t x = 0, y = 0;
  m_Input->GetMousePosition(x, y);
  EXPECT_EQ(x, static_cast<int32_t>(start[0] + 30));
  EXPECT_EQ(y, static_cast<int32_t>(start[1] - 20));
  // The step of 30, -20 went into the float cursor, while the real one was put back in the middle.
  int cx = 0, cy = 0;
  GetCursorClientPos(&cx, &cy);
  EXPECT_EQ(cx, 400);
  EXPECT_EQ(cy, 300);

  // In the background the cursor is left alone.
  SetForeground(false);
  MouseMotionEvent(10, 10);
  m_Input->UpdateMousePosition();
  GetCursorClientPos(&cx, &cy);
  EXPECT_EQ(cx, 10);
}

TEST_F(InputManTest, TheParameterPanelsReadThePointerAndTheLeftButton) {
  // The starting values differ from the expected ones, so the checks show that x and the button
  // state are written even without a manager.
  int32_t x = -1, y = -1;
  bool down = true;
  ReadParamMouse(&x, &y, &down);
  EXPECT_EQ(x, 0) << "no input manager yet";
  EXPECT_FALSE(down);
  Start();
  MouseMotionEvent(120, 340);
  MouseButtonEvent(kMouseLeft, true, 120, 340);
  // No Update runs in between: the pointer and the button are read as they stand now, not from the
  // queued events.
  ReadParamMouse(&x, &y, &down);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 340);
  EXPECT_TRUE(down);
  // The release carries a new position, and that alone moves the pointer to 130 without a motion
  // event.
  MouseButtonEvent(kMouseLeft, false, 130, 345);
  ReadParamMouse(&x, &y, &down);
  EXPECT_EQ(x, 130);
  EXPECT_FALSE(down);
}

}  // namespace
