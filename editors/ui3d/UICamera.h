#pragma once
// A camera that follows an animated camera joint of the screen mesh; the
// one named "Camera" becomes the screen's current camera.

#include <cstdint>
#include <memory>

#include "core/math/Camera.h"
#include "core/ui3d/3DUIElement.h"

class CUICamera : public C3DUIElement {
 public:
  // The camera without a camera joint: 40 degrees, planes 1 and 2000.
  static constexpr float kDefaultFov = 0.69813f;
  static constexpr float kDefaultNear = 1.0f;
  static constexpr float kDefaultFar = 2000.0f;

  CUICamera();
  ~CUICamera() override;

  const char* GetTypeName() const override { return "Camera"; }
  // Makes the camera from the mesh's first camera joint (the defaults
  // without one); "default_animation" starts at once.
  void ReadProperties(const char* properties, int32_t jointIndex) override;
  // The camera takes the joint's present world transform.
  void Animate(float dt) override;

  CCamera* GetUICamera() const { return m_Camera.get(); }
  int32_t GetCameraJoint() const { return m_CameraJoint; }

 private:
  std::unique_ptr<CCamera> m_Camera;
  int32_t m_CameraJoint = -1;
};
