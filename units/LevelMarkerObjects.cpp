/*
 * Turns the raw bytes of level markers into path graph and spline objects. The makers are
 * registered by joint type, and each decodes its joint's data, places the result by the joint's
 * transform and returns null when the data cannot be read. ReadSplineMarker checks the head and
 * the point range before it copies anything.
 */
#include "units/LevelMarkerObjects.h"

#include <cstring>
#include <memory>

#include "core/diag/DebugLog.h"
#include "framework/level/LevelMarkerMakers.h"
#include "units/3DPath.h"

namespace {

uint32_t Word(const uint8_t* at) {
  // Assembled byte by byte, so the data needs no alignment and the host's byte order does not
  // matter.
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

float Float(const uint8_t* at) {
  const uint32_t bits = Word(at);
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// A path graph reads its graph from the marker and moves by the joint's
// position.
std::unique_ptr<CBoundedObject> MakePathGraph(const CMeshJoint& joint) {
  auto path = std::make_unique<C3DPath>();
  if (!path->Deserialize(joint.m_Data.data(), uint32_t(joint.m_Data.size()))) return nullptr;
  path->Translate(*joint.m_Transform.GetPosition());
  return path;
}

// A spline takes its control points from the marker and is carried through
// the joint's transform.
std::unique_ptr<CBoundedObject> MakeSpline(const CMeshJoint& joint) {
  BezierSplineRecord record;
  // The record points into this vector, so it must stay alive through the SetControlPoints call.
  std::vector<BezierControlPoint> points;
  if (!ReadSplineMarker(joint.m_Data.data(), joint.m_Data.size(), record, points)) return nullptr;
  auto spline = std::make_unique<CBezierSpline>();
  spline->SetControlPoints(record);
  spline->TransformPoints(joint.m_Transform);
  return spline;
}

}  // namespace

bool ReadSplineMarker(const uint8_t* data, size_t size, BezierSplineRecord& record,
                      std::vector<BezierControlPoint>& points) {
  if (data == nullptr || size < kSplineMarkerHeadSize) {
    DebugPrintf("Spline marker: %zu bytes are too short for its head - skipped.\n", size);
    return false;
  }
  const uint64_t offset = Word(data + 36);
  const uint64_t count = Word(data + 40);
  // The offset is checked before the subtraction, which therefore cannot wrap, and dividing avoids
  // an overflowing product. With 124 bytes, offset 44 and 40-byte points, 80 / 40 allows two
  // points and a count of 3 is refused.
  if (offset < kSplineMarkerHeadSize || offset > size ||
      count > (size - offset) / sizeof(BezierControlPoint)) {
    DebugPrintf("Spline marker: %llu control points at %llu run past its %zu bytes - skipped.\n",
                static_cast<unsigned long long>(count), static_cast<unsigned long long>(offset), size);
    return false;
  }
  // Nothing is written before the checks have passed, so a refused marker leaves record and points
  // as they were.
  record.id = Word(data);
  record.flag = data[4];
  record.word = Word(data + 8);
  record.box.min.Set(Float(data + 12), Float(data + 16), Float(data + 20));
  record.box.max.Set(Float(data + 24), Float(data + 28), Float(data + 32));
  points.resize(size_t(count));
  if (count != 0) std::memcpy(points.data(), data + offset, size_t(count) * sizeof(BezierControlPoint));
  // Valid only until the caller resizes or destroys the vector.
  record.points = points.data();
  record.count = uint32_t(count);
  return true;
}

void RegisterLevelMarkerMakers() {
  SetLevelMarkerMaker(kJointPathGraph, MakePathGraph);
  SetLevelMarkerMaker(kJointSpline, MakeSpline);
}
