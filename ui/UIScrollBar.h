#pragma once
// A scroll bar: a track with a knob and two arrow buttons that keeps a
// position between 0 (top) and 1 (bottom) on a grid of steps.

#include <cstdint>
#include <memory>

#include "sound/ActiveSoundDesc.h"
#include "ui/UIButton.h"
#include "ui/UIElement.h"

class CSprite;

class CUIScrollBar : public CUIElement {
 public:
  CUIScrollBar();
  ~CUIScrollBar() override;

  void HandleInput(UIInputEvent* event) override;
  void Tick(float milliseconds) override;
  // Moves the knob to the point on the track.
  virtual void SetPositionFromPoint(int x, int y) = 0;

  double GetPosition() const { return m_Position; }
  void SetPosition(double position) { m_Position = position; }
  // The step of one arrow click: 1 / n of the range.
  void SetRange(int n);
  double GetStep() const { return m_Step; }
  int32_t GetTravel() const { return m_Travel; }

  int32_t m_X = 0;
  int32_t m_Y = 0;
  CSprite* m_KnobSprite = nullptr;
  CSprite* m_TrackSprite = nullptr;
  std::unique_ptr<CUIButton> m_DownButton;
  std::unique_ptr<CUIButton> m_UpButton;
  std::unique_ptr<CUIButton> m_TrackButton;

 protected:
  // The step for a travel: a knob that cannot move (one pixel or less) has
  // a single step, not a division by zero.
  static double StepForTravel(int32_t travel);

  int32_t m_Travel = 0;
  double m_Position = 0.0;
  double m_Step = 1.0;
};

class CUIVertScrollBar : public CUIScrollBar {
 public:
  // The track sprite carries the bar's place; steps above 1 divide the
  // range into steps - 1 intervals, else one per pixel of travel.
  CUIVertScrollBar(int x, int y, CSprite* downArrow, CSprite* upArrow, CSprite* track, CSprite* knob,
                   SoundId rolloverSound, SoundId clickSound, int steps);

  void Draw(UISurface* surface, int x, int y) override;
  void SetPositionFromPoint(int x, int y) override;
};
