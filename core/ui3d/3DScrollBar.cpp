/*
 * Turns mouse input into a position from 0 to 1 and poses the nub to show it. HandleInput starts
 * and ends a drag; in between, Animate reads the mouse and hands it to DragTo, which uses
 * ProjectPointer to measure the pointer along the track on the screen. m_PageDirection splits
 * drags in two: 0 follows the pointer, 1 or -1 pages towards it. SetPosition clamps, rounds to a
 * stop and poses the nub. AddChild reads the ends of the track when the "Nub" child arrives.
 */
#include "core/ui3d/3DScrollBar.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/math/Camera.h"
#include "core/math/Geometry.h"
#include "core/math/Orientation.h"
#include "core/ui3d/JointProperty.h"
#include "core/ui3d/UI3DHooks.h"

namespace {

constexpr const char* kSlide = "SlideMe";
// A held page press waits this long before it repeats, then repeats so often.
constexpr float kFirstRepeat = 0.3f;
constexpr float kRepeat = 0.06f;
// A pointer this far below the track's start is off the bar.
constexpr float kOffTrack = -0.1f;

void ScreenSize(int32_t& width, int32_t& height) {
  width = 640;
  height = 480;
  const UI3DHooks& hooks = GetUI3DHooks();
  if (hooks.screenSize != nullptr) hooks.screenSize(width, height);
}

}  // namespace

C3DScrollBar::C3DScrollBar(const char* name) : C3DUIContainer(name) {}

C3DScrollBar::~C3DScrollBar() = default;

void C3DScrollBar::ReadProperties(const char* properties, int32_t jointIndex) {
  C3DUIContainer::ReadProperties(properties, jointIndex);
  if (properties == nullptr) return;
  std::string value;
  m_Step = 0.1f;
  if (GetJointProperty(properties, "step_size", &value)) {
    const float step = std::strtof(value.c_str(), nullptr);
    if (step > 0.0f) m_Step = step;
  }
  // Read after step_size because SetStopPoints replaces the step: 5 stops give 0.25 whatever
  // step_size said.
  if (GetJointProperty(properties, "stop_points", &value)) {
    const int stops = std::atoi(value.c_str());
    if (stops >= 2) SetStopPoints(stops);
  }
  // The mere presence of the property turns snapping off; a count that is zero or not a number
  // leaves m_PageLines as it was.
  if (GetJointProperty(properties, "page_down_lines", &value)) {
    m_Snap = false;
    const int lines = std::atoi(value.c_str());
    if (lines > 0) m_PageLines = lines;
  } else {
    m_Snap = true;
  }
}

C3DUIElement* C3DScrollBar::AddChild(std::unique_ptr<C3DUIElement> child) {
  C3DUIElement* added = C3DUIContainer::AddChild(std::move(child));
  const UI3DHooks& hooks = GetUI3DHooks();
  if (added != nullptr && strcasecmp(added->GetName(), "Nub") == 0 && added->GetNode() != nullptr &&
      hooks.sequencePosition != nullptr) {
    C3DVector end, start;
    // Both ends must be read before either is stored, so a failed read leaves the old track whole.
    if (hooks.sequencePosition(added->GetNode(), kSlide, 1.0f, end) &&
        hooks.sequencePosition(added->GetNode(), kSlide, 0.0f, start)) {
      m_TrackEnd = end;
      m_TrackStart = start;
    }
    SetPosition(m_Position);
  }
  return added;
}

void C3DScrollBar::SetPosition(float position) {
  float p = std::clamp(position, 0.0f, 1.0f);
  if (m_StopPoints >= 2) {
    const float last = float(m_StopPoints - 1);
    // Rounds to the nearest stop, halves upwards: with 5 stops, 0.3 gives floor(1.2 + 0.5) / 4 =
    // 0.25.
    p = std::floor(last * p + 0.5f) / last;
  }
  m_Position = p;
  const UI3DHooks& hooks = GetUI3DHooks();
  C3DUIElement* nub = Part("Nub");
  if (nub != nullptr && nub->GetNode() != nullptr && hooks.holdSequence != nullptr)
    hooks.holdSequence(nub->GetNode(), kSlide, m_Position);
}

int C3DScrollBar::GetStop() const {
  if (m_StopPoints < 2) return 0;
  return std::min(int(std::floor(float(m_StopPoints - 1) * m_Position + 0.5f)), m_StopPoints - 1);
}

void C3DScrollBar::SetStop(int stop) {
  if (m_StopPoints >= 2) SetPosition(float(stop) / float(m_StopPoints - 1));
}

void C3DScrollBar::SetStopPoints(int count) {
  // Taken while the old count still holds. Going from 5 to 9 stops at position 0.5 keeps stop 2,
  // which moves the position to 0.25. A bar without stops reports 0 here, so with snap it returns
  // to the start.
  const int stop = GetStop();
  if (count < 2) {
    m_StopPoints = -1;
    m_Step = 0.1f;
    return;
  }
  m_StopPoints = count;
  m_Step = 1.0f / float(count - 1);
  if (m_Snap) SetStop(stop);
}

bool C3DScrollBar::HitTest(int32_t x, int32_t y) {
  return C3DUIElement::HitTest(x, y);
}

bool C3DScrollBar::ToScreen(const C3DVector& world, float out[2]) const {
  const CCamera* camera = C3DUIElement::GetCamera();
  if (camera == nullptr || camera->m_TanHalfFov == 0.0f) return false;
  const COrientation& o = camera->m_Orientation;
  const C3DVector d = world - o.position;
  const float ahead = d.Dot(o.rows[0]);
  if (ahead <= 0.0f) return false;
  // The pick ray's mapping run backwards: view coordinates, then pixels.
  const float view[2] = {-d.Dot(o.rows[1]) / ahead / camera->m_TanHalfFov,
                         -d.Dot(o.rows[2]) / ahead / camera->m_TanHalfFov};
  const float* viewport = m_Parent != nullptr ? m_Parent->GetViewport() : nullptr;
  if (viewport != nullptr) {
    const float w = viewport[3] - viewport[0], h = viewport[4] - viewport[1];
    out[0] = (view[0] * w + w) / 2.0f + viewport[0];
    out[1] = (view[1] * w + h) / 2.0f + viewport[1];
    return true;
  }
  int32_t width = 0, height = 0;
  ScreenSize(width, height);
  const float larger = float(std::max(width, height));
  // The larger side scales both axes, so pixels stay square: at 640 by 480, a view value of 0.5
  // gives x = (320 + 640) / 2 = 480 and y = (320 + 480) / 2 = 400.
  out[0] = (view[0] * larger + float(width)) / 2.0f;
  out[1] = (view[1] * larger + float(height)) / 2.0f;
  return true;
}

// Brings both track ends to the screen and measures there. The nub's frame is tried first, then
// that of the bar's own node. When the projection fails, closest is not written, so callers must
// test the result before using it.
float C3DScrollBar::ProjectPointer(int32_t x, int32_t y, float closest[2]) const {
  const UI3DHooks& hooks = GetUI3DHooks();
  if (hooks.worldTransform == nullptr) return -1.0f;
  COrientation frame;
  const C3DUIElement* nub = Part("Nub");
  const bool framed = (nub != nullptr && nub->GetNode() != nullptr &&
                       hooks.worldTransform(nub->GetNode(), true, frame)) ||
                      (m_Node != nullptr && hooks.worldTransform(m_Node, false, frame));
  float a[2], b[2];
  if (!framed || !ToScreen(frame.TransformPoint(m_TrackStart), a) || !ToScreen(frame.TransformPoint(m_TrackEnd), b))
    return -1.0f;
  if (a[0] == b[0] && a[1] == b[1]) return -1.0f;
  const C3DVector start(a[0], a[1], 0.0f), end(b[0], b[1], 0.0f), pointer(float(x), float(y), 0.0f);
  const C3DVector nearest = ClosestPointOnSegment2D(start, end, pointer);
  closest[0] = nearest.x;
  closest[1] = nearest.y;
  return LineParameter2D(start, end, pointer);
}

void C3DScrollBar::HandleInput(UIInputEvent* event) {
  UIEventView view;
  if (!ViewUIEvent(event, view)) return;
  const int32_t x = int32_t(view.x), y = int32_t(view.y);
  if (m_Dragging) {
    if (view.control == kUIMouseLeftRelease) {
      m_Dragging = false;
      DragTo(x, y, 0.0f);
    }
    return;
  }
  C3DUIElement* nub = Part("Nub");
  if (view.control != kUIMouseLeftPress || nub == nullptr) {
    C3DUIContainer::HandleInput(event);
    return;
  }
  m_PositionAtPress = m_Position;
  m_RepeatTimer = kFirstRepeat;
  if (nub->HitTest(x, y)) {
    m_PageDirection = 0;
    m_Dragging = true;
    return;
  }
  if (!HitTest(x, y)) {
    C3DUIContainer::HandleInput(event);
    return;
  }
  if (m_Snap) {
    m_PageDirection = 0;
    m_Dragging = true;
    return;
  }
  float closest[2];
  const float t = ProjectPointer(x, y, closest);
  if (t < kOffTrack) return;
  if (t > m_Position) {
    m_PageDirection = 1;
    SetPosition(m_Position + float(m_PageLines) * m_Step);
  } else if (t < m_Position) {
    m_PageDirection = -1;
    SetPosition(m_Position - float(m_PageLines) * m_Step);
  } else {
    m_PageDirection = 0;
  }
  m_Dragging = true;
}

void C3DScrollBar::DragTo(int32_t x, int32_t y, float dt) {
  float closest[2];
  const float t = ProjectPointer(x, y, closest);
  // Covers both the -1 of a failed projection and a pointer more than a tenth of the track before
  // its start; the position then holds. From -0.1 to 0 the value goes on, and SetPosition clamps
  // it to 0.
  if (t < kOffTrack) return;
  if (m_RepeatTimer > 0.0f) m_RepeatTimer -= dt;
  if (m_PageDirection != 0) {
    // Pages only while the pointer is still ahead in the direction of the press, so the nub halts
    // once it reaches or passes the pointer instead of swinging back. One call makes at most one
    // page, however large dt is.
    const bool due = m_RepeatTimer <= 0.0f && (m_PageDirection > 0 ? t > m_Position : t < m_Position);
    if (due && HitTest(x, y)) {
      SetPosition(m_Position + float(m_PageDirection * m_PageLines) * m_Step);
      m_RepeatTimer = kRepeat;
    }
    return;
  }
  int32_t width = 0, height = 0;
  ScreenSize(width, height);
  // closest lies on the track itself, so overshooting an end counts as distance too. On a screen
  // 640 pixels wide the limit is about 107 pixels.
  const float dx = float(x) - closest[0], dy = float(y) - closest[1];
  // A pointer pulled far off the track puts the nub back where it was.
  SetPosition(std::sqrt(dx * dx + dy * dy) <= float(width) / 6.0f ? t : m_PositionAtPress);
}

void C3DScrollBar::Animate(float dt) {
  // The base call is left out during a drag, so the step buttons wait until it ends.
  if (m_Dragging) {
    int32_t x = 0, y = 0;
    bool down = false;
    ReadUIMouse(x, y, down);
    DragTo(x, y, dt);
    return;
  }
  C3DUIContainer::Animate(dt);
  // One step per press of a step button.
  if (C3DUIElement* up = Part("IncButton"); up != nullptr && up->IsSelected()) {
    SetPosition(m_Position + m_Step);
    // The selection serves as the click; left set, it would step again in the next frame.
    up->SetSelected(false);
  }
  if (C3DUIElement* down = Part("DecButton"); down != nullptr && down->IsSelected()) {
    SetPosition(m_Position - m_Step);
    down->SetSelected(false);
  }
}
