// Costs of the level's spatial index as the object count grows: placing,
// moving and finding objects in the octree, and casting rays through the
// terrain collision trees as their triangle count grows.

#include "core/spatial/Octree.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/Camera.h"
#include "core/math/RayInfo.h"
#include "core/spatial/SpacialQuery.h"
#include "render/terrain/TerrainCollisionTree.h"
#include "core/math/ConvexPolyhedron.h"
#include "render/terrain/TerrainPatchSet.h"

namespace {

// A small deterministic generator, so every run sees the same world.
struct Lcg {
  // The unsigned product wraps modulo 2^32, which is well defined, so the sequence depends only on
  // this seed.
  uint32_t state = 12345;
  float Next() {
    state = state * 1664525u + 1013904223u;
    // Dropping the low 8 bits leaves 24, which a float holds exactly, so the result is at least 0
    // and never reaches 1. The first call gives 342300 / 16777216, about 0.0204.
    return float(state >> 8) / float(1u << 24);
  }
};

// Placement must stay inside these bounds: RandomBox keeps its corners below 4007 in x and y and
// 407 in z, and BM_OctreeMove turns back steps that would cross the x or y sides.
const CBox kWorld(C3DVector(0, 0, 0), C3DVector(4096, 4096, 512));

// Makes a cube with edges from 1 up to 7 units.
CBox RandomBox(Lcg& r) {
  const C3DVector p(r.Next() * 4000.0f, r.Next() * 4000.0f, r.Next() * 400.0f);
  const float s = 1.0f + r.Next() * 6.0f;
  return CBox(p, p + C3DVector(s, s, s));
}

struct World {
  // Each object has its own allocation, because the tree is handed raw pointers that must stay
  // valid for as long as it holds them.
  std::vector<std::unique_ptr<CBoundedObject>> objects;
  COctree tree;

  // With populate false the tree is initialised but left empty, so that BM_OctreeInsert can time
  // the same Add calls itself.
  explicit World(size_t n, bool populate = true) {
    Lcg r;
    objects.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      objects.push_back(std::make_unique<CBoundedObject>());
      objects.back()->m_Bounds = RandomBox(r);
      // Every third object is drawn; every fourth is static, as scenery is.
      objects.back()->m_Flags = (i % 3 == 0) ? uint32_t(kBoundedRenderable) : 0u;
    }
    tree.Init(kWorld);
    if (populate)
      for (size_t i = 0; i < n; ++i) tree.Add(objects[i].get(), i % 4 != 0);
  }
  // The body runs before the members are destroyed, so the tree lets go of its objects while they
  // still exist.
  ~World() { tree.ClearAll(); }
};

void BM_OctreeInsert(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    // Creating the objects is kept off the clock; only the Add loop below is timed.
    auto world = std::make_unique<World>(n, false);
    state.ResumeTiming();
    for (size_t i = 0; i < n; ++i) world->tree.Add(world->objects[i].get(), i % 4 != 0);
    state.PauseTiming();
    // Destroyed here, while timing is paused; left to the end of the scope, the teardown would
    // count as insertion time.
    world.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_OctreeMove(benchmark::State& state) {
  World world(size_t(state.range(0)));
  Lcg r;
  size_t next = 1;  // dynamic objects only
  for (auto _ : state) {
    for (int k = 0; k < 1000; ++k) {
      // Indexes divisible by 4 were added as static and are passed over. With 10000 objects, 9999
      // is followed by 10000, which is skipped to 10001 and then wraps to 1, so 7500 objects take
      // turns.
      if (next % 4 == 0) ++next;
      if (next >= world.objects.size()) next = 1;
      CBoundedObject* o = world.objects[next++].get();
      // A short step that stays inside the world.
      CBox box = o->m_Bounds;
      // Each component lies between -2 and 2, and height never changes.
      C3DVector step(r.Next() * 4 - 2, r.Next() * 4 - 2, 0);
      // A step that would cross a side is mirrored: with min.x at 1 and a step of -1.5 the box
      // would reach -0.5, so it moves by +1.5 to 2.5 instead. Boxes are far smaller than the
      // world, so the mirrored step cannot cross the opposite side.
      if (box.min.x + step.x < 0 || box.max.x + step.x > 4096) step.x = -step.x;
      if (box.min.y + step.y < 0 || box.max.y + step.y > 4096) step.y = -step.y;
      box.Translate(step);
      // The moved box is a separate copy, so the object still has its old bounds when the call
      // begins.
      o->NotifyHierarchy(box);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}

void BM_OctreeQueryBox(benchmark::State& state) {
  World world(size_t(state.range(0)));
  Lcg r;
  BoundedObjectList found;
  size_t total = 0;
  for (auto _ : state) {
    // The query box ends below 4028 in x and y and 464 in z, so it never reaches past the world
    // and every query covers a full-sized volume.
    const C3DVector p(r.Next() * 3900.0f, r.Next() * 3900.0f, r.Next() * 400.0f);
    found.clear();
    world.tree.QueryBox(CBox(p, p + C3DVector(128, 128, 64)), &found, 0, 0);
    total += found.size();
  }
  state.counters["found/query"] = double(total) / double(state.iterations());
}

void BM_OctreeCollectRenderables(benchmark::State& state) {
  World world(size_t(state.range(0)));
  BoundedObjectList found;
  for (auto _ : state) {
    found.clear();
    // World sets this flag on indexes 0, 3, 6 and so on, which makes 3334 of 10000 objects.
    world.tree.CollectAll(&found, kBoundedRenderable, false);
    benchmark::DoNotOptimize(found.data());
  }
}

void BM_OctreeQueryExpression(benchmark::State& state) {
  World world(size_t(state.range(0)));
  // A view-sized volume: an orthographic box 400 wide looking along x.
  CCamera camera;
  camera.m_Orientation.position.Set(1000, 2000, 200);
  camera.m_Near = 1.0f;
  camera.m_Far = 800.0f;
  camera.SetOrthoSize(400.0f);
  camera.SetAspect(1.0f);
  CPolyhedron volume;
  volume.FromCamera(camera, true);
  CSpacialQuery query;
  // The volume is passed by address, so it is declared before the query and outlives it.
  query.Set(CSpacialQuery::kNotOutside, nullptr, nullptr, &volume, 0);
  BoundedObjectList found;
  for (auto _ : state) {
    found.clear();
    world.tree.QueryExpression(query, &found, 0);
  }
  // The query and the world stay the same throughout, so the last result's size is the figure for
  // each query and needs no averaging.
  state.counters["found/query"] = double(found.size());
}

void BM_OctreeRayPick(benchmark::State& state) {
  World world(size_t(state.range(0)));
  Lcg r;
  int hits = 0;
  for (auto _ : state) {
    // Rays start at height 500, above every box, and end on the floor, so each one crosses the
    // whole height that objects occupy.
    const C3DVector a(r.Next() * 4000.0f, r.Next() * 4000.0f, 500);
    const C3DVector b(r.Next() * 4000.0f, r.Next() * 4000.0f, 0);
    RayInfo ray(a, b);
    CBoundedObject* hit = nullptr;
    hits += world.tree.RayPick(ray, &hit, 0, false, 0) ? 1 : 0;
  }
  state.counters["hit rate"] = double(hits) / double(state.iterations());
}

// A terrain section of n x n unit quads with gentle hills.
class GridPatch : public CTerrainPatchSet {
 public:
  // These counts must match what FillSection writes: (n + 1) squared vertices and two triangles
  // for each quad.
  explicit GridPatch(int n) : m_N(n) { SetSections({{uint32_t((n + 1) * (n + 1)), uint32_t(2 * n * n)}}); }
  // Fills 6 * n * n corner indexes, and for each vertex two surface values from 0 to 1 and one
  // position. Heights stay within 2 units of zero, which BM_TerrainTreeRay relies on.
  void FillSection(int, uint16_t* corners, float* surface, C3DVector* positions) const override {
    const int n = m_N;
    for (int y = 0; y <= n; ++y)
      for (int x = 0; x <= n; ++x) {
        const int i = y * (n + 1) + x;
        positions[i].Set(float(x), float(y), 2.0f * std::sin(x * 0.1f) * std::cos(y * 0.13f));
        surface[2 * i] = float(x) / float(n);
        surface[2 * i + 1] = float(y) / float(n);
      }
    uint16_t* c = corners;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        // Both triangles share the diagonal a-e and wind counter-clockwise seen from above. For n
        // = 16 the first quad has a = 0, b = 1, d = 17, e = 18, giving 0, 1, 18 and 0, 18, 17.
        const uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), d = uint16_t(a + n + 1),
                       e = uint16_t(d + 1);
        *c++ = a, *c++ = b, *c++ = e, *c++ = a, *c++ = e, *c++ = d;
      }
  }
  int m_N;
};

void BM_TerrainTreeBuild(benchmark::State& state) {
  GridPatch patch(int(state.range(0)));
  for (auto _ : state) {
    // A new tree for every iteration, so its destruction is timed along with the build.
    CTerrainCollisionTree tree;
    tree.BuildSection(&patch, 0);
    benchmark::DoNotOptimize(tree.m_Nodes.data());
  }
  state.counters["triangles"] = double(patch.m_Sections[0].triangleCount);
}

void BM_TerrainTreeRay(benchmark::State& state) {
  const int n = int(state.range(0));
  GridPatch patch(n);
  const CTerrainCollisionTree* tree = CTerrainCollisionTree::Build(&patch, 0);
  Lcg r;
  int hits = 0;
  for (auto _ : state) {
    const float x = r.Next() * float(n), y = r.Next() * float(n);
    // The ray runs from above the highest hill to below the lowest dip, leaning slightly. It meets
    // the surface about 0.2 to 0.3 units further along x and y, so rays starting right at the far
    // edges can miss and the hit rate may fall just short of 1.
    RayInfo down(C3DVector(x, y, 10), C3DVector(x + 0.5f, y + 0.5f, -10));
    hits += tree->Intersect(down) ? 1 : 0;
  }
  state.counters["triangles"] = double(2 * n * n);
  state.counters["hit rate"] = double(hits) / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_OctreeInsert)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OctreeMove)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OctreeQueryBox)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OctreeCollectRenderables)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OctreeQueryExpression)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OctreeRayPick)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
// The argument is quads per side: 512, 8192 and 64800 triangles. Corner indexes are 16 bits wide,
// so a side may have at most 255 quads; 180 needs 32761 vertices.
BENCHMARK(BM_TerrainTreeBuild)->Arg(16)->Arg(64)->Arg(180)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerrainTreeRay)->Arg(16)->Arg(64)->Arg(180)->Unit(benchmark::kMicrosecond);
