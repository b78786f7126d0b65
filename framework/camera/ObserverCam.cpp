/*
 * Flies a camera by turning control values into a damped velocity and adding that to the view's
 * position. Update does nothing until SetView or SetActive has made the camera active. HandleInput
 * only stores the mode and a zoom rate; Update applies them in a fixed order: orientation,
 * movement, the followed node, and last the field of view, which depends on the final position.
 */
#include "framework/camera/ObserverCam.h"

#include <algorithm>
#include <cmath>

#include "framework/input/ControlInterface.h"
#include "framework/input/UIInputEvent.h"
#include "render/scene/LevelJoints.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/VisibilityNetwork.h"

namespace {

constexpr float kDefaultSpeed = 30.0f;
constexpr float kFastSpeed = 100.0f;
constexpr float kSlowSpeed = 3.0f;
constexpr float kTurnRate = 8.0f;
constexpr float kFovStep = 1.02f;

float Control(CControlInterface* controls, int32_t id) {
  return controls->GetControlValue(id);
}

C3DVector NodePosition(CMeshInstance* node) {
  return node->GetWorldTransform().position;
}

float NodeRadius(const CMeshInstance* node) {
  const CShadedMesh* mesh = node->m_pSourceMesh;
  return mesh != nullptr ? mesh->GetRadius() : 0.0f;
}

}  // namespace

// Resets velocity, follow offset and zoom, so nothing of an earlier placement carries over. With a
// zero offset, a camera placed directly in follow mode sits on the node itself until another mode
// has recorded an offset.
void CObserverCam::SetView(const float rotation[9], const float position[3], int32_t mode, float damping,
                           int) {
  SetMaxFov(kCamPi / 2.0f);
  SetMinFov(kCamPi / 8.0f);
  for (int row = 0; row < 3; ++row)
    m_View.m_Orientation.rows[row].Set(rotation[row * 3], rotation[row * 3 + 1], rotation[row * 3 + 2]);
  m_View.m_Orientation.position.Set(position[0], position[1], position[2]);
  m_Velocity = C3DVector();
  m_FollowOffset = C3DVector();
  m_Damping = damping;
  m_Mode = mode;
  m_FovFactor = 1.0f;
  m_FovRate = 1.0f;
  m_Active = true;
}

// The zoom controls set a rate that lasts until the negated id of either one sets it back to 1.
// Update multiplies the rate into the factor, so nothing zooms here.
void CObserverCam::HandleInput(const UIInputEvent& event) {
  using namespace ObserverControls;
  switch (event.control) {
    case kFovNarrow:
      m_FovRate = 1.0f / kFovStep;
      break;
    case kFovWiden:
      m_FovRate = kFovStep;
      break;
    case -kFovNarrow:
    case -kFovWiden:
      m_FovRate = 1.0f;
      break;
    case kNextMode:
      // Wraps from frame mode, 3, back to free look, 0.
      m_Mode = (m_Mode + 1) % 4;
      m_FovFactor = 1.0f;
      break;
    default:
      break;
  }
}

void CObserverCam::Update(const COrientation& target, float t, CControlInterface* controls, COctree*,
                          CMeshInstance* follow, void*) {
  using namespace ObserverControls;
  if (!m_Active) return;
  COrientation& view = m_View.m_Orientation;

  float speed = kDefaultSpeed;
  if (controls != nullptr) {
    if (Control(controls, kFast) > 0.0f)
      speed = kFastSpeed;
    else if (Control(controls, kSlow) > 0.0f)
      speed = kSlowSpeed;
  }

  if (m_Mode == kFreeLook) {
    if (controls != nullptr) {
      const float turn = Control(controls, kTurnRight) - Control(controls, kTurnLeft);
      const float pitch = Control(controls, kPitchUp) - Control(controls, kPitchDown);
      if (turn != 0.0f) view.RotateZ(turn * t * kTurnRate);
      if (pitch != 0.0f) view.RotateY(pitch * t * kTurnRate);
      view.LookAt(view.position + view.rows[0], true);
    }
  } else if (!target.IsIdentity(0.0f)) {
    // The other modes look at the target, also while a node is followed. The
    // game hands every camera an identity target, whose position is the
    // world origin; turning to it would swing the view away from the scene,
    // so an identity target leaves the view's direction alone.
    view.LookAt(target.position, true);
  }

  if (controls != nullptr) {
    struct Move {
      int32_t control;
      int axis;
      float sign;
    };
    static constexpr Move kMoves[] = {{kUp, 2, 1.0f},     {kDown, 2, -1.0f},   {kLeft, 1, 1.0f},
                                      {kRight, 1, -1.0f}, {kForward, 0, 1.0f}, {kBack, 0, -1.0f}};
    for (const Move& move : kMoves) {
      const float value = Control(controls, move.control);
      // The move goes along the view's own axes: a value of 1 at speed 30 over 0.02 seconds adds
      // 0.6 to the velocity.
      if (value != 0.0f) m_Velocity += view.rows[move.axis] * (move.sign * value * speed * t);
    }
  }

  m_Velocity *= (1.0f - t) * m_Damping;
  view.position += m_Velocity * t;

  // The other modes keep recording the offset to the node, so a switch to follow mode holds the
  // offset of that moment. In follow mode the position just integrated is overwritten.
  if (follow != nullptr) {
    const C3DVector nodePosition = NodePosition(follow);
    if (m_Mode == kFollow)
      view.position = nodePosition + m_FollowOffset;
    else
      m_FollowOffset = view.position - nodePosition;
  }

  if (m_Mode == kFrame && follow != nullptr) {
    m_FovFactor *= m_FovRate;
    const C3DVector d = NodePosition(follow) - view.position;
    // Estimates the distance without a square root: the largest component plus a quarter of the
    // other two. For (3, 4, 0) that gives 4.75, where the true length is 5.
    const float a[3] = {std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};
    const int largest = (a[0] >= a[1] && a[0] >= a[2]) ? 0 : (a[1] >= a[2] ? 1 : 2);
    const float distance = a[largest] + 0.25f * (a[0] + a[1] + a[2] - a[largest]);
    if (distance <= 0.0f) {
      m_View.SetFov(m_MaxFov);
    } else {
      m_View.SetFovFromLengths(distance, NodeRadius(follow) * m_FovFactor);
      m_View.SetFov(std::clamp(m_View.m_Fov, m_MinFov, m_MaxFov));
    }
  } else {
    m_View.SetFov(m_MaxFov);
  }
}
