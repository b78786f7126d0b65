/*
 * Turns a curved patch into flat triangles and finds where a ray's segment meets them. Build takes
 * the triangle pattern for a segment count from a table shared across threads, evaluates the patch
 * at its parameters and boxes the triangles in runs; Trace then tests only the runs that the
 * segment's own box touches. The cache keeps one built mesh per patch, and a thread-local pointer,
 * set by Scope, tells code on that thread which cache to use.
 */
#include "render/terrain/PatchRayMesh.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "core/math/RayInfo.h"
#include "render/scene/PatchLodMesh.h"
#include "render/scene/SimpleMesh.h"
#include "render/terrain/PatchSquare.h"

namespace {

// Triangles a run holds: about two rows of a fine tessellation.
constexpr uint32_t kRunLength = 32;

// The uniform tessellation's triangles and vertex parameters depend on the
// segment count alone: made once per count and shared.
struct UniformTable {
  std::vector<uint16_t> triangles;
  std::vector<float> params;
  uint32_t vertexCount = 0;
  uint32_t triangleCount = 0;
};

const UniformTable& TableFor(uint32_t segments) {
  static std::mutex mutex;
  // Indexed directly by segment count, so callers must stay within 255, as Build's clamp ensures.
  // A table is never replaced once made, which lets meshes keep pointers into it after the lock is
  // released.
  static std::array<std::unique_ptr<UniformTable>, 256> tables;
  const std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<UniformTable>& table = tables[segments];
  if (!table) {
    table = std::make_unique<UniformTable>();
    CPatchLodState state;
    for (uint8_t& e : state.edges) e = uint8_t(segments);
    // The first pass, without buffers, yields the counts that size the vectors; the second fills
    // them. The strides are in bytes: 6 for three 16-bit indices, 8 for two floats.
    PatchBuildLodIndices(state, nullptr, 0, nullptr, 0, true, nullptr);
    table->triangles.resize(size_t(state.triangleCount) * 3);
    table->params.resize(size_t(state.vertexCount) * 2);
    PatchBuildLodIndices(state, table->triangles.data(), 6, table->params.data(), 8, true, nullptr);
    table->vertexCount = state.vertexCount;
    table->triangleCount = state.triangleCount;
  }
  return *table;
}

thread_local CPatchRayMeshCache* t_ActiveCache = nullptr;

}  // namespace

void CPatchRayMesh::Build(const CPatchSquare& patch, uint32_t segments) {
  segments = std::clamp<uint32_t>(segments, 1, 255);
  const UniformTable& table = TableFor(segments);
  m_Triangles = &table.triangles;
  m_Params = &table.params;
  m_Points.resize(table.vertexCount);
  for (size_t k = 0; k < m_Points.size(); ++k)
    patch.GetPositionAt(m_Points[k], table.params[2 * k], table.params[2 * k + 1]);
  m_Normals.resize(table.triangleCount);
  m_Runs.clear();
  for (uint32_t t = 0; t < table.triangleCount; ++t) {
    const uint16_t* tri = &table.triangles[3 * size_t(t)];
    const C3DVector &a = m_Points[tri[0]], &b = m_Points[tri[1]], &c = m_Points[tri[2]];
    m_Normals[t] = CSimpleMesh::FaceNormal(a, b, c);
    // A run opens at every 32nd triangle, so 70 triangles give runs of 32, 32 and 6. Its box
    // starts as a single corner and grows with each triangle.
    if (t % kRunLength == 0) m_Runs.push_back({CBox(a, a), t, 0});
    Run& run = m_Runs.back();
    for (const C3DVector* p : {&a, &b, &c}) run.box.ExtendToPoint(*p);
    ++run.count;
  }
  // A hit may lie a rounding error outside its triangle (the test allows
  // for it): the margin is far above any such error, so a segment outside a
  // run's box hits none of its triangles.
  for (Run& run : m_Runs) {
    float extent = 0.0f;
    for (const C3DVector* p : {&run.box.min, &run.box.max})
      extent = std::max({extent, std::fabs(p->x), std::fabs(p->y), std::fabs(p->z)});
    // The margin scales with the coordinates, as rounding does: an extent of 1000 gives 0.101.
    run.box.Grow(0.001f + extent * 0.0001f);
  }
}

bool CPatchRayMesh::Trace(RayInfo& ray, bool nearest, CIntersectionHit& best, float& u, float& v) const {
  const C3DVector low(std::min(ray.start.x, ray.end.x), std::min(ray.start.y, ray.end.y),
                      std::min(ray.start.z, ray.end.z));
  const C3DVector high(std::max(ray.start.x, ray.end.x), std::max(ray.start.y, ray.end.y),
                       std::max(ray.start.z, ray.end.z));
  // Build must have run before this, since both pointers are null until then.
  const std::vector<uint16_t>& triangles = *m_Triangles;
  const std::vector<float>& params = *m_Params;
  bool taken = false;
  float bestT = FLT_MAX;
  for (const Run& run : m_Runs) {
    const CBox& box = run.box;
    if (high.x < box.min.x || low.x > box.max.x || high.y < box.min.y || low.y > box.max.y ||
        high.z < box.min.z || low.z > box.max.z)
      continue;
    for (uint32_t t = run.first; t < run.first + run.count; ++t) {
      const uint16_t* tri = &triangles[3 * size_t(t)];
      const C3DVector &a = m_Points[tri[0]], &b = m_Points[tri[1]], &c = m_Points[tri[2]];
      // Each test starts from a cleared record, so afterwards ray.hit reflects the last triangle
      // tested, not the nearest; callers should read best. On equal t the earlier triangle stays.
      ray.hit.Reset();
      if (!ray.TestTriangle(a, b, c, m_Normals[t], false, 0) || !(ray.hit.t < bestT)) continue;
      bestT = ray.hit.t;
      const float b1 = ray.hit.u, b2 = ray.hit.v;
      const float* uv0 = &params[2 * size_t(tri[0])];
      const float* uv1 = &params[2 * size_t(tri[1])];
      const float* uv2 = &params[2 * size_t(tri[2])];
      best = ray.hit;
      // The hit's weights blend the corner parameters. With corners (0, 0), (0.5, 0) and (0, 0.5)
      // and weights 0.5 and 0.25, the result is u = 0.25, v = 0.125.
      u = uv0[0] + b1 * (uv1[0] - uv0[0]) + b2 * (uv2[0] - uv0[0]);
      v = uv0[1] + b1 * (uv1[1] - uv0[1]) + b2 * (uv2[1] - uv0[1]);
      taken = true;
      if (!nearest) return true;
    }
  }
  return taken;
}

struct CPatchRayMeshCache::Entries {
  struct Entry {
    std::unique_ptr<CPatchRayMesh> mesh;
    uint32_t segments = 0;
  };
  std::unordered_map<const CPatchSquare*, Entry> meshes;
};

CPatchRayMeshCache::CPatchRayMeshCache() : m_Entries(std::make_unique<Entries>()) {}
CPatchRayMeshCache::~CPatchRayMeshCache() = default;

const CPatchRayMesh& CPatchRayMeshCache::Get(const CPatchSquare& patch, uint32_t segments) {
  // Keyed by the patch's address. Only a different segment count causes a rebuild, and that
  // happens in place, so a reference returned earlier then shows the new level. The count is
  // stored as requested, before Build clamps it, so repeating an out-of-range request still finds
  // its mesh.
  Entries::Entry& entry = m_Entries->meshes[&patch];
  if (!entry.mesh || entry.segments != segments) {
    if (!entry.mesh) entry.mesh = std::make_unique<CPatchRayMesh>();
    entry.mesh->Build(patch, segments);
    entry.segments = segments;
  }
  return *entry.mesh;
}

size_t CPatchRayMeshCache::GetCount() const {
  return m_Entries->meshes.size();
}

CPatchRayMeshCache* CPatchRayMeshCache::Active() {
  return t_ActiveCache;
}

// Scopes nest through the saved pointer, so they must end in reverse order on the thread that
// opened them, and the cache must outlive its scope.
CPatchRayMeshCache::Scope::Scope(CPatchRayMeshCache& cache) : m_Previous(t_ActiveCache) {
  t_ActiveCache = &cache;
}

CPatchRayMeshCache::Scope::~Scope() {
  t_ActiveCache = m_Previous;
}
