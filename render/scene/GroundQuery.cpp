/*
 * Forwards ground lookups to the host's query; the flat fallback fills both outputs yet returns
 * false, as no terrain was hit.
 */
#include "render/scene/GroundQuery.h"

#include "core/math/3DVector.h"

bool QueryGroundPointAndNormal(const CPatchChild* root, float x, float y, C3DVector& point,
                               C3DVector& normal) {
  const GroundPointQuery query = GetGroundPointQuery();
  if (query != nullptr && root != nullptr) return query(root, x, y, point, normal);
  point.Set(x, y, 0.0f);
  normal.Set(0.0f, 0.0f, 1.0f);
  return false;
}
