/*
 * Feeds the input manager from two sources. Window messages go straight through
 * HandleMouseMessage, which queues a raw event followed by any bound controls and records the
 * button state. Cursor movement takes a slower path: ReadCursorDelta adds it up in m_MoveX and
 * m_MoveY, and Poll scales the sum, compares it with the previous poll's motion and queues only
 * the changes. Poll never reads the cursor itself, so without a ReadCursorDelta call since the
 * last poll it sees no movement.
 */
#include "framework/input/Win32MouseSampler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "framework/input/InputEnvironment.h"
#include "framework/input/InputMan.h"
#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"
#include "platform/input/VirtualKeys.h"

namespace {

CWin32MouseSampler* g_MouseSampler = nullptr;

// A motion or axis value counts as a held control from this much deflection.
constexpr float kMotionOn = 0.2f;

// Normalised motion of one axis from the movement of one tick: full deflection
// at 200 - 100 * |sensitivity| pixels. Sensitivities of magnitude 2 and more
// would leave no range at all (a division by zero or a reversed clamp), so
// the range never drops below one pixel: such a mouse is at full deflection
// from the smallest movement.
float AxisMotion(int32_t move, float sensitivity) {
  // Sensitivity 1 gives a range of 100 pixels, so a move of 30 is 0.3. Sensitivity -1.5 gives 50
  // pixels, so a move of 25 is 0.5, turned to -0.5 by the sign.
  float range = 200.0f - 100.0f * std::fabs(sensitivity);
  // Written as a negated test so that a NaN range also becomes 1.
  if (!(range >= 1.0f)) range = 1.0f;
  float motion = std::clamp(static_cast<float>(move), -range, range) / range;
  return sensitivity < 0.0f ? -motion : motion;
}

// Splits a signed motion into one-sided values, because each direction is a control of its own:
// motionX -0.4 reads as 0.4 for kMouseCodeMoveNegX and 0 for kMouseCodeMovePosX.
float MotionValue(uint32_t code, float motionX, float motionY) {
  switch (code) {
    case kMouseCodeMoveNegX:
      return std::max(0.0f, -motionX);
    case kMouseCodeMovePosX:
      return std::max(0.0f, motionX);
    case kMouseCodeMoveNegY:
      return std::max(0.0f, -motionY);
    case kMouseCodeMovePosY:
      return std::max(0.0f, motionY);
    default:
      return 0.0f;
  }
}

}  // namespace

CWin32MouseSampler* GetMouseSampler() {
  return g_MouseSampler;
}

CWin32MouseSampler::CWin32MouseSampler() {
  // Starting from the real cursor position keeps the first ReadCursorDelta from reporting the
  // whole distance from (0, 0) as movement.
  plat::input::GetCursorClientPos(&m_CursorX, &m_CursorY);
  g_MouseSampler = this;
}

CWin32MouseSampler::~CWin32MouseSampler() {
  if (g_MouseSampler == this) g_MouseSampler = nullptr;
}

intptr_t CWin32MouseSampler::HandleMouseMessage(void* /*window*/, uint32_t message, uintptr_t wParam,
                                                intptr_t lParam) {
  using namespace plat::input;
  CInputMan* input = GetInputMan();
  if (input == nullptr) return 0;

  uint8_t modifiers = 0;
  if (wParam & MK_CONTROL) modifiers |= kInputCtrl;
  if (wParam & MK_SHIFT) modifiers |= kInputShift;
  // The message's wParam has flags for Ctrl and Shift but none for Alt, so Alt is asked from the
  // keyboard; the high bit means down now.
  if (GetAsyncKeyState(VK_MENU) & 0x8000) modifiers |= kInputAlt;

  const float x = static_cast<float>(LowWord(static_cast<uintptr_t>(lParam)));
  const float y = static_cast<float>(HighWord(static_cast<uintptr_t>(lParam)));
  InputEventBatch batch;

  int32_t raw = 0;
  uint32_t code = 0;
  UIMouseButton button = UIMouseButton::kNone;
  bool released = false;
  switch (message) {
    case WM_LBUTTONDOWN:
      raw = kRawMouseLeftDown;
      code = kMouseCodeLeft;
      button = UIMouseButton::kLeft;
      break;
    case WM_LBUTTONUP:
      raw = kRawMouseLeftUp;
      code = kMouseCodeLeft;
      button = UIMouseButton::kLeft;
      released = true;
      break;
    case WM_RBUTTONDOWN:
      raw = kRawMouseRightDown;
      code = kMouseCodeRight;
      button = UIMouseButton::kRight;
      break;
    case WM_RBUTTONUP:
      raw = kRawMouseRightUp;
      code = kMouseCodeRight;
      button = UIMouseButton::kRight;
      released = true;
      break;
    case WM_MBUTTONDOWN:
      raw = kRawMouseMiddleDown;
      code = kMouseCodeMiddle;
      button = UIMouseButton::kMiddle;
      break;
    case WM_MBUTTONUP:
      raw = kRawMouseMiddleUp;
      code = kMouseCodeMiddle;
      button = UIMouseButton::kMiddle;
      released = true;
      break;
    case WM_MOUSEMOVE:
      // A move doubles as the state of the drag control: pressed while the left button is held,
      // released otherwise. No separate message starts or ends a drag.
      code = kMouseCodeLeftDrag;
      if (wParam & MK_LBUTTON) {
        raw = kRawMouseDrag;
      } else {
        raw = kRawMouseMove;
        released = true;
      }
      break;
    case WM_MOUSEWHEEL: {
      const int notches = HighWord(wParam) / WHEEL_DELTA;
      UIInputEvent wheel;
      wheel.control = kRawMouseWheel;
      wheel.x = x;
      wheel.y = y;
      wheel.wheel = static_cast<float>(notches);
      wheel.flags = modifiers;
      batch.push_back(wheel);
      const uint32_t wheelCode = notches > 0 ? kMouseCodeWheelForward : kMouseCodeWheelBackward;
      // The wheel has no up message, so each notch becomes a full press and release; a count of -2
      // gives two backward pairs. This branch returns early because the wheel has no button state
      // to record.
      for (int notch = 0; notch < std::abs(notches); ++notch) {
        input->MapDeviceCode(batch, kSlotMouse, wheelCode, 0, false, x, y, 1.0f);
        input->MapDeviceCode(batch, kSlotMouse, wheelCode, 0, true, x, y, 1.0f);
      }
      input->QueueBatch(std::move(batch));
      return 0;
    }
    default:
      return 0;  // double clicks and everything else
  }

  UIInputEvent event;
  event.control = raw;
  event.x = x;
  event.y = y;
  event.button = button;
  // Every up message and every move carries the release bit.
  event.flags = static_cast<uint8_t>(modifiers | ((released || message == WM_MOUSEMOVE) ? kInputRelease : 0));
  batch.push_back(event);
  // This function is static, so the button state is reached through the global sampler; without
  // one the events are still queued.
  if (g_MouseSampler != nullptr) g_MouseSampler->SetButton(code, released);
  input->MapDeviceCode(batch, kSlotMouse, code, 0, released, x, y, 1.0f);
  input->QueueBatch(std::move(batch));
  return 0;
}

void CWin32MouseSampler::SetButton(uint32_t code, bool released) {
  // The array holds codes 1 to 4 at indexes 0 to 3. Code 0 must stop here, since code - 1 would
  // wrap around to a huge index.
  if (code == 0 || code > 4) return;
  m_Buttons[code - 1] = !released;
}

float CWin32MouseSampler::GetValue(uint32_t code) {
  switch (code) {
    case kMouseCodeLeft:
    case kMouseCodeRight:
    case kMouseCodeMiddle:
      return m_Buttons[code - 1] ? 1.0f : 0.0f;
    case kMouseCodeMoveNegX:
    case kMouseCodeMovePosX:
    case kMouseCodeMoveNegY:
    case kMouseCodeMovePosY:
      return MotionValue(code, m_MotionX, m_MotionY);
    default:
      return 0.0f;  // the drag state and the wheel have no held value
  }
}

void CWin32MouseSampler::ReadCursorDelta(float& dx, float& dy) {
  const int32_t oldX = m_CursorX;
  const int32_t oldY = m_CursorY;
  plat::input::GetCursorClientPos(&m_CursorX, &m_CursorY);
  const int32_t diffX = m_CursorX - oldX;
  const int32_t diffY = m_CursorY - oldY;
  // The sum is kept for Poll, while dx and dy give the caller this read alone. Several reads may
  // therefore fall between two polls without losing movement.
  m_MoveX += diffX;
  m_MoveY += diffY;
  dx = static_cast<float>(diffX);
  dy = static_cast<float>(diffY);
  if (m_Recenter && plat::input::IsForeground()) RecenterCursor();
}

void CWin32MouseSampler::WarpCursor(int x, int y) {
  if (!plat::input::IsForeground()) return;
  plat::input::WarpCursorClientPos(x, y);
}

void CWin32MouseSampler::RecenterCursor() {
  const CInputEnvironment& environment = GetInputEnvironment();
  plat::input::WarpCursorClientPos(environment.GetScreenWidth() / 2, environment.GetScreenHeight() / 2);
  // Reading the position back makes the centre the new starting point. Without it the next
  // ReadCursorDelta would count the warp as the user's movement and cancel the real one.
  plat::input::GetCursorClientPos(&m_CursorX, &m_CursorY);
}

void CWin32MouseSampler::Poll(float /*elapsed*/) {
  float motionX = AxisMotion(m_MoveX, m_SensitivityX);
  float motionY = AxisMotion(m_MoveY, m_SensitivityY);

  const CInputEnvironment& environment = GetInputEnvironment();
  if (!environment.HasSoftwareCursor() || environment.IsSoftwareCursorActive()) {
    // With a pointer on screen the mouse moves the view only while a button
    // drags it, and the view follows the drag the other way.
    const bool dragging =
        m_Buttons[kMouseCodeLeft - 1] || m_Buttons[kMouseCodeRight - 1] || m_Buttons[kMouseCodeLeftDrag - 1];
    if (dragging) {
      motionX = -motionX;
      motionY = -motionY;
    } else {
      motionX = 0.0f;
      motionY = 0.0f;
    }
  }

  InputEventBatch batch;
  CInputMan* input = GetInputMan();
  for (uint32_t code = kMouseCodeMoveNegX; code <= kMouseCodeMovePosY; ++code) {
    // Compares the last poll's motion with the new one for each direction; wasOn doubles as the
    // release flag. Going from 0.3 to -0.3 in X presses kMouseCodeMoveNegX first and then releases
    // kMouseCodeMovePosX. A steady motion queues nothing.
    const bool wasOn = MotionValue(code, m_MotionX, m_MotionY) >= kMotionOn;
    const bool isOn = MotionValue(code, motionX, motionY) >= kMotionOn;
    if (wasOn != isOn && input != nullptr)
      input->MapDeviceCode(batch, kSlotMouse, code, 0, wasOn, 0.0f, 0.0f, 1.0f);
  }
  if (!batch.empty() && input != nullptr) input->QueueBatch(std::move(batch));

  // Stored only after the loop, which still needs the old values, and stored even without an input
  // manager. Clearing the sums makes a poll with no new movement read as zero motion, which
  // releases the held directions.
  m_MotionX = motionX;
  m_MotionY = motionY;
  m_MoveX = 0;
  m_MoveY = 0;
}
