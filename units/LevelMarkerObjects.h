#pragma once
// The level's path graph and spline markers become units' objects: the
// makers the level load calls for joint types 1013 and 1014.
//
// A spline marker's data (little-endian, 44-byte head):
//   0  u32  id word
//   4  u8   flag byte (bytes 5 to 7 unused)
//   8  u32  further word
//  12  6 x f32  box: minimum x, y, z, then maximum x, y, z
//  36  u32  offset of the first control point in the data (44 when they follow)
//  40  u32  control-point count
// then count 40-byte control points (position, first handle, second handle,
// a float) at that offset.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "units/BezierSpline.h"

inline constexpr size_t kSplineMarkerHeadSize = 44;

// Reads a spline marker's data into the record; its points are copied into
// points, which the record then points into. False (with a log line) when
// the head or the control points run past the data.
bool ReadSplineMarker(const uint8_t* data, size_t size, BezierSplineRecord& record,
                      std::vector<BezierControlPoint>& points);

// Registers the makers with the level load; the game's world does it at
// start-up.
void RegisterLevelMarkerMakers();
