// Feeds arbitrary bytes to the reader of a level mesh's spline marker data.
// A marker that is taken names only points inside its bytes, and the spline
// made from it takes them and its transform without reading further.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/Orientation.h"
#include "units/BezierSpline.h"
#include "units/LevelMarkerObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BezierSplineRecord record;
  std::vector<BezierControlPoint> points;
  if (!ReadSplineMarker(data, size, record, points)) return 0;
  if (record.count != points.size() ||
      size < kSplineMarkerHeadSize + record.count * sizeof(BezierControlPoint))
    __builtin_trap();
  CBezierSpline spline;
  spline.SetControlPoints(record);
  COrientation transform;
  transform.SetIdentity();
  transform.position.Set(1, 2, 3);
  spline.TransformPoints(transform);
  return 0;
}
