/*
 * Turns device codes into queued control events and keeps a mouse position clipped to the screen.
 * MapDeviceCode fills a batch from the binding table and QueueBatch stores it; GetEvents then
 * copies batches from the front of the queue, and ClearEvents removes just those, so the two
 * belong together in each tick. Held values take another path: GetControlValue asks the samplers
 * directly and uses the settings' bindings, not m_Bindings. The samplers exist only after Init,
 * and until then the mouse queries give zeros.
 */
#include "framework/input/InputMan.h"

#include <algorithm>
#include <new>
#include <utility>

#include "framework/input/InputEnvironment.h"
#include "framework/input/Win32JoystickSampler.h"
#include "framework/input/Win32KeyboardSampler.h"
#include "framework/input/Win32MouseSampler.h"

namespace {

CInputMan* g_InputMan = nullptr;

}  // namespace

CInputMan* GetInputMan() {
  return g_InputMan;
}

CInputMan::CInputMan() {
  g_InputMan = this;
}

CInputMan::~CInputMan() {
  for (CDeviceSampler*& sampler : m_Samplers) {
    delete sampler;
    sampler = nullptr;
  }
  m_Events.clear();
  m_Bindings.clear();
  // A manager created later may have taken over the global pointer, and it must stay registered
  // when this one goes.
  if (g_InputMan == this) g_InputMan = nullptr;
}

void CInputMan::Init(void* instance, void* window) {
  m_Instance = instance;
  m_Window = window;
  // A second Init would leave two hooks and two timers behind.
  for (CDeviceSampler*& sampler : m_Samplers) {
    delete sampler;
    sampler = nullptr;
  }
  // A failed allocation leaves the slot null, as do the slots not filled here, so every use of a
  // sampler checks for null first.
  m_Samplers[kSlotKeyboard] = new (std::nothrow) CWin32KeyboardSampler();
  m_Samplers[kSlotMouse] = new (std::nothrow) CWin32MouseSampler();
  m_Samplers[kSlotJoystick1] = new (std::nothrow) CWin32JoystickSampler(0);
  m_Samplers[kSlotJoystick2] = new (std::nothrow) CWin32JoystickSampler(1);
}

CWin32MouseSampler* CInputMan::MouseSampler() const {
  // The unchecked cast holds because only Init fills this slot, and with this type.
  return static_cast<CWin32MouseSampler*>(m_Samplers[kSlotMouse]);
}

void CInputMan::Update(float elapsed) {
  UpdateMousePosition();
  for (uint32_t slot = 1; slot < kDeviceSlotCount; ++slot) {
    if (m_Samplers[slot] != nullptr) m_Samplers[slot]->Poll(elapsed);
  }
}

namespace {

// A press: a positive control without the release bit (moves carry it).
bool IsPress(const UIInputEvent& event) {
  return event.control > 0 && (event.flags & kInputRelease) == 0;
}

// Whether the batch lets go of a control pressed by an event in
// [first, last).
bool ReleasesAnyOf(const InputEventBatch& batch, const UIInputEvent* first, const UIInputEvent* last) {
  for (const UIInputEvent& event : batch) {
    if (event.control >= 0 || (event.flags & kInputRelease) == 0) continue;
    for (const UIInputEvent* pressed = first; pressed != last; ++pressed)
      if (IsPress(*pressed) && pressed->control == -event.control) return true;
  }
  return false;
}

}  // namespace

void CInputMan::GetEvents(std::vector<UIInputEvent>& events) {
  // A press and its release that arrive between the same two ticks are a
  // click: the release, and everything after it, waits for the next tick,
  // so that whoever looks at the pressed state in between (a button held
  // down, a mode a key enters) sees it once.
  const size_t start = events.size();
  // Counting restarts at the front of the queue, so a second GetEvents without a ClearEvents hands
  // out the same batches again.
  m_Delivered = 0;
  for (const InputEventBatch& batch : m_Events) {
    // With the batches [+5], [-5], [+7] queued, this tick gets +5 and the next gets -5 and +7.
    // Only events from this call count as presses, hence the start offset, and the pointers are
    // taken anew each round because the insert may move the vector's storage. A press and release
    // inside one batch are not split.
    if (m_Delivered > 0 && ReleasesAnyOf(batch, events.data() + start, events.data() + events.size())) break;
    events.insert(events.end(), batch.begin(), batch.end());
    ++m_Delivered;
  }
}

void CInputMan::ClearEvents() {
  // Only what GetEvents handed out; without a GetEvents since the last
  // clear, everything.
  if (m_Delivered == kAllBatches || m_Delivered >= m_Events.size()) {
    m_Events.clear();
  } else {
    // Batches held back, or queued since GetEvents, stay at the front for the next tick.
    for (size_t i = 0; i < m_Delivered; ++i) m_Events.pop_front();
  }
  // From here a second ClearEvents without a GetEvents between them empties the queue, held-back
  // releases included.
  m_Delivered = kAllBatches;
}

void CInputMan::QueueBatch(InputEventBatch batch) {
  if (!batch.empty()) m_Events.push_back(std::move(batch));
}

void CInputMan::AddBinding(uint32_t slot, uint32_t code, uint32_t control) {
  InputBinding binding;
  binding.slot = slot;
  binding.code = code;
  binding.control = control;
  // Duplicates are kept, so a binding added twice reports its control twice for each code.
  m_Bindings.push_back(binding);
}

void CInputMan::MapDeviceCode(InputEventBatch& batch, uint32_t slot, uint32_t code, uint8_t modifiers,
                              bool released, float x, float y, float value) {
  for (const InputBinding& binding : m_Bindings) {
    if (binding.slot != slot || binding.code != code) continue;
    UIInputEvent event;
    event.reference = nullptr;
    // A release of control 12 becomes -12 with the release bit set; ReleasesAnyOf needs both signs
    // of a release to match it with its press.
    event.control = released ? -static_cast<int32_t>(binding.control) : static_cast<int32_t>(binding.control);
    event.x = x;
    event.y = y;
    event.value = value;
    event.flags = static_cast<uint8_t>(modifiers | (released ? kInputRelease : 0));
    batch.push_back(event);
  }
}

float CInputMan::GetControlValue(int32_t control) {
  if (control < 0) return 0.0f;
  // Starting from zero means a negative device value never shows: the result is 0 or more.
  float best = 0.0f;
  for (uint32_t slot = 1; slot < kDeviceSlotCount; ++slot) {
    if (m_Samplers[slot] == nullptr) continue;
    const uint32_t code = GetBoundCode(slot, static_cast<uint32_t>(control));
    if (code != 0) best = std::max(best, m_Samplers[slot]->GetValue(code));
  }
  return best;
}

void CInputMan::UpdateMousePosition() {
  CWin32MouseSampler* mouse = MouseSampler();
  if (mouse == nullptr) return;
  float dx = 0.0f;
  float dy = 0.0f;
  mouse->ReadCursorDelta(dx, dy);
  m_MousePos[0] += dx * m_MoveScale[0];
  m_MousePos[1] += dy * m_MoveScale[1];

  const CInputEnvironment& environment = GetInputEnvironment();
  const float width = static_cast<float>(environment.GetScreenWidth());
  const float height = static_cast<float>(environment.GetScreenHeight());
  // The clip rectangle is in fractions of the screen: a maximum of 0.5 on a width of 800 stops x
  // at 400. The maximum is tested last, so it wins if the two bounds cross.
  if (m_MousePos[0] < m_ClipMin[0] * width) m_MousePos[0] = m_ClipMin[0] * width;
  if (m_MousePos[1] < m_ClipMin[1] * height) m_MousePos[1] = m_ClipMin[1] * height;
  if (m_MousePos[0] >= m_ClipMax[0] * width) m_MousePos[0] = m_ClipMax[0] * width;
  if (m_MousePos[1] >= m_ClipMax[1] * height) m_MousePos[1] = m_ClipMax[1] * height;
}

void CInputMan::GetMousePosition(int32_t& x, int32_t& y) {
  CWin32MouseSampler* mouse = MouseSampler();
  if (mouse == nullptr) {
    x = 0;
    y = 0;
    return;
  }
  UpdateMousePosition();
  // Without recentring the sampler's cursor coordinates replace the summed position, so the
  // clipping just done does not limit the result. With recentring the clipped sum is the answer,
  // its fraction cut off.
  if (!mouse->IsRecenter()) {
    x = mouse->GetCursorX();
    y = mouse->GetCursorY();
    m_MousePos[0] = static_cast<float>(x);
    m_MousePos[1] = static_cast<float>(y);
  } else {
    x = static_cast<int32_t>(m_MousePos[0]);
    y = static_cast<int32_t>(m_MousePos[1]);
  }
}

void CInputMan::GetMousePositionNormalized(float& x, float& y) {
  int32_t px = 0;
  int32_t py = 0;
  GetMousePosition(px, py);
  const CInputEnvironment& environment = GetInputEnvironment();
  const int width = environment.GetScreenWidth();
  const int height = environment.GetScreenHeight();
  // Without a screen size there is nothing to divide by, so the answer is the origin.
  if (width == 0 || height == 0) {
    x = 0.0f;
    y = 0.0f;
    return;
  }
  x = static_cast<float>(px) / static_cast<float>(width);
  y = static_cast<float>(py) / static_cast<float>(height);
}

void CInputMan::ScreenToView(float& viewX, float& viewY, int32_t x, int32_t y) const {
  const CInputEnvironment& environment = GetInputEnvironment();
  const int width = environment.GetScreenWidth();
  const int height = environment.GetScreenHeight();
  const int larger = std::max(width, height);
  if (larger == 0) {
    viewX = 0.0f;
    viewY = 0.0f;
    return;
  }
  // Both axes are divided by the larger side, which keeps the aspect ratio, and the screen centre
  // maps to 0. On 800 by 600, x = 800 gives 1.0 and y = 600 gives 0.75.
  viewX = static_cast<float>(2 * x - width) / static_cast<float>(larger);
  viewY = static_cast<float>(2 * y - height) / static_cast<float>(larger);
}

void CInputMan::SetMouseClipRect(const float minimum[2], const float maximum[2]) {
  m_ClipMin[0] = minimum[0];
  m_ClipMin[1] = minimum[1];
  m_ClipMax[0] = maximum[0];
  m_ClipMax[1] = maximum[1];
}

bool CInputMan::IsControlActive(uint32_t mouseCode) {
  CWin32MouseSampler* mouse = MouseSampler();
  // Takes a mouse code, not a bound control, so the bindings play no part.
  return mouse != nullptr && mouse->GetValue(mouseCode) != 0.0f;
}

void CInputMan::GetMoveAxes(float& x, float& y) {
  CWin32MouseSampler* mouse = MouseSampler();
  if (mouse == nullptr) {
    x = 0.0f;
    y = 0.0f;
    return;
  }
  x = mouse->GetValue(kMouseCodeMovePosX) - mouse->GetValue(kMouseCodeMoveNegX);
  // The operands are swapped compared with x, so movement along positive Y gives a negative y;
  // equal opposite values cancel out.
  y = mouse->GetValue(kMouseCodeMoveNegY) - mouse->GetValue(kMouseCodeMovePosY);
}

void CInputMan::SetMouseSensitivityX(float sensitivity) {
  // Without a mouse sampler the value is dropped, not kept for a later Init; the two setters below
  // behave alike.
  if (CWin32MouseSampler* mouse = MouseSampler()) mouse->SetSensitivityX(sensitivity);
}

void CInputMan::SetMouseSensitivityY(float sensitivity) {
  if (CWin32MouseSampler* mouse = MouseSampler()) mouse->SetSensitivityY(sensitivity);
}

void CInputMan::SetMouseRecenter(bool on) {
  if (CWin32MouseSampler* mouse = MouseSampler()) mouse->SetRecenter(on);
}
