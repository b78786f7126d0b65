// Decal layers cut out of a 2,000-triangle mesh (a 32 x 32 grid of quads
// less a few, 1 unit apart, in the level's octree): a texture projected
// through an orthographic camera of 8 units (a unit's shadow) and a 2 x 2
// quad projected straight down (a trail segment), each into a kept layer
// list as shadow records and trails do. Reported: projections per second,
// the polygons cut, and heap allocations per projection once the scratch and
// the list have grown (expected none).

#include <benchmark/benchmark.h>

#include <memory>

#include "CountingAllocator.h"
#include "GridMesh.h"
#include "core/math/Camera.h"
#include "core/spatial/Octree.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/MeshLayer.h"
#include "render/scene/ShadedMesh.h"

namespace {

struct Receiver {
  Receiver() {
    vnbench::BuildGridMesh(mesh);
    instance.Init(&mesh, nullptr, nullptr);
    octree.Init(CBox(C3DVector(-100, -100, -100), C3DVector(100, 100, 100)));
    object.m_Bounds = CBox(C3DVector(-16, -16, -1), C3DVector(16, 16, 1));
    object.m_Flags = kMeshLayerReceiverMask;
    object.m_RenderInstance = &instance;
    octree.Add(&object, false);
    // A shadow camera 8 units across, looking straight down from 10 above.
    camera.m_Orientation.SetIdentity();
    camera.m_Orientation.LookAt(C3DVector(0, 0, -1), true);
    camera.m_Orientation.position.Set(0.5f, 0.5f, 10.0f);
    camera.SetOrthographic(true);
    camera.m_OrthoSize = 8.0f;
    camera.m_Aspect = 1.0f;
    camera.m_Near = 5.0f;
    camera.m_Far = 15.0f;
    camera.BuildFrustum(true);
  }
  ~Receiver() {
    layers.clear();
    octree.Remove(&object);
  }

  CShadedMesh mesh;
  CMeshInstance instance;
  COctree octree;
  CBoundedObject object;
  CCamera camera;
  MeshLayerList layers;
};

size_t Polygons(const MeshLayerList& layers) {
  size_t count = 0;
  for (const auto& layer : layers) count += layer->m_Polygons.size();
  return count;
}

void BM_ProjectTexture(benchmark::State& state) {
  Receiver r;
  for (int i = 0; i < 3; ++i)
    CMeshLayer::ProjectTexture(r.camera, &r.octree, kMeshLayerReceiverMask, nullptr, 0xFF000000u, 0xFF000000u,
                               1.0f, r.layers, false, -1);
  uint64_t projections = 0, allocations = 0;
  for (auto _ : state) {
    const uint64_t before = g_Allocations.load();
    CMeshLayer::ProjectTexture(r.camera, &r.octree, kMeshLayerReceiverMask, nullptr, 0xFF000000u, 0xFF000000u,
                               1.0f, r.layers, false, -1);
    allocations += g_Allocations.load() - before;
    ++projections;
  }
  state.counters["projections/s"] = benchmark::Counter(double(projections), benchmark::Counter::kIsRate);
  state.counters["polygons"] = double(Polygons(r.layers));
  state.counters["allocs/projection"] = projections != 0 ? double(allocations) / double(projections) : 0.0;
}

void BM_ProjectQuad(benchmark::State& state) {
  Receiver r;
  const C3DVector corners[4] = {
      {1.3f, 1.3f, 1.0f}, {-0.7f, 1.3f, 1.0f}, {-0.7f, -0.7f, 1.0f}, {1.3f, -0.7f, 1.0f}};
  uint64_t projections = 0, allocations = 0;
  size_t polygons = 0;
  for (auto _ : state) {
    // A trail keeps its layers; each segment adds to them. Empty them
    // first so that every iteration cuts the same quad.
    for (const auto& layer : r.layers) {
      layer->m_Polygons.clear();
      layer->m_Vertices.clear();
    }
    const uint64_t before = g_Allocations.load();
    CMeshLayer::ProjectQuad(corners, C3DVector(0, 0, -1), 2.0f, &r.octree, kMeshLayerReceiverMask, nullptr,
                            &r.layers);
    if (projections > 2) allocations += g_Allocations.load() - before;
    ++projections;
    polygons = Polygons(r.layers);
  }
  state.counters["projections/s"] = benchmark::Counter(double(projections), benchmark::Counter::kIsRate);
  state.counters["polygons"] = double(polygons);
  state.counters["allocs/projection"] = projections > 3 ? double(allocations) / double(projections - 3) : 0.0;
}

}  // namespace

BENCHMARK(BM_ProjectTexture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProjectQuad)->Unit(benchmark::kMicrosecond);
