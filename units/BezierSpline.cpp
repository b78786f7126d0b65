/*
 * Stores the control points of spline objects and keeps the list of living ones, which the
 * constructor and destructor maintain.
 */
#include "units/BezierSpline.h"

#include <algorithm>

#include "core/math/Orientation.h"

namespace {

std::vector<CBezierSpline*>& AllSplines() {
  // Built on first use, so a spline constructed during static initialization still finds the list
  // ready.
  static std::vector<CBezierSpline*> all;
  return all;
}

}  // namespace

CBezierSpline::CBezierSpline() {
  AllSplines().push_back(this);
}

CBezierSpline::~CBezierSpline() {
  std::erase(AllSplines(), this);
}

const std::vector<CBezierSpline*>& CBezierSpline::GetAll() {
  return AllSplines();
}

void CBezierSpline::SetControlPoints(const BezierSplineRecord& record) {
  m_Id = record.id;
  m_Flag = record.flag;
  m_Word = record.word;
  NotifyHierarchy(record.box);
  // The points are copied, so the record's array may go afterwards. A null array leaves the spline
  // empty whatever its count says.
  m_Points.assign(record.points, record.points + (record.points != nullptr ? record.count : 0));
}

void CBezierSpline::TransformPoints(const COrientation& orientation) {
  for (BezierControlPoint& point : m_Points) {
    point.position = orientation.TransformPoint(point.position);
    point.handleIn = orientation.TransformPoint(point.handleIn);
    point.handleOut = orientation.TransformPoint(point.handleOut);
  }
  m_Bounds = PointBounds();
}

CBox CBezierSpline::PointBounds() const {
  if (m_Points.empty()) return CBox(C3DVector(0, 0, 0), C3DVector(0, 0, 0));
  // Starts from a real point, since starting from a zero box would always pull the origin into the
  // result.
  CBox box(m_Points[0].position, m_Points[0].position);
  for (const BezierControlPoint& point : m_Points) {
    for (const C3DVector* p : {&point.position, &point.handleIn, &point.handleOut}) box.Union(CBox(*p, *p));
  }
  return box;
}
