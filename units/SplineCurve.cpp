/*
 * Smooths a row of points with a B-spline whose knots are laid out once in the constructor.
 * Resampling walks the curve parameter forward and adjusts each step until the distance covered
 * fits. The control points are not copied but read through a pointer during evaluation.
 */
#include "units/SplineCurve.h"

#include <algorithm>

#include "core/diag/DebugLog.h"

SplineCurve::SplineCurve(const std::vector<C3DVector>& controlPoints, int32_t order)
    : points(&controlPoints) {
  n = int32_t(controlPoints.size()) - 1;
  k = std::min(n, order);
  if (n < 1) return;
  knots.resize(size_t(n + k + 1));
  // Five points at order 4 give n = 4, k = 4 and the knots 0 0 0 0 1 2 2 2 2; the repeats pin the
  // curve to its end points.
  for (int32_t j = 0; j <= n + k; ++j) {
    if (j < k)
      knots[size_t(j)] = 0;
    else if (j <= n)
      knots[size_t(j)] = j - k + 1;
    else
      knots[size_t(j)] = n - k + 2;
  }
}

C3DVector SplineCurve::Evaluate(float u) const {
  const std::vector<C3DVector>& p = *points;
  if (p.empty()) return C3DVector(0.0f, 0.0f, 0.0f);
  if (u <= 0.0f || n < 1) return p.front();
  // At the last knot no half-open span holds t, so the basis would be all 0; the end is returned
  // directly.
  if (u >= 1.0f) return p.back();
  const float t = u * float(n - k + 2);
  // Cox-de Boor, raised one order at a time over every basis function that
  // the knot vector holds; a term over an empty knot span is left out.
  const int32_t count = n + k;
  m_Basis.assign(size_t(count), 0.0f);
  for (int32_t i = 0; i < count; ++i)
    m_Basis[size_t(i)] = (float(knots[size_t(i)]) <= t && t < float(knots[size_t(i + 1)])) ? 1.0f : 0.0f;
  for (int32_t order = 2; order <= k; ++order) {
    // Ascending i allows updating in place: entry i + 1 still holds the previous order's value
    // when entry i reads it.
    for (int32_t i = 0; i + order <= n + k; ++i) {
      float value = 0.0f;
      const float a = float(knots[size_t(i + order - 1)] - knots[size_t(i)]);
      if (a != 0.0f) value += (t - float(knots[size_t(i)])) / a * m_Basis[size_t(i)];
      const float b = float(knots[size_t(i + order)] - knots[size_t(i + 1)]);
      if (b != 0.0f) value += (float(knots[size_t(i + order)]) - t) / b * m_Basis[size_t(i + 1)];
      m_Basis[size_t(i)] = value;
    }
  }
  C3DVector sum(0.0f, 0.0f, 0.0f);
  for (int32_t i = 0; i <= n; ++i) sum = sum + p[size_t(i)] * m_Basis[size_t(i)];
  return sum;
}

void SplineCurve::Resample(float spacing, float tolerance, std::vector<C3DVector>& out) const {
  out.clear();
  const std::vector<C3DVector>& p = *points;
  if (p.empty()) return;
  float length = 0.0f;
  for (size_t i = 1; i < p.size(); ++i) length += (p[i] - p[i - 1]).Length();
  out.push_back(p.front());
  if (length <= 0.01f) return;
  const float low = spacing / tolerance, high = spacing * tolerance;
  const float grow = (tolerance + 3.0f) * 0.25f;
  float du = spacing / length;
  float u = 0.0f;
  while (u < 1.0f) {
    C3DVector point = Evaluate(u + du);
    float d = (point - out.back()).Length();
    // du carries over from the previous point. Growing stops once u + du reaches 1, where the
    // curve stays at its last point.
    for (int32_t i = 0; i < 100 && d < low && u + du < 1.0f; ++i) {
      du *= grow;
      point = Evaluate(u + du);
      d = (point - out.back()).Length();
    }
    for (int32_t i = 0; i < 100 && d > high; ++i) {
      du /= grow;
      point = Evaluate(u + du);
      d = (point - out.back()).Length();
    }
    u += du;
    // With a du of 0 the loop would never end without this.
    if (d < 0.001f) {
      DebugPrintf("Bad Step in Spline.\n");
      break;
    }
    out.push_back(point);
  }
}

// The two vectors must differ, since out is cleared before points is evaluated.
void SmoothPoints(const std::vector<C3DVector>& points, float spacing, std::vector<C3DVector>& out) {
  SplineCurve curve(points, 4);
  curve.Resample(spacing, 1.25f, out);
}
