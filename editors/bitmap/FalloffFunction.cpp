/*
 * Weighs an offset from the stroke by comparing squared distances, which avoids a square root.
 */
#include "editors/bitmap/FalloffFunction.h"

CFalloffFunction::~CFalloffFunction() = default;

float CPencilFalloffFunction::Evaluate(const float offset[2], float radius) const {
  const float d2 = offset[0] * offset[0] + offset[1] * offset[1];
  return d2 < radius * radius ? 1.0f : 0.0f;
}

float CSoftFalloffFunction::Evaluate(const float offset[2], float radius) const {
  const float d2 = offset[0] * offset[0] + offset[1] * offset[1];
  const float r2 = radius * radius;
  if (d2 > r2) return 0.0f;
  const float inner2 = m_Inner * m_Inner * r2;
  float span = r2 - inner2;
  if (span < 0.0001f) span = 1.0f;
  if (d2 <= inner2) return 1.0f;
  // Radius 2 and inner 0.5 give r2 = 4 and inner2 = 1, so d2 = 2.5 weighs 0.5.
  return 1.0f - (d2 - inner2) / span;
}
