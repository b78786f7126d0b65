// The level's spline objects: the list of all of them, their control points
// and the box around them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/math/Orientation.h"
#include "units/BezierSpline.h"

// Checks that a spline is in the static list from its construction to its destruction, and where
// its bounds come from. SetControlPoints takes the box of the record as given, and TransformPoints
// moves the points and fits the box to them again. The list is shared by the whole process, so
// sizes are compared with the one at the start.
TEST(BezierSpline, ListedWhileAliveTakesItsRecordAndBoundsItsPointsWhenMoved) {
  const size_t before = CBezierSpline::GetAll().size();
  auto spline = std::make_unique<CBezierSpline>();
  {
    CBezierSpline other;
    EXPECT_EQ(CBezierSpline::GetAll().size(), before + 2);
  }
  ASSERT_EQ(CBezierSpline::GetAll().size(), before + 1);
  EXPECT_EQ(CBezierSpline::GetAll().back(), spline.get());

  const BezierControlPoint points[] = {
      {{0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, 0.5f},
      {{4, 2, 1}, {3, 2, 1}, {5, 3, 1}, 2.0f},
  };
  BezierSplineRecord record;
  record.id = 7;
  record.flag = 1;
  record.word = 9;
  record.box = CBox(C3DVector(-10, -10, -10), C3DVector(10, 10, 10));
  record.points = points;
  record.count = 2;
  spline->SetControlPoints(record);
  EXPECT_EQ(spline->GetIdWord(), 7u);
  EXPECT_EQ(spline->GetFlag(), 1);
  EXPECT_EQ(spline->GetWord(), 9u);
  ASSERT_EQ(spline->GetControlPoints().size(), 2u);
  EXPECT_EQ(spline->GetControlPoints()[1].handleOut, C3DVector(5, 3, 1));
  EXPECT_EQ(spline->GetBounds().max, C3DVector(10, 10, 10));

  COrientation shift;
  shift.SetIdentity();
  shift.position.Set(100, 0, 0);
  spline->TransformPoints(shift);
  EXPECT_EQ(spline->GetControlPoints()[0].position, C3DVector(100, 0, 0));
  // The new box takes in the handles as well: its least x is the first point's handle, -1 + 100 =
  // 99, and its greatest corner is the second point's outgoing handle (5, 3, 1) moved by 100.
  EXPECT_EQ(spline->GetBounds().min, C3DVector(99, 0, 0));
  EXPECT_EQ(spline->GetBounds().max, C3DVector(105, 3, 1));

  // Without control points the box is a point at the origin.
  record.count = 0;
  spline->SetControlPoints(record);
  spline->TransformPoints(shift);
  EXPECT_EQ(spline->GetBounds().min, C3DVector(0, 0, 0));
  EXPECT_EQ(spline->GetBounds().max, C3DVector(0, 0, 0));
  spline.reset();
  EXPECT_EQ(CBezierSpline::GetAll().size(), before);
}
