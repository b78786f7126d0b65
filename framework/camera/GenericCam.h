#pragma once
// The base of every camera: a world object that owns a view record and
// steers it. The level's current camera gets Update once per tick and every
// input event of the tick through HandleInput; the enabled flag decides
// whether the level's camera cycling stops at it.

#include <cstdint>

#include "core/math/Camera.h"
#include "framework/world/GameObject.h"

class CControlInterface;
class COctree;
class CMeshInstance;
struct UIInputEvent;

inline constexpr float kCamPi = 3.14159265f;

class CGenericCam : public CGameObject, public CControllableObject {
 public:
  CGenericCam();
  ~CGenericCam() override = default;

  // One step of the camera: the target orientation, the tick's elapsed time,
  // the controls, the level's octree and a scene node to follow (each may be
  // null); the last argument is read by no camera.
  virtual void Update(const COrientation& target, float seconds, CControlInterface* controls, COctree* octree,
                      CMeshInstance* follow, void* unused) = 0;
  virtual int Query() = 0;

  // Every input event of the tick; the base takes none.
  virtual void HandleInput(const UIInputEvent& event);
  void HandleControlEvent(const UIInputEvent& event) override { HandleInput(event); }

  void SetMaxFov(float radians);
  void SetMinFov(float radians);

  CCamera& GetView() { return m_View; }
  const CCamera& GetView() const { return m_View; }
  bool IsEnabled() const { return m_Enabled; }
  void SetEnabled(bool enabled) { m_Enabled = enabled; }

  bool m_Enabled = true;
  CCamera m_View;
  float m_MaxFov = kCamPi / 2.0f;
  float m_MinFov = kCamPi / 8.0f;
  float m_InvFovSpan = 0.0f;

 private:
  void UpdateFovSpan();
};
