#pragma once
// The camera a cut scene rides on a camera marker of its mesh: a view record
// that its own update never moves (the cut scene sets its view every tick),
// with the marker's field of view as its fixed, minimum and maximum field of
// view.
//
// Stands for the observer camera that the cut scene sets up until the
// level's cameras are merged: it keeps what the cut scene gives that camera
// (view, mode, damping, active flag, field-of-view limits).

#include <cstdint>

#include "core/math/Camera.h"

class CCutSceneCamera : public CCamera {
 public:
  void SetView(const COrientation& view, int32_t mode, float damping, int32_t flag) {
    m_Orientation = view;
    m_Mode = mode;
    m_Damping = damping;
    m_ViewFlag = flag;
  }

  bool m_Active = true;
  int32_t m_Mode = 0;
  float m_Damping = 0.0f;
  int32_t m_ViewFlag = 0;
  float m_MinFov = 0.0f;
  float m_MaxFov = 0.0f;
};
