/*
 * Turns a heading, zoom, tilt and focal point into a camera view that stays clear of terrain and
 * objects. BuildSettings derives the limits and curves from the level, and SetBounds installs them
 * and places the camera at once. From then on input and scripts move target values, and Update
 * eases the current values toward them before UpdateView rebuilds the view. UpdateView also passes
 * its result to the level's current camera and fog, so it has to run after the values it reads are
 * final.
 */
#include "framework/level/SwoopCam.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/math/BeamInfo.h"
#include "core/math/RayInfo.h"
#include "core/spatial/Octree.h"
#include "core/text/KeyValueParser.h"
#include "framework/input/InputMan.h"
#include "framework/input/UIInputEvent.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "render/device/FogState.h"
#include "render/effects/ImposterSet.h"
#include "render/effects/ShadowColour.h"
#include "render/effects/ShadowSet.h"
#include "render/scene/LightList.h"
#include "render/terrain/PatchGridQueries.h"

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kSnap = 0.0003f;
// Stops 0.01 radians short of straight down, so the view direction keeps a horizontal part from
// which PanBy can take its ground direction.
constexpr float kLowestPitch = -(kCamPi / 2.0f - 0.01f);
constexpr int kSightSteps = 16;
constexpr float kAlphaCheckPeriod = 0.5f;
constexpr uint32_t kGroundObjectMask = 0x100000;
constexpr uint32_t kSightObjectMask = 0x100004;

CGameLevel* CurrentLevel() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetLevel() : nullptr;
}

// The world box the level's spatial index was built around (the index's own
// box reaches further, for the units' work), once it has one.
bool OctreeBox(const CGameLevel* level, CBox& box) {
  COctree* octree = level != nullptr ? level->GetOctree() : nullptr;
  if (octree == nullptr || octree->GetRoot() == nullptr) return false;
  box = level->GetWorldBox();
  return true;
}

float Lerp(float a, float b, float t) {
  return a + (b - a) * t;
}

// Moves a current value toward its target, taking the target when close.
void Follow(float& current, float target, float blend) {
  // Each step covers a fraction of the remaining gap, so without the snap a blend below 1 would
  // creep toward the target without settling on it.
  current += blend * (target - current);
  if (std::fabs(target - current) < kSnap) current = target;
}

// Whether the segment from eye to focus is blocked by the terrain or by an
// object (which also marks the view obstructed).
bool SightBlocked(CGameLevel* level, const C3DVector& eye, const C3DVector& focus, bool& obstructed) {
  // The flag is set here but not cleared, so over several calls it remembers an object hit on any
  // of them. A terrain hit leaves it alone.
  RayInfo ray(eye, focus);
  bool blocked = PatchGridRayCast(level->GetPatchGrid(), ray, 1, 2);
  if (COctree* octree = level->GetOctree(); octree != nullptr && octree->GetRoot() != nullptr) {
    RayInfo objects(eye, focus);
    CBoundedObject* hit = nullptr;
    if (octree->RayPickDirect(objects, &hit, kSightObjectMask, false, 0)) {
      blocked = true;
      obstructed = true;
    }
  }
  return blocked;
}

// Row 0 of the frame is the view direction, and a negative pitch looks down. The position is left
// to the caller, which steps back from the focal point along row 0.
COrientation HeadingPitchFrame(float heading, float pitch) {
  COrientation o;
  o.RotateZ(-heading);
  o.RotateY(pitch);
  return o;
}

}  // namespace

void CSwoopCam::BuildSettings(SwoopCamSettings& out, const COrientation& levelView, float fov,
                              const char* levelText) {
  out = SwoopCamSettings();
  CGameLevel* level = CurrentLevel();
  const C3DVector d = levelView.rows[0];
  const C3DVector eye = levelView.position;

  // The initial focal point is where the level's view meets the terrain.
  // Without a hit it is where the view meets the focal plane, or a point
  // ahead of the eye: never the world origin, which would throw the view
  // across the level.
  CBox octreeBox;
  const bool hasBox = OctreeBox(level, octreeBox);
  // The floor of the world box serves as the focal plane, or height 0 without a box, until the
  // level text says otherwise.
  out.m_FocalPlaneHeight = hasBox ? octreeBox.min.z : 0.0f;
  RayInfo ray(eye, eye + d * 100000.0f);
  if (level != nullptr && PatchGridRayCast(level->GetPatchGrid(), ray, 1, 2)) {
    out.m_InitialFocalPoint = ray.hit.point;
  } else if (d.z < 0.0f && eye.z > out.m_FocalPlaneHeight) {
    // Looking down from above the plane makes the factor positive and the division valid. From
    // height 50 to a plane at 10 with d.z of -0.5 it is -40 / -0.5 = 80 units along the view.
    out.m_InitialFocalPoint = eye + d * ((out.m_FocalPlaneHeight - eye.z) / d.z);
  } else {
    out.m_InitialFocalPoint = eye + d * 100.0f;
  }

  // Fully zoomed out, the camera stands as far from the focal point as the level's own view does.
  out.m_ZoomOutDist = (out.m_InitialFocalPoint - eye).Length();
  out.m_ZoomInDist = std::min(out.m_ZoomOutDist, 16.0f);
  out.m_ZoomOutFov = fov;
  out.m_ZoomInFov = fov;
  // A vertical view has no horizontal direction, so its heading is taken as 0.
  const float h0 = (d.x == 0.0f && d.y == 0.0f) ? 0.0f : std::atan2(d.y, d.x);
  float maxRotate = 1000.0f;
  out.m_ZoomOutPitch = std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y));
  // A downward view levels out when zoomed in, while an upward one keeps its pitch: -0.7 becomes
  // 0, and 0.2 stays 0.2.
  out.m_ZoomInPitch = out.m_ZoomOutPitch >= 0.0f ? out.m_ZoomOutPitch : 0.0f;
  if (level != nullptr) {
    if (const CFogState* fog = level->GetFogState(); fog != nullptr && fog->m_Enabled != 0) {
      out.m_NearFog = fog->m_Settings;
      out.m_FarFog = fog->m_Settings;
    }
  }
  // Has to follow the copy above, which would overwrite it. A FarFog block can still replace it
  // below.
  out.m_FarFog.m_ZeroVisibilityDistance = 10000.0f;

  std::string block;
  if (levelText != nullptr && GetKeyValueBracketList(levelText, "SwoopCam", block, 0)) {
    const char* b = block.c_str();
    // Each value read so far is also its own default, so a key missing from the block leaves the
    // derived value in place.
    out.m_ZoomOutDist = GetKeyValueFloat(b, "ZoomOutDist", out.m_ZoomOutDist);
    out.m_ZoomInDist = GetKeyValueFloat(b, "ZoomInDist", out.m_ZoomInDist);
    out.m_ZoomOutFov = GetKeyValueFloat(b, "ZoomOutFOV", out.m_ZoomOutFov);
    out.m_ZoomInFov = GetKeyValueFloat(b, "ZoomInFOV", out.m_ZoomInFov);
    out.m_ZoomPower = GetKeyValueFloat(b, "ZoomPower", out.m_ZoomPower);
    maxRotate = GetKeyValueFloat(b, "MaxRotate", maxRotate);
    out.m_ZoomInPitch = GetKeyValueFloat(b, "ZoomInPitchAngle", out.m_ZoomInPitch);
    out.m_ZoomOutPitch = GetKeyValueFloat(b, "ZoomOutPitchAngle", out.m_ZoomOutPitch);
    out.m_PitchPower = GetKeyValueFloat(b, "PitchPower", out.m_PitchPower);
    out.m_NearClipPlane = GetKeyValueFloat(b, "NearClipPlane", out.m_NearClipPlane);
    out.m_ZoomInPitchOffset = GetKeyValueFloat(b, "ZoomInPitchOffset", out.m_ZoomInPitchOffset);
    out.m_ZoomOutPitchOffset = GetKeyValueFloat(b, "ZoomOutPitchOffset", out.m_ZoomOutPitchOffset);
    // The text key has the opposite sense to the field, so both the default and the result are
    // negated. With the key missing, the field keeps its value.
    out.m_FocalPlaneOff = !GetKeyValueBool(b, "UseFocalPlane", !out.m_FocalPlaneOff);
    out.m_FocalPlaneHeight = GetKeyValueFloat(b, "FocalPlaneHeight", out.m_FocalPlaneHeight);
    out.m_FocalPlaneHeightOffset =
        GetKeyValueFloat(b, "FocalPlaneHeightOffset", out.m_FocalPlaneHeightOffset);
    out.m_AlphaCheckDistance = GetKeyValueFloat(b, "AlphaCheckDistance", out.m_AlphaCheckDistance);
    out.m_AlphaCheckWidth = GetKeyValueFloat(b, "AlphaCheckWidth", out.m_AlphaCheckWidth);
    out.m_AlphaFadeRate = GetKeyValueFloat(b, "AlphaFadeRate", out.m_AlphaFadeRate);
    out.m_AlphaFadeVal = GetKeyValueFloat(b, "AlphaFadeVal", out.m_AlphaFadeVal);
    std::string fog;
    if (GetKeyValueBracketList(b, "NearFog", fog, 0)) out.m_NearFog.Read(fog.c_str());
    fog.clear();
    if (GetKeyValueBracketList(b, "FarFog", fog, 0)) out.m_FarFog.Read(fog.c_str());
  }
  // Computed after the block because MaxRotate may have changed there. It is in radians; the
  // default of 1000 allows about 159 turns each way.
  out.m_HeadingMin = h0 - maxRotate;
  out.m_HeadingMax = h0 + maxRotate;
}

// Sets targets and current values together, so the view jumps instead of gliding. Zoom and tilt
// are taken as given and are expected to lie between 0 and 1.
void CSwoopCam::SetBounds(const SwoopCamSettings& settings, float zoom, float tilt) {
  m_Settings = settings;
  m_TargetZoom = m_Zoom = zoom;
  m_TargetTilt = m_Tilt = tilt;
  // The limits lie evenly around the level's heading, so their middle gives it back: 0.7 and 1.7
  // yield 1.2.
  m_TargetHeading = m_Heading = 0.5f * (settings.m_HeadingMin + settings.m_HeadingMax);
  m_TargetFocalPoint = m_FocalPoint = settings.m_InitialFocalPoint;
  m_AlphaCheckTimer = 0.0f;
  m_Tracking = false;
  UpdateView();
}

// With smooth false the current value jumps too, but the view itself changes at the next
// UpdateView. The other setters work the same way.
void CSwoopCam::SetZoom(float zoom, bool smooth) {
  m_TargetZoom = std::clamp(zoom, 0.0f, 1.0f);
  if (!smooth) m_Zoom = m_TargetZoom;
}

void CSwoopCam::SetTilt(float tilt, bool smooth) {
  m_TargetTilt = std::clamp(tilt, 0.0f, 1.0f);
  if (!smooth) m_Tilt = m_TargetTilt;
}

void CSwoopCam::SetHeading(const float direction[2], bool smooth) {
  const float x = GetFirstFloat(direction);
  const float y = GetSecondFloat(direction);
  m_TargetHeading = (x == 0.0f && y == 0.0f) ? 0.0f : std::atan2(y, x);
  if (!smooth) m_Heading = m_TargetHeading;
}

void CSwoopCam::SetFocalPoint(const C3DVector& point, bool smooth) {
  const COrientation& frame = m_Settings.m_BoundsFrame;
  const CBox& bounds = m_Settings.m_BoundsBox;
  // The limits apply to x and y in the bounds frame, which may be turned against the world. Height
  // is left alone here because it is settled separately below.
  auto clampToBounds = [&](const C3DVector& p) {
    C3DVector local = frame.InverseTransformPoint(p);
    local.x = std::clamp(local.x, bounds.min.x, bounds.max.x);
    local.y = std::clamp(local.y, bounds.min.y, bounds.max.y);
    return frame.TransformPoint(local);
  };
  C3DVector target = clampToBounds(point);
  if (!m_Settings.m_FocalPlaneOff) {
    // Slide the clamped point along the view onto the focal plane, then clamp
    // again: the slide moves it sideways and may carry it out of the bounds.
    // A level view has no slide; the point then drops straight onto the plane.
    const C3DVector axis = m_View.m_Orientation.rows[0];
    const float height = m_Settings.m_FocalPlaneHeight;
    // With the plane at 0, a point at height 10 and an axis z of -0.5, the point moves 20 units
    // along the view, about 17 of them sideways.
    if (axis.z != 0.0f) target = target + axis * ((height - target.z) / axis.z);
    target = clampToBounds(target);
    target.z = height;
  } else {
    // Runs before m_TargetFocalPoint is replaced, because GetFocalHeight may fall back on the
    // height of the old target.
    target.z = GetFocalHeight(target);
  }
  m_TargetFocalPoint = target;
  if (!smooth) m_FocalPoint = m_TargetFocalPoint;
}

void CSwoopCam::RotateBy(float amount, float seconds) {
  // A positive amount lowers the heading. At the default rate, an amount of 1 held for 2 seconds
  // turns it by 1.5 radians.
  m_TargetHeading = std::clamp(m_TargetHeading - amount * m_Settings.m_RotateRate * seconds,
                               m_Settings.m_HeadingMin, m_Settings.m_HeadingMax);
}

void CSwoopCam::TiltBy(float amount, float seconds) {
  // Tilting is faster when zoomed out.
  const float scale = 1.0f / (m_Zoom + 0.1f);
  // The scale is 10 at zoom 0 and about 0.91 at zoom 1; the added 0.1 keeps it finite.
  m_TargetTilt = std::clamp(m_TargetTilt + scale * m_Settings.m_TiltRate * amount * seconds, 0.0f, 1.0f);
}

void CSwoopCam::ZoomBy(float amount, float seconds) {
  m_TargetZoom = std::clamp(m_TargetZoom + amount * m_Settings.m_ZoomRate * seconds, 0.0f, 1.0f);
}

void CSwoopCam::PanToward(float degrees, float seconds) {
  const float radians = degrees * (kCamPi / 180.0f);
  // The pair is a screen direction, right then up, so 90 degrees gives about (0, 1).
  const float direction[2] = {std::cos(radians), std::sin(radians)};
  PanBy(direction, seconds);
  m_Tracking = false;
}

void CSwoopCam::PanBy(const float direction[2], float seconds) {
  // Dropping the height keeps the pan level however steeply the camera looks down.
  C3DVector ahead = m_View.m_Orientation.rows[0];
  ahead.z = 0.0f;
  COrientation ground;
  ground.LookAt(ahead, true);
  const float speed =
      (m_Settings.m_PanSpeedOut + (m_Settings.m_PanSpeedIn - m_Settings.m_PanSpeedOut) * m_Zoom) * seconds;
  // The screen's right is the frame's -y (y points left); its top is ahead.
  const C3DVector moved = m_TargetFocalPoint - ground.rows[1] * (GetFirstFloat(direction) * speed) +
                          ground.rows[0] * (GetSecondFloat(direction) * speed);
  SetFocalPoint(moved, true);
  m_Tracking = false;
}

void CSwoopCam::EdgeScroll() {
  CGameWorld* world = GetGameWorld();
  CInputMan* input = world != nullptr ? world->GetInputMan() : nullptr;
  if (input == nullptr) return;
  const int width = world->GetScreenWidth();
  const int height = world->GetScreenHeight();
  // Without a screen there are no edges to push against.
  if (width <= 0 || height <= 0) return;
  int32_t x = 0;
  int32_t y = 0;
  input->GetMousePosition(x, y);
  // One edge acts at a time, and left or right wins over top or bottom in a corner. On a screen
  // 800 wide the side edges are x below 2 and x from 798.
  if (x < 2)
    PanToward(180.0f, m_LastElapsed);
  else if (x >= width - 2)
    PanToward(0.0f, m_LastElapsed);
  else if (y < 2)
    PanToward(90.0f, m_LastElapsed);
  else if (y >= height - 2)
    PanToward(270.0f, m_LastElapsed);
}

void CSwoopCam::HandleInput(const UIInputEvent& event) {
  // A wheel event has no duration, so m_WheelZoomTime stands in for the seconds. With the defaults
  // a wheel value of 1 moves the target zoom by 0.5 * 0.25 = 0.125.
  if (event.control == kRawMouseWheel && event.wheel != 0.0f) ZoomBy(event.wheel, m_Settings.m_WheelZoomTime);
}

void CSwoopCam::Update(const COrientation&, float t, CControlInterface*, COctree*, CMeshInstance*, void*) {
  using namespace plat::input;
  // Stored first because EdgeScroll takes no time argument and reads it from here.
  m_LastElapsed = t;
  EdgeScroll();

  if (plat::input::IsKeyHeld(VK_ADD)) ZoomBy(1.0f, t);
  if (plat::input::IsKeyHeld(VK_SUBTRACT)) ZoomBy(-1.0f, t);
  if (plat::input::IsKeyHeld(VK_DIVIDE)) RotateBy(-1.0f, t);
  if (plat::input::IsKeyHeld(VK_MULTIPLY)) RotateBy(1.0f, t);
  if (plat::input::IsKeyHeld(VK_LEFT)) PanToward(180.0f, t);
  if (plat::input::IsKeyHeld(VK_RIGHT)) PanToward(0.0f, t);
  if (plat::input::IsKeyHeld(VK_UP)) PanToward(90.0f, t);
  if (plat::input::IsKeyHeld(VK_DOWN)) PanToward(270.0f, t);
  if (plat::input::IsKeyHeld(VK_INSERT)) TiltBy(1.0f, t);
  if (plat::input::IsKeyHeld(VK_DELETE)) TiltBy(-1.0f, t);

  // At the default rate of 6 a tick of 1/60 second closes a tenth of the gap. The cap keeps ticks
  // longer than 1/6 second from overshooting the target.
  const float blend = std::min(m_Settings.m_SmoothingRate * t, 1.0f);
  m_FocalPoint += (m_TargetFocalPoint - m_FocalPoint) * blend;
  // Replaces the eased height with one found under the new point, so the focus follows the ground
  // between start and target instead of cutting straight through a hill.
  m_FocalPoint.z = GetFocalHeight(m_FocalPoint);
  Follow(m_Heading, m_TargetHeading, blend);
  Follow(m_Zoom, m_TargetZoom, blend);
  Follow(m_Tilt, m_TargetTilt, blend);

  // Both values shift by the same full turn, which keeps their gap and so the easing: 6.4 and 6.5
  // become about 0.12 and 0.22. Shifting one alone would spin the camera through a whole turn.
  if (m_Heading > kTwoPi && m_TargetHeading > kTwoPi) {
    m_Heading -= kTwoPi;
    m_TargetHeading -= kTwoPi;
  } else if (m_Heading < -kTwoPi && m_TargetHeading < -kTwoPi) {
    m_Heading += kTwoPi;
    m_TargetHeading += kTwoPi;
  }

  UpdateView();

  // The imposter check runs about twice a second, using the orientation that UpdateView has just
  // stored.
  m_AlphaCheckTimer += t;
  if (m_AlphaCheckTimer > kAlphaCheckPeriod) {
    m_AlphaCheckTimer = 0.0f;
    CGameLevel* level = CurrentLevel();
    if (level != nullptr && level->GetImposterSet() != nullptr) {
      const COrientation& view = m_View.m_Orientation;
      BeamInfo beam(view.position, view.position + view.rows[0] * m_Settings.m_AlphaCheckDistance,
                    m_Settings.m_AlphaCheckWidth);
      level->GetImposterSet()->UpdateAlphaCheck(beam, m_Settings.m_AlphaFadeVal, m_Settings.m_AlphaFadeRate);
    }
  }
}

float CSwoopCam::GetFocalHeight(const C3DVector& point) const {
  CGameLevel* level = CurrentLevel();
  // Stands for no hit; it is lower than any usable plane height, so it leads to the fallback at
  // the end.
  float h = -FLT_MAX;
  if (level != nullptr) {
    CBox box;
    if (!OctreeBox(level, box)) box = GetPatchGridRootBox(level->GetPatchGrid());
    // Falls from the top of the box to its bottom. Objects and terrain share this ray, so the
    // object's height is taken before the terrain cast reuses it, and the higher of the two
    // counts.
    RayInfo ray(C3DVector(point.x, point.y, box.max.z), C3DVector(point.x, point.y, box.min.z));
    COctree* octree = level->GetOctree();
    CBoundedObject* hit = nullptr;
    if (octree != nullptr && octree->GetRoot() != nullptr &&
        octree->RayPickDirect(ray, &hit, kGroundObjectMask, true, 0))
      h = std::max(h, ray.hit.point.z);
    if (level->GetPatchGrid() != nullptr && PatchGridRayCast(level->GetPatchGrid(), ray, 1, 2))
      h = std::max(h, ray.hit.point.z);
  }
  // Ground below the plane, or none at all, gives the higher of the plane and the current target.
  // With the plane at 0 and an offset of 3, ground at 5 gives 8, while ground at -2 with a target
  // at 4 gives 4.
  if (h < m_Settings.m_FocalPlaneHeight) return std::max(m_Settings.m_FocalPlaneHeight, m_TargetFocalPoint.z);
  return h + m_Settings.m_FocalPlaneHeightOffset;
}

void CSwoopCam::UpdateView() {
  CGameLevel* level = CurrentLevel();
  const bool terrain = level != nullptr && level->GetPatchGrid() != nullptr;
  const SwoopCamSettings& s = m_Settings;

  // Tilt counts in proportion to zoom, so at zoom 0 it has no effect on the pitch. Full tilt at
  // zoom 0.5 with a power of 2 gives 0.25.
  const float pt = std::pow(m_Tilt * m_Zoom, s.m_PitchPower);
  const float wantedPitch = Lerp(s.m_ZoomOutPitch, s.m_ZoomInPitch, pt);
  // A power below 1 brings the camera in early: with 0.5, zoom 0.25 gives 0.5, so between
  // distances 100 and 16 the eye is already at 58.
  const float zt = std::pow(m_Zoom, s.m_ZoomPower);
  const float distance = Lerp(s.m_ZoomOutDist, s.m_ZoomInDist, zt);
  // Must precede the next line, which reads the field of view back from the view.
  m_View.SetFov(Lerp(s.m_ZoomOutFov, s.m_ZoomInFov, zt));
  const float cosHalf = std::cos(m_View.m_Fov * 0.5f);
  // Twice the distance from the eye to the near plane's edge, so that the plane does not cut into
  // the ground. A near distance of 1 and a 90 degree view give about 2.83.
  const float clearance = 2.0f * s.m_NearClipPlane / cosHalf;

  COrientation o = HeadingPitchFrame(m_Heading, wantedPitch);
  o.position = m_FocalPoint - o.rows[0] * distance;
  bool obstructed = false;

  if (terrain) {
    if (SightBlocked(level, o.position, m_FocalPoint, obstructed)) {
      // Raise the pitch toward looking straight down until the line of sight
      // clears, by bisection between straight down and the wanted pitch.
      float low = kLowestPitch;
      // High is a pitch known to be blocked and low the last one found clear. Low starts near
      // straight down without being probed, so if no probe clears, the view ends there.
      float high = wantedPitch;
      for (int step = 0; step < kSightSteps; ++step) {
        const float middle = 0.5f * (low + high);
        o = HeadingPitchFrame(m_Heading, middle);
        o.position = m_FocalPoint - o.rows[0] * distance;
        if (SightBlocked(level, o.position, m_FocalPoint, obstructed))
          high = middle;
        else
          low = middle;
      }
      // The search ends on its last probe, which may still be blocked; the
      // view takes the steepest-but-clear pitch it found instead.
      o = HeadingPitchFrame(m_Heading, low);
      o.position = m_FocalPoint - o.rows[0] * distance;
    }
    C3DVector ground;
    // A separate copy goes into the search, since clearance itself is needed afterwards to place
    // the eye.
    float radius = clearance;
    if (PatchGridCollectSurfacePoints(level->GetPatchGrid(), o.position, ground, radius, 5)) {
      C3DVector n = o.position - ground;
      const float length = n.Length();
      // An eye exactly on the surface point has no direction away from it, so a fixed one avoids
      // dividing by zero.
      n = length < 0.000001f ? C3DVector(1.0f, 0.0f, 0.0f) : n * (1.0f / length);
      // An eye below the surface point would be pushed further down; flipping the direction brings
      // it out on the upper side.
      if (n.z < 0.0f) n = -n;
      o.position = ground + n * clearance;
      // The eye has moved, so the earlier heading and pitch no longer point at the focus.
      o.LookAt(m_FocalPoint, true);
      obstructed = true;
    }
  }

  // Comes after LookAt, which would otherwise undo it. It turns the view away from the focal point
  // without moving the eye.
  o.RotateY(Lerp(s.m_ZoomOutPitchOffset, s.m_ZoomInPitchOffset, zt * pt));

  m_View.m_Orientation = o;
  if (level != nullptr) {
    CCamera* current = level->GetCurrentCamera();
    // This camera receives the orientation alone; field of view and clip planes are set on m_View.
    if (current != nullptr && current != &m_View) current->m_Orientation = o;
    if (CFogState* fog = level->GetFogState(); fog != nullptr)
      fog->Apply(CFogSettings::Blended(s.m_FarFog, s.m_NearFog, zt));
  }

  m_View.m_Near = s.m_NearClipPlane;
  if (!obstructed && terrain) {
    // Goes in as the search radius and is read afterwards as the distance to the surface. For a 90
    // degree view, 40 gives 28.3 - 24 = 4.3 as the near distance, and a radius left unchanged
    // gives 24.
    float searched = 48.0f / cosHalf;
    C3DVector ground;
    PatchGridCollectSurfacePoints(level->GetPatchGrid(), o.position, ground, searched, 0);
    m_View.m_Near = std::max(s.m_NearClipPlane, std::min(searched * cosHalf - 24.0f, 24.0f));
  }

  if (terrain) {
    const CBox box = GetPatchGridRootBox(level->GetPatchGrid());
    // Finds the terrain box corner farthest along the view direction. Starting at 0 ignores
    // corners behind the eye, and the three bits of the index choose max or min for x, y and z.
    float far = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
      const C3DVector c((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                        (corner & 4) ? box.max.z : box.min.z);
      far = std::max(far, (c - o.position).Dot(o.rows[0]));
    }
    // Relies on the fog having been applied above, so that this distance belongs to the current
    // zoom.
    if (CFogState* fog = level->GetFogState(); fog != nullptr) far = std::min(far, fog->m_VisibilityDistance);
    // A far plane at or before the near one leaves nothing to draw.
    m_View.m_Far = std::max(far, m_View.m_Near + 1.0f);
  }
}
