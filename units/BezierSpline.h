#pragma once
// A spline object of a level: a row of control points, each a position with
// two handles, placed in the level's spatial hierarchy by the box around
// them. Every spline object is listed in one list of all of them while it
// lives.

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "core/spatial/BoundedObject.h"

class COrientation;

#pragma pack(push, 1)
// One control point: its position, its two handles and a value.
struct BezierControlPoint {
  C3DVector position;
  C3DVector handleIn;
  C3DVector handleOut;
  float value;
};
#pragma pack(pop)
static_assert(sizeof(BezierControlPoint) == 40);

// What the level hands a spline object when it makes one: the object's id
// word, flag byte and further word, its box, and its control points.
struct BezierSplineRecord {
  uint32_t id = 0xFFFFFFFFu;
  uint8_t flag = 0;
  uint32_t word = 0;
  CBox box;
  const BezierControlPoint* points = nullptr;
  uint32_t count = 0;
};

class CBezierSpline : public CBoundedObject {
 public:
  CBezierSpline();
  ~CBezierSpline() override;
  CBezierSpline(const CBezierSpline&) = delete;
  CBezierSpline& operator=(const CBezierSpline&) = delete;

  void SetControlPoints(const BezierSplineRecord& record);
  // Carries every point of every control point through the orientation.
  void TransformPoints(const COrientation& orientation);

  uint32_t GetIdWord() const { return m_Id; }
  uint8_t GetFlag() const { return m_Flag; }
  uint32_t GetWord() const { return m_Word; }
  const std::vector<BezierControlPoint>& GetControlPoints() const { return m_Points; }

  // Every spline object that lives, in the order they were made.
  static const std::vector<CBezierSpline*>& GetAll();

 private:
  // The box around every point of every control point; a zero box at the
  // origin without any.
  CBox PointBounds() const;

  uint32_t m_Id = 0xFFFFFFFFu;
  uint8_t m_Flag = 0;
  uint32_t m_Word = 0;
  std::vector<BezierControlPoint> m_Points;
};
