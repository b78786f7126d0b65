/*
 * Keeps a scroll position from 0 to 1 and moves it by arrow clicks or by pressing the track.
 * HandleInput feeds the buttons and, while the track is held, sets the position from the mouse;
 * Tick then turns arrow clicks into steps and snaps the result to the step grid. The vertical bar
 * supplies the geometry: how far the knob travels, where it is drawn and which position a point
 * means.
 */
#include "ui/UIScrollBar.h"

#include <algorithm>
#include <cmath>

#include "ui/Sprite.h"
#include "ui/UIInputEvent.h"

CUIScrollBar::CUIScrollBar() {
  m_Enabled = 0;
}

CUIScrollBar::~CUIScrollBar() = default;

double CUIScrollBar::StepForTravel(int32_t travel) {
  return travel > 1 ? 1.0 / static_cast<double>(travel) : 1.0;
}

// A range of 4 gives steps of 0.25; zero or less falls back to the step for the knob's travel.
void CUIScrollBar::SetRange(int n) {
  m_Step = n > 0 ? 1.0 / static_cast<double>(n) : StepForTravel(m_Travel);
}

void CUIScrollBar::HandleInput(UIInputEvent* event) {
  if (event == nullptr) return;
  if (m_UpButton != nullptr) m_UpButton->HandleInput(event);
  if (m_DownButton != nullptr) m_DownButton->HandleInput(event);
  if (m_TrackButton != nullptr) m_TrackButton->HandleInput(event);
  if (m_TrackButton != nullptr && m_TrackButton->m_State == kUIDown)
    SetPositionFromPoint(static_cast<int>(std::trunc(event->x)), static_cast<int>(std::trunc(event->y)));
}

void CUIScrollBar::Tick(float milliseconds) {
  for (CUIButton* button : {m_UpButton.get(), m_DownButton.get(), m_TrackButton.get()}) {
    if (button != nullptr) button->Tick(milliseconds);
  }
  if (m_UpButton != nullptr && m_UpButton->IsClicked()) {
    m_Position = std::max(0.0, m_Position - m_Step);
    // Back to normal, so that one click moves the bar by one step.
    m_UpButton->m_State = kUINormal;
  }
  if (m_DownButton != nullptr && m_DownButton->IsClicked()) {
    m_Position = std::min(1.0, m_Position + m_Step);
    m_DownButton->m_State = kUINormal;
  }
  if (m_TrackButton != nullptr && m_TrackButton->IsClicked()) m_TrackButton->m_State = kUINormal;
  // Rounds to the nearest step: with a step of 0.25, 0.6 becomes trunc(2.4 + 0.5) = 2 steps, so
  // 0.5.
  if (m_Step > 0.0) m_Position = std::trunc(m_Position / m_Step + 0.5) * m_Step;
}

CUIVertScrollBar::CUIVertScrollBar(int x, int y, CSprite* downArrow, CSprite* upArrow, CSprite* track,
                                   CSprite* knob, SoundId rolloverSound, SoundId clickSound, int steps) {
  m_X = x;
  m_Y = y;
  m_TrackSprite = track;
  m_KnobSprite = knob;
  if (track != nullptr) {
    track->m_PosX = static_cast<float>(x);
    track->m_PosY = static_cast<float>(y);
    int32_t bounds[4];
    if (track->GetBounds(bounds))
      m_Travel = bounds[3] - bounds[1] - (knob != nullptr ? knob->GetHeight() : 0);
  }
  // Five steps make four intervals of 0.25.
  if (steps > 1) {
    m_Step = 1.0 / static_cast<double>(steps - 1);
  } else {
    m_Step = m_Travel > 1 ? 1.0 / static_cast<double>(m_Travel - 1) : 1.0;
  }
  m_Position = 0.0;
  if (knob != nullptr) {
    knob->m_PosX = static_cast<float>(x);
    knob->m_PosY = static_cast<float>(y);
    knob->m_Looping = 0;
    knob->m_Playing = 0;
  }
  if (upArrow != nullptr)
    m_UpButton = std::make_unique<CUIButton>(3, upArrow, x, y, -1, clickSound, rolloverSound);
  if (track != nullptr)
    m_TrackButton = std::make_unique<CUIButton>(2, track, x, y, -1, clickSound, rolloverSound);
  if (downArrow != nullptr)
    m_DownButton = std::make_unique<CUIButton>(3, downArrow, x, y, -1, clickSound, rolloverSound);
}

void CUIVertScrollBar::Draw(UISurface* surface, int x, int y) {
  for (CUIButton* button : {m_TrackButton.get(), m_DownButton.get(), m_UpButton.get()}) {
    if (button != nullptr) button->Draw(surface, x, y);
  }
  if (m_KnobSprite == nullptr || m_TrackSprite == nullptr) return;
  int32_t bounds[4];
  if (!m_TrackSprite->GetBounds(bounds)) return;
  m_KnobSprite->m_PosX = static_cast<float>(bounds[0]);
  // The travel leaves out the knob's height, so at position 1 the knob ends at the track's bottom.
  m_KnobSprite->m_PosY = static_cast<float>(bounds[1] + static_cast<int32_t>(m_Position * m_Travel));
  m_KnobSprite->Draw(surface, x, y);
}

// The knob's middle goes to the point. With a track from 100 to 200 and a knob 20 high the travel
// is 80: y 150 gives (150 - 110) / 80 = 0.5, while up to 110 gives 0 and from 190 on gives 1.
void CUIVertScrollBar::SetPositionFromPoint(int, int y) {
  if (m_TrackSprite == nullptr) return;
  int32_t b[4];
  if (!m_TrackSprite->GetBounds(b)) return;
  const int32_t half = (m_KnobSprite != nullptr ? m_KnobSprite->GetHeight() : 0) / 2;
  if (y <= b[1] + half) {
    m_Position = 0.0;
  } else if (y >= b[3] - half) {
    m_Position = 1.0;
  } else if (m_Travel > 1) {
    m_Position = std::clamp(static_cast<double>(y - (b[1] + half)) / m_Travel, 0.0, 1.0);
  }
}
