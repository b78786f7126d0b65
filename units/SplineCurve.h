#pragma once
// A clamped uniform B-spline over a row of control points, and the
// resampler that turns it into points a fixed distance apart. Planned lines
// are smoothed through it so that their trails bend evenly.

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"

struct SplineCurve {
  // The curve of the given order over the points (which must outlive it);
  // the order is cut to the number of intervals.
  SplineCurve(const std::vector<C3DVector>& points, int32_t order);

  // The point at u in 0..1; the ends are the first and last control points.
  C3DVector Evaluate(float u) const;
  // Points about spacing apart along the curve (within spacing / tolerance
  // and spacing x tolerance), the first control point first.
  void Resample(float spacing, float tolerance, std::vector<C3DVector>& out) const;

  int32_t n = 0;
  int32_t k = 0;
  const std::vector<C3DVector>* points = nullptr;
  std::vector<int32_t> knots;

 private:
  mutable std::vector<float> m_Basis;
};

// The control polygon smoothed at a spacing (order 4, tolerance 1.25).
void SmoothPoints(const std::vector<C3DVector>& points, float spacing, std::vector<C3DVector>& out);
