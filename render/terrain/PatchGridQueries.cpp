/*
 * Answers spatial questions about the terrain by starting from the grid's root node or its patch
 * list. The surface search descends from the root to the leaf patches, turns each leaf it reaches
 * into a small mesh of triangles and takes the nearest point on them. One best distance is passed
 * by reference through the whole descent, so a hit in one branch lets later branches be skipped.
 * The other functions forward to the grid or test the camera's corner rays against a box. A null
 * grid gives false, a default box or no output.
 */
#include "render/terrain/PatchGridQueries.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/math/Camera.h"
#include "core/math/RayInfo.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

// The point of triangle (a, b, c) nearest to p.
C3DVector ClosestOnTriangle(const C3DVector& p, const C3DVector& a, const C3DVector& b, const C3DVector& c) {
  // The dot products tell which region of the triangle p projects into: the corners and edges are
  // tried first, and only a point over the inside reaches the weights at the end.
  const C3DVector ab = b - a, ac = c - a, ap = p - a;
  const float d1 = ab.Dot(ap), d2 = ac.Dot(ap);
  if (d1 <= 0.0f && d2 <= 0.0f) return a;
  const C3DVector bp = p - b;
  const float d3 = ab.Dot(bp), d4 = ac.Dot(bp);
  if (d3 >= 0.0f && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  // With a (0,0,0), b (4,0,0), c (0,4,0) and p (1,-1,0), d1 is 4, d3 is -12 and vc is -64, so the
  // fraction is 4/16 and the result (1,0,0).
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return a + ab * (d1 / (d1 - d3));
  const C3DVector cp = p - c;
  const float d5 = ab.Dot(cp), d6 = ac.Dot(cp);
  if (d6 >= 0.0f && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const float denom = va + vb + vc;
  // Written as a negation so that a NaN sum is caught along with zero before the division.
  if (!(std::fabs(denom) > 0.0f)) return a;
  const float v = vb / denom, w = vc / denom;
  return a + ab * v + ac * w;
}

// Zero for a point inside the box; outside, only the axes on which the point lies beyond a face
// add to the sum.
float BoxDistance(const C3DVector& p, const CBox& box) {
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float d = p[i] < box.min[i] ? box.min[i] - p[i] : (p[i] > box.max[i] ? p[i] - box.max[i] : 0.0f);
    sum += d * d;
  }
  return std::sqrt(sum);
}

}  // namespace

bool PatchGridRayCast(const CRenderablePatchGrid* grid, RayInfo& ray, int, uint32_t) {
  const CPatchNode* root = grid != nullptr ? grid->GetRoot() : nullptr;
  if (root == nullptr) return false;
  // The tree casts into a copy, so the caller's hit stays untouched unless the new one is strictly
  // nearer.
  RayInfo cast = ray;
  CPatchSquare* patch = nullptr;
  if (!root->RayCast(cast, &patch, true, -1) || !(cast.hit.t < ray.hit.t)) return false;
  ray.hit = cast.hit;
  return true;
}

// Leaves out and patch unwritten when nothing nearer than best is found; patch may be null.
bool CollectSurfacePoints(const CPatchChild* node, const C3DVector& point, C3DVector& out,
                          CPatchSquare** patch, float& best, int subdivisions) {
  if (node == nullptr) return false;
  if (node->IsLeaf()) {
    const auto* leaf = static_cast<const CPatchSquare*>(node);
    // Points per side, negative subdivisions counting as 0: 2 gives 4 x 4 points, hence 9 cells
    // and 18 triangles.
    const int n = std::max(subdivisions, 0) + 2;
    // One buffer for every search: the game asks this every frame.
    static std::vector<C3DVector> grid;
    grid.resize(size_t(n) * size_t(n));
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        C3DVector& q = grid[size_t(j) * size_t(n) + size_t(i)];
        if (subdivisions > 0)
          leaf->GetPositionAt(q, float(i) / float(n - 1), float(j) / float(n - 1));
        else
          q = leaf->Point(i == 0 ? 0 : 3, j == 0 ? 0 : 3).Position();
      }
    bool improved = false;
    auto consider = [&](const C3DVector& a, const C3DVector& b, const C3DVector& c) {
      const C3DVector q = ClosestOnTriangle(point, a, b, c);
      const float d = (q - point).Length();
      // Strictly less, so among equally near points the first one found stays.
      if (d < best) {
        best = d;
        out = q;
        if (patch != nullptr) *patch = const_cast<CPatchSquare*>(leaf);
        improved = true;
      }
    };
    for (int j = 0; j + 1 < n; ++j)
      for (int i = 0; i + 1 < n; ++i) {
        auto at = [&](int a, int b) { return grid[size_t(b) * size_t(n) + size_t(a)]; };
        // Each cell is split along the diagonal from (i + 1, j) to (i, j + 1), which both
        // triangles share.
        consider(at(i, j), at(i + 1, j), at(i, j + 1));
        consider(at(i + 1, j + 1), at(i, j + 1), at(i + 1, j));
      }
    return improved;
  }
  const auto* parent = static_cast<const CPatchNode*>(node);
  struct Entry {
    float distance;
    const CPatchChild* child;
  };
  Entry order[4];
  int count = 0;
  for (const CPatchChild* child : parent->m_Children)
    if (child != nullptr) order[count++] = {BoxDistance(point, child->m_Box), child};
  // Nearest first, ties in child order; an insertion sort of at most four
  // takes no buffer (stable_sort would allocate one on every call, and the
  // section ranking calls this for every node every frame).
  for (int k = 1; k < count; ++k) {
    const Entry entry = order[k];
    int at = k;
    for (; at > 0 && entry.distance < order[at - 1].distance; --at) order[at] = order[at - 1];
    order[at] = entry;
  }
  bool improved = false;
  for (int k = 0; k < count; ++k) {
    // The children are sorted, so once one box lies beyond best the rest do too. This relies on
    // each child's box enclosing its surface.
    if (order[k].distance > best) break;
    if (CollectSurfacePoints(order[k].child, point, out, patch, best, subdivisions)) improved = true;
  }
  return improved;
}

bool PatchGridCollectSurfacePoints(const CRenderablePatchGrid* grid, const C3DVector& point, C3DVector& out,
                                   float& radius, int subdivisions) {
  const CPatchNode* root = grid != nullptr ? grid->GetRoot() : nullptr;
  if (root == nullptr) return false;
  // The radius enters as the first best distance, so only points strictly inside it count.
  return CollectSurfacePoints(root, point, out, nullptr, radius, subdivisions);
}

CBox GetPatchGridRootBox(const CRenderablePatchGrid* grid) {
  const CPatchNode* root = grid != nullptr ? grid->GetRoot() : nullptr;
  return root != nullptr ? root->m_Box : CBox();
}

bool GroundFillsView(const CCamera& camera, const CBox& ground) {
  // The negated comparisons also turn away NaN bounds; a box of no height passes, one of no width
  // does not.
  if (camera.m_Orthographic != 0 || !(ground.min.x < ground.max.x) || !(ground.min.y < ground.max.y) ||
      !(ground.min.z <= ground.max.z))
    return false;
  auto overMap = [&ground](const C3DVector& p) {
    return p.x > ground.min.x && p.x < ground.max.x && p.y > ground.min.y && p.y < ground.max.y;
  };
  for (int corner = 0; corner < 4; ++corner) {
    const C3DVector from = camera.m_Orientation.TransformPoint(camera.GetNearCorner(corner));
    const C3DVector to = camera.m_Orientation.TransformPoint(camera.GetFrustumCorner(corner));
    if (!(from.z > ground.max.z) || !(to.z < ground.min.z) || !overMap(from)) return false;
    // The checks above put from.z over the floor and to.z under it, so the divisor is positive and
    // t lies between 0 and 1: from 30 to -10 with the floor at 0, t is 0.75.
    const float t = (from.z - ground.min.z) / (from.z - to.z);
    if (!overMap(from + (to - from) * t)) return false;
  }
  return true;
}

bool GetPatchGridGroundPointAndNormal(const CRenderablePatchGrid* grid, float x, float y, C3DVector& point,
                                      C3DVector& normal) {
  return grid != nullptr && grid->GetGroundPointAndNormal(x, y, point, normal, -1);
}

// Appends to out without clearing it, nine pairs per patch in patch list order, with i running
// fastest.
void SamplePatchGridSurfaces(const CRenderablePatchGrid* grid,
                             std::vector<std::pair<C3DVector, C3DVector>>& out) {
  if (grid == nullptr) return;
  for (const CRenderablePatchSquare* patch : grid->GetPatchList())
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        C3DVector point, normal;
        patch->SampleSurface(0.5f * float(i), 0.5f * float(j), point, normal);
        out.emplace_back(point, normal);
      }
}

void WritePatchGridLightData(CRenderablePatchGrid* grid, const char* file, int tilesX, int tilesY,
                             int tileSize) {
  if (grid == nullptr || file == nullptr) return;
  grid->GenerateLightmaps(tilesX, tilesY, tileSize, file);
}
