#pragma once
// The player's strategy camera: it looks at a focal point on the ground from
// a heading, a zoom (0 far, 1 near) and a tilt (0 to 1). Input and scripts
// move targets; each tick the current values follow their targets smoothly
// and the view is rebuilt from them, keeping the line of sight and the eye
// clear of the ground, blending the fog between a near and a far setting,
// fitting the near and far planes and fading imposters close in front.

#include <cfloat>
#include <cstdint>

#include "core/math/Box.h"
#include "framework/camera/GenericCam.h"
#include "render/device/FogSettings.h"

class CGameLevel;

struct SwoopCamSettings {
  float m_ZoomOutDist = 0.0f;
  float m_ZoomInDist = 16.0f;
  float m_ZoomOutFov = kCamPi / 2.0f;
  float m_ZoomInFov = kCamPi / 2.0f;
  float m_ZoomPower = 0.5f;
  float m_HeadingMin = -1000.0f;
  float m_HeadingMax = 1000.0f;
  float m_ZoomInPitch = 0.0f;
  float m_ZoomOutPitch = 0.0f;
  float m_PitchPower = 2.0f;
  float m_NearClipPlane = 1.0f;
  float m_ZoomInPitchOffset = 0.0f;
  float m_ZoomOutPitchOffset = 0.0f;
  bool m_FocalPlaneOff = true;
  float m_FocalPlaneHeight = 0.0f;
  float m_FocalPlaneHeightOffset = 3.0f;
  float m_AlphaCheckDistance = 16.0f;
  float m_AlphaCheckWidth = 3.0f;
  float m_AlphaFadeRate = 4.0f;
  float m_AlphaFadeVal = 0.0f;
  float m_ZoomRate = 0.5f;
  float m_RotateRate = 0.75f;
  float m_TiltRate = 0.75f;
  float m_PanSpeedIn = 12.0f;
  float m_PanSpeedOut = 160.0f;
  float m_SmoothingRate = 6.0f;
  float m_WheelZoomTime = 0.25f;
  COrientation m_BoundsFrame;
  CBox m_BoundsBox{C3DVector(-FLT_MAX, -FLT_MAX, -FLT_MAX), C3DVector(FLT_MAX, FLT_MAX, FLT_MAX)};
  CFogSettings m_NearFog;
  CFogSettings m_FarFog;
  C3DVector m_InitialFocalPoint;
};

class CSwoopCam : public CGenericCam {
 public:
  CSwoopCam() = default;

  // The settings for a level from its initial view (rotation and position),
  // field of view and level text (its "SwoopCam" block; null for none).
  static void BuildSettings(SwoopCamSettings& out, const COrientation& levelView, float fov,
                            const char* levelText);

  void SetBounds(const SwoopCamSettings& settings, float zoom, float tilt);
  void SetZoom(float zoom, bool smooth);
  void SetTilt(float tilt, bool smooth);
  void SetHeading(const float direction[2], bool smooth);
  void SetFocalPoint(const C3DVector& point, bool smooth);
  void RotateBy(float amount, float seconds);
  void TiltBy(float amount, float seconds);
  void ZoomBy(float amount, float seconds);
  // Pans along the ground: 0 degrees toward the screen's right, 90 its top,
  // 180 its left, 270 its bottom.
  void PanToward(float degrees, float seconds);
  void PanBy(const float direction[2], float seconds);
  void EdgeScroll();

  void HandleInput(const UIInputEvent& event) override;
  void Update(const COrientation& target, float seconds, CControlInterface* controls, COctree* octree,
              CMeshInstance* follow, void* unused) override;
  int Query() override { return 0; }

  void UpdateView();
  float GetFocalHeight(const C3DVector& point) const;

  const SwoopCamSettings& GetSettings() const { return m_Settings; }

  SwoopCamSettings m_Settings;
  float m_TargetHeading = 0.0f;
  float m_TargetZoom = 0.0f;
  float m_TargetTilt = 0.0f;
  C3DVector m_TargetFocalPoint;
  float m_Heading = 0.0f;
  float m_Zoom = 0.0f;
  float m_Tilt = 0.0f;
  C3DVector m_FocalPoint;
  float m_LastElapsed = 0.0f;
  float m_AlphaCheckTimer = 0.0f;
  bool m_Tracking = false;
};

// The first and second float of a two-float record.
inline float GetFirstFloat(const float pair[2]) {
  return pair[0];
}
inline float GetSecondFloat(const float pair[2]) {
  return pair[1];
}
