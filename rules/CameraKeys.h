#pragma once
// The first camera script of a challenge aims the level's swoop camera
// before play: the level scans the challenge file's text for the first
// "FocalPoint" (an orientation in the parameter text form), "Zoom", "Tilt"
// and "Smooth" keys, wherever they stand.

#include <string>
#include <string_view>

#include "core/math/Orientation.h"

struct CameraKeys {
  bool hasFocalPoint = false;
  COrientation focalPoint;
  float zoom = 0.0f;
  float tilt = 0.0f;
  bool smooth = false;
  // The keys whose values were refused, in the order scanned ("FocalPoint",
  // "Zoom", "Tilt"): a number that is not finite (1e39 reads as infinity)
  // would leave the view nowhere. A refused key counts as absent.
  std::string refused;
};

// Keys are found without regard to case; a "FocalPoint" needs all twelve
// numbers (three rotation rows, then the position), each finite, or it counts
// as absent.
CameraKeys ScanCameraKeys(std::string_view text);
