#pragma once
// A scroll bar of a 3D screen: its position (0..1) shows as the child part
// "Nub" posed along its own "SlideMe" sequence (the first frame is 0, the
// last 1). The step buttons "IncButton" and "DecButton" move it by a step;
// the nub drags; a press on the track either makes the nub follow the
// pointer (snap) or pages towards it, repeating while held. A bar may snap
// to a number of stop points.

#include <cstdint>
#include <memory>

#include "core/math/3DVector.h"
#include "core/ui3d/3DUIContainer.h"

class C3DScrollBar : public C3DUIContainer {
 public:
  explicit C3DScrollBar(const char* name = "");
  ~C3DScrollBar() override;

  const char* GetTypeName() const override { return "Scroll Bar"; }
  // "step_size", "stop_points", "page_down_lines".
  void ReadProperties(const char* properties, int32_t jointIndex) override;
  // A pick of the bar's collision node.
  bool HitTest(int32_t x, int32_t y) override;
  // While a drag lasts the bar takes every event; a press on the nub or the
  // track starts one.
  void HandleInput(UIInputEvent* event) override;
  // Follows the pointer while dragging; otherwise the step buttons' clicks.
  void Animate(float dt) override;
  // The nub's track is read from its "SlideMe" sequence.
  C3DUIElement* AddChild(std::unique_ptr<C3DUIElement> child) override;

  // Clamped to 0..1 and, with stop points, to the nearest stop.
  void SetPosition(float position);
  float GetPosition() const { return m_Position; }
  // 0 without stop points.
  int GetStop() const;
  void SetStop(int stop);
  // Fewer than 2 makes the bar continuous; with snap the stop index stays.
  void SetStopPoints(int count);
  int GetStopPoints() const { return m_StopPoints; }
  float GetStep() const { return m_Step; }
  void SetStep(float step) { m_Step = step; }
  void SetSnap(bool snap) { m_Snap = snap; }
  bool GetSnap() const { return m_Snap; }
  void SetPageLines(int lines) { m_PageLines = lines; }
  int GetPageLines() const { return m_PageLines; }
  bool IsDragging() const { return m_Dragging; }
  const C3DVector& GetTrackStart() const { return m_TrackStart; }
  const C3DVector& GetTrackEnd() const { return m_TrackEnd; }

  // The pointer's place along the track as the screen shows it (0 at the
  // start, 1 at the end, not clamped), and the nearest track point in
  // pixels; -1 without a camera or a track that shows as a point.
  float ProjectPointer(int32_t x, int32_t y, float closest[2]) const;
  // One step of a drag towards the pointer.
  void DragTo(int32_t x, int32_t y, float dt);

 private:
  C3DUIElement* Part(const char* name) const { return GetChild(FindChildIndex(name)); }
  // A point of the nub's parent frame in screen pixels; false behind the
  // camera.
  bool ToScreen(const C3DVector& world, float out[2]) const;

  C3DVector m_TrackStart;
  C3DVector m_TrackEnd;
  int m_StopPoints = -1;
  float m_Step = 0.1f;
  float m_Position = 0.0f;
  bool m_Dragging = false;
  float m_PositionAtPress = -1.0f;
  bool m_Snap = true;
  int m_PageLines = 1;
  float m_RepeatTimer = -1.0f;
  int m_PageDirection = 0;
};
