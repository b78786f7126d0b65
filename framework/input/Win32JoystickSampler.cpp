#include "framework/input/Win32JoystickSampler.h"

#include <algorithm>
#include <mutex>

#include "core/diag/DebugLog.h"
#include "framework/input/InputMan.h"
#include "platform/input/MultimediaTimer.h"

namespace {

using plat::input::JoystickCaps;
using plat::input::JoystickReading;

struct JoystickTableEntry {
  uint32_t slot;
  uint32_t id;
};
const JoystickTableEntry kJoystickTable[2] = {{kSlotJoystick1, plat::input::JOYSTICKID1},
                                              {kSlotJoystick2, plat::input::JOYSTICKID2}};

// The one joystick lock: it guards both slots, their queues and their
// previous readings, and the timer id, between the timer's thread and the
// main thread.
std::mutex g_JoystickLock;
CWin32JoystickSampler* g_JoystickSamplers[2] = {nullptr, nullptr};
uint32_t g_JoystickTimer = 0;

constexpr uint32_t kTimerPeriodMs = 20;
constexpr uint32_t kTimerResolutionMs = 5;
constexpr float kAxisOn = 0.5f;
constexpr float kAxisMaxValue = 0.99f;

// Where each axis keeps its range and position, and the capability flag that
// says it exists (0: always there).
struct AxisFields {
  uint32_t JoystickCaps::*minimum;
  uint32_t JoystickCaps::*maximum;
  uint32_t JoystickReading::*position;
  uint32_t flag;
};
const AxisFields kAxes[6] = {
    {&JoystickCaps::Xmin, &JoystickCaps::Xmax, &JoystickReading::Xpos, 0},
    {&JoystickCaps::Ymin, &JoystickCaps::Ymax, &JoystickReading::Ypos, 0},
    {&JoystickCaps::Zmin, &JoystickCaps::Zmax, &JoystickReading::Zpos, plat::input::JOYCAPS_HASZ},
    {&JoystickCaps::Rmin, &JoystickCaps::Rmax, &JoystickReading::Rpos, plat::input::JOYCAPS_HASR},
    {&JoystickCaps::Umin, &JoystickCaps::Umax, &JoystickReading::Upos, plat::input::JOYCAPS_HASU},
    {&JoystickCaps::Vmin, &JoystickCaps::Vmax, &JoystickReading::Vpos, plat::input::JOYCAPS_HASV},
};

// The reading of a joystick at rest: no button, every axis in the middle of
// its range (32768 on 0..65535).
JoystickReading RestReading(const JoystickCaps& caps) {
  JoystickReading rest;
  for (const AxisFields& fields : kAxes) {
    const uint64_t minimum = caps.*fields.minimum;
    const uint64_t maximum = caps.*fields.maximum;
    rest.*fields.position =
        static_cast<uint32_t>(maximum > minimum ? minimum + (maximum - minimum + 1) / 2 : minimum);
  }
  return rest;
}

uint32_t ButtonCount(const JoystickCaps& caps) {
  return std::min<uint32_t>(caps.NumButtons, 32);
}

}  // namespace

float JoystickAxisValue(uint32_t code, const JoystickReading& reading, const JoystickCaps& caps) {
  if (code < kJoystickFirstAxisCode || code > kJoystickLastAxisCode) return 0.0f;
  const uint32_t axis = (code - kJoystickFirstAxisCode) / 2;
  const bool towardMax = ((code - kJoystickFirstAxisCode) & 1) != 0;
  const AxisFields& fields = kAxes[axis];
  // Z, R, U and V count only on joysticks that have them.
  if (fields.flag != 0 && !(caps.Caps & fields.flag)) return 0.0f;
  const uint32_t minimum = caps.*fields.minimum;
  const uint32_t maximum = caps.*fields.maximum;
  const uint32_t position = reading.*fields.position;
  // An axis without a range has no direction to be deflected in; dividing by
  // its empty span would give infinities or NaNs.
  if (maximum <= minimum) return 0.0f;
  const double lo = minimum;
  const double hi = maximum;
  const double pos = position;
  double value = 0.0;
  if (towardMax) {
    const double threshold = lo + 0.504 * (hi - lo);
    if (pos < threshold) return 0.0f;
    value = (pos - threshold) / (hi - threshold);
  } else {
    const double threshold = lo + 0.496 * (hi - lo);
    if (pos > threshold) return 0.0f;
    value = (pos - threshold) / (lo - threshold);
  }
  return static_cast<float>(std::min(value, static_cast<double>(kAxisMaxValue)));
}

bool IsJoystickPresent(uint32_t slot) {
  for (const JoystickTableEntry& entry : kJoystickTable) {
    if (entry.slot == slot) {
      JoystickReading reading;
      return plat::input::JoyGetPosEx(entry.id, &reading);
    }
  }
  return false;
}

bool IsAnyJoystickPresent() {
  return IsJoystickPresent(kSlotJoystick1) || IsJoystickPresent(kSlotJoystick2);
}

uint32_t GetJoystickTimerId() {
  std::lock_guard<std::mutex> guard(g_JoystickLock);
  return g_JoystickTimer;
}

CWin32JoystickSampler::CWin32JoystickSampler(uint32_t index) : m_Index(index < 2 ? index : 1) {
  plat::input::StartJoysticks();
  m_Queue.reserve(20);
  m_Present = IsJoystickPresent(GetDeviceSlot());
  plat::input::JoyGetDevCaps(kJoystickTable[m_Index].id, &m_Caps);
  // Until the first reading arrives the joystick counts as at rest: a zeroed
  // reading would put every axis at its minimum, a full deflection that
  // stays for good when the timer cannot start.
  m_Previous = RestReading(m_Caps);

  std::lock_guard<std::mutex> guard(g_JoystickLock);
  g_JoystickSamplers[m_Index] = this;
  if (g_JoystickTimer == 0 && IsAnyJoystickPresent()) {
    g_JoystickTimer = plat::input::TimeSetEvent(kTimerPeriodMs, kTimerResolutionMs, &JoystickTimerProc, 0);
    if (g_JoystickTimer == 0) DebugPrintf("CWin32JoystickSampler: Could not start the joystick timer!\n");
  }
}

CWin32JoystickSampler::~CWin32JoystickSampler() {
  uint32_t timer = 0;
  {
    std::lock_guard<std::mutex> guard(g_JoystickLock);
    if (g_JoystickSamplers[m_Index] == this) g_JoystickSamplers[m_Index] = nullptr;
    if (g_JoystickSamplers[0] == nullptr && g_JoystickSamplers[1] == nullptr) {
      timer = g_JoystickTimer;
      g_JoystickTimer = 0;
    }
  }
  // Outside the lock: stopping waits for a running pass, which takes the lock.
  if (timer != 0) plat::input::TimeKillEvent(timer);
}

uint32_t CWin32JoystickSampler::GetDeviceSlot() const {
  return kJoystickTable[m_Index].slot;
}

void CWin32JoystickSampler::QueueTransition(uint32_t code, bool released, float /*value*/) {
  m_Queue.push_back(released ? -static_cast<int32_t>(code) : static_cast<int32_t>(code));
}

void CWin32JoystickSampler::TakeReading(const JoystickReading& reading) {
  const uint32_t buttons = ButtonCount(m_Caps);
  for (uint32_t b = 0; b < buttons; ++b) {
    const uint32_t bit = 1u << b;
    const bool was = (m_Previous.Buttons & bit) != 0;
    const bool now = (reading.Buttons & bit) != 0;
    if (was != now) QueueTransition(b + 1, was, 1.0f);
  }
  for (uint32_t code = kJoystickFirstAxisCode; code <= kJoystickLastAxisCode; ++code) {
    const bool was = JoystickAxisValue(code, m_Previous, m_Caps) >= kAxisOn;
    const bool now = JoystickAxisValue(code, reading, m_Caps) >= kAxisOn;
    if (was != now) QueueTransition(code, was, 1.0f);
  }
  m_Previous = reading;
}

void JoystickTimerProc(uint32_t /*timerId*/, uintptr_t /*user*/) {
  if (plat::input::JoyGetNumDevs() == 0) return;
  std::lock_guard<std::mutex> guard(g_JoystickLock);
  for (uint32_t index = 0; index < 2; ++index) {
    CWin32JoystickSampler* sampler = g_JoystickSamplers[index];
    if (sampler == nullptr) continue;
    JoystickReading reading;
    if (plat::input::JoyGetPosEx(kJoystickTable[index].id, &reading)) {
      sampler->TakeReading(reading);
    } else {
      // A joystick that stops answering (unplugged) lets go of everything it
      // held, so no control stays pressed; its next answer is compared with
      // the rest position.
      sampler->TakeReading(RestReading(sampler->m_Caps));
    }
  }
}

void CWin32JoystickSampler::Poll(float /*elapsed*/) {
  // The poll's copy of the queue is kept from poll to poll.
  std::vector<int32_t>& codes = m_PollCodes;
  {
    std::lock_guard<std::mutex> guard(g_JoystickLock);
    codes.assign(m_Queue.begin(), m_Queue.end());
    m_Queue.clear();
  }
  CInputMan* input = GetInputMan();
  if (input == nullptr) return;
  for (int32_t code : codes) {
    InputEventBatch batch;
    const bool released = code < 0;
    const uint32_t device = static_cast<uint32_t>(released ? -code : code);
    input->MapDeviceCode(batch, GetDeviceSlot(), device, 0, released, 0.0f, 0.0f, 1.0f);
    if (!batch.empty()) input->QueueBatch(std::move(batch));
  }
}

float CWin32JoystickSampler::GetValue(uint32_t code) {
  if (!m_Present) return 0.0f;
  std::lock_guard<std::mutex> guard(g_JoystickLock);
  // Code 0 names no button (it would ask for bit -1).
  if (code >= 1 && code <= 32) return (m_Previous.Buttons & (1u << (code - 1))) != 0 ? 1.0f : 0.0f;
  return JoystickAxisValue(code, m_Previous, m_Caps);
}
