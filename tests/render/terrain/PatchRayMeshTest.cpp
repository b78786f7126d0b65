// A patch's ray test at a tessellation level: with the tessellation kept for
// many rays (as the lightmap bake keeps it) or made for one, the hits are
// those of testing every triangle of the uniform tessellation in turn.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "core/math/RayInfo.h"
#include "render/scene/PatchLodMesh.h"
#include "render/scene/SimpleMesh.h"
#include "render/terrain/PatchRayMesh.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

struct Hit {
  bool taken = false;
  float t = 0.0f, u = 0.0f, v = 0.0f;
  C3DVector point, normal;
};

// Every triangle of the tessellation tested in order, the nearest hit (or
// the first one) kept, with the patch parameters of the hit.
Hit EveryTriangle(const CPatchSquare& patch, RayInfo ray, bool nearest, int32_t segments) {
  CPatchLodState state;
  for (uint8_t& e : state.edges) e = uint8_t(segments);
  PatchBuildLodIndices(state, nullptr, 0, nullptr, 0, true, nullptr);
  std::vector<uint16_t> triangles(size_t(state.triangleCount) * 3);
  std::vector<float> params(size_t(state.vertexCount) * 2);
  PatchBuildLodIndices(state, triangles.data(), 6, params.data(), 8, true, nullptr);
  std::vector<C3DVector> points(state.vertexCount);
  for (size_t k = 0; k < points.size(); ++k) patch.GetPositionAt(points[k], params[2 * k], params[2 * k + 1]);
  Hit hit;
  float best = FLT_MAX;
  for (size_t t = 0; t < state.triangleCount; ++t) {
    const uint16_t* tri = &triangles[3 * t];
    const C3DVector &a = points[tri[0]], &b = points[tri[1]], &c = points[tri[2]];
    ray.hit.Reset();
    if (!ray.TestTriangle(a, b, c, CSimpleMesh::FaceNormal(a, b, c), false, 0) || !(ray.hit.t < best))
      continue;
    best = ray.hit.t;
    const float* p0 = &params[2 * tri[0]];
    const float* p1 = &params[2 * tri[1]];
    const float* p2 = &params[2 * tri[2]];
    hit = {true,
           ray.hit.t,
           p0[0] + ray.hit.u * (p1[0] - p0[0]) + ray.hit.v * (p2[0] - p0[0]),
           p0[1] + ray.hit.u * (p1[1] - p0[1]) + ray.hit.v * (p2[1] - p0[1]),
           ray.hit.point,
           ray.hit.normal};
    if (!nearest) break;
  }
  return hit;
}

Hit PatchTest(const CPatchSquare& patch, RayInfo ray, bool nearest, int32_t segments) {
  Hit hit;
  hit.taken = patch.RayTest(ray, nearest, segments);
  if (hit.taken) hit = {true, ray.hit.t, ray.hit.u, ray.hit.v, ray.hit.point, ray.hit.normal};
  return hit;
}

// A folded, steep patch (so that segments cross several triangles and come
// in from every side) and rays over it: vertical ones on a fine lattice that
// lands on the tessellation's own corners and edges, and slanted ones.
TEST(PatchRayMesh, KeptOrMadePerRayTheHitsAreThoseOfEveryTriangleInTurn) {
  CRenderablePatchGrid grid(C3DVector(0, 0, 0), 8.0f, 2, 2);
  ASSERT_TRUE(grid.SetCornerHeights({0.0f, 6.0f, 1.0f, -4.0f, 9.0f, -2.0f, 3.0f, 0.5f, 7.0f}));
  const CPatchSquare& patch = *grid.GetPatchList()[1];
  const CBox box = patch.GetBox();
  std::vector<RayInfo> rays;
  for (int j = 0; j <= 40; ++j)
    for (int i = 0; i <= 40; ++i) {
      const float x = box.min.x + (box.max.x - box.min.x) * float(i) / 40.0f;
      const float y = box.min.y + (box.max.y - box.min.y) * float(j) / 40.0f;
      rays.emplace_back(C3DVector(x, y, box.max.z + 5.0f), C3DVector(x, y, box.min.z - 5.0f));
      rays.emplace_back(C3DVector(x - 3.0f, y + 2.0f, box.max.z + 5.0f),
                        C3DVector(x + 4.0f, y - 1.0f, box.min.z));
    }
  int taken = 0;
  for (int32_t segments : {1, 4, 20}) {
    for (bool nearest : {true, false}) {
      CPatchRayMeshCache cache;
      for (int kept = 0; kept < 2; ++kept) {
        std::unique_ptr<CPatchRayMeshCache::Scope> scope;
        if (kept != 0) scope = std::make_unique<CPatchRayMeshCache::Scope>(cache);
        for (const RayInfo& ray : rays) {
          const Hit want = EveryTriangle(patch, ray, nearest, segments);
          const Hit got = PatchTest(patch, ray, nearest, segments);
          ASSERT_EQ(got.taken, want.taken) << segments << " kept " << kept;
          if (!want.taken) continue;
          ++taken;
          ASSERT_EQ(got.t, want.t);
          ASSERT_EQ(got.u, want.u);
          ASSERT_EQ(got.v, want.v);
          ASSERT_EQ(got.point, want.point);
          ASSERT_EQ(got.normal, want.normal);
        }
        if (kept != 0) {
          EXPECT_EQ(cache.GetCount(), 1u) << "one tessellation for all the rays";
        }
      }
    }
  }
  EXPECT_GT(taken, 10000);
}

}  // namespace
