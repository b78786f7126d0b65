#include "render/scene/GroundQuery.h"

#include "core/math/3DVector.h"

namespace {
GroundPointQuery g_GroundQuery = nullptr;
}  // namespace

void SetGroundPointQuery(GroundPointQuery query) {
  g_GroundQuery = query;
}

GroundPointQuery GetGroundPointQuery() {
  return g_GroundQuery;
}

bool QueryGroundPointAndNormal(const CPatchChild* root, float x, float y, C3DVector& point,
                               C3DVector& normal) {
  if (g_GroundQuery != nullptr && root != nullptr) return g_GroundQuery(root, x, y, point, normal);
  point.Set(x, y, 0.0f);
  normal.Set(0.0f, 0.0f, 1.0f);
  return false;
}
