#include "render/terrain/PatchGridQueries.h"

#include <cfloat>
#include <cmath>
#include <unordered_map>

#include "core/math/RayInfo.h"
#include "render/scene/RenderContext.h"

namespace {

std::unordered_map<const CRenderablePatchGrid*, CPatchGridShape>& ShapeTable() {
  static std::unordered_map<const CRenderablePatchGrid*, CPatchGridShape> table;
  return table;
}

// Segment against a box by slabs: the entry parameter and the normal of the
// entered face; false when the segment misses or starts inside.
bool SegmentBox(const C3DVector& a, const C3DVector& d, const CBox& box, float& t, C3DVector& normal) {
  float enter = 0.0f;
  float leave = 1.0f;
  int axis = -1;
  float sign = 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < 1e-12f) {
      if (a[i] < box.min[i] || a[i] > box.max[i]) return false;
      continue;
    }
    float t0 = (box.min[i] - a[i]) / d[i];
    float t1 = (box.max[i] - a[i]) / d[i];
    float s = -1.0f;
    if (t0 > t1) {
      std::swap(t0, t1);
      s = 1.0f;
    }
    if (t0 > enter) {
      enter = t0;
      axis = i;
      sign = s;
    }
    if (t1 < leave) leave = t1;
    if (enter > leave) return false;
  }
  if (axis < 0) return false;
  t = enter;
  normal = C3DVector();
  normal[axis] = sign;
  return true;
}

C3DVector ClosestOnBox(const C3DVector& p, const CBox& box) {
  C3DVector q;
  for (int i = 0; i < 3; ++i) q[i] = p[i] < box.min[i] ? box.min[i] : (p[i] > box.max[i] ? box.max[i] : p[i]);
  return q;
}

}  // namespace

CPatchGridShape& GetPatchGridShape(const CRenderablePatchGrid* grid) {
  return ShapeTable()[grid];
}

void ForgetPatchGridShape(const CRenderablePatchGrid* grid) {
  ShapeTable().erase(grid);
}

bool PatchGridRayCast(const CRenderablePatchGrid* grid, RayInfo& ray, int, uint32_t) {
  if (grid == nullptr) return false;
  const CPatchGridShape& shape = GetPatchGridShape(grid);
  const C3DVector d = ray.end - ray.start;
  float best = FLT_MAX;
  C3DVector bestNormal;
  // The ground plane, hit from above only.
  if (d.z < 0.0f) {
    const float t = (shape.m_GroundHeight - ray.start.z) / d.z;
    if (t >= 0.0f && t <= 1.0f) {
      best = t;
      bestNormal.Set(0.0f, 0.0f, 1.0f);
    }
  }
  for (const CBox& hill : shape.m_Hills) {
    float t = 0.0f;
    C3DVector n;
    if (SegmentBox(ray.start, d, hill, t, n) && t < best) {
      best = t;
      bestNormal = n;
    }
  }
  if (best == FLT_MAX || best >= ray.hit.t) return false;
  ray.hit.t = best;
  ray.hit.point = ray.start + d * best;
  ray.hit.normal = bestNormal;
  return true;
}

bool PatchGridCollectSurfacePoints(const CRenderablePatchGrid* grid, const C3DVector& point, C3DVector& out,
                                   float& radius, int) {
  if (grid == nullptr) return false;
  const CPatchGridShape& shape = GetPatchGridShape(grid);
  C3DVector best(point.x, point.y, shape.m_GroundHeight);
  float bestDistance = std::fabs(point.z - shape.m_GroundHeight);
  for (const CBox& hill : shape.m_Hills) {
    const C3DVector q = ClosestOnBox(point, hill);
    const float distance = (q - point).Length();
    if (distance < bestDistance) {
      bestDistance = distance;
      best = q;
    }
  }
  if (bestDistance > radius) return false;
  out = best;
  radius = bestDistance;
  return true;
}

CBox GetPatchGridRootBox(const CRenderablePatchGrid* grid) {
  return grid != nullptr ? GetPatchGridShape(grid).m_RootBox : CBox();
}

bool IsPatchGridFrozen(const CRenderablePatchGrid* grid) {
  return grid != nullptr && GetPatchGridShape(grid).m_Frozen;
}

bool GetPatchGridGroundPointAndNormal(const CRenderablePatchGrid* grid, float x, float y, C3DVector& point,
                                      C3DVector& normal) {
  if (grid == nullptr) return false;
  const CBox box = GetPatchGridRootBox(grid);
  RayInfo ray(C3DVector(x, y, box.max.z + 10.0f), C3DVector(x, y, box.min.z - 10.0f));
  if (!PatchGridRayCast(grid, ray, 1, 2)) return false;
  point = ray.hit.point;
  normal = ray.hit.normal;
  return true;
}

void SamplePatchGridSurfaces(const CRenderablePatchGrid* grid,
                             std::vector<std::pair<C3DVector, C3DVector>>& out) {
  if (grid == nullptr) return;
  const CPatchGridShape& shape = GetPatchGridShape(grid);
  const int n = shape.m_PatchesAcross > 0 ? shape.m_PatchesAcross : 1;
  const CBox& box = shape.m_RootBox;
  const float sx = (box.max.x - box.min.x) / static_cast<float>(n);
  const float sy = (box.max.y - box.min.y) / static_cast<float>(n);
  for (int py = 0; py < n; ++py)
    for (int px = 0; px < n; ++px)
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
          const float x = box.min.x + sx * (static_cast<float>(px) + 0.5f * static_cast<float>(i));
          const float y = box.min.y + sy * (static_cast<float>(py) + 0.5f * static_cast<float>(j));
          C3DVector point(x, y, shape.m_GroundHeight);
          C3DVector normal(0.0f, 0.0f, 1.0f);
          GetPatchGridGroundPointAndNormal(grid, x, y, point, normal);
          out.emplace_back(point, normal);
        }
}

void PreparePatchGrid(const CRenderablePatchGrid*, CRenderContext* context, const CCamera&, CSpacialQuery*,
                      float) {
  if (context != nullptr) context->Record("PreparePatches");
}

void UpdatePatchGridDirtySections(const CRenderablePatchGrid*, CRenderContext* context) {
  if (context != nullptr) context->Record("UpdateDirtySections");
}

const void* GetPatchGridInstance(const CRenderablePatchGrid* grid) {
  return grid;
}

void WritePatchGridLightData(const CRenderablePatchGrid* grid, const char* file, int tilesX, int tilesY,
                             int tileSize) {
  if (grid == nullptr) return;
  CPatchGridShape& shape = GetPatchGridShape(grid);
  ++shape.m_LightWrites;
  shape.m_LightFile = file != nullptr ? file : "";
  shape.m_LightTiles[0] = tilesX;
  shape.m_LightTiles[1] = tilesY;
  shape.m_LightTiles[2] = tileSize;
}
