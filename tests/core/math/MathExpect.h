#pragma once
// Tolerant comparisons for the math tests. Worked numbers are quoted to four or
// five significant digits, so comparisons use an absolute tolerance chosen per
// table (1e-4 unless a table says otherwise).

#include <gtest/gtest.h>

#include "core/math/3DVector.h"
#include "core/math/4DVector.h"
#include "core/math/TMatrix.h"

inline ::testing::AssertionResult VecNear(const C3DVector& got, const C3DVector& want, float tol = 1e-4f) {
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(got[i] - want[i]) <= tol))
      return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << ") want ("
                                           << want.x << ", " << want.y << ", " << want.z << ") tol " << tol;
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Vec4Near(const C4DVector& got, const C4DVector& want, float tol = 1e-4f) {
  for (int i = 0; i < 4; ++i)
    if (!(std::fabs(got[i] - want[i]) <= tol))
      return ::testing::AssertionFailure()
             << "got (" << got.x << ", " << got.y << ", " << got.z << ", " << got.w << ") want (" << want.x
             << ", " << want.y << ", " << want.z << ", " << want.w << ") tol " << tol;
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult RowsNear(const TMatrix& got, const C3DVector& r0, const C3DVector& r1,
                                           const C3DVector& r2, float tol = 1e-4f) {
  const C3DVector want[3] = {r0, r1, r2};
  for (int i = 0; i < 3; ++i) {
    auto r = VecNear(got.GetRow(i), want[i], tol);
    if (!r) return r << " in row " << i;
  }
  return ::testing::AssertionSuccess();
}
