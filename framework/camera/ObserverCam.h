#pragma once
// The free camera: flies with a damped velocity under bound controls, can
// follow a scene node at a fixed offset and can frame a node by narrowing
// its field of view. Levels use one as their default camera, and cut scenes
// drive one along their camera node.

#include "framework/camera/GenericCam.h"

// Control ids the observer camera reads (the settings' action indexes).
namespace ObserverControls {
inline constexpr int32_t kFovNarrow = 15;
inline constexpr int32_t kFovWiden = 16;
inline constexpr int32_t kNextMode = 18;
inline constexpr int32_t kUp = 21;
inline constexpr int32_t kDown = 22;
inline constexpr int32_t kLeft = 23;
inline constexpr int32_t kRight = 24;
inline constexpr int32_t kFast = 36;
inline constexpr int32_t kForward = 37;
inline constexpr int32_t kBack = 38;
inline constexpr int32_t kSlow = 40;
inline constexpr int32_t kPitchUp = 44;
inline constexpr int32_t kPitchDown = 45;
inline constexpr int32_t kTurnLeft = 46;
inline constexpr int32_t kTurnRight = 47;
}  // namespace ObserverControls

class CObserverCam : public CGenericCam {
 public:
  enum Mode : int32_t { kFreeLook = 0, kLookAt = 1, kFollow = 2, kFrame = 3 };

  CObserverCam() = default;

  // Places the camera (rotation rows, position), chooses its mode and
  // damping and makes it active. The flag is not read.
  void SetView(const float rotation[9], const float position[3], int32_t mode, float damping, int flag);
  void SetActive(bool active) { m_Active = active; }

  void HandleInput(const UIInputEvent& event) override;
  void Update(const COrientation& target, float seconds, CControlInterface* controls, COctree* octree,
              CMeshInstance* follow, void* unused) override;
  int Query() override { return 0; }

  C3DVector m_Velocity;
  bool m_Active = false;
  float m_Damping = 0.0f;
  int32_t m_Mode = kFreeLook;
  float m_FovFactor = 1.0f;
  float m_FovRate = 1.0f;
  C3DVector m_FollowOffset;
};
